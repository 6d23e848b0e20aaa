// Description files on POSIX systems, opened read-only (POSIX never locks
// other readers or writers out) and read in blocks of their bytes as they
// are: the entry reader applies the text rules itself.
//
// A block is one byte larger than the file was when it was opened, up to
// kTextBlockSize: a small file takes a small block, read at once. A file
// that yields more than that (grown since, or one whose size is 0 though it
// has contents) goes on in blocks of kTextBlockSize.
#include <cstddef>
#include <stdlib.h>

#include "platform/platform.h"
#include "platform/posix/error.h"
#include "portable/file.h"

namespace qpi {

struct PlatTextFile {
    int fd;
    bool failed; // a read failed
    bool grow;   // the last read filled a block smaller than kTextBlockSize
    std::size_t cap;
    char *block; // cap bytes: small, or large once the file outgrew small
    char *large; // kTextBlockSize bytes of its own, once taken
    char small[1];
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
    auto *text = static_cast<PlatTextFile *>(
        malloc(offsetof(PlatTextFile, small) + cap));
    if (text == nullptr)
        return nullptr;
    text->fd = file.release();
    text->failed = false;
    text->grow = false;
    text->cap = cap;
    text->block = text->small;
    text->large = nullptr;
    return text;
}

long PlatTextRead(PlatTextFile *file, const char **data) noexcept
{
    if (file->failed)
        return kReadError;
    if (file->grow) {
        // Without the larger block the small one still reads the file,
        // only in more reads.
        file->grow = false;
        file->large = static_cast<char *>(malloc(kTextBlockSize));
        if (file->large != nullptr) {
            file->block = file->large;
            file->cap = kTextBlockSize;
        }
    }
    long got = portable::ReadFile(file->fd, file->block, file->cap);
    if (got < 0) {
        file->failed = true;
        return kReadError;
    }
    file->grow = portable::OutgrewBlock(got, file->cap);
    *data = file->block;
    return got;
}

void PlatTextClose(PlatTextFile *file) noexcept
{
    if (file == nullptr)
        return;
    portable::CloseFile(file->fd);
    free(file->large);
    free(file);
}

} // namespace os
} // namespace qpi
