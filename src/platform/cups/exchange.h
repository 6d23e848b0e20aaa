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
// request, reading the whole response and decoding it (transport.h). A
// scheduler that never answers, stalls half-way, sends a byte now and
// then or sends without end, or sends an answer that takes long to decode,
// is given up at that deadline, however the bytes are spread. Resolving a
// host name keeps to the same deadline (resolve.h), and happens at most
// once per call: the address found is kept in the call's scope for its
// next request.
//
// The exchange is plain HTTP/1.0, one POST with Connection: close, spoken
// here over the socket; libcups encodes the request and decodes the answer
// (ippWriteIO, ippReadIO) from memory. Nothing goes through libcups' own
// HTTP layer, and so nothing reaches its authentication: the library never
// asks anyone for a password, never sends credentials, and never touches
// the thread's password callback, server or encryption settings. An answer
// of 401 or 403 is "access denied". When the settings demand encryption
// for a network scheduler (cupsEncryption() Required or Always), the
// scheduler is not asked in clear at all: it counts as unreachable. An
// answer whose request-id is not the request's is not an answer to it.
#ifndef QPI_CUPS_EXCHANGE_H
#define QPI_CUPS_EXCHANGE_H

#include <cstddef>

#include "platform/cups/libcups.h"
#include "platform/platform.h"

namespace qpi::os {

// Sends `request` (which stays the caller's) as one question of the call
// `call`, and returns the scheduler's response by the call's deadline at
// the latest, whatever its IPP status, to be freed with cups.ippDelete;
// null with *error set to the Windows error number when there is none:
// kErrorServerUnavailable for a scheduler that cannot be reached or does
// not answer in time, kErrorAccessDenied for one that wants credentials,
// kErrorNotEnoughMemory, kErrorGenFailure for an answer that is not an
// IPP response to this request, or what connecting gave (transport.h:
// the resolver's error, kErrorTimeout).
ipp_t *AskScheduler(const CupsApi &cups, ipp_t *request, PlatSpoolerCall *call,
                    unsigned long *error) noexcept;

// Decodes `body` (size bytes), the IPP answer to the request numbered
// `requestId`, giving up once the clock of PlatClockMs reaches `deadline`:
// the message, to be freed with cups.ippDelete, or null with *error set
// (kErrorServerUnavailable when the deadline passed, kErrorGenFailure for
// a body that is no answer to the request, kErrorNotEnoughMemory).
ipp_t *DecodeAnswer(const CupsApi &cups, const unsigned char *body,
                    std::size_t size, int requestId,
                    unsigned long long deadline, unsigned long *error) noexcept;

// The same, as a call of its own that ends at `deadline`.
inline ipp_t *AskScheduler(const CupsApi &cups, ipp_t *request,
                           unsigned long long deadline,
                           unsigned long *error) noexcept
{
    PlatSpoolerCall call = SpoolerCall(deadline);
    return AskScheduler(cups, request, &call, error);
}

} // namespace qpi::os

#endif // QPI_CUPS_EXCHANGE_H
