// The library's own file, from its module handle.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/error.h"

namespace qpi::os {

unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap) noexcept
{
    // A null handle would name the program, not the library.
    if (module == nullptr || buf == nullptr || cap == 0)
        return static_cast<unsigned long>(Fail(kErrorInvalidParameter));
    DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), buf,
                                 static_cast<DWORD>(cap));
    // The ANSI call puts '?' for each character of the path that the code
    // page cannot spell. No Windows path can hold '?', so such a path names
    // no folder at all: the library has no path of its own to search.
    if (n != 0 && n <= cap && std::memchr(buf, '?', n) != nullptr)
        return static_cast<unsigned long>(Fail(ERROR_NO_UNICODE_TRANSLATION));
    // A path cut to the buffer: Windows since Vista says so with
    // ERROR_INSUFFICIENT_BUFFER, XP and Wine leave the last error alone.
    if (n == cap)
        Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<unsigned long>(n);
}

char PlatPathSeparator() noexcept
{
    return '\\';
}

} // namespace qpi::os
