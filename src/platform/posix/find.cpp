// Wildcard directory search on POSIX systems.
//
// The pattern is a directory, '/', and a name pattern (wildcard.h).
// Entries come back sorted in the order of CompareNames, so that which of
// two files wins is predictable and does not depend on the file system's
// own order. Regular files (through a symlink too) report the archive
// attribute, directories the directory attribute, other kinds none;
// dangling symlinks are not listed. The read-only attribute is not
// reported: it would cost a stat of every file the directory entry already
// names as regular, and nothing here needs it.
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "common/slice.h"
#include "platform/platform.h"
#include "platform/posix/wildcard.h"

namespace qpi {

struct FoundName {
    char *name;
    std::size_t length;
    unsigned long attributes;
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
        free(find->names[i].name);
    free(find->names);
    free(find);
}

// A search under construction, released unless it is handed out.
class PendingFind {
  public:
    PendingFind() noexcept
        : find_(static_cast<PlatFind *>(calloc(1, sizeof(PlatFind))))
    {
    }
    PendingFind(const PendingFind &) = delete;
    PendingFind &operator=(const PendingFind &) = delete;
    ~PendingFind() { FreeFind(find_); }
    PlatFind *get() const noexcept { return find_; }
    PlatFind *release() noexcept
    {
        PlatFind *find = find_;
        find_ = nullptr;
        return find;
    }

  private:
    PlatFind *find_;
};

class Directory {
  public:
    explicit Directory(const char *path) noexcept : dir_(opendir(path)) {}
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;
    ~Directory() { Close(); }
    DIR *get() const noexcept { return dir_; }
    void Close() noexcept
    {
        if (dir_ != nullptr)
            closedir(dir_);
        dir_ = nullptr;
    }

  private:
    DIR *dir_;
};

unsigned long AttributesOfMode(mode_t mode) noexcept
{
    if (S_ISREG(mode))
        return kAttrArchive;
    return S_ISDIR(mode) ? kAttrDirectory : 0;
}

// The entry's attributes; 0 with *gone set when it is no longer there or
// is a dangling symlink. The entry's own type, where the file system gives
// it, spares a stat; symlinks and unknown types are followed.
unsigned long AttributesOf(DIR *dir, const struct dirent *de,
                           bool *gone) noexcept
{
    *gone = false;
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
    if (fstatat(dirfd(dir), de->d_name, &st, 0) != 0) {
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
        auto *names = static_cast<FoundName *>(
            realloc(find->names, grown * sizeof(FoundName)));
        if (names == nullptr)
            return false;
        find->names = names;
        find->capacity = grown;
    }
    auto *copy = static_cast<char *>(malloc(name.size() + 1));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    find->names[find->count++] = {copy, name.size(), attributes};
    return true;
}

// Collects the entries of `dir` that match `namePattern`; false when out
// of memory.
bool CollectNames(DIR *dir, std::string_view namePattern,
                  PlatFind *find) noexcept
{
    while (const struct dirent *de = readdir(dir)) {
        std::string_view name = de->d_name;
        if (name.size() >= kMaxPath ||
            !posix::MatchesPattern(namePattern, name))
            continue;
        bool gone;
        unsigned long attributes = AttributesOf(dir, de, &gone);
        if (gone)
            continue;
        if (!AddName(find, name, attributes))
            return false;
    }
    return true;
}

void FillEntry(const FoundName &found, PlatFindEntry *entry) noexcept
{
    // Names were checked to fit when they were collected.
    std::memcpy(entry->name, found.name, found.length + 1);
    entry->attributes = found.attributes;
}

} // namespace

namespace os {

PlatFind *PlatFindFirst(const char *pattern, PlatFindEntry *entry) noexcept
{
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
        if (slash >= sizeof dirPath)
            return nullptr;
        std::memcpy(dirPath, pattern, slash);
        dirPath[slash] = '\0';
    }

    Directory dir(dirPath);
    if (dir.get() == nullptr)
        return nullptr;
    PendingFind find;
    if (find.get() == nullptr ||
        !CollectNames(dir.get(), namePattern, find.get()))
        return nullptr;
    dir.Close();
    PlatFind *found = find.get();
    if (found->count == 0)
        return nullptr;
    std::sort(found->names, found->names + found->count,
              [](const FoundName &a, const FoundName &b) noexcept {
                  return posix::CompareNames({a.name, a.length},
                                             {b.name, b.length}) < 0;
              });
    FillEntry(found->names[0], entry);
    found->next = 1;
    return find.release();
}

int PlatFindNext(PlatFind *find, PlatFindEntry *entry) noexcept
{
    if (find == nullptr || entry == nullptr || find->next >= find->count)
        return 0;
    FillEntry(find->names[find->next++], entry);
    return 1;
}

void PlatFindClose(PlatFind *find) noexcept
{
    FreeFind(find);
}

} // namespace os
} // namespace qpi
