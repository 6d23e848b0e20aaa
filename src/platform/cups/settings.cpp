// Which scheduler to ask; see settings.h.
#include "platform/cups/settings.h"

#include <cstring>

namespace qpi::os {

namespace {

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
    if (hostLen == 0 || hostLen >= sizeof server->host)
        return false;
    std::memcpy(server->host, host, hostLen);
    server->host[hostLen] = '\0';
    server->port = server->local ? 0 : static_cast<int>(port);
    return true;
}

bool ReadServer(const CupsApi &cups, Server *server) noexcept
{
    const char *name = cups.cupsServer();
    if (name == nullptr || *name == '\0')
        name = "localhost";
    if (!ParseServer(name, cups.ippPort(), server))
        return false;
    http_encryption_t encryption = cups.cupsEncryption();
    return server->local || (encryption != HTTP_ENCRYPTION_REQUIRED &&
                             encryption != HTTP_ENCRYPTION_ALWAYS);
}

} // namespace qpi::os
