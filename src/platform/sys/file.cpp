// Regular files through the table of system calls, which a test can fail
// call by call; see file.h.
#include "platform/sys/file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/sys/syscalls.h"

namespace qpi::os {

int OpenRegularFile(const char *path, long long *size) noexcept
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int fd = SysOpen(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    int error = 0;
    if (SysFstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL; // there, but not a file to read
    if (error != 0) {
        SysClose(fd);
        errno = error;
        return -1;
    }
    if (size != nullptr)
        *size = static_cast<long long>(st.st_size);
    return fd;
}

long ReadFile(int fd, void *buf, std::size_t size) noexcept
{
    for (;;) {
        long got = static_cast<long>(SysRead(fd, buf, size));
        if (got >= 0 || errno != EINTR)
            return got < 0 ? -1 : got;
    }
}

void CloseFile(int fd) noexcept
{
    SysClose(fd);
}

bool OpenBlockFile(BlockFile *file, const char *path) noexcept
{
    long long size = 0;
    File fd(OpenRegularFile(path, &size));
    if (!fd)
        return false;
    std::size_t cap = ReadBlockSize(size);
    auto *block = static_cast<char *>(malloc(cap));
    if (block == nullptr) {
        fd.reset();
        errno = ENOMEM; // not the close's
        return false;
    }
    *file = {fd.release(), false, false, cap, block};
    return true;
}

long ReadBlock(BlockFile *file, const char **data) noexcept
{
    if (file->failed)
        return kReadError;
    if (file->grow) {
        // Without the larger block the small one still reads the file,
        // only in more reads.
        file->grow = false;
        if (auto *large = static_cast<char *>(malloc(kFileBlockSize))) {
            free(file->block);
            file->block = large;
            file->cap = kFileBlockSize;
        }
    }
    long got = ReadFile(file->fd, file->block, file->cap);
    if (got < 0) {
        if (errno == 0)
            errno = EIO;
        file->failed = true;
        return kReadError;
    }
    file->grow = OutgrewBlock(got, file->cap);
    *data = file->block;
    return got;
}

void CloseBlockFile(BlockFile *file) noexcept
{
    CloseFile(file->fd);
    free(file->block);
}

} // namespace qpi::os
