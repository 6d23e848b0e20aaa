// Wildcard directory search on POSIX systems.
//
// The pattern is a directory, '/', and a name pattern (wildcard.h).
// Entries come back sorted in the order of CompareNames (each name folded
// once, when it is listed, and the sort comparing folded bytes), so that which
// of two files wins is predictable and does not depend on the file system's own
// order. Regular files (through a symlink too) report the archive attribute,
// directories the directory attribute, other kinds none; dangling symlinks are
// not listed. The read-only attribute is not reported: it would cost a stat of
// every file the directory entry already names as regular, and nothing here
// needs it.
//
// The list of names is held in blocks from PlatAlloc, the allocator the
// core's own blocks come from, so that whatever stands in front of the
// platform (a test's fault layer) sees every block of a search.
// The directory's system calls go through the backend's table of them
// (syscalls.h), so that a test can fail each one.
//
// A search that cannot be started, and a listing that ends, set errno,
// which PlatLastError reads back through the backend's table (error.h):
// ENOMEM when memory ran out, here or in the system's directory reading;
// EMFILE or ENFILE when no file descriptor was left to open the directory
// with; opendir's own error (ENOENT, ENOTDIR, EACCES, ...) when the
// directory cannot be listed for another reason; ENOENT when nothing
// matched; 0 at the end of a listing.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/slice.h"
#include "common/unique.h"
#include "platform/platform.h"
#include "platform/sys/error.h"
#include "platform/sys/syscalls.h"
#include "portable/wildcard.h"

namespace qpi {

// A listed name: its bytes, terminated, followed in the same block by its
// upper-cased copy, the order's key.
struct FoundName {
    char *name;
    std::size_t length;
    unsigned long attributes;
    std::uint64_t head; // portable::NameHead of the upper-cased copy
};

struct PlatFind {
    FoundName *names;
    std::size_t count;
    std::size_t capacity;
    std::size_t next;
};

namespace {

void FreeFind(PlatFind *find) noexcept
{
    if (find == nullptr)
        return;
    for (std::size_t i = 0; i < find->count; i++)
        PlatFree(find->names[i].name);
    PlatFree(find->names);
    PlatFree(find);
}

// A search under construction, released unless it is handed out.
using PendingFind = Unique<PlatFind *, FreeFind, nullptr>;

void CloseDirectory(DIR *dir) noexcept
{
    os::SysClosedir(dir);
}
using Directory = Unique<DIR *, CloseDirectory, nullptr>;

unsigned long AttributesOfMode(mode_t mode) noexcept
{
    if (S_ISREG(mode))
        return kAttrArchive;
    return S_ISDIR(mode) ? kAttrDirectory : 0;
}

// The entry's attributes; 0 with *gone set when it is no longer there or
// is a dangling symlink, or with *error set to the errno when the system
// had no memory to look (IsExhaustionErrno). The entry's own type, where
// the file system gives it, spares a stat; symlinks and unknown types are
// followed.
unsigned long AttributesOf(DIR *dir, const struct dirent *de, bool *gone,
                           int *error) noexcept
{
    *gone = false;
    *error = 0;
    switch (de->d_type) {
    case DT_REG:
        return kAttrArchive;
    case DT_DIR:
        return kAttrDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return 0; // FIFO, device, socket
    }
    struct stat st;
    if (os::SysFstatat(dirfd(dir), de->d_name, &st, 0) != 0) {
        if (os::IsExhaustionErrno(errno))
            *error = errno;
        else
            *gone = true;
        return 0;
    }
    return AttributesOfMode(st.st_mode);
}

// Adds a copy of the name; false when out of memory.
bool AddName(PlatFind *find, std::string_view name,
             unsigned long attributes) noexcept
{
    if (find->count == find->capacity) {
        std::size_t grown = find->capacity == 0 ? 16 : find->capacity * 2;
        if (grown > SIZE_MAX / sizeof(FoundName))
            return false;
        auto *names =
            static_cast<FoundName *>(PlatAlloc(grown * sizeof(FoundName)));
        if (names == nullptr)
            return false;
        if (find->count > 0)
            std::memcpy(names, find->names, find->count * sizeof(FoundName));
        PlatFree(find->names);
        find->names = names;
        find->capacity = grown;
    }
    // Names are shorter than kMaxPath: twice one fits a size_t.
    auto *copy = static_cast<char *>(PlatAlloc(2 * name.size() + 1));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    char *upper = copy + name.size() + 1;
    portable::UpperName(name, upper);
    find->names[find->count++] = {copy, name.size(), attributes,
                                  portable::NameHead({upper, name.size()})};
    return true;
}

// Collects the entries of `dir` that match `namePattern`; 0, or the errno
// of the exhaustion that cut the listing short. Any other error of the
// directory's reading ends the listing as its end does.
int CollectNames(DIR *dir, std::string_view namePattern,
                 PlatFind *find) noexcept
{
    for (;;) {
        errno = 0;
        const struct dirent *de = os::SysReaddir(dir);
        if (de == nullptr)
            return os::IsExhaustionErrno(errno) ? errno : 0;
        std::string_view name = de->d_name;
        if (name.size() >= kMaxPath ||
            !portable::MatchesPattern(namePattern, name))
            continue;
        bool gone;
        int error;
        unsigned long attributes = AttributesOf(dir, de, &gone, &error);
        if (error != 0)
            return error;
        if (gone)
            continue;
        if (!AddName(find, name, attributes))
            return ENOMEM;
    }
}

portable::FoldedName Folded(const FoundName &found) noexcept
{
    return {{found.name, found.length},
            {found.name + found.length + 1, found.length},
            found.head};
}

void FillEntry(const FoundName &found, PlatFindEntry *entry) noexcept
{
    // Names were checked to fit when they were collected.
    std::memcpy(entry->name, found.name, found.length + 1);
    entry->attributes = found.attributes;
}

// The search for `pattern`, or null with *error set to the errno that
// says why (see the top of the file). errno itself is set by the caller,
// once everything here is released.
PlatFind *StartFind(const char *pattern, PlatFindEntry *entry,
                    int *error) noexcept
{
    *error = EINVAL;
    if (pattern == nullptr || entry == nullptr)
        return nullptr;
    std::string_view all = pattern;
    std::size_t slash = all.rfind('/');
    std::string_view namePattern =
        slash != std::string_view::npos ? Tail(all, slash + 1) : all;
    char dirPath[kMaxPath];
    if (slash == std::string_view::npos) {
        std::memcpy(dirPath, ".", 2);
    } else if (slash == 0) {
        std::memcpy(dirPath, "/", 2);
    } else {
        if (slash >= sizeof dirPath) {
            *error = ENAMETOOLONG;
            return nullptr;
        }
        std::memcpy(dirPath, pattern, slash);
        dirPath[slash] = '\0';
    }

    Directory dir(os::SysOpendir(dirPath));
    if (!dir) {
        *error = errno;
        return nullptr;
    }
    // Zero-filled: no names yet.
    PendingFind find(static_cast<PlatFind *>(PlatAlloc(sizeof(PlatFind))));
    if (!find) {
        *error = ENOMEM;
        return nullptr;
    }
    *error = CollectNames(dir.get(), namePattern, find.get());
    if (*error != 0)
        return nullptr;
    dir.reset();
    PlatFind *found = find.get();
    if (found->count == 0) {
        *error = ENOENT;
        return nullptr;
    }
    std::sort(found->names, found->names + found->count,
              [](const FoundName &a, const FoundName &b) noexcept {
                  if (a.head != b.head)
                      return a.head < b.head;
                  return portable::CompareFoldedNames(Folded(a), Folded(b)) < 0;
              });
    FillEntry(found->names[0], entry);
    found->next = 1;
    *error = 0;
    return find.release();
}

} // namespace

namespace os {

PlatFind *PlatFindFirst(const char *pattern, PlatFindEntry *entry) noexcept
{
    int error;
    PlatFind *find = StartFind(pattern, entry, &error);
    if (find == nullptr)
        errno = error;
    return find;
}

// Every name was collected by PlatFindFirst: the listing cannot fail now.
int PlatFindNext(PlatFind *find, PlatFindEntry *entry) noexcept
{
    if (find == nullptr || entry == nullptr)
        return Fail(kErrorInvalidParameter);
    if (find->next >= find->count) {
        errno = 0;
        return 0;
    }
    FillEntry(find->names[find->next++], entry);
    return 1;
}

void PlatFindClose(PlatFind *find) noexcept
{
    FreeFind(find);
}

} // namespace os
} // namespace qpi
