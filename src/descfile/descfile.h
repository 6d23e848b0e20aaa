/* Description files: the component entry reader and the file search. */
#ifndef QPI_DESCFILE_H
#define QPI_DESCFILE_H

#include <stddef.h>

#include "platform/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Section, keys and file name pattern of a description file. */
#define QPI_SECTION "Install"
#define QPI_ENTRY_KEY "REGENTER"
#define QPI_DRIVER_KEY "DRVNAME"
#define QPI_DESC_PATTERN "Q_P?????.DAT"

/* Longest component key or value, and longest entry line, in characters. */
#define QPI_FIELD_MAX 63
#define QPI_LINE_MAX 309

/*
 * Compares `n` bytes of `a` and `b`, taking ASCII A-Z as a-z and every other
 * byte as it is. A terminator ends the comparison early. Returns 0 when
 * equal, else the difference of the first unequal folded bytes.
 */
int CompareCaseBlind(const char *a, const char *b, size_t n);

/* Joins dir, the path separator and name into buf (capacity cap); 1 or 0
 * when it would not fit (buf then empty). */
int JoinPath(char *buf, size_t cap, const char *dir, const char *name);

/*
 * Finds the first usable `pEntryKey` entry for `pComponentKey` in the first
 * `pSection` section of the file `pPath` and copies its value, with its
 * terminator, to `pDest` (capacity `cbDest`). Returns the value's length,
 * or 0 when there is none or it does not fit `pDest`.
 */
int ReadQuotedEntry(const char *pSection, const char *pEntryKey,
                    const char *pComponentKey, char *pDest, size_t cbDest,
                    const char *pPath);

/* ReadQuotedEntry for a REGENTER entry of the file pDirectory/pFileName. */
int ReadComponentEntry(const char *pComponentKey, char *pDest, size_t cbDest,
                       const char *pDirectory, const char *pFileName);

/*
 * Puts the directory of the module `hModule` into `pBuffer`, whose capacity
 * is `*pcbSize`: its full path cut before the last separator, or "" when it
 * has none. Returns 1, or 0 when the path is unknown or does not fit.
 */
int GetLibraryDirectory(PlatModule hModule, char *pBuffer,
                        const unsigned long *pcbSize);

/*
 * Searches pDirectory for the first description file that names the driver
 * pDriverName and copies its name to pFileName (PLAT_MAX_PATH bytes).
 * Returns 1 when found, 0 when no file names the driver, -1 when out of
 * memory.
 */
int FindDescriptionFile(const char *pDriverName, const char *pDirectory,
                        char *pFileName);

/* 1 when the file pDirectory/pFileName names the driver pDriverName. */
int MatchDriverName(const char *pDriverName, const char *pDirectory,
                    const char *pFileName);

#ifdef __cplusplus
}
#endif

#endif /* QPI_DESCFILE_H */
