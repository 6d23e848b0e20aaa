// Description files through the C run-time's files, opened read-only in
// binary mode and shared with other readers and writers, and read in
// blocks of their bytes as they are: the entry reader applies the text
// rules itself, as it does on every platform.
//
// A block is one byte larger than the file was when it was opened, up to
// kFileBlockSize: a small file takes a small block, read at once. A file
// that yields more than that (grown since, or one whose size is 0 though it
// has contents) goes on in blocks of kFileBlockSize. The size is asked as
// 64 bits: a file of 2 GiB or more is read like any other.
#include <cstddef>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/win32/error.h"

namespace qpi {

struct PlatFile {
    int fd;
    bool failed; // a read failed
    bool grow;   // the last read filled a block smaller than kFileBlockSize
    unsigned cap;
    char *block; // cap bytes: small, or large once the file outgrew small
    char *large; // kFileBlockSize bytes of its own, once taken
    char small[1];
};

namespace os {

PlatFile *PlatFileOpen(const char *path) noexcept
{
    if (path == nullptr) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    int fd = _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd < 0)
        return nullptr;
    auto cap = static_cast<unsigned>(ReadBlockSize(_filelengthi64(fd)));
    // A plain aggregate: the block from malloc holds it as it is (why not
    // from PlatAlloc: see the memory note in owners.h).
    auto *file =
        static_cast<PlatFile *>(malloc(offsetof(PlatFile, small) + cap));
    if (file == nullptr) {
        _close(fd);
        return nullptr;
    }
    file->fd = fd;
    file->failed = false;
    file->grow = false;
    file->cap = cap;
    file->block = file->small;
    file->large = nullptr;
    return file;
}

long PlatFileRead(PlatFile *file, const char **data) noexcept
{
    if (file->failed)
        return kReadError;
    if (file->grow) {
        // Without the larger block the small one still reads the file,
        // only in more reads.
        file->grow = false;
        file->large = static_cast<char *>(malloc(kFileBlockSize));
        if (file->large != nullptr) {
            file->block = file->large;
            file->cap = kFileBlockSize;
        }
    }
    int got = _read(file->fd, file->block, file->cap);
    if (got < 0) {
        file->failed = true;
        return kReadError;
    }
    file->grow = OutgrewBlock(got, file->cap);
    *data = file->block;
    return got;
}

void PlatFileClose(PlatFile *file) noexcept
{
    if (file == nullptr)
        return;
    _close(file->fd);
    free(file->large);
    free(file);
}

} // namespace os
} // namespace qpi
