// The system calls of the POSIX backend, its CUPS client and the file
// reader they share, below the table of services: each goes through one
// table, so that a test program can put its own in front of the system's
// and fail any one of them.
//
// The library's table (syscalls.cpp) holds the system's calls, each in a
// function of one line; test programs link a table of their own in place
// of that file, built from the same list, so that no call can escape it.
// A call costs one load and an indirect jump more than a direct one.
//
// Each entry is
//   X(result, name, system call, (parameters), (arguments))
// and is called as Sys<name>, with the system call's own contract: the
// result, and errno on failure (getaddrinfo: its EAI_ status; getpwnam_r
// and getpwuid_r: the error number, with a null *result). Open takes no mode:
// nothing here creates a file.
#ifndef QPI_SYS_SYSCALLS_H
#define QPI_SYS_SYSCALLS_H

#include <cstddef>
#include <dirent.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace qpi::os {

#define QPI_POSIX_SYSCALLS(X)                                                  \
    X(int, Open, open, (const char *path, int flags), (path, flags))           \
    X(int, Fstat, fstat, (int fd, struct stat *st), (fd, st))                  \
    X(ssize_t, Read, read, (int fd, void *buf, std::size_t size),              \
      (fd, buf, size))                                                         \
    X(int, Close, close, (int fd), (fd))                                       \
    X(DIR *, Opendir, opendir, (const char *path), (path))                     \
    X(struct dirent *, Readdir, readdir, (DIR * dir), (dir))                   \
    X(int, Fstatat, fstatat,                                                   \
      (int dirFd, const char *name, struct stat *st, int flags),               \
      (dirFd, name, st, flags))                                                \
    X(int, Closedir, closedir, (DIR * dir), (dir))                             \
    X(int, Socket, socket, (int domain, int type, int protocol),               \
      (domain, type, protocol))                                                \
    X(int, Connect, connect,                                                   \
      (int fd, const struct sockaddr *addr, socklen_t len), (fd, addr, len))   \
    X(int, Poll, poll, (struct pollfd * fds, nfds_t n, int ms), (fds, n, ms))  \
    X(int, Getsockopt, getsockopt,                                             \
      (int fd, int level, int name, void *value, socklen_t *len),              \
      (fd, level, name, value, len))                                           \
    X(ssize_t, Send, send,                                                     \
      (int fd, const void *buf, std::size_t len, int flags),                   \
      (fd, buf, len, flags))                                                   \
    X(ssize_t, Recv, recv, (int fd, void *buf, std::size_t len, int flags),    \
      (fd, buf, len, flags))                                                   \
    X(int, Getaddrinfo, getaddrinfo,                                           \
      (const char *host, const char *service, const struct addrinfo *hints,    \
       struct addrinfo **list),                                                \
      (host, service, hints, list))                                            \
    X(int, Access, access, (const char *path, int mode), (path, mode))         \
    X(int, Getpwnam_r, getpwnam_r,                                             \
      (const char *name, struct passwd *pw, char *buf, std::size_t size,       \
       struct passwd **result),                                                \
      (name, pw, buf, size, result))                                           \
    X(int, Getpwuid_r, getpwuid_r,                                             \
      (uid_t uid, struct passwd * pw, char *buf, std::size_t size,             \
       struct passwd **result),                                                \
      (uid, pw, buf, size, result))

// One entry per system call.
struct Syscalls {
#define QPI_SYSCALL_FIELD(result, name, call, params, args)                    \
    result(*Sys##name) params noexcept;
    QPI_POSIX_SYSCALLS(QPI_SYSCALL_FIELD)
#undef QPI_SYSCALL_FIELD
};

// The table every Sys* call goes through.
extern const Syscalls *const kActiveSyscalls;

#define QPI_SYSCALL_CALL(result, name, call, params, args)                     \
    inline result Sys##name params noexcept                                    \
    {                                                                          \
        return kActiveSyscalls->Sys##name args;                                \
    }
QPI_POSIX_SYSCALLS(QPI_SYSCALL_CALL)
#undef QPI_SYSCALL_CALL

} // namespace qpi::os

#endif // QPI_SYS_SYSCALLS_H
