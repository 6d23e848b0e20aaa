// The library's own file, from its module handle.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/error.h"

namespace qpi::os {

unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap) noexcept
{
    // A null handle would name the program, not the library.
    if (module == nullptr || buf == nullptr || cap == 0)
        return static_cast<unsigned long>(Fail(kErrorInvalidParameter));
    return static_cast<unsigned long>(GetModuleFileNameA(
        static_cast<HMODULE>(module), buf, static_cast<DWORD>(cap)));
}

char PlatPathSeparator() noexcept
{
    return '\\';
}

} // namespace qpi::os
