// Which scheduler to ask: libcups' settings for the calling thread.
//
// cupsServer() names a unix socket (a path), or a host with an optional
// port ("host", "host:port", "[v6-address]:port", or a bare IPv6 address);
// without a port, ippPort() gives it. libcups takes the port off a
// CUPS_SERVER or cupsSetServer value itself and hands it on through
// ippPort() unchecked, so every port, from either place, is checked here:
// one outside 1 to 65535 makes the settings unusable rather than being
// cut to 16 bits on the way to the socket.
#ifndef QPI_CUPS_SETTINGS_H
#define QPI_CUPS_SETTINGS_H

#include <cstddef>

#include "platform/cups/libcups.h"

namespace qpi::os {

// Longest host name, or socket path, taken from the settings.
inline constexpr std::size_t kMaxHost = 256;

// Where requests go: a unix socket, or a host and port.
struct Server {
    bool local;
    char host[kMaxHost]; // the socket's path when local
    int port;            // 1 to 65535 when not local
};

// Reads a server name in cupsServer()'s form, with `defaultPort` for a
// name that gives none. False when it names nothing usable: a port that
// is not 1 to 65535, an empty or too long host, an unclosed '['.
bool ParseServer(const char *name, long defaultPort, Server *server) noexcept;

// The calling thread's scheduler from libcups' settings ("localhost" when
// none is set). False when they name nothing usable, or when they demand
// encryption (Required or Always) for a network scheduler: the library
// asks only in clear, so such a scheduler is not asked at all.
bool ReadServer(const CupsApi &cups, Server *server) noexcept;

} // namespace qpi::os

#endif // QPI_CUPS_SETTINGS_H
