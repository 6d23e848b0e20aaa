/*
 * qpi_demo: looks a printer up the way a program does. It loads the
 * library at run time, asks for the record's size, then for the record,
 * and prints it.
 *
 *     qpi_demo [-l LIBRARY] PRINTER [DRIVER]
 *
 * Without -l the library is the one beside this program. Without DRIVER
 * the driver name is asked of the print spooler.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "r_ediv32.h"

#ifdef _WIN32
#include <windows.h>
#define SEPARATORS "\\/"
#else
#include <dlfcn.h>
#define SEPARATORS "/"
#endif

static PFN_QPI_GETINFO LoadQuery(const char *path)
{
#ifdef _WIN32
    HMODULE lib = LoadLibraryA(path);
    if (lib == NULL) {
        fprintf(stderr, "qpi_demo: cannot load %s (error %lu)\n", path,
                (unsigned long)GetLastError());
        return NULL;
    }
    return (PFN_QPI_GETINFO)(void (*)(void))GetProcAddress(lib, "QPI_GetInfo");
#else
    void *lib = dlopen(path, RTLD_NOW);
    if (lib == NULL) {
        fprintf(stderr, "qpi_demo: %s\n", dlerror());
        return NULL;
    }
    PFN_QPI_GETINFO fn;
    *(void **)&fn = dlsym(lib, "QPI_GetInfo");
    return fn;
#endif
}

/* The library file beside this program. */
static char *BesideProgram(const char *argv0)
{
    size_t dirLen = 0;
    for (size_t i = 0; argv0[i] != '\0'; i++)
        if (strchr(SEPARATORS, argv0[i]) != NULL)
            dirLen = i + 1;
    size_t size = dirLen + sizeof QPI_LIBRARY_FILE + 2;
    char *path = malloc(size);
    if (path != NULL)
        snprintf(path, size, "%.*s%s", (int)dirLen, dirLen > 0 ? argv0 : "",
                 dirLen > 0 ? QPI_LIBRARY_FILE : "./" QPI_LIBRARY_FILE);
    return path;
}

int main(int argc, char **argv)
{
    const char *library = NULL;
    int arg = 1;
    if (arg + 1 < argc && strcmp(argv[arg], "-l") == 0) {
        library = argv[arg + 1];
        arg += 2;
    }
    if (arg >= argc || argc - arg > 2) {
        fprintf(stderr, "usage: qpi_demo [-l LIBRARY] PRINTER [DRIVER]\n");
        return 2;
    }
    const char *printer = argv[arg];
    const char *driver = arg + 1 < argc ? argv[arg + 1] : NULL;

    char *own = library == NULL ? BesideProgram(argv[0]) : NULL;
    PFN_QPI_GETINFO query = LoadQuery(library != NULL ? library : own);
    free(own);
    if (query == NULL)
        return 1;

    /* First the size, then the record. */
    QPI_DWORD needed = 0;
    int r = query(printer, driver, 1, NULL, 0, &needed);
    if (r == QPI_NO_MATCH) {
        printf("no description file names the driver of %s\n", printer);
        return 1;
    }
    if (needed == QPI_SIZE_UNKNOWN) {
        printf("lookup of %s failed (result %d, size %u)\n", printer, r,
               (unsigned)needed);
        return 1;
    }
    unsigned char *buf = malloc(needed);
    if (buf == NULL)
        return 1;
    r = query(printer, driver, 1, buf, needed, &needed);
    if (r != QPI_OK) {
        printf("lookup of %s failed (result %d, size %u)\n", printer, r,
               (unsigned)needed);
        free(buf);
        return 1;
    }
    QPI_INFO_1 info;
    memcpy(&info, buf, sizeof info);
    printf("printer     %s\n", printer);
    printf("driver      %s\n", driver != NULL ? driver : "(from the spooler)");
    printf("record      %u bytes\n", (unsigned)needed);
    printf("file        %s\n", info.pFileName);
    printf("Q_PRUN      %s\n", info.pRunEntry);
    printf("Q_PENV      %s\n", info.pEnvEntry);
    printf("Q_PTMS      %s\n", info.pTmsEntry);
    printf("Q_PRCV      %s\n", info.pRcvEntry);
    free(buf);
    return 0;
}
