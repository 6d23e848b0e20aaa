/*
 * Wildcard directory search on POSIX systems.
 *
 * The pattern is a directory, '/', and a name pattern of literal characters
 * and '?'. A '?' matches one character, or none where the name has a '.' or
 * has ended, and never a '.' itself: so "Q_P?????.DAT" takes "Q_P", zero to
 * five characters other than '.', and ".DAT". Letters match without regard
 * to ASCII case.
 *
 * Entries come back sorted by their ASCII-upper-cased names, ties broken by
 * plain byte order, so that which of two files wins is predictable and does
 * not depend on the file system's own order. Regular files (through a
 * symlink too) report the archive attribute, directories the directory
 * attribute, other kinds none; dangling symlinks are not listed. The
 * read-only attribute is not reported: it would cost a stat of every file
 * the directory entry already names as regular, and nothing here needs it.
 */
#define _DEFAULT_SOURCE /* d_type */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/platform.h"

typedef struct FoundName {
    char *name;
    unsigned long attributes;
} FoundName;

struct PlatFind {
    FoundName *names;
    size_t count;
    size_t next;
};

static unsigned char UpperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : c;
}

static int MatchesPattern(const char *pattern, const char *name)
{
    while (*pattern != '\0') {
        if (*pattern == '?') {
            if (*name != '\0' && *name != '.')
                name++;
        } else if (UpperAscii((unsigned char)*pattern) !=
                   UpperAscii((unsigned char)*name)) {
            return 0;
        } else {
            name++;
        }
        pattern++;
    }
    return *name == '\0';
}

static int CompareNames(const void *a, const void *b)
{
    const unsigned char *x =
        (const unsigned char *)((const FoundName *)a)->name;
    const unsigned char *y =
        (const unsigned char *)((const FoundName *)b)->name;
    for (size_t i = 0;; i++) {
        unsigned char cx = UpperAscii(x[i]);
        unsigned char cy = UpperAscii(y[i]);
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (cx == '\0')
            break;
    }
    return strcmp((const char *)x, (const char *)y);
}

static unsigned long AttributesOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return PLAT_ATTR_ARCHIVE;
    return S_ISDIR(mode) ? PLAT_ATTR_DIRECTORY : 0;
}

/* The entry's attributes; 0 with *gone set when it is no longer there or
 * is a dangling symlink. The entry's own type, where the file system gives
 * it, spares a stat; symlinks and unknown types are followed. */
static unsigned long AttributesOf(DIR *dir, const struct dirent *de, int *gone)
{
    *gone = 0;
    switch (de->d_type) {
    case DT_REG:
        return PLAT_ATTR_ARCHIVE;
    case DT_DIR:
        return PLAT_ATTR_DIRECTORY;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return 0; /* FIFO, device, socket */
    }
    struct stat st;
    if (fstatat(dirfd(dir), de->d_name, &st, 0) != 0) {
        *gone = 1;
        return 0;
    }
    return AttributesOfMode(st.st_mode);
}

static void FreeNames(FoundName *names, size_t count)
{
    for (size_t i = 0; i < count; i++)
        free(names[i].name);
    free(names);
}

/* Collects the entries of `dir` that match `namePattern`. 1, or 0 when out
 * of memory. */
static int CollectNames(DIR *dir, const char *namePattern, PlatFind *find)
{
    size_t capacity = 0;
    struct dirent *de;
    while ((de = readdir(dir)) != NULL) {
        if (strlen(de->d_name) >= PLAT_MAX_PATH ||
            !MatchesPattern(namePattern, de->d_name))
            continue;
        int gone;
        unsigned long attributes = AttributesOf(dir, de, &gone);
        if (gone)
            continue;
        if (find->count == capacity) {
            size_t grown = capacity == 0 ? 16 : capacity * 2;
            FoundName *names = realloc(find->names, grown * sizeof *names);
            if (names == NULL)
                return 0;
            find->names = names;
            capacity = grown;
        }
        char *copy = strdup(de->d_name);
        if (copy == NULL)
            return 0;
        find->names[find->count].name = copy;
        find->names[find->count].attributes = attributes;
        find->count++;
    }
    return 1;
}

static void FillEntry(const FoundName *found, PlatFindEntry *entry)
{
    /* Names were checked to fit when they were collected. */
    strcpy(entry->name, found->name);
    entry->attributes = found->attributes;
}

PlatFind *PlatFindFirst(const char *pattern, PlatFindEntry *entry)
{
    if (pattern == NULL || entry == NULL)
        return NULL;
    const char *slash = strrchr(pattern, '/');
    const char *namePattern = slash != NULL ? slash + 1 : pattern;
    char dirPath[PLAT_MAX_PATH];
    if (slash == NULL) {
        strcpy(dirPath, ".");
    } else if (slash == pattern) {
        strcpy(dirPath, "/");
    } else {
        size_t len = (size_t)(slash - pattern);
        if (len >= sizeof dirPath)
            return NULL;
        memcpy(dirPath, pattern, len);
        dirPath[len] = '\0';
    }

    DIR *dir = opendir(dirPath);
    if (dir == NULL)
        return NULL;
    PlatFind *find = calloc(1, sizeof *find);
    int ok = find != NULL && CollectNames(dir, namePattern, find);
    closedir(dir);
    if (!ok || find->count == 0) {
        if (find != NULL)
            FreeNames(find->names, find->count);
        free(find);
        return NULL;
    }
    qsort(find->names, find->count, sizeof *find->names, CompareNames);
    FillEntry(&find->names[0], entry);
    find->next = 1;
    return find;
}

int PlatFindNext(PlatFind *find, PlatFindEntry *entry)
{
    if (find == NULL || entry == NULL || find->next >= find->count)
        return 0;
    FillEntry(&find->names[find->next++], entry);
    return 1;
}

void PlatFindClose(PlatFind *find)
{
    if (find == NULL)
        return;
    FreeNames(find->names, find->count);
    free(find);
}
