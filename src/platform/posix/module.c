/*
 * The library's own file on POSIX systems. There are no module handles:
 * the handle is the library's absolute path, recorded once at load time
 * (see entry.c).
 */
#include <string.h>

#include "platform/platform.h"

unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap)
{
    if (module == NULL || buf == NULL || cap == 0)
        return 0;
    const char *path = module;
    size_t len = strlen(path);
    if (len >= cap) {
        /* Like the Windows call: cut, terminated, and reported as a result
         * equal to the capacity. */
        memcpy(buf, path, cap - 1);
        buf[cap - 1] = '\0';
        return cap;
    }
    memcpy(buf, path, len + 1);
    return (unsigned long)len;
}

char PlatPathSeparator(void)
{
    return '/';
}
