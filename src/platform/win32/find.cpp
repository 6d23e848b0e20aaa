// Wildcard directory search through FindFirstFileA and FindNextFileA.
// Both set the last error whenever they fail: ERROR_FILE_NOT_FOUND when
// nothing matches, ERROR_NO_MORE_FILES at the end of a listing,
// ERROR_NOT_ENOUGH_MEMORY or ERROR_TOO_MANY_OPEN_FILES when the system ran
// out of them; nothing here calls anything else before the caller reads it.
#include <windows.h>

#include <cstring>

#include "common/slice.h"
#include "platform/platform.h"
#include "platform/win32/error.h"

namespace qpi::os {
namespace {

void FillEntry(const WIN32_FIND_DATAA &data, PlatFindEntry *entry) noexcept
{
    // cFileName and entry->name both hold MAX_PATH bytes.
    std::string_view name =
        Head(Terminated(data.cFileName, sizeof data.cFileName),
             sizeof entry->name - 1);
    std::memcpy(entry->name, name.data(), name.size());
    entry->name[name.size()] = '\0';
    entry->attributes = data.dwFileAttributes;
}

} // namespace

PlatFind *PlatFindFirst(const char *pattern, PlatFindEntry *entry) noexcept
{
    if (pattern == nullptr || entry == nullptr) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return nullptr;
    FillEntry(data, entry);
    return static_cast<PlatFind *>(find);
}

int PlatFindNext(PlatFind *find, PlatFindEntry *entry) noexcept
{
    if (find == nullptr || entry == nullptr)
        return Fail(kErrorInvalidParameter);
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(static_cast<HANDLE>(find), &data))
        return 0;
    FillEntry(data, entry);
    return 1;
}

void PlatFindClose(PlatFind *find) noexcept
{
    if (find != nullptr)
        ::FindClose(static_cast<HANDLE>(find));
}

} // namespace qpi::os
