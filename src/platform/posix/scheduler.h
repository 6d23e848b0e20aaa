// One IPP request to the CUPS scheduler, on a connection of its own.
//
// The scheduler asked is the one libcups' settings name for the calling
// thread (settings.h): cupsServer() (CUPS_SERVER, client.conf, or the
// program's own cupsSetServer), with ippPort() when it gives no port. The
// connection is opened for the one request and closed before the call
// returns, so that no call leaves a socket behind in the caller's process,
// whichever thread makes it.
//
// The whole exchange keeps to the caller's deadline: resolving the
// scheduler's name and connecting, sending the request, and reading the
// whole response (transport.h). The caller gives the same deadline to
// every request of one lookup, so the lookup as a whole keeps to it. A
// scheduler that never answers, stalls half-way, sends a byte now and
// then or sends without end, or a resolver that never answers, is given
// up at that deadline, however the bytes are spread.
//
// The exchange is plain HTTP/1.0, one POST with Connection: close, spoken
// here over the socket; libcups encodes the request and decodes the answer
// (ippWriteIO, ippReadIO) from memory. Nothing goes through libcups' own
// HTTP layer, and so nothing reaches its authentication: the library never
// asks anyone for a password, never sends credentials, and never touches
// the thread's password callback, server or encryption settings. An answer
// of 401 or 403 is "access denied". When the settings demand encryption
// for a network scheduler (cupsEncryption() Required or Always), the
// scheduler is not asked in clear at all: it counts as unreachable.
#ifndef QPI_POSIX_SCHEDULER_H
#define QPI_POSIX_SCHEDULER_H

#include "platform/posix/cups.h"

namespace qpi::os {

// Sends `request` (which stays the caller's) and returns the scheduler's
// response by `deadline` (on the clock of PlatClockMs) at the latest,
// whatever its IPP status, to be freed with cups.ippDelete; null
// with *error set to the Windows error number when there is none:
// kErrorServerUnavailable for a scheduler that cannot be reached or does
// not answer in time, kErrorAccessDenied for one that wants credentials,
// kErrorNotEnoughMemory, or kErrorGenFailure for an answer that is not an
// IPP response.
ipp_t *AskScheduler(const CupsApi &cups, ipp_t *request,
                    unsigned long long deadline, unsigned long *error) noexcept;

} // namespace qpi::os

#endif // QPI_POSIX_SCHEDULER_H
