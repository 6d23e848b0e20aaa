/*
 * Text files on POSIX systems, read with the rules of a DOS text stream: a
 * carriage return directly before a line feed is dropped and a Ctrl-Z byte
 * ends the contents. Files are opened read-only; POSIX never locks other
 * readers or writers out.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"

#define CTRL_Z 0x1A

struct PlatTextFile {
    FILE *fp;
    int ended; /* a Ctrl-Z was read */
};

PlatTextFile *PlatTextOpen(const char *path)
{
    if (path == NULL)
        return NULL;
    PlatTextFile *file = calloc(1, sizeof *file);
    if (file == NULL)
        return NULL;
    file->fp = fopen(path, "rb");
    if (file->fp == NULL) {
        free(file);
        return NULL;
    }
    return file;
}

int PlatTextGetc(PlatTextFile *file)
{
    if (file->ended)
        return PLAT_TEXT_EOF;
    /* The stream belongs to one call on one thread: no locking needed. */
    int c = getc_unlocked(file->fp);
    if (c == EOF)
        return ferror(file->fp) ? PLAT_TEXT_ERROR : PLAT_TEXT_EOF;
    if (c == CTRL_Z) {
        file->ended = 1;
        return PLAT_TEXT_EOF;
    }
    if (c == '\r') {
        int next = getc_unlocked(file->fp);
        if (next == '\n')
            return '\n';
        if (next != EOF)
            ungetc(next, file->fp);
    }
    return c;
}

void PlatTextClose(PlatTextFile *file)
{
    if (file == NULL)
        return;
    fclose(file->fp);
    free(file);
}
