/* The library's own file, from its module handle. */
#include <windows.h>

#include "platform/platform.h"

unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap)
{
    /* A null handle would name the program, not the library. */
    if (module == NULL || buf == NULL || cap == 0)
        return 0;
    return (unsigned long)GetModuleFileNameA((HMODULE)module, buf, (DWORD)cap);
}

char PlatPathSeparator(void)
{
    return '\\';
}
