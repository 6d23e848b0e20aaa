// Opening and reading plain files through the C run-time. On Windows that
// run-time needs binary mode and lacks the rest of the flags; there the
// project's own profile reader is compared with the system's.
#include "portable/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif

namespace qpi::portable {

int OpenRegularFile(const char *path, long long *size) noexcept
{
    if (path == nullptr)
        return -1;
    int fd =
        open(path, O_RDONLY | O_BINARY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL; // there, but not a file to read
    if (error != 0) {
        close(fd);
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
        long got = static_cast<long>(read(fd, buf, size));
        if (got >= 0 || errno != EINTR)
            return got < 0 ? -1 : got;
    }
}

void CloseFile(int fd) noexcept
{
    close(fd);
}

} // namespace qpi::portable
