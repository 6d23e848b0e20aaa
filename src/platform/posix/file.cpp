// Description files on POSIX systems, opened read-only (POSIX never locks
// other readers or writers out) and read in blocks of their bytes as they
// are by the one block reader (sys/file.h): the entry reader applies the
// text rules itself.
#include <errno.h>
#include <stdlib.h>

#include "platform/platform.h"
#include "platform/sys/error.h"
#include "platform/sys/file.h"

namespace qpi {

struct PlatFile {
    os::BlockFile blocks;
};

namespace os {

PlatFile *PlatFileOpen(const char *path) noexcept
{
    if (path == nullptr) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    // A plain aggregate: the block from malloc holds it as it is (why not
    // from PlatAlloc: see the memory note in owners.h).
    auto *file = static_cast<PlatFile *>(malloc(sizeof(PlatFile)));
    if (file == nullptr)
        return nullptr;
    if (!OpenBlockFile(&file->blocks, path)) {
        int error = errno;
        free(file);
        errno = error;
        return nullptr;
    }
    return file;
}

long PlatFileRead(PlatFile *file, const char **data) noexcept
{
    return ReadBlock(&file->blocks, data);
}

void PlatFileClose(PlatFile *file) noexcept
{
    if (file == nullptr)
        return;
    CloseBlockFile(&file->blocks);
    free(file);
}

} // namespace os
} // namespace qpi
