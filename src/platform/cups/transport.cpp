// The scheduler's connection, every step within one deadline; see
// transport.h.
#include "platform/cups/transport.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/cups/resolve.h"
#include "platform/platform.h"
#include "platform/sys/error.h"
#include "platform/sys/syscalls.h"

namespace qpi::os {

int Deadline::RemainingMs() const noexcept
{
    unsigned long long now = PlatClockMs();
    if (now >= end_)
        return 0;
    unsigned long long left = end_ - now;
    return left > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(left);
}

void CloseDescriptor(int fd) noexcept
{
    SysClose(fd);
}

namespace {

// Waits until `fd` is ready for `events`; false when the deadline passes
// first or the wait fails.
bool WaitFor(int fd, short events, const Deadline &deadline) noexcept
{
    for (;;) {
        int ms = deadline.RemainingMs();
        if (ms == 0)
            return false;
        pollfd p = {fd, events, 0};
        int n = SysPoll(&p, 1, ms);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Connects a non-blocking socket to `addr`. An empty Socket with *error
// set when it cannot: the system's error when no socket could be had,
// else kErrorServerUnavailable.
Socket ConnectTo(const sockaddr *addr, socklen_t len, const Deadline &deadline,
                 unsigned long *error) noexcept
{
    *error = kErrorServerUnavailable;
    for (;;) {
        Socket fd(SysSocket(addr->sa_family,
                            SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) {
            if (IsExhaustionErrno(errno))
                *error = ErrorOfErrno(errno);
            return {};
        }
        if (SysConnect(fd.get(), addr, len) == 0)
            return fd;
        if (errno == EINPROGRESS || errno == EINTR) {
            int result = 0;
            socklen_t size = sizeof result;
            if (WaitFor(fd.get(), POLLOUT, deadline) &&
                SysGetsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &result, &size) ==
                    0 &&
                result == 0)
                return fd;
            return {};
        }
        // A unix socket whose queue of waiting connections is full: try
        // again shortly, while there is time.
        if (errno != EAGAIN || deadline.Passed())
            return {};
        fd.reset();
        struct timespec pause = {0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// Connects to `addr`, and keeps it in *known when it answers.
Socket ConnectAndKeep(const sockaddr *addr, socklen_t len,
                      const Deadline &deadline, KnownAddress *known,
                      unsigned long *error) noexcept
{
    Socket fd = ConnectTo(addr, len, deadline, error);
    if (fd && len <= sizeof known->address) {
        std::memcpy(&known->address, addr, len);
        known->length = len;
        known->valid = true;
    }
    return fd;
}

// Connects to each of `list`'s addresses in turn until one answers.
Socket ConnectToFirst(const addrinfo *list, const Deadline &deadline,
                      KnownAddress *known, unsigned long *error) noexcept
{
    // Nothing was tried: the resolver's wait used the whole bound.
    *error = kErrorTimeout;
    Socket fd;
    for (const addrinfo *ai = list; ai != nullptr && !fd && !deadline.Passed();
         ai = ai->ai_next)
        fd =
            ConnectAndKeep(ai->ai_addr, ai->ai_addrlen, deadline, known, error);
    return fd;
}

// The loopback interface on `port`: 127.0.0.1, then ::1.
Socket ConnectToLoopback(int port, const Deadline &deadline,
                         KnownAddress *known, unsigned long *error) noexcept
{
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<unsigned short>(port));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<unsigned short>(port));
    v6.sin6_addr = in6addr_loopback;
    addrinfo second{};
    second.ai_addr = reinterpret_cast<sockaddr *>(&v6);
    second.ai_addrlen = sizeof v6;
    addrinfo first{};
    first.ai_addr = reinterpret_cast<sockaddr *>(&v4);
    first.ai_addrlen = sizeof v4;
    first.ai_next = &second;
    return ConnectToFirst(&first, deadline, known, error);
}

} // namespace

Socket Connect(const Server &server, const Deadline &deadline,
               KnownAddress *known, unsigned long *error) noexcept
{
    *error = kErrorServerUnavailable;
    if (deadline.Passed())
        return {};
    if (server.local) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::size_t len = std::strlen(server.address);
        if (len >= sizeof addr.sun_path)
            return {};
        std::memcpy(addr.sun_path, server.address, len + 1);
        return ConnectTo(reinterpret_cast<const sockaddr *>(&addr), sizeof addr,
                         deadline, error);
    }
    if (known->valid)
        return ConnectTo(reinterpret_cast<const sockaddr *>(&known->address),
                         known->length, deadline, error);
    if (IsLocalhost(server.address))
        return ConnectToLoopback(server.port, deadline, known, error);
    addrinfo *list =
        ResolveHost(server.address, server.port, deadline.RemainingMs(), error);
    if (list == nullptr)
        return {};
    Socket fd = ConnectToFirst(list, deadline, known, error);
    FreeAddresses(list);
    return fd;
}

bool SendAll(int fd, const unsigned char *data, std::size_t len,
             const Deadline &deadline) noexcept
{
    while (len > 0) {
        if (deadline.Passed())
            return false;
        ssize_t n = SysSend(fd, data, len, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            len -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

long Receive(int fd, unsigned char *buf, std::size_t cap,
             const Deadline &deadline) noexcept
{
    for (;;) {
        // Checked on every pass, not only when a wait is needed: a peer
        // that always has a byte ready never makes recv wait.
        if (deadline.Passed())
            return kReceiveFailed;
        ssize_t n = SysRecv(fd, buf, cap, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            !WaitFor(fd, POLLIN, deadline))
            return kReceiveFailed;
    }
}

} // namespace qpi::os
