/* qpi-info's system services on Linux: /proc, dlopen, dirent and CUPS. */
#define _GNU_SOURCE /* dladdr */
#include <cups/cups.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os.h"

struct OsLibrary {
    void *handle;
    PFN_QPI_GETINFO fn;
};

/* Joins what and detail with ": ", or writes what alone when detail is NULL. The text is cut to
   fit cap, and a caller that wants no reason may pass a NULL why. */
static void SetReason(char *why, size_t cap, const char *what,
                      const char *detail)
{
    if (why != NULL && cap > 0)
        snprintf(why, cap, "%s%s%s", what, detail ? ": " : "",
                 detail ? detail : "");
}

int OsProgramDirectory(char *buf, size_t cap)
{
    char path[PATH_MAX];
    /* readlink adds no terminator, so one byte is held back for the one written below. */
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return OsDirectoryOfPath(path, '/', buf, cap);
}

/* Returns a handle that the caller releases with OsFreeLibrary, or NULL with the reason in why;
   each failure first undoes the steps that had succeeded. */
OsLibrary *OsLoadLibrary(const char *path, char *why, size_t whyCap)
{
    OsLibrary *lib = calloc(1, sizeof *lib);
    if (lib == NULL) {
        SetReason(why, whyCap, "out of memory", NULL);
        return NULL;
    }
    /* A name without a slash would be looked for on the loader's search
     * path; the tool means the file it names. */
    char local[PATH_MAX];
    /* "libx.so" becomes "./libx.so". The buffer is declared outside the if because path still
       points into it at dlopen. */
    if (strchr(path, '/') == NULL &&
        snprintf(local, sizeof local, "./%s", path) < (int)sizeof local)
        path = local;
    /* RTLD_NOW resolves every function reference at load, so a missing one fails here with a
       reason instead of ending the program at the first call. RTLD_LOCAL keeps the library's
       symbols from serving libraries loaded later. */
    lib->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib->handle == NULL) {
        SetReason(why, whyCap, dlerror(), NULL);
        free(lib);
        return NULL;
    }
    void *sym = dlsym(lib->handle, "QPI_GetInfo");
    if (sym == NULL) {
        SetReason(why, whyCap, "the library exports no QPI_GetInfo", NULL);
        dlclose(lib->handle);
        free(lib);
        return NULL;
    }
    /* ISO C defines no cast from an object pointer to a function pointer, so the bytes are copied;
       OsLibraryPath does the reverse for dladdr. */
    memcpy(&lib->fn, &sym, sizeof lib->fn);
    return lib;
}

PFN_QPI_GETINFO OsLibraryFunction(const OsLibrary *library)
{
    return library->fn;
}

int OsLibraryPath(const OsLibrary *library, char *buf, size_t cap)
{
    Dl_info info;
    void *code;
    memcpy(&code, &library->fn, sizeof code);
    char path[PATH_MAX];
    /* dladdr names the loaded object that holds the function's address, and realpath then resolves
       links in that name. On failure buf is left untouched. */
    if (dladdr(code, &info) == 0 || info.dli_fname == NULL ||
        realpath(info.dli_fname, path) == NULL)
        return 0;
    size_t len = strlen(path);
    if (len >= cap)
        return 0;
    memcpy(buf, path, len + 1);
    return 1;
}

/* After this the pointer from OsLibraryFunction must no longer be called, since dlclose may unmap
   its code. */
void OsFreeLibrary(OsLibrary *library)
{
    if (library == NULL)
        return;
    dlclose(library->handle);
    free(library);
}

static OsEntryKind KindOf(int dirFd, const char *name)
{
    struct stat st;
    /* Flags of 0 follow links, so a link is classed by its target; a failure of any kind, a
       dangling link or a loop included, counts as broken. */
    if (fstatat(dirFd, name, &st, 0) != 0)
        return OS_ENTRY_BROKEN;
    if (S_ISREG(st.st_mode))
        return OS_ENTRY_FILE;
    if (S_ISDIR(st.st_mode))
        return OS_ENTRY_DIRECTORY;
    return OS_ENTRY_OTHER;
}

int OsListDirectory(const char *dir, OsDirEntry **entries, size_t *count,
                    char *why, size_t whyCap)
{
    *entries = NULL;
    *count = 0;
    DIR *d = opendir(dir);
    if (d == NULL) {
        SetReason(why, whyCap, strerror(errno), NULL);
        return 0;
    }
    size_t cap = 0;
    int ok = 1;
    struct dirent *de;
    while (ok && (de = readdir(d)) != NULL) {
        /* The kind is looked up relative to the open directory, so dir need not be joined with
           each name. */
        if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
            ok = OsAddEntry(entries, count, &cap, de->d_name,
                            KindOf(dirfd(d), de->d_name));
    }
    closedir(d);
    if (!ok) {
        /* A partial list is dropped, so a caller that gets 0 has nothing to free. */
        OsFreeDirectory(*entries, *count);
        *entries = NULL;
        *count = 0;
        SetReason(why, whyCap, "out of memory", NULL);
    }
    return ok;
}

/* The scheduler's list of printers: a CUPS-Get-Printers request asking for
 * the names alone. */
int OsListPrinters(char ***names, size_t *count, char *why, size_t whyCap)
{
    *names = NULL;
    *count = 0;
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    if (request == NULL) {
        SetReason(why, whyCap, "out of memory", NULL);
        return 0;
    }
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                 "requested-attributes", NULL, "printer-name");
    /* cupsDoRequest frees the request whether or not it succeeds, so only the response is deleted
       below. */
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ipp_status_t status = cupsLastError();
    /* Status codes up to this one are the successful ones. A response can arrive and still carry
       an error, so both are tested; ippDelete accepts NULL. */
    if (response == NULL || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(response);
        /* A scheduler without printers answers "not found". */
        if (status == IPP_STATUS_ERROR_NOT_FOUND)
            return 1;
        SetReason(why, whyCap, "cannot ask the print spooler",
                  cupsLastErrorString());
        return 0;
    }
    size_t cap = 0;
    int ok = 1;
    /* The answer repeats printer-name once for each printer, so the search goes on from the last
       match until none is left. */
    for (ipp_attribute_t *a =
             ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
         ok && a != NULL;
         a = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME)) {
        const char *name = ippGetString(a, 0, NULL);
        /* OsAddName copies the name, which belongs to the response, so the response can be deleted
           before the list is used. */
        if (name != NULL)
            ok = OsAddName(names, count, &cap, name);
    }
    ippDelete(response);
    if (!ok) {
        OsFreePrinters(*names, *count);
        *names = NULL;
        *count = 0;
        SetReason(why, whyCap, "out of memory", NULL);
    }
    return ok;
}
