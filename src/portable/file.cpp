// Opening and reading plain files through the C run-time. On Windows that
// run-time needs binary mode and lacks the rest of the flags; there the
// project's own profile reader is compared with the system's. On POSIX
// systems the calls go through the backend's table of system calls, which
// a test can fail one by one.
#include "portable/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
// The Windows library does not read files through here: the C run-time's
// calls are taken as they are, the size asked as 64 bits.
#define SysOpen open
#define SysFstat _fstati64
#define SysRead read
#define SysClose close
using FileStat = struct _stati64;
#else
#include "platform/posix/syscalls.h"
using qpi::os::SysClose;
using qpi::os::SysFstat;
using qpi::os::SysOpen;
using qpi::os::SysRead;
using FileStat = struct stat;
#endif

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
        SysOpen(path, O_RDONLY | O_BINARY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    FileStat st;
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

} // namespace qpi::portable
