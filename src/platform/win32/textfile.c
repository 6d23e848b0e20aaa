/*
 * Text files through the C runtime's text mode, which drops a carriage
 * return before a line feed and ends the contents at Ctrl-Z. Opened
 * read-only and shared with other readers and writers; read in blocks.
 */
#include <share.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"

#define TEXT_BLOCK 16384

struct PlatTextFile {
    FILE *fp;
    char buf[TEXT_BLOCK];
};

PlatTextFile *PlatTextOpen(const char *path)
{
    if (path == NULL)
        return NULL;
    PlatTextFile *file = malloc(sizeof *file);
    if (file == NULL)
        return NULL;
    file->fp = _fsopen(path, "rt", _SH_DENYNO);
    if (file->fp == NULL) {
        free(file);
        return NULL;
    }
    return file;
}

long PlatTextRead(PlatTextFile *file, const char **data)
{
    size_t n = fread(file->buf, 1, sizeof file->buf, file->fp);
    if (n > 0) {
        *data = file->buf;
        return (long)n;
    }
    return ferror(file->fp) ? PLAT_TEXT_ERROR : 0;
}

void PlatTextClose(PlatTextFile *file)
{
    if (file == NULL)
        return;
    fclose(file->fp);
    free(file);
}
