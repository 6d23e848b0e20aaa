// The DLL's entry: hands the module handle and the reason to the core.
#include <windows.h>

#include "query/attach.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                               LPVOID reserved)
{
    (void)reserved;
    return qpi::AttachNotify(static_cast<qpi::PlatModule>(instance),
                             static_cast<unsigned long>(reason))
               ? TRUE
               : FALSE;
}
