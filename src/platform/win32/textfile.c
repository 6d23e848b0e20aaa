/*
 * Text files through the C runtime's text mode, which drops a carriage
 * return before a line feed and ends the contents at Ctrl-Z. Opened
 * read-only and shared with other readers and writers.
 */
#include <share.h>
#include <stdio.h>

#include "platform/platform.h"

PlatTextFile *PlatTextOpen(const char *path)
{
    if (path == NULL)
        return NULL;
    return (PlatTextFile *)_fsopen(path, "rt", _SH_DENYNO);
}

int PlatTextGetc(PlatTextFile *file)
{
    FILE *fp = (FILE *)file;
    int c = getc(fp);
    if (c == EOF)
        return ferror(fp) ? PLAT_TEXT_ERROR : PLAT_TEXT_EOF;
    return c;
}

void PlatTextClose(PlatTextFile *file)
{
    if (file != NULL)
        fclose((FILE *)file);
}
