// One IPP request to the CUPS scheduler and its answer, on a connection
// of its own.
//
// The scheduler asked is the one the CUPS client's settings name, read as
// libcups reads them (settings.h: CUPS_SERVER, client.conf, the default
// socket; IPP_PORT when the name gives no port). The connection is opened for
// the one request and closed before the call returns, so that no call leaves a
// socket behind in the caller's process, whichever thread makes it.
//
// The whole exchange keeps to the call's deadline: connecting, sending the
// request and reading the whole response (transport.h). A scheduler that
// never answers, stalls half-way, sends a byte now and then or sends
// without end is given up at that deadline, however the bytes are spread;
// decoding the body and reading the message it holds take time linear in
// its size, take no lock (ipp.h) and end at the same deadline, the clock
// looked at between slices of the bytes. Resolving a host name keeps to the
// same deadline (resolve.h), and happens at most once per call: the address
// found is kept in the call's scope for its next request.
//
// The exchange is plain HTTP/1.0, one POST with Connection: close, spoken
// here over the socket; the IPP messages are the library's own (ipp.h).
// Nothing reaches any authentication: the library never asks anyone for a
// password, never sends credentials. An answer of 401 or 403 is "access
// denied". When the settings demand encryption for a network scheduler
// (Required or Always), the scheduler is not asked in clear at all: it
// counts as unreachable.
#ifndef QPI_CUPS_EXCHANGE_H
#define QPI_CUPS_EXCHANGE_H

#include <cstddef>
#include <span>

#include "platform/cups/ipp.h"
#include "platform/cups/settings.h"
#include "platform/owners.h"
#include "platform/platform.h"

namespace qpi::os {

using Bytes = std::span<const unsigned char>;

// The scheduler's answer: the IPP message in the body of its HTTP answer,
// inside the block it was read into.
struct SchedulerAnswer {
    Block block;
    Bytes message;
};

// The name the call's requests are made for (settings.h), into `user`
// (kMaxUser bytes): read with the rest of the settings by the call's
// first use of them, and kept for its next request.
void CallUser(PlatSpoolerCall *call, char *user) noexcept;

// Sends the IPP message `request` (which stays the caller's) as one
// question of the call `call`, and takes the scheduler's answer by the
// call's deadline at the latest, whatever its IPP status: true with
// *answer set, or false with *error set to the Windows error number:
// kErrorServerUnavailable for a scheduler that cannot be reached or does
// not answer in time, kErrorAccessDenied for one that wants credentials,
// kErrorNotEnoughMemory, kErrorGenFailure for an answer that is not a
// whole HTTP answer (or more than 1 MiB), or what connecting gave
// (transport.h: the resolver's error, kErrorTimeout). Whether the message
// is an IPP answer to the request is the caller's to read (ipp.h).
bool AskScheduler(Bytes request, PlatSpoolerCall *call, SchedulerAnswer *answer,
                  unsigned long *error) noexcept;

// The same, as a call of its own that ends at `deadline`.
inline bool AskScheduler(Bytes request, unsigned long long deadline,
                         SchedulerAnswer *answer, unsigned long *error) noexcept
{
    PlatSpoolerCall call = SpoolerCall(deadline);
    return AskScheduler(request, &call, answer, error);
}

// What gives up the reading of an answer's message (ipp.h) once the
// deadline of `call` has passed, asked every 8 KiB: a message read in a
// machine slowed far enough ends at the call's bound, as its receiving
// does, and the caller then fails as for a scheduler that did not answer
// in time (kErrorServerUnavailable).
ipp::Stop StopAtDeadline(PlatSpoolerCall *call) noexcept;

} // namespace qpi::os

#endif // QPI_CUPS_EXCHANGE_H
