// Description files through the C run-time's files, opened read-only in
// binary mode and shared with other readers and writers, and read in
// blocks of their bytes as they are: the entry reader applies the text
// rules itself, as it does on every platform.
//
// A block is as large as the file was when it was opened, up to
// kTextBlockSize: a small file takes a small block, read at once.
#include <cstddef>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/win32/error.h"
#include "portable/file.h"

namespace qpi {

struct PlatTextFile {
    int fd;
    bool failed; // a read failed
    unsigned cap;
    char buf[1]; // cap bytes
};

namespace os {

PlatTextFile *PlatTextOpen(const char *path) noexcept
{
    if (path == nullptr) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    int fd = _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd < 0)
        return nullptr;
    auto cap = static_cast<unsigned>(portable::ReadBlockSize(_filelength(fd)));
    // A plain aggregate: the block from malloc holds it as it is (why not
    // from PlatAlloc: see the memory note in owners.h).
    auto *file =
        static_cast<PlatTextFile *>(malloc(offsetof(PlatTextFile, buf) + cap));
    if (file == nullptr) {
        _close(fd);
        return nullptr;
    }
    file->fd = fd;
    file->failed = false;
    file->cap = cap;
    return file;
}

long PlatTextRead(PlatTextFile *file, const char **data) noexcept
{
    if (file->failed)
        return kReadError;
    int got = _read(file->fd, file->buf, file->cap);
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
    _close(file->fd);
    free(file);
}

} // namespace os
} // namespace qpi
