/*
 * Text files on POSIX systems, read with the rules of a DOS text stream: a
 * carriage return directly before a line feed is dropped and a Ctrl-Z byte
 * ends the contents. Files are opened read-only; POSIX never locks other
 * readers or writers out.
 *
 * The file is read in blocks straight into the file's own buffer, and the
 * text rules are applied there in place, so a reader sees each byte once.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

#define CTRL_Z 0x1A
#define TEXT_BLOCK 16384

struct PlatTextFile {
    int fd;
    int ended;     /* the end of the file, or a Ctrl-Z, was reached */
    int failed;    /* a read failed */
    int pendingCR; /* the previous block ended in a carriage return */
    /* One byte in front of the block, for a carriage return carried over
     * from the previous block. */
    char buf[1 + TEXT_BLOCK];
};

PlatTextFile *PlatTextOpen(const char *path)
{
    if (path == NULL)
        return NULL;
    /* Not blocking in open, so that a FIFO put in the file's place cannot
     * hang the caller; anything but a regular file is refused. */
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return NULL;
    struct stat st;
    PlatTextFile *file = NULL;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        file = malloc(sizeof *file);
    if (file == NULL) {
        close(fd);
        return NULL;
    }
    file->fd = fd;
    file->ended = 0;
    file->failed = 0;
    file->pendingCR = 0;
    return file;
}

/* Drops each carriage return directly before a line feed in text[0..len)
 * and returns the new length. A carriage return in the last byte stays:
 * the caller decides about it. */
static size_t DropCRBeforeLF(char *text, size_t len)
{
    char *cr = memchr(text, '\r', len);
    if (cr == NULL)
        return len;
    char *end = text + len;
    char *w = cr;
    const char *r = cr;
    while (r < end) {
        /* r is at a carriage return */
        if (r + 1 < end && r[1] == '\n')
            r++; /* dropped: the line feed is copied below */
        const char *next =
            r + 1 < end ? memchr(r + 1, '\r', (size_t)(end - r - 1)) : NULL;
        size_t run = (size_t)((next != NULL ? next : end) - r);
        memmove(w, r, run);
        w += run;
        r += run;
    }
    return (size_t)(w - text);
}

long PlatTextRead(PlatTextFile *file, const char **data)
{
    for (;;) {
        if (file->failed)
            return PLAT_TEXT_ERROR;
        if (file->ended) {
            if (!file->pendingCR)
                return 0;
            /* A carriage return at the very end is text. */
            file->pendingCR = 0;
            file->buf[0] = '\r';
            *data = file->buf;
            return 1;
        }
        char *text = file->buf + 1;
        ssize_t got;
        do
            got = read(file->fd, text, TEXT_BLOCK);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            file->failed = 1;
            return PLAT_TEXT_ERROR;
        }
        if (got == 0) {
            file->ended = 1;
            continue;
        }
        size_t len = (size_t)got;
        if (file->pendingCR) {
            file->pendingCR = 0;
            if (text[0] != '\n') {
                text--;
                text[0] = '\r';
                len++;
            }
        }
        char *z = memchr(text, CTRL_Z, len);
        if (z != NULL) {
            len = (size_t)(z - text);
            file->ended = 1;
        }
        len = DropCRBeforeLF(text, len);
        /* A carriage return that ends the block may yet meet its line
         * feed in the next one. */
        if (len > 0 && text[len - 1] == '\r' && !file->ended) {
            file->pendingCR = 1;
            len--;
        }
        if (len > 0) {
            *data = text;
            return (long)len;
        }
    }
}

void PlatTextClose(PlatTextFile *file)
{
    if (file == NULL)
        return;
    close(file->fd);
    free(file);
}
