// The scheduler's connection: connecting, sending and receiving, each step
// bounded by one deadline.
//
// Every wait (for a connection, for room to send, for bytes to read) waits
// at most until the deadline, and the deadline is checked again before
// every read however fast bytes arrive, so no peer can stretch a request
// past it: neither by answering slowly, nor by never answering, nor by
// sending without end. The system's resolver (resolve.h) is asked within
// what is left of the same deadline.
#ifndef QPI_CUPS_TRANSPORT_H
#define QPI_CUPS_TRANSPORT_H

#include <sys/socket.h>

#include <cstddef>

#include "common/unique.h"
#include "platform/cups/settings.h"

namespace qpi::os {

// A point on the clock of PlatClockMs (CLOCK_MONOTONIC) to finish by.
class Deadline {
  public:
    explicit Deadline(unsigned long long endMs) noexcept : end_(endMs) {}
    // Milliseconds left; 0 once the deadline has passed.
    int RemainingMs() const noexcept;
    bool Passed() const noexcept { return RemainingMs() == 0; }

  private:
    unsigned long long end_;
};

void CloseDescriptor(int fd) noexcept;
// A socket, closed when it goes.
using Socket = Unique<int, CloseDescriptor, -1>;

// The address a call's first connection reached, so that its next one
// goes there again without asking the resolver. Zero-filled: none yet.
struct KnownAddress {
    bool valid;
    socklen_t length;
    sockaddr_storage address;
};

// Connects to `server`: a unix socket; the address in *known when there
// is one; else "localhost" (127.0.0.1, then ::1) or the host's addresses
// from the resolver (resolve.h), each in turn, the one that answers kept
// in *known. An empty Socket when that fails or the deadline passes, with
// *error set: kErrorServerUnavailable when no scheduler could be reached,
// kErrorTimeout when the deadline passed before one was tried (the
// resolver took it all), the resolver's error, or the system's
// (kErrorTooManyOpenFiles, kErrorNotEnoughMemory) when no socket could be
// had.
Socket Connect(const Server &server, const Deadline &deadline,
               KnownAddress *known, unsigned long *error) noexcept;

// Sends all of data[0, len); false when the connection breaks or the
// deadline passes first.
bool SendAll(int fd, const unsigned char *data, std::size_t len,
             const Deadline &deadline) noexcept;

// Receive's result for a connection that broke, or a deadline that
// passed, before any byte came.
inline constexpr long kReceiveFailed = -1;

// Reads what has come, up to `cap` bytes, into `buf`: the count, 0 at the
// connection's end, or kReceiveFailed.
long Receive(int fd, unsigned char *buf, std::size_t cap,
             const Deadline &deadline) noexcept;

} // namespace qpi::os

#endif // QPI_CUPS_TRANSPORT_H
