// The scheduler's host name, resolved in the calling thread, within the
// call's bound.
//
// The system's resolver (getaddrinfo: /etc/hosts, DNS as resolv.conf
// configures it, whatever nsswitch.conf names) is asked in the thread that
// makes the call, as CUPS' own tools ask it; this library starts no thread
// to wait on it. DNS is kept within what is left of the call: glibc's DNS
// client waits as the calling thread's resolver state says (`_res`,
// <resolv.h>: `retrans` seconds per name server and try, `retry` tries),
// so for the one question that state's timing is cut to fit the time left,
// and put back as it was once the resolver has answered. Nothing else of
// the caller's changes: a thread that had not used the resolver yet gets
// its state back unfilled. glibc asks at least one second per name server
// and name, so a resolv.conf that names more name servers and search
// domains than seconds are left can still pass the bound by that much. An
// answer too large for UDP is taken truncated rather than asked again over
// TCP, on which glibc bounds no wait. Other sources that nsswitch.conf
// names (mDNS, LDAP), and DNS over TCP alone (resolv.conf's use-vc), keep
// their own waits, outside the bound.
//
// Names that need no resolver never reach it: a numeric address is read
// as it stands, and "localhost" is the loopback interface (127.0.0.1, then
// ::1), as libcups takes it too.
#ifndef QPI_CUPS_RESOLVE_H
#define QPI_CUPS_RESOLVE_H

#include <netdb.h>

namespace qpi::os {

// The addresses of `host` (a name, or a numeric address) with `port`,
// each to be tried in turn, asked of the resolver within `msLeft`
// milliseconds; null with *error set to the Windows error number when
// there are none: kErrorBadNetPath when the resolver knows no such name or
// gave no answer, kErrorNotEnoughMemory, or the number of the system's
// error.
addrinfo *ResolveHost(const char *host, int port, int msLeft,
                      unsigned long *error) noexcept;

// Releases what ResolveHost gave; null is nothing.
void FreeAddresses(addrinfo *list) noexcept;

// Whether `host` is "localhost", without regard to case.
bool IsLocalhost(const char *host) noexcept;

// A DNS client's timing: seconds to wait per name server and try, and
// tries.
struct ResolverTiming {
    int retrans;
    int retry;
};

// The timing for one question with `msLeft` milliseconds to go, where the
// resolver may ask `servers` name servers about `names` names (the name,
// and each search domain behind it): `configured` when its longest wait
// (retrans * retry * servers * names seconds) ends within msLeft; else
// its retrans with as many tries as fit; else one try of as many whole
// seconds as fit, and at least one.
ResolverTiming TimingWithin(ResolverTiming configured, int servers, int names,
                            int msLeft) noexcept;

} // namespace qpi::os

#endif // QPI_CUPS_RESOLVE_H
