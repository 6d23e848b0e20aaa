// The DLL's entry, DllMain: the platform's door into the query interface's
// attach notification (query/attach.h), which records the library
// instance. It hands the module handle and the reason over and does
// nothing else. This file is the one place where the Windows backend calls
// up into the core; every other file of the backend only serves it.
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
