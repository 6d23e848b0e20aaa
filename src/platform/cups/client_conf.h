// The CUPS client's settings as libcups reads them, from bytes: client.conf
// files, the environment's values, and a server name split into host and
// port. Pure functions over their input, each reading nothing past it and
// keeping to fixed limits; settings.h reads the files and the environment.
//
// client.conf, as libcups 2.4 reads it (measured against it):
// * a line ends at LF or CR, or after 1023 bytes, where the rest of it
//   starts a line of its own; a NUL ends the line's text;
// * the first '#' starts a comment, to the end of the line, with the
//   blanks before it, unless a backslash comes right before it: then only
//   that backslash goes, and the rest stays as it is, '#'s included;
// * the directive is the first word, without regard to case; the value is
//   what follows the blanks after it, without trailing blanks (blanks:
//   space, HT, VT, FF); a directive without a value is no setting;
// * later settings win, the user's file after the system's and the
//   environment after both: ServerName and User (cut to 255 and 64 bytes),
//   and Encryption (never, always, required, anything else IfRequested).
#ifndef QPI_CUPS_CLIENT_CONF_H
#define QPI_CUPS_CLIENT_CONF_H

#include <cstddef>
#include <span>

namespace qpi::os {

// Room for a server name and a user name, terminating NUL included.
inline constexpr std::size_t kMaxServerName = 256;
inline constexpr std::size_t kMaxUser = 65;

// libcups' http_encryption_t values.
enum class Encryption {
    kIfRequested = 0,
    kNever = 1,
    kRequired = 2,
    kAlways = 3
};

// The settings gathered so far.
struct ClientConf {
    char serverName[kMaxServerName]; // "" when none is set
    char user[kMaxUser];             // "" when none is set
    bool hasEncryption;
    Encryption encryption;
};

// No setting yet.
void ClientConfInit(ClientConf *conf) noexcept;

// The Encryption value `text` (of at most `size` bytes, ending at a NUL
// within them if one comes first) names.
Encryption EncryptionOf(const char *text, std::size_t size) noexcept;

// Reads one client.conf, in pieces as they come: Feed each piece in turn,
// then End. The settings it gives go into the ClientConf it was made for,
// over what was there.
class ClientConfReader {
  public:
    explicit ClientConfReader(ClientConf *conf) noexcept : conf_(conf) {}
    void Feed(std::span<const unsigned char> bytes) noexcept;
    void End() noexcept;

    // libcups' longest line; a longer one goes on as another line.
    static constexpr std::size_t kLineMax = 1023;

  private:
    void Apply() noexcept;

    ClientConf *conf_;
    std::size_t len_ = 0;
    char line_[kLineMax + 1];
};

// The same for one whole file.
void ReadClientConf(std::span<const unsigned char> bytes,
                    ClientConf *conf) noexcept;

// The environment's settings over the files': each of CUPS_SERVER,
// CUPS_USER and CUPS_ENCRYPTION that is set (non-null), even to "", takes
// the place of the files'. Each is read up to its NUL, or up to the room
// it would be cut to.
void ApplyEnvironment(const char *server, const char *user,
                      const char *encryption, ClientConf *conf) noexcept;

// A number as the C library's atoi reads it, for the glibc this runs on:
// blanks, a sign and decimal digits, as a long saturated at its limits and
// then cut to an int. At most `size` bytes are read.
int AtoiOf(const char *text, std::size_t size) noexcept;

// The port that IPP_PORT names (null: unset), as libcups takes it: its
// number, or 631 when that is not positive. A port beyond 65535 stays so,
// for the caller to refuse.
long DefaultPort(const char *ippPort) noexcept;

// Splits a server name as libcups' cupsSetServer does: a name that is not
// a path loses what follows its last '/' (the "/version=1.1" option), and
// then a port after its last ':', when a digit follows that colon and no
// ']' comes after it (its number as AtoiOf reads it; 0 means
// `defaultPort`). The host goes to `host` (kMaxServerName bytes), the
// port to *port. `name` is read up to its NUL within kMaxServerName bytes.
void SplitServerName(const char *name, long defaultPort, char *host,
                     long *port) noexcept;

} // namespace qpi::os

#endif // QPI_CUPS_CLIENT_CONF_H
