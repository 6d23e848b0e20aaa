/*
 * Finding the description file of a driver: the library's directory, the
 * wildcard search over it, and the DRVNAME test of each candidate.
 */
#include <string.h>

#include "descfile/descfile.h"
#include "descfile/trace.h"

/* Finds the description file that names a given driver. One routine cuts a module's path down to
   its directory, which a caller can hand to the search. The search lists the entries that match a
   pattern there, reads the driver name from each regular file in turn and takes the first equal
   one, ignoring ASCII case. With a trace the listing runs on past the match, but the result does
   not change. */
int GetLibraryDirectory(PlatModule hModule, char *pBuffer,
                        const unsigned long *pcbSize)
{
    if (pBuffer == NULL || pcbSize == NULL || *pcbSize == 0)
        return 0;
    unsigned long n = PlatGetModuleFileName(hModule, pBuffer, *pcbSize);
    /* A path that filled the whole buffer was cut: cutting it again at a
     * separator would name a wrong directory. */
    if (n == 0 || n >= *pcbSize)
        return 0;
    pBuffer[n] = '\0';
    /* With '/' as the separator, /opt/lib/x.so becomes /opt/lib. A path without a separator
       becomes the empty string, and the result is still 1. */
    char *last = strrchr(pBuffer, PlatPathSeparator());
    if (last != NULL)
        *last = '\0';
    else
        pBuffer[0] = '\0';
    return 1;
}

unsigned long ReadDriverName(const char *pDirectory, const char *pFileName,
                             char *buf, unsigned long cap)
{
    if (buf == NULL || cap == 0)
        return 0;
    buf[0] = '\0';
    char path[PLAT_MAX_PATH];
    if (!JoinPath(path, sizeof path, pDirectory, pFileName))
        return 0;
    unsigned long n =
        PlatReadProfileString(QPI_SECTION, QPI_DRIVER_KEY, "", buf, cap, path);
    /* A length that leaves no room for the terminator counts as no name, so an oversized value is
       not compared. */
    if (n >= cap) {
        buf[0] = '\0';
        return 0;
    }
    buf[n] = '\0';
    return n;
}

int MatchDriverName(const char *pDriverName, const char *pDirectory,
                    const char *pFileName)
{
    if (pDriverName == NULL || pDirectory == NULL || pFileName == NULL)
        return 0;
    char value[QPI_FIELD_MAX + 1];
    unsigned long n =
        ReadDriverName(pDirectory, pFileName, value, sizeof value);
    if (n == 0)
        return 0;
    /* Equal lengths are required first: driver ABC does not match a file that names ABCD, and the
       comparison stays within both strings. */
    return strlen(pDriverName) == n &&
           CompareCaseBlind(pDriverName, value, n) == 0;
}

static void ReportFile(const QpiTrace *trace, const PlatFindEntry *entry,
                       int regular, int reached, int matched)
{
    QpiTraceEvent event;
    memset(&event, 0, sizeof event);
    event.kind = QPI_TRACE_FILE;
    event.u.file.name = entry->name;
    event.u.file.attributes = entry->attributes;
    event.u.file.regular = regular;
    event.u.file.reached = reached;
    event.u.file.matched = matched;
    QpiTraceReport(trace, &event);
}

int FindDescriptionFileTraced(const char *pDriverName, const char *pDirectory,
                              char *pFileName, const QpiTrace *trace)
{
    if ((pDriverName == NULL && trace == NULL) || pDirectory == NULL ||
        pFileName == NULL)
        return 0;
    char *pattern = PlatAlloc(PLAT_MAX_PATH);
    /* Failing to get memory gives -1, which a caller can tell from 0, no match. */
    if (pattern == NULL)
        return -1;

    int found = 0;
    PlatFindEntry entry;
    PlatFind *find = NULL;
    if (JoinPath(pattern, PLAT_MAX_PATH, pDirectory, QPI_DESC_PATTERN))
        find = PlatFindFirst(pattern, &entry);
    if (find != NULL) {
        do {
            /* Regular files carry the archive or normal attribute;
             * directories and devices carry neither. */
            int regular = (entry.attributes &
                           (PLAT_ATTR_ARCHIVE | PLAT_ATTR_NORMAL)) != 0;
            /* Only a traced search gets here with a match in hand. The continue goes to the loop
               condition, which fetches the next entry, so later files are reported unopened and
               pFileName keeps the winner. */
            if (found) {
                ReportFile(trace, &entry, regular, 0, 0);
                continue;
            }
            if (regular && pDriverName != NULL &&
                MatchDriverName(pDriverName, pDirectory, entry.name)) {
                found = 1;
                /* The name ends at its NUL or is cut to leave room for one, so pFileName needs
                   room for sizeof entry.name bytes at most. */
                const char *end = memchr(entry.name, '\0', sizeof entry.name);
                size_t len = end != NULL ? (size_t)(end - entry.name)
                                         : sizeof entry.name - 1;
                memcpy(pFileName, entry.name, len);
                pFileName[len] = '\0';
            }
            if (trace != NULL)
                ReportFile(trace, &entry, regular, 1, found);
        } while ((!found || trace != NULL) && PlatFindNext(find, &entry));
        PlatFindClose(find);
    }
    PlatFree(pattern);
    return found;
}

int FindDescriptionFile(const char *pDriverName, const char *pDirectory,
                        char *pFileName)
{
    return FindDescriptionFileTraced(pDriverName, pDirectory, pFileName, NULL);
}
