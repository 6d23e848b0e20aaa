/* Wildcard directory search through FindFirstFileA and FindNextFileA. */
#include <string.h>
#include <windows.h>

#include "platform/platform.h"

/* The system's search handle itself travels as the PlatFind pointer, so nothing is allocated here;
   each match is copied into the caller's entry, and a search that opened ends with PlatFindClose. */
static void FillEntry(const WIN32_FIND_DATAA *data, PlatFindEntry *entry)
{
    /* cFileName and entry->name both hold MAX_PATH bytes. */
    const char *end = memchr(data->cFileName, '\0', sizeof data->cFileName);
    size_t len = end != NULL ? (size_t)(end - data->cFileName)
                             : sizeof data->cFileName - 1;
    memcpy(entry->name, data->cFileName, len);
    entry->name[len] = '\0';
    entry->attributes = data->dwFileAttributes;
}

PlatFind *PlatFindFirst(const char *pattern, PlatFindEntry *entry)
{
    if (pattern == NULL || entry == NULL)
        return NULL;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    /* Failure is INVALID_HANDLE_VALUE, not null; returning NULL lets the null checks below catch
       it. */
    if (find == INVALID_HANDLE_VALUE)
        return NULL;
    FillEntry(&data, entry);
    return (PlatFind *)find;
}

int PlatFindNext(PlatFind *find, PlatFindEntry *entry)
{
    if (find == NULL || entry == NULL)
        return 0;
    WIN32_FIND_DATAA data;
    /* The end and a failure both give 0 and leave the entry untouched; the last error is
       ERROR_NO_MORE_FILES at the end. */
    if (!FindNextFileA((HANDLE)find, &data))
        return 0;
    FillEntry(&data, entry);
    return 1;
}

void PlatFindClose(PlatFind *find)
{
    if (find != NULL)
        FindClose((HANDLE)find);
}
