// The scheduler's connection, every step within one deadline; see
// transport.h.
#include "platform/posix/transport.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

#include "common/ascii.h"
#include "platform/platform.h"

namespace qpi::os {

unsigned long long PlatClockMs() noexcept
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000u +
           static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
}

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
    close(fd);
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
        int n = poll(&p, 1, ms);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Connects a non-blocking socket to `addr`.
Socket ConnectTo(int family, const sockaddr *addr, socklen_t len,
                 const Deadline &deadline) noexcept
{
    for (;;) {
        Socket fd(
            socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd)
            return {};
        if (connect(fd.get(), addr, len) == 0)
            return fd;
        if (errno == EINPROGRESS || errno == EINTR) {
            int error = 0;
            socklen_t size = sizeof error;
            if (WaitFor(fd.get(), POLLOUT, deadline) &&
                getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) ==
                    0 &&
                error == 0)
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

// ---- Names, resolved within the deadline ----------------------------------
//
// getaddrinfo blocks for as long as the system's resolver likes (seconds
// per server and attempt), so a name goes to glibc's asynchronous resolver
// (getaddrinfo_a), which is waited for with gai_suspend until the deadline
// at most. A lookup still running then cannot always be cancelled: glibc
// keeps working on the request and writes its result into it later. So the
// request lives in a block of its own with two owners, the call and the
// lookup's completion notification (run by glibc on a thread of its own
// once the lookup ends); whichever lets go last frees the block, and the
// addresses found unless the call took them. Nothing is left behind and
// nothing is freed while glibc may still write to it.
//
// The notification runs this library's code, perhaps after the call has
// returned: the first lookup that needs the resolver keeps the library
// loaded for the life of the process (as libcups is kept), so that no
// notification can ever jump into a library that was unloaded.

// A lookup and everything its request points at.
struct Lookup {
    gaicb request;
    addrinfo hints;
    char host[kMaxHost];
    char port[8];
    int owners; // the call and the notification, while each holds it
    bool taken; // the call took request.ar_result
};

void LetGo(Lookup *lookup) noexcept
{
    if (std::atomic_ref<int>(lookup->owners)
            .fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (!lookup->taken && lookup->request.ar_result != nullptr)
        freeaddrinfo(lookup->request.ar_result);
    // The backend's own allocator: the block may outlive the call, and be
    // freed on glibc's thread.
    PlatFree(lookup);
}

void OnLookupDone(sigval value)
{
    LetGo(static_cast<Lookup *>(value.sival_ptr));
}

pthread_once_t g_pinOnce = PTHREAD_ONCE_INIT;
bool g_pinned = false;

// Keeps the object that holds OnLookupDone loaded for good.
void PinCode() noexcept
{
    Dl_info info;
    link_map *map = nullptr;
    if (dladdr1(reinterpret_cast<const void *>(&OnLookupDone), &info,
                reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return;
    // The program itself is never unloaded.
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        g_pinned = true;
        return;
    }
    g_pinned =
        dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

// The addresses of `host` (a name, or a numeric address) with `port`, to
// be freed with freeaddrinfo; null when there are none, or the deadline
// passed first.
addrinfo *Resolve(const char *host, int port, const Deadline &deadline) noexcept
{
    char service[8];
    snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    int numeric = getaddrinfo(host, service, &hints, &list);
    if (numeric == 0)
        return list;
    if (numeric != EAI_NONAME)
        return nullptr;

    pthread_once(&g_pinOnce, PinCode);
    std::size_t hostLen = std::strlen(host);
    if (!g_pinned || hostLen >= kMaxHost)
        return nullptr;
    auto *lookup = static_cast<Lookup *>(PlatAlloc(sizeof(Lookup)));
    if (lookup == nullptr)
        return nullptr;
    std::memcpy(lookup->host, host, hostLen + 1);
    std::memcpy(lookup->port, service, sizeof service);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->host;
    lookup->request.ar_service = lookup->port;
    lookup->request.ar_request = &lookup->hints;
    lookup->owners = 2;
    sigevent done{};
    done.sigev_notify = SIGEV_THREAD;
    done.sigev_notify_function = OnLookupDone;
    done.sigev_value.sival_ptr = lookup;
    gaicb *requests[1] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, requests, 1, &done) != 0) {
        PlatFree(lookup); // not started: no notification comes
        return nullptr;
    }

    const gaicb *waiting[1] = {&lookup->request};
    while (gai_error(&lookup->request) == EAI_INPROGRESS) {
        int ms = deadline.RemainingMs();
        if (ms == 0)
            break;
        timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        gai_suspend(waiting, 1, &wait);
    }
    addrinfo *result = nullptr;
    int state = gai_error(&lookup->request);
    if (state == EAI_INPROGRESS) {
        // Given up. A request cancelled before it ran gets no
        // notification: its share is let go here. One that is running, or
        // has just ended, is freed by its notification.
        if (gai_cancel(&lookup->request) == EAI_CANCELED)
            LetGo(lookup);
    } else if (state == 0) {
        result = lookup->request.ar_result;
        lookup->taken = true;
    }
    LetGo(lookup);
    return result;
}

// Connects to each address of `host` in turn until one answers.
Socket ConnectToHost(const char *host, int port,
                     const Deadline &deadline) noexcept
{
    addrinfo *list = Resolve(host, port, deadline);
    Socket fd;
    for (addrinfo *ai = list; ai != nullptr && !fd && !deadline.Passed();
         ai = ai->ai_next)
        fd = ConnectTo(ai->ai_family, ai->ai_addr, ai->ai_addrlen, deadline);
    if (list != nullptr)
        freeaddrinfo(list);
    return fd;
}

bool IsLocalhost(const char *host) noexcept
{
    static constexpr char kName[] = "localhost";
    return std::strlen(host) == sizeof kName - 1 &&
           CompareCaseBlind(host, kName, sizeof kName - 1) == 0;
}

} // namespace

Socket Connect(const Server &server, const Deadline &deadline) noexcept
{
    if (server.local) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::size_t len = std::strlen(server.host);
        if (len >= sizeof addr.sun_path)
            return {};
        std::memcpy(addr.sun_path, server.host, len + 1);
        return ConnectTo(AF_UNIX, reinterpret_cast<const sockaddr *>(&addr),
                         sizeof addr, deadline);
    }
    // "localhost" is the loopback interface, as libcups takes it too: its
    // addresses are known without asking the resolver.
    if (IsLocalhost(server.host)) {
        Socket fd = ConnectToHost("127.0.0.1", server.port, deadline);
        return fd ? std::move(fd) : ConnectToHost("::1", server.port, deadline);
    }
    return ConnectToHost(server.host, server.port, deadline);
}

bool SendAll(int fd, const unsigned char *data, std::size_t len,
             const Deadline &deadline) noexcept
{
    while (len > 0) {
        if (deadline.Passed())
            return false;
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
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
        ssize_t n = recv(fd, buf, cap, 0);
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
