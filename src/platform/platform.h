/*
 * The few operating-system services the lookup core needs.
 *
 * The core (query, spooler, descfile) includes this header and the C
 * standard library only. Each backend (posix/, win32/) implements every
 * function here; the build links exactly one of them.
 */
#ifndef QPI_PLATFORM_H
#define QPI_PLATFORM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest path the library handles, terminator included. */
#define PLAT_MAX_PATH 260

/* ---- Library's own module --------------------------------------------- */

/* Opaque module handle: the instance handed to the attach notification. */
typedef void *PlatModule;

/*
 * Copies the full path of `module` into `buf` (capacity `cap`). Returns the
 * number of characters copied without terminator; 0 on failure. A result
 * equal to `cap` means the path did not fit: the buffer then holds a cut,
 * possibly unterminated, path.
 */
unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap);

/* The separator that stands between a directory and a name in a path. */
char PlatPathSeparator(void);

/* ---- Zero-filled memory ----------------------------------------------- */

/* A zero-filled block of `size` bytes, or NULL. */
void *PlatAlloc(size_t size);
/* Releases a block from PlatAlloc; NULL is ignored. */
void PlatFree(void *block);

/* ---- Wildcard directory search ---------------------------------------- */

#define PLAT_ATTR_READONLY 0x01u
#define PLAT_ATTR_DIRECTORY 0x10u
#define PLAT_ATTR_ARCHIVE 0x20u
#define PLAT_ATTR_NORMAL 0x80u

typedef struct PlatFind PlatFind;

typedef struct PlatFindEntry {
    char name[PLAT_MAX_PATH]; /* name only, no directory */
    unsigned long attributes; /* PLAT_ATTR_* bits */
} PlatFindEntry;

/*
 * Starts a search for `pattern`: a directory, the separator and a name
 * pattern in which '?' stands for one character (none before a '.' or at
 * the end). Returns a search handle and fills `entry` with the first entry,
 * or returns NULL when nothing matches or the search cannot start.
 */
PlatFind *PlatFindFirst(const char *pattern, PlatFindEntry *entry);
/* Fills `entry` with the next entry; returns 1, or 0 at the end. */
int PlatFindNext(PlatFind *find, PlatFindEntry *entry);
/* Ends a search; NULL is ignored. */
void PlatFindClose(PlatFind *find);

/* ---- Profile (INI) reader --------------------------------------------- */

/*
 * Reads the value of `key` in the first section named `section` of the
 * profile file `path`, with the platform's rules for blanks, quotes and
 * comments. Copies at most `size` - 1 characters and a terminator to `buf`;
 * `deflt` is copied instead when the key, section or file is missing.
 * Returns the number of characters copied, without terminator.
 */
unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size, const char *path);

/* ---- Text files -------------------------------------------------------- */

typedef struct PlatTextFile PlatTextFile;

#define PLAT_TEXT_ERROR (-2)

/*
 * Opens an existing regular file for reading as text, shared with other
 * readers and writers. Text means: a carriage return directly before a line
 * feed is dropped, and a Ctrl-Z byte ends the contents. Returns NULL on
 * failure.
 */
PlatTextFile *PlatTextOpen(const char *path);
/*
 * Reads the next block of text. Sets *data to it and returns its length
 * (at least 1); returns 0 at the end and PLAT_TEXT_ERROR on a read error.
 * The block belongs to the file and stays valid until the next read or
 * the close.
 */
long PlatTextRead(PlatTextFile *file, const char **data);
/* Closes the file; NULL is ignored. */
void PlatTextClose(PlatTextFile *file);

/* ---- Print spooler ---------------------------------------------------- */

#define PLAT_ERROR_INSUFFICIENT_BUFFER 122ul

typedef struct PlatPrinter PlatPrinter;

/* Opens the spooler's printer `name` with default access; 1 or 0. */
int PlatOpenPrinter(const char *name, PlatPrinter **printer);

/*
 * Fetches the printer's level-2 record into `buf` (capacity `cb`). On
 * success returns 1. On failure returns 0 and sets the calling thread's
 * last error; PLAT_ERROR_INSUFFICIENT_BUFFER means `*needed` now holds the
 * size the record takes.
 */
int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed);

/* The driver name inside a record filled by PlatGetPrinterLevel2; may be
 * NULL when the spooler has none. */
const char *PlatPrinterDriverName(const void *record);

/* Closes a printer; NULL is ignored. */
void PlatClosePrinter(PlatPrinter *printer);

/* The calling thread's last error from a platform call. */
unsigned long PlatLastError(void);

#ifdef __cplusplus
}
#endif

#endif /* QPI_PLATFORM_H */
