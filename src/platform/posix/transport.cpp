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
// per server and attempt), so a name is resolved on a thread of its own,
// which the call waits for until the deadline at most. A lookup still
// running then cannot be stopped: the thread goes on and ends on its own.
// So the lookup lives in a block with two owners, the call and the
// thread; whichever lets go last frees the block, and the addresses found
// unless the call took them. Nothing is left behind, and nothing is freed
// while the thread may still use it.
//
// The thread runs this library's code, perhaps after the call has
// returned: the first lookup that needs a thread keeps the library loaded
// for the life of the process (as libcups is kept), so that no thread can
// ever run in a library that was unloaded.

// A lookup, shared by the call and its thread.
struct Lookup {
    char host[kMaxHost];
    char port[8];
    pthread_mutex_t lock;
    pthread_cond_t done; // on CLOCK_MONOTONIC
    // Under `lock`:
    bool finished;
    int status;       // getaddrinfo's result, once finished
    addrinfo *result; // its addresses, until the call takes them
    int owners;       // the call and the thread, while each holds it
};

void Destroy(Lookup *lookup) noexcept
{
    if (lookup->result != nullptr)
        freeaddrinfo(lookup->result);
    pthread_cond_destroy(&lookup->done);
    pthread_mutex_destroy(&lookup->lock);
    // The backend's own allocator: the block may outlive the call, and be
    // freed on the lookup's thread.
    PlatFree(lookup);
}

// Lets go of `lookup`, `lock` held; frees it when this was the last owner.
void LetGo(Lookup *lookup) noexcept
{
    bool last = --lookup->owners == 0;
    pthread_mutex_unlock(&lookup->lock);
    if (last)
        Destroy(lookup);
}

void *RunLookup(void *arg)
{
    auto *lookup = static_cast<Lookup *>(arg);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *result = nullptr;
    int status = getaddrinfo(lookup->host, lookup->port, &hints, &result);
    pthread_mutex_lock(&lookup->lock);
    lookup->finished = true;
    lookup->status = status;
    lookup->result = status == 0 ? result : nullptr;
    pthread_cond_signal(&lookup->done);
    LetGo(lookup);
    return nullptr;
}

pthread_once_t g_pinOnce = PTHREAD_ONCE_INIT;
bool g_pinned = false;

// Keeps the object that holds RunLookup loaded for good.
void PinCode() noexcept
{
    Dl_info info;
    link_map *map = nullptr;
    if (dladdr1(reinterpret_cast<const void *>(&RunLookup), &info,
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

// Sets up `lookup`'s lock and condition; false when they cannot be had.
bool InitLookup(Lookup *lookup) noexcept
{
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0)
        return false;
    bool ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
              pthread_cond_init(&lookup->done, &attr) == 0;
    pthread_condattr_destroy(&attr);
    if (!ok)
        return false;
    if (pthread_mutex_init(&lookup->lock, nullptr) != 0) {
        pthread_cond_destroy(&lookup->done);
        return false;
    }
    return true;
}

// Starts the lookup's thread, detached, with every signal blocked so that
// none meant for the caller's threads lands on it.
bool StartLookup(Lookup *lookup) noexcept
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    pthread_t thread;
    bool started = pthread_create(&thread, &attr, RunLookup, lookup) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    pthread_attr_destroy(&attr);
    return started;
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
    if (!InitLookup(lookup)) {
        PlatFree(lookup);
        return nullptr;
    }
    lookup->owners = 2;
    if (!StartLookup(lookup)) {
        lookup->owners = 1;
        pthread_mutex_lock(&lookup->lock);
        LetGo(lookup);
        return nullptr;
    }

    timespec end;
    const unsigned long long endMs = deadline.EndMs();
    end.tv_sec = static_cast<time_t>(endMs / 1000);
    end.tv_nsec = static_cast<long>(endMs % 1000) * 1000000L;
    pthread_mutex_lock(&lookup->lock);
    // Until the thread is done, or the deadline (ETIMEDOUT) or a failed
    // wait ends the waiting; a wakeup without either waits again.
    while (!lookup->finished &&
           pthread_cond_timedwait(&lookup->done, &lookup->lock, &end) == 0) {
    }
    addrinfo *result = nullptr;
    if (lookup->finished && lookup->status == 0) {
        result = lookup->result;
        lookup->result = nullptr;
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
