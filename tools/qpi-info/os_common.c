/* The parts of qpi-info's system services that every backend shares. */
#include <stdlib.h>
#include <string.h>

#include "os.h"

/* Grows only once count has reached cap: an empty array gets 16 items, then the capacity doubles,
   so the 17th item makes it 32. The new block goes into its own pointer first, so when realloc
   fails, *array and *cap are unchanged and the caller still owns the old items and must free them. */
int OsGrow(void **array, size_t *cap, size_t count, size_t size)
{
    if (count < *cap)
        return 1;
    size_t grown = *cap ? *cap * 2 : 16;
    void *more = realloc(*array, grown * size);
    if (more == NULL)
        return 0;
    *array = more;
    *cap = grown;
    return 1;
}

static char *Copy(const char *s)
{
    size_t len = strlen(s);
    char *copy = malloc(len + 1);
    if (copy != NULL)
        memcpy(copy, s, len + 1);
    return copy;
}

int OsAddEntry(OsDirEntry **entries, size_t *count, size_t *cap,
               const char *name, OsEntryKind kind)
{
    if (!OsGrow((void **)entries, cap, *count, sizeof **entries))
        return 0;
    /* The name is copied before the slot is filled and the count rises last, so after a failed
       copy the count still covers complete entries alone, and OsFreeDirectory can take the list as
       it is. */
    char *copy = Copy(name);
    if (copy == NULL)
        return 0;
    (*entries)[*count].name = copy;
    (*entries)[*count].kind = kind;
    (*count)++;
    return 1;
}

int OsAddName(char ***names, size_t *count, size_t *cap, const char *name)
{
    if (!OsGrow((void **)names, cap, *count, sizeof **names))
        return 0;
    char *copy = Copy(name);
    if (copy == NULL)
        return 0;
    (*names)[(*count)++] = copy;
    return 1;
}

void OsFreeDirectory(OsDirEntry *entries, size_t count)
{
    for (size_t i = 0; i < count; i++)
        free(entries[i].name);
    free(entries);
}

void OsFreePrinters(char **names, size_t count)
{
    for (size_t i = 0; i < count; i++)
        free(names[i]);
    free(names);
}

int OsDirectoryOfPath(const char *path, char separator, char *buf, size_t cap)
{
    const char *last = strrchr(path, separator);
    /* The terminator needs room too: "/usr/bin/tool" gives the 8 characters "/usr/bin" and so
       needs a cap of at least 9. */
    if (last == NULL || (size_t)(last - path) >= cap)
        return 0;
    memcpy(buf, path, (size_t)(last - path));
    buf[last - path] = '\0';
    return 1;
}
