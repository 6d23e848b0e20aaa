// Which scheduler to ask; see settings.h.
#include "platform/cups/settings.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "platform/sys/syscalls.h"
#include "platform/sys/file.h"

namespace qpi::os {

namespace {

// Where libcups looks when nothing names a server, as Debian builds it.
constexpr const char kDefaultSocket[] = "/run/cups/cups.sock";
constexpr const char kServerRoot[] = "/etc/cups";
// Longest client.conf path tried; a longer one names no file read.
constexpr std::size_t kPathMax = 4096;
// The most of one client.conf read: what lies beyond is not looked at, as
// if the file ended there (a real one is a few lines).
constexpr long long kConfMax = 1 << 20;
// Room for one account's entry; a larger one is as good as none.
constexpr std::size_t kAccountRoom = 4096;

// Not set-user-ID or set-group-ID: the user's own files, paths and
// environment count.
bool OwnIds() noexcept
{
    uid_t uid = getuid();
    return (geteuid() == uid || uid == 0) && getegid() == getgid();
}

// A variable of the environment, for a program that runs with the ids of
// the user who started it; none for a set-user-ID or set-group-ID one,
// whose caller must not choose the scheduler it asks, the port or the
// name it asks under.
const char *OwnEnv(const char *name) noexcept
{
    return OwnIds() ? std::getenv(name) : nullptr;
}

// Reads the client.conf at `dir` followed by `name` into `conf`, up to
// kConfMax bytes. One that is not there, or is no regular file, sets
// nothing; one that fails to read sets what its lines before the failure
// set.
void ReadConfFile(const char *dir, const char *name, ClientConf *conf) noexcept
{
    char path[kPathMax];
    std::size_t dirLen = std::strlen(dir);
    std::size_t nameLen = std::strlen(name);
    if (dirLen + nameLen >= sizeof path)
        return;
    std::memcpy(path, dir, dirLen);
    std::memcpy(path + dirLen, name, nameLen + 1);
    File file(OpenRegularFile(path));
    if (!file)
        return;
    ClientConfReader reader(conf);
    unsigned char block[1024];
    for (long long total = 0; total < kConfMax;) {
        long got = ReadFile(file.get(), block, sizeof block);
        if (got < 0)
            return;
        if (got == 0)
            break;
        reader.Feed({block, static_cast<std::size_t>(got)});
        total += got;
    }
    reader.End();
}

// The settings of the files and the environment, in libcups' order.
void Gather(ClientConf *conf) noexcept
{
    ClientConfInit(conf);
    const char *root = OwnEnv("CUPS_SERVERROOT");
    ReadConfFile(root != nullptr ? root : kServerRoot, "/client.conf", conf);
    const char *home = OwnEnv("HOME");
    if (home != nullptr)
        ReadConfFile(home, "/.cups/client.conf", conf);
    ApplyEnvironment(OwnEnv("CUPS_SERVER"), OwnEnv("CUPS_USER"),
                     OwnEnv("CUPS_ENCRYPTION"), conf);
}

// Copies an account's name into `user` (kMaxUser bytes), cut to fit.
void CopyName(const char *name, char *user) noexcept
{
    std::size_t len = 0;
    while (len < kMaxUser - 1 && name[len] != '\0')
        len++;
    std::memcpy(user, name, len);
    user[len] = '\0';
}

// The name of the real user id's account: $USER's when that account has
// the id, else the id's own; "unknown" when it has none.
void AccountName(char *user) noexcept
{
    const uid_t uid = getuid();
    struct passwd pw;
    struct passwd *found = nullptr;
    char room[kAccountRoom];
    const char *named = OwnEnv("USER");
    if (named != nullptr &&
        SysGetpwnam_r(named, &pw, room, sizeof room, &found) == 0 &&
        found != nullptr && found->pw_uid == uid) {
        CopyName(found->pw_name, user);
        return;
    }
    found = nullptr;
    if (SysGetpwuid_r(uid, &pw, room, sizeof room, &found) == 0 &&
        found != nullptr) {
        CopyName(found->pw_name, user);
        return;
    }
    CopyName("unknown", user);
}

// A decimal port of 1 to 65535, all of `text`.
bool ParsePort(const char *text, long *port) noexcept
{
    long value = 0;
    if (*text == '\0')
        return false;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        if (value > 65535)
            return false;
    }
    if (value == 0)
        return false;
    *port = value;
    return true;
}

} // namespace

bool ParseServer(const char *name, long defaultPort, Server *server) noexcept
{
    if (name == nullptr || *name == '\0')
        return false;
    server->local = name[0] == '/';
    long port = defaultPort;
    const char *host = name;
    std::size_t hostLen = std::strlen(name);
    if (!server->local) {
        const char *portText = nullptr;
        if (name[0] == '[') {
            // [address]:port
            const char *close = std::strchr(name, ']');
            if (close == nullptr)
                return false;
            host = name + 1;
            hostLen = static_cast<std::size_t>(close - host);
            if (close[1] == ':')
                portText = close + 2;
            else if (close[1] != '\0')
                return false;
        } else {
            const char *colon = std::strchr(name, ':');
            // One colon separates the port; more make a bare IPv6 address.
            if (colon != nullptr && std::strchr(colon + 1, ':') == nullptr) {
                hostLen = static_cast<std::size_t>(colon - name);
                portText = colon + 1;
            }
        }
        if (portText != nullptr && !ParsePort(portText, &port))
            return false;
        if (port < 1 || port > 65535)
            return false;
    }
    if (hostLen == 0 || hostLen >= sizeof server->address)
        return false;
    std::memcpy(server->address, host, hostLen);
    server->address[hostLen] = '\0';
    server->port = server->local ? 0 : static_cast<int>(port);
    return true;
}

void ReadSettings(Settings *settings, bool withUser) noexcept
{
    ClientConf conf;
    Gather(&conf);
    const char *name = conf.serverName;
    if (*name == '\0')
        name =
            SysAccess(kDefaultSocket, R_OK) == 0 ? kDefaultSocket : "localhost";
    SplitServerName(name, DefaultPort(OwnEnv("IPP_PORT")), settings->server,
                    &settings->port);
    settings->encryption = conf.encryption;
    settings->user[0] = '\0';
    if (!withUser)
        return;
    if (conf.user[0] != '\0')
        CopyName(conf.user, settings->user);
    else
        AccountName(settings->user);
}

bool ReadServer(Server *server) noexcept
{
    Settings settings;
    ReadSettings(&settings, false);
    if (!ParseServer(settings.server, settings.port, server))
        return false;
    return server->local || (settings.encryption != Encryption::kRequired &&
                             settings.encryption != Encryption::kAlways);
}

void ReadUser(char *user) noexcept
{
    Settings settings;
    ReadSettings(&settings, true);
    CopyName(settings.user, user);
}

} // namespace qpi::os
