/*
 * Finding the description file of a driver: the library's directory, the
 * wildcard search over it, and the DRVNAME test of each candidate.
 */
#include <string.h>

#include "descfile/descfile.h"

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
    char *last = strrchr(pBuffer, PlatPathSeparator());
    if (last != NULL)
        *last = '\0';
    else
        pBuffer[0] = '\0';
    return 1;
}

int MatchDriverName(const char *pDriverName, const char *pDirectory,
                    const char *pFileName)
{
    if (pDriverName == NULL || pDirectory == NULL || pFileName == NULL)
        return 0;
    char path[PLAT_MAX_PATH];
    if (!JoinPath(path, sizeof path, pDirectory, pFileName))
        return 0;
    char value[QPI_FIELD_MAX + 1];
    unsigned long n = PlatReadProfileString(QPI_SECTION, QPI_DRIVER_KEY, "",
                                            value, sizeof value, path);
    if (n == 0 || n >= sizeof value)
        return 0;
    value[n] = '\0';
    return strlen(pDriverName) == n &&
           CompareCaseBlind(pDriverName, value, n) == 0;
}

int FindDescriptionFile(const char *pDriverName, const char *pDirectory,
                        char *pFileName)
{
    if (pDriverName == NULL || pDirectory == NULL || pFileName == NULL)
        return 0;
    char *pattern = PlatAlloc(PLAT_MAX_PATH);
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
            if ((entry.attributes & (PLAT_ATTR_ARCHIVE | PLAT_ATTR_NORMAL)) &&
                MatchDriverName(pDriverName, pDirectory, entry.name))
                found = 1;
        } while (!found && PlatFindNext(find, &entry));
        PlatFindClose(find);
    }
    PlatFree(pattern);

    if (found) {
        const char *end = memchr(entry.name, '\0', sizeof entry.name);
        size_t len =
            end != NULL ? (size_t)(end - entry.name) : sizeof entry.name - 1;
        memcpy(pFileName, entry.name, len);
        pFileName[len] = '\0';
    }
    return found;
}
