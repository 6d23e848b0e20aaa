// Fuzz target: the scheduler's name and port from libcups' settings
// (qpi::os::ParseServer), which come from CUPS_SERVER, client.conf or
// the program.
//
// Input layout:
//   4 bytes     the port ippPort() gives, a signed 32-bit number, big end
//               first
//   the rest    the server's name, up to a NUL
//
// Checks, on every input:
//  - the result and the parts agree with a reading of the rule written
//    apart from the library's: a path is a unix socket; "[address]" with
//    an optional ":port"; a name with exactly one colon has a port behind
//    it, one with more is a bare IPv6 address; a port is decimal digits
//    alone, 1 to 65535, and ippPort's is used when the name gives none;
//    the host is 1 to 255 bytes;
//  - a parsed server, written back as a name with its port, parses again
//    to the same server.
//
// The name is a heap block of exactly its length and terminator, so a
// read past it is an AddressSanitizer report.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_common.h"
#include "platform/cups/settings.h"

namespace {

struct Parsed {
    bool local;
    std::string host;
    int port;
};

std::optional<long> Port(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::size_t first = text.find_first_not_of('0');
    if (first == std::string::npos)
        return std::nullopt; // all zeros
    if (text.size() - first > 5)
        return std::nullopt;
    long v = std::stol(text.substr(first));
    if (v < 1 || v > 65535)
        return std::nullopt;
    return v;
}

std::optional<Parsed> Reference(const std::string &name, long defaultPort)
{
    if (name.empty())
        return std::nullopt;
    if (name[0] == '/') {
        if (name.size() > 255)
            return std::nullopt;
        return Parsed{true, name, 0};
    }
    std::string host = name;
    std::optional<std::string> portText;
    if (name[0] == '[') {
        std::size_t close = name.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        host = name.substr(1, close - 1);
        std::string rest = name.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return std::nullopt;
            portText = rest.substr(1);
        }
    } else {
        std::size_t colon = name.find(':');
        if (colon != std::string::npos &&
            name.find(':', colon + 1) == std::string::npos) {
            host = name.substr(0, colon);
            portText = name.substr(colon + 1);
        }
    }
    long port = defaultPort;
    if (portText) {
        std::optional<long> p = Port(*portText);
        if (!p)
            return std::nullopt;
        port = *p;
    }
    if (port < 1 || port > 65535 || host.empty() || host.size() > 255)
        return std::nullopt;
    return Parsed{false, host, static_cast<int>(port)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    qpifuzz::Input in(data, size);
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; i++)
        raw = raw << 8 | in.Byte(0);
    const long defaultPort = static_cast<std::int32_t>(raw);
    qpifuzz::Field name = in.Next();

    qpi::os::Server server{};
    bool ok = qpi::os::ParseServer(name.c_str(), defaultPort, &server);
    std::optional<Parsed> want =
        Reference(std::string(name.view()), defaultPort);
    FUZZ_CHECK(ok == want.has_value());
    if (!ok)
        return 0;
    FUZZ_CHECK(server.local == want->local);
    FUZZ_CHECK(std::string(server.address) == want->host);
    FUZZ_CHECK(server.port == want->port);
    if (server.local)
        return 0;

    // Written back with its port, the server reads the same, whatever the
    // default.
    std::string again =
        std::string(server.address).find(':') != std::string::npos
            ? "[" + std::string(server.address) + "]"
            : std::string(server.address);
    again += ":" + std::to_string(server.port);
    qpifuzz::Field field(again);
    qpi::os::Server back{};
    bool ok2 = qpi::os::ParseServer(field.c_str(), -1, &back);
    // A host that holds '[' or ']', or starts with '/' (as a bracketed one
    // may), cannot be written back.
    if (std::string(server.address).find_first_of("[]") == std::string::npos &&
        server.address[0] != '/') {
        FUZZ_CHECK(ok2);
        FUZZ_CHECK(!back.local && back.port == server.port);
        FUZZ_CHECK(std::string(back.address) == server.address);
    }
    return 0;
}
