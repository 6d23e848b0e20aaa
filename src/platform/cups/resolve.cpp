// Host names resolved in the calling thread; see resolve.h.
#include "platform/cups/resolve.h"

#include <arpa/nameser.h>
#include <errno.h>
#include <netinet/in.h>
#include <resolv.h>
#include <stdio.h>
#include <sys/socket.h>

#include <cstring>

#include "common/ascii.h"
#include "platform/platform.h"
#include "platform/sys/error.h"
#include "platform/sys/syscalls.h"

namespace qpi::os {

namespace {

// The resolver's one call.
int AskResolver(const char *host, const char *service, int flags,
                addrinfo **list) noexcept
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    return SysGetaddrinfo(host, service, &hints, list);
}

unsigned long ErrorOfResolver(int status, int savedErrno) noexcept
{
    switch (status) {
    case EAI_MEMORY:
        return kErrorNotEnoughMemory;
    case EAI_SYSTEM:
        return savedErrno != 0 ? ErrorOfErrno(savedErrno) : kErrorBadNetPath;
    default:
        // No such name, no address for it, or no answer in the time the
        // resolver was given.
        return kErrorBadNetPath;
    }
}

// The names a question may be asked as: the name, and the name behind
// each search domain.
int NamesAsked(const struct __res_state &state) noexcept
{
    int names = 1;
    if ((state.options & (RES_DNSRCH | RES_DEFNAMES)) != 0)
        for (int i = 0; i < MAXDNSRCH && state.dnsrch[i] != nullptr; i++)
            names++;
    return names;
}

// Lets glibc reload a resolv.conf that changed since the thread's state
// was filled from it. glibc does so at the start of any use of the state
// it has not been told otherwise: were that the question itself, the
// reload would put the file's timing back in place of the one set for it.
// Building a query (sent nowhere) is such a use.
void ReloadIfChanged() noexcept
{
    unsigned char packet[64];
    (void)res_mkquery(ns_o_query, ".", ns_c_in, ns_t_a, nullptr, 0, nullptr,
                      packet, sizeof packet);
}

// The calling thread's resolver timing, set for one question and put back
// when the scope ends. The question is not asked again over TCP when an
// answer comes truncated: glibc bounds no wait of its TCP client (a peer
// that accepts and never answers holds it for ever), and the truncated
// answer is used as it is. A resolv.conf that asks for TCP alone keeps it.
class TimingScope {
  public:
    TimingScope() noexcept = default;
    TimingScope(const TimingScope &) = delete;
    TimingScope &operator=(const TimingScope &) = delete;
    ~TimingScope() { Restore(); }

    // Fits the thread's timing to `msLeft`; false when its state could
    // not be filled from resolv.conf (out of memory), nothing changed.
    bool Set(int msLeft) noexcept
    {
        struct __res_state &state = _res;
        filled_ = (state.options & RES_INIT) == 0;
        if (filled_) {
            // Unused so far: filled here, and emptied again afterwards.
            std::memcpy(&unfilled_, &state, sizeof unfilled_);
            if (res_init() != 0) {
                Unfill();
                return false;
            }
        } else {
            ReloadIfChanged();
        }
        saved_ = {state.retrans, state.retry};
        savedOptions_ = state.options;
        ResolverTiming t =
            TimingWithin(saved_, state.nscount, NamesAsked(state), msLeft);
        state.retrans = t.retrans;
        state.retry = t.retry;
        if ((state.options & RES_USEVC) == 0)
            state.options |= RES_IGNTC;
        set_ = true;
        return true;
    }

  private:
    void Unfill() noexcept
    {
        res_nclose(&_res);
        std::memcpy(&_res, &unfilled_, sizeof unfilled_);
    }
    void Restore() noexcept
    {
        if (!set_)
            return;
        if (filled_) {
            Unfill();
        } else {
            _res.retrans = saved_.retrans;
            _res.retry = saved_.retry;
            _res.options = savedOptions_;
        }
    }

    bool set_ = false;
    bool filled_ = false;
    ResolverTiming saved_{};
    unsigned long savedOptions_ = 0;
    struct __res_state unfilled_;
};

// A name asked of the resolver within `msLeft`: its status, and errno
// as the resolver left it.
int AskWithin(const char *host, const char *service, int msLeft,
              addrinfo **list, int *savedErrno) noexcept
{
    TimingScope timing;
    if (!timing.Set(msLeft))
        return EAI_MEMORY;
    errno = 0;
    int status = AskResolver(host, service, 0, list);
    *savedErrno = errno;
    return status;
}

} // namespace

ResolverTiming TimingWithin(ResolverTiming configured, int servers, int names,
                            int msLeft) noexcept
{
    // A try of one second per name server and name, in seconds.
    const long long unit = static_cast<long long>(servers > 0 ? servers : 1) *
                           (names > 0 ? names : 1);
    // Whole seconds that end before msLeft does.
    const long long budget = msLeft > 0 ? (msLeft - 1) / 1000 / unit : 0;
    // glibc waits at least a second per try, and makes no try below one.
    const long long retrans = configured.retrans > 0 ? configured.retrans : 1;
    const long long retry = configured.retry > 0 ? configured.retry : 0;
    if (retry == 0 || retrans <= budget / retry)
        return configured;
    if (retrans <= budget)
        return {static_cast<int>(retrans), static_cast<int>(budget / retrans)};
    return {budget > 1 ? static_cast<int>(budget) : 1, 1};
}

addrinfo *ResolveHost(const char *host, int port, int msLeft,
                      unsigned long *error) noexcept
{
    char service[8];
    snprintf(service, sizeof service, "%d", port);
    addrinfo *list = nullptr;
    // A numeric address first: read as it stands, without the resolver.
    int status = AskResolver(host, service, AI_NUMERICHOST, &list);
    int savedErrno = errno;
    if (status == EAI_NONAME)
        status = AskWithin(host, service, msLeft, &list, &savedErrno);
    if (status != 0 || list == nullptr) {
        *error = ErrorOfResolver(status, savedErrno);
        return nullptr;
    }
    return list;
}

void FreeAddresses(addrinfo *list) noexcept
{
    if (list != nullptr)
        freeaddrinfo(list);
}

bool IsLocalhost(const char *host) noexcept
{
    static constexpr char kName[] = "localhost";
    return std::strlen(host) == sizeof kName - 1 &&
           CompareCaseBlind(host, kName, sizeof kName - 1) == 0;
}

} // namespace qpi::os
