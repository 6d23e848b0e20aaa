/* qpi-info's system services on Windows. */
#include <windows.h>
#include <winspool.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os.h"

/* A loaded module with its QPI_GetInfo entry point. OsLoadLibrary hands one out with both fields
   set; fn may be called only until OsFreeLibrary unloads the module. */
struct OsLibrary {
    HMODULE module;
    PFN_QPI_GETINFO fn;
};

/* Writes the failure text into the caller's buffer, cut to cap by snprintf; a NULL buffer or zero
   cap skips it. With error 0 just `what` is written; error 5 gives, on an English system, "cannot
   list it: error 5, Access is denied". */
static void SetReason(char *why, size_t cap, const char *what, DWORD error)
{
    if (why == NULL || cap == 0)
        return;
    char text[256] = "";
    if (error != 0 &&
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       NULL, error, 0, text, sizeof text, NULL) != 0) {
        /* The system's text ends with a line break. */
        size_t n = strlen(text);
        /* Spaces and the closing full stop go too. n > 0 ends the loop on a text made up of
           nothing else. */
        while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' ||
                         text[n - 1] == ' ' || text[n - 1] == '.'))
            text[--n] = '\0';
    }
    if (error != 0)
        snprintf(why, cap, "%s: error %lu%s%s", what, (unsigned long)error,
                 text[0] ? ", " : "", text);
    else
        snprintf(why, cap, "%s", what);
}

int OsProgramDirectory(char *buf, size_t cap)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    /* A path that does not fit is cut and the buffer size returned, so n equal to sizeof path is a
       failure too. */
    if (n == 0 || n >= sizeof path)
        return 0;
    return OsDirectoryOfPath(path, '\\', buf, cap);
}

/* The caller releases the result with OsFreeLibrary; NULL means failure, with the reason in why.
   Each failing step undoes the ones before it. */
OsLibrary *OsLoadLibrary(const char *path, char *why, size_t whyCap)
{
    OsLibrary *lib = calloc(1, sizeof *lib);
    if (lib == NULL) {
        SetReason(why, whyCap, "out of memory", 0);
        return NULL;
    }
    /* The file named, not one found along the system's search path. */
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, sizeof full, full, NULL);
    /* For a path that does not fit, n is the size needed and full holds nothing usable. */
    if (n == 0 || n >= sizeof full) {
        SetReason(why, whyCap, "the path is too long", 0);
        free(lib);
        return NULL;
    }
    /* Keeps the system from stopping the tool with an error box during the load. The mode belongs
       to the whole process, so the old one is put back straight after. */
    UINT oldMode =
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    /* With this flag the library's own dependencies are looked for in its directory first, which
       requires an absolute path. */
    lib->module = LoadLibraryExA(full, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    /* Read before SetErrorMode, which could overwrite the thread's last error. */
    DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (lib->module == NULL) {
        SetReason(why, whyCap, "cannot load it", error);
        free(lib);
        return NULL;
    }
    FARPROC proc = GetProcAddress(lib->module, "QPI_GetInfo");
    if (proc == NULL) {
        SetReason(why, whyCap, "the library exports no QPI_GetInfo", 0);
        FreeLibrary(lib->module);
        free(lib);
        return NULL;
    }
    /* Copies the pointer's bytes, which avoids a cast between unlike function pointer types. */
    memcpy(&lib->fn, &proc, sizeof lib->fn);
    return lib;
}

PFN_QPI_GETINFO OsLibraryFunction(const OsLibrary *library)
{
    return library->fn;
}

int OsLibraryPath(const OsLibrary *library, char *buf, size_t cap)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(library->module, path, sizeof path);
    /* n leaves out the terminator: with cap 10, a path of 9 characters just fits and one of 10 is
       refused, leaving buf untouched. */
    if (n == 0 || n >= sizeof path || n >= cap)
        return 0;
    memcpy(buf, path, (size_t)n + 1);
    return 1;
}

void OsFreeLibrary(OsLibrary *library)
{
    if (library == NULL)
        return;
    FreeLibrary(library->module);
    free(library);
}

int OsListDirectory(const char *dir, OsDirEntry **entries, size_t *count,
                    char *why, size_t whyCap)
{
    *entries = NULL;
    *count = 0;
    char pattern[MAX_PATH];
    if (snprintf(pattern, sizeof pattern, "%s\\*", dir) >=
        (int)sizeof pattern) {
        SetReason(why, whyCap, "the path is too long", 0);
        return 0;
    }
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        /* Nothing matched the pattern, as in an empty drive root, which has no "." entry: success
           with an empty list. */
        if (error == ERROR_FILE_NOT_FOUND)
            return 1;
        SetReason(why, whyCap, "cannot list it", error);
        return 0;
    }
    size_t cap = 0;
    int ok = 1;
    do {
        /* `continue` jumps to the loop's condition, so the search still moves on to the next
           entry. */
        if (strcmp(data.cFileName, ".") == 0 ||
            strcmp(data.cFileName, "..") == 0)
            continue;
        DWORD a = data.dwFileAttributes;
        OsEntryKind kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? OS_ENTRY_DIRECTORY
                           : (a & FILE_ATTRIBUTE_DEVICE)  ? OS_ENTRY_OTHER
                                                          : OS_ENTRY_FILE;
        ok = OsAddEntry(entries, count, &cap, data.cFileName, kind);
    } while (ok && FindNextFileA(find, &data));
    FindClose(find);
    if (!ok) {
        /* The list is given whole or not at all: entries gathered before the failure are released. */
        OsFreeDirectory(*entries, *count);
        *entries = NULL;
        *count = 0;
        SetReason(why, whyCap, "out of memory", 0);
    }
    return ok;
}

/* Local printers and connections, at level 4: names only. */
int OsListPrinters(char ***names, size_t *count, char *why, size_t whyCap)
{
    *names = NULL;
    *count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    /* Called without a buffer, this succeeds only when there is nothing to return; otherwise it
       fails with ERROR_INSUFFICIENT_BUFFER and sets needed to the bytes required. */
    if (EnumPrintersA(flags, NULL, 4, NULL, 0, &needed, &returned))
        return 1; /* no printers */
    DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
        SetReason(why, whyCap, "cannot ask the print spooler", error);
        return 0;
    }
    BYTE *block = malloc(needed);
    if (block == NULL) {
        SetReason(why, whyCap, "out of memory", 0);
        return 0;
    }
    if (!EnumPrintersA(flags, NULL, 4, block, needed, &needed, &returned)) {
        SetReason(why, whyCap, "cannot ask the print spooler", GetLastError());
        free(block);
        return 0;
    }
    /* The block starts with an array of `returned` structures, whose name pointers lead into the
       same block; it must outlive the loop below. */
    const PRINTER_INFO_4A *info = (const PRINTER_INFO_4A *)block;
    size_t cap = 0;
    int ok = 1;
    for (DWORD i = 0; ok && i < returned; i++)
        ok = OsAddName(names, count, &cap,
                       info[i].pPrinterName ? info[i].pPrinterName : "");
    free(block);
    if (!ok) {
        OsFreePrinters(*names, *count);
        *names = NULL;
        *count = 0;
        SetReason(why, whyCap, "out of memory", 0);
    }
    return ok;
}
