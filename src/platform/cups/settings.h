// Which scheduler to ask, and for whom: the CUPS client's settings as
// libcups 2.4 resolves them, read here without libcups (client_conf.h
// reads the bytes).
//
// The server: CUPS_SERVER, else the last ServerName of the user's
// ~/.cups/client.conf, else of the system's client.conf (in
// $CUPS_SERVERROOT, else /etc/cups), else the default domain socket when
// it is there, else "localhost". A name that is not a path may end in
// ":port"; without one, the port is IPP_PORT's, else 631. Every port is
// checked here: one outside 1 to 65535 makes the settings unusable rather
// than being cut to 16 bits on the way to the socket.
//
// The user: CUPS_USER, else User from the files in the same order, else
// the name of the account of the real user id ($USER's when that account
// has the same id), else "unknown".
//
// A program running set-user-ID or set-group-ID (its effective ids not its
// real ones, a real root aside for the user id) reads neither the user's
// client.conf nor $CUPS_SERVERROOT, as libcups does; like libcups, it
// takes the rest of the environment as it is.
#ifndef QPI_CUPS_SETTINGS_H
#define QPI_CUPS_SETTINGS_H

#include <cstddef>

#include "platform/cups/client_conf.h"

namespace qpi::os {

// Longest address taken from the settings: a host name, or a socket path.
inline constexpr std::size_t kMaxAddress = kMaxServerName;

// Where requests go: a unix socket, or a host and port.
struct Server {
    bool local;
    // The socket's path when local, else the host's name or address
    // without its port or brackets.
    char address[kMaxAddress];
    int port; // 1 to 65535 when not local
};

// Reads a server name in the form SplitServerName gives, with `defaultPort` for
// a name that gives none. False when it names nothing usable: a port that is
// not 1 to 65535, an empty or too long host, an unclosed '['.
bool ParseServer(const char *name, long defaultPort, Server *server) noexcept;

// The settings as libcups' cupsServer(), ippPort(), cupsEncryption() and
// cupsUser() give them. The user is looked for only `withUser` ("" else).
struct Settings {
    char server[kMaxServerName]; // a path, or a host without its port
    long port;
    Encryption encryption;
    char user[kMaxUser];
};
void ReadSettings(Settings *settings, bool withUser) noexcept;

// The scheduler the settings name. False when they name nothing usable,
// or when they demand encryption (Required or Always) for a network
// scheduler: the library asks only in clear, so such a scheduler is not
// asked at all.
bool ReadServer(Server *server) noexcept;

// The name the request is made for, in `user` (kMaxUser bytes).
void ReadUser(char *user) noexcept;

} // namespace qpi::os

#endif // QPI_CUPS_SETTINGS_H
