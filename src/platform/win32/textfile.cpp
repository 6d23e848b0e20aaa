// Text files through the C run-time's text mode, which drops a carriage
// return before a line feed and ends the contents at Ctrl-Z. Opened
// read-only and shared with other readers and writers; read in blocks.
#include <share.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"
#include "platform/win32/error.h"

namespace qpi {

struct PlatTextFile {
    FILE *fp;
    char buf[kTextBlockSize];
};

namespace os {

PlatTextFile *PlatTextOpen(const char *path) noexcept
{
    if (path == nullptr) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    // A plain aggregate: the block from malloc holds it as it is (why not
    // from PlatAlloc: see Alloc in platform.h).
    auto *file = static_cast<PlatTextFile *>(malloc(sizeof(PlatTextFile)));
    if (file == nullptr)
        return nullptr;
    file->fp = _fsopen(path, "rt", _SH_DENYNO);
    if (file->fp == nullptr) {
        free(file);
        return nullptr;
    }
    return file;
}

long PlatTextRead(PlatTextFile *file, const char **data) noexcept
{
    std::size_t n = fread(file->buf, 1, sizeof file->buf, file->fp);
    if (n > 0) {
        *data = file->buf;
        return static_cast<long>(n);
    }
    return ferror(file->fp) ? kReadError : 0;
}

void PlatTextClose(PlatTextFile *file) noexcept
{
    if (file == nullptr)
        return;
    fclose(file->fp);
    free(file);
}

} // namespace os
} // namespace qpi
