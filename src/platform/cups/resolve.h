// The scheduler's host name, resolved in the calling thread.
//
// The system's resolver (getaddrinfo: /etc/hosts, DNS as resolv.conf
// configures it, whatever nsswitch.conf names) is asked in the thread that
// makes the call, as CUPS' own tools ask it. Its wait cannot be cut short
// without a thread of another's, and this library starts none: a host
// name's resolution takes as long as the system's resolver is configured
// to wait (resolv.conf's `timeout` and `attempts`), and it counts against
// the call's bound, so that connecting and the exchange get only what is
// left of it.
//
// Names that need no resolver never reach it: a numeric address is read
// as it stands, and "localhost" is the loopback interface (127.0.0.1, then
// ::1), as libcups takes it too.
#ifndef QPI_CUPS_RESOLVE_H
#define QPI_CUPS_RESOLVE_H

#include <netdb.h>

namespace qpi::os {

// The addresses of `host` (a name, or a numeric address) with `port`,
// each to be tried in turn; null with *error set to the Windows error
// number when there are none: kErrorBadNetPath when the resolver knows no
// such name or gave no answer, kErrorNotEnoughMemory, or the number of the
// system's error.
addrinfo *ResolveHost(const char *host, int port,
                      unsigned long *error) noexcept;

// Releases what ResolveHost gave; null is nothing.
void FreeAddresses(addrinfo *list) noexcept;

// Whether `host` is "localhost", without regard to case.
bool IsLocalhost(const char *host) noexcept;

} // namespace qpi::os

#endif // QPI_CUPS_RESOLVE_H
