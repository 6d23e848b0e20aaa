// The scheduler's connection: resolving its name, connecting, sending and
// receiving, each step bounded by one deadline.
//
// Every wait (for the resolver, for a connection, for room to send, for
// bytes to read) waits at most until the deadline, and the deadline is
// checked again before every read however fast bytes arrive, so no peer
// can stretch a request past it: neither by answering slowly, nor by
// never answering, nor by sending without end.
#ifndef QPI_POSIX_TRANSPORT_H
#define QPI_POSIX_TRANSPORT_H

#include <cstddef>

#include "common/unique.h"
#include "platform/posix/settings.h"

namespace qpi::os {

// A point on the clock of PlatClockMs (CLOCK_MONOTONIC) to finish by.
class Deadline {
  public:
    explicit Deadline(unsigned long long endMs) noexcept : end_(endMs) {}
    // Milliseconds left; 0 once the deadline has passed.
    int RemainingMs() const noexcept;
    bool Passed() const noexcept { return RemainingMs() == 0; }
    unsigned long long EndMs() const noexcept { return end_; }

  private:
    unsigned long long end_;
};

void CloseDescriptor(int fd) noexcept;
// A socket, closed when it goes.
using Socket = Unique<int, CloseDescriptor, -1>;

// Connects to `server`, resolving its name first unless it is a unix
// socket, a numeric address or "localhost" (127.0.0.1, then ::1); an
// empty Socket when that fails or the deadline passes first.
Socket Connect(const Server &server, const Deadline &deadline) noexcept;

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

#endif // QPI_POSIX_TRANSPORT_H
