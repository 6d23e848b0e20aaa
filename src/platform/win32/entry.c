/* The DLL's entry: hands the module handle and the reason to the core. */
#include <windows.h>

#include "query/attach.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    return QpiAttachNotify((PlatModule)instance, (unsigned long)reason) ? TRUE
                                                                        : FALSE;
}
