/*
 * The operating-system services of the qpi-info tool that the library's
 * own platform layer does not offer: its own location, loading the library
 * as a caller does, listing a whole directory, and the spooler's printer
 * list. One backend per platform: os_posix.c, os_win32.c.
 */
#ifndef QPI_TOOL_OS_H
#define QPI_TOOL_OS_H

#include <stddef.h>

#include "r_ediv32.h"

/* The directory of the running program, without a trailing separator;
 * 1, or 0 when it is unknown or does not fit. */
int OsProgramDirectory(char *buf, size_t cap);

typedef struct OsLibrary OsLibrary;

/* Loads the library file `path` and finds QPI_GetInfo in it. NULL on
 * failure, with a one-line reason in `why`. */
OsLibrary *OsLoadLibrary(const char *path, char *why, size_t whyCap);
PFN_QPI_GETINFO OsLibraryFunction(const OsLibrary *library);
/* The full path of the file that was loaded, links resolved: the path the
 * library itself starts from. 1, or 0. */
int OsLibraryPath(const OsLibrary *library, char *buf, size_t cap);
void OsFreeLibrary(OsLibrary *library);

/* What a directory entry is. */
typedef enum OsEntryKind {
    OS_ENTRY_FILE,      /* a regular file, or a link to one */
    OS_ENTRY_DIRECTORY, /* a directory, or a link to one */
    OS_ENTRY_BROKEN,    /* a link to nothing, or one that loops */
    OS_ENTRY_OTHER      /* a device, pipe or socket */
} OsEntryKind;

typedef struct OsDirEntry {
    char *name;
    OsEntryKind kind;
} OsDirEntry;

/* Every entry of `dir` but "." and "..", in no particular order, in an
 * array the caller releases with OsFreeDirectory. 1, or 0 with a reason. */
int OsListDirectory(const char *dir, OsDirEntry **entries, size_t *count,
                    char *why, size_t whyCap);
void OsFreeDirectory(OsDirEntry *entries, size_t count);

/* The names of every printer the spooler knows, in an array the caller
 * releases with OsFreePrinters. 1, or 0 with a reason when the spooler
 * cannot be asked. */
int OsListPrinters(char ***names, size_t *count, char *why, size_t whyCap);
void OsFreePrinters(char **names, size_t count);

/* ---- Shared by the backends (os_common.c) ---------------------------- */

/* Room for one more item of `size` bytes in the growing *array of *cap
 * items, `count` of them used; 1, or 0 when out of memory. */
int OsGrow(void **array, size_t *cap, size_t count, size_t size);

/* Append a copy of `name` to a growing array; 1, or 0 when out of memory
 * (the array then stays as it was). */
int OsAddEntry(OsDirEntry **entries, size_t *count, size_t *cap,
               const char *name, OsEntryKind kind);
int OsAddName(char ***names, size_t *count, size_t *cap, const char *name);

/* `path` cut before its last `separator` into buf; 1, or 0 when it has
 * none or the directory does not fit. */
int OsDirectoryOfPath(const char *path, char separator, char *buf, size_t cap);

#endif /* QPI_TOOL_OS_H */
