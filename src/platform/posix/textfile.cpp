// Description files on POSIX systems, opened read-only (POSIX never locks
// other readers or writers out) and read in blocks of their bytes as they
// are: the entry reader applies the text rules itself.
//
// A block is as large as the file was when it was opened, up to
// kTextBlockSize: a small file takes a small block, read at once.
#include <cstddef>
#include <stdlib.h>

#include "platform/platform.h"
#include "platform/posix/error.h"
#include "portable/file.h"

namespace qpi {

struct PlatTextFile {
    int fd;
    bool failed; // a read failed
    std::size_t cap;
    char buf[1]; // cap bytes
};

namespace os {

PlatTextFile *PlatTextOpen(const char *path) noexcept
{
    if (path == nullptr) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    long long size = 0;
    portable::File file(portable::OpenRegularFile(path, &size));
    if (!file)
        return nullptr;
    std::size_t cap = portable::ReadBlockSize(size);
    // A plain aggregate: the block from malloc holds it as it is (why not
    // from PlatAlloc: see the memory note in owners.h).
    auto *text =
        static_cast<PlatTextFile *>(malloc(offsetof(PlatTextFile, buf) + cap));
    if (text == nullptr)
        return nullptr;
    text->fd = file.release();
    text->failed = false;
    text->cap = cap;
    return text;
}

long PlatTextRead(PlatTextFile *file, const char **data) noexcept
{
    if (file->failed)
        return kReadError;
    long got = portable::ReadFile(file->fd, file->buf, file->cap);
    if (got < 0) {
        file->failed = true;
        return kReadError;
    }
    *data = file->buf;
    return got;
}

void PlatTextClose(PlatTextFile *file) noexcept
{
    if (file == nullptr)
        return;
    portable::CloseFile(file->fd);
    free(file);
}

} // namespace os
} // namespace qpi
