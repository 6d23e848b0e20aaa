// What the two test schedulers (a private cupsd, the hostile fake one)
// share: a child that ends with the test program, and a unix socket's
// readiness.
#ifndef QPI_TEST_SCHEDULER_PROCESS_H
#define QPI_TEST_SCHEDULER_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace qpitest {

// In a child just forked from `parent`: it ends when the parent does,
// even if the parent is killed, and reads and writes /dev/null instead
// of the test's terminal (its errors too, unless `keepErrors`).
inline void DetachSchedulerChild(pid_t parent, bool keepErrors)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127); // the parent ended before the line above
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (!keepErrors)
        dup2(null, 2);
}

// Whether the unix socket at `path` accepts a connection now.
inline bool UnixSocketAnswers(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bool ok =
        connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

} // namespace qpitest

#endif
