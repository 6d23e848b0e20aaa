/* The profile reader is the system's own. */
#include <windows.h>

#include "platform/platform.h"

/* Returns the characters copied, without the terminator; a missing key copies deflt, so the count
   alone cannot tell a found value from the default. */
unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size, const char *path)
{
    if (buf == NULL || size == 0)
        return 0;
    return (unsigned long)GetPrivateProfileStringA(section, key, deflt, buf,
                                                   (DWORD)size, path);
}
