/* Byte-string helpers shared by the description file code. */
#include <string.h>

#include "descfile/descfile.h"

/* Compares and joins byte strings without the locale: only A to Z are folded, and a join that does
   not fit leaves an empty string. */
static unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

int CompareCaseBlind(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        unsigned char ca = FoldAscii((unsigned char)a[i]);
        unsigned char cb = FoldAscii((unsigned char)b[i]);
        if (ca != cb)
            return (int)ca - (int)cb;
        if (ca == '\0')
            break;
    }
    return 0;
}

int JoinPath(char *buf, size_t cap, const char *dir, const char *name)
{
    if (buf == NULL || cap == 0)
        return 0;
    buf[0] = '\0';
    if (dir == NULL || name == NULL)
        return 0;
    /* The test of dirLen against cap comes first so that cap - dirLen - 1 cannot wrap below zero.
       With cap 10 and a dir of 4, a name of 4 fits exactly: 4 + 1 + 4 + 1. */
    size_t dirLen = strlen(dir);
    size_t nameLen = strlen(name);
    /* dir, one separator, name and the terminator must all fit. */
    if (dirLen >= cap || nameLen >= cap - dirLen - 1)
        return 0;
    memcpy(buf, dir, dirLen);
    buf[dirLen] = PlatPathSeparator();
    memcpy(buf + dirLen + 1, name, nameLen + 1);
    return 1;
}
