// Fuzz target: the CUPS client's settings from bytes
// (src/platform/cups/client_conf.h), against libcups itself.
//
// Input layout:
//   1 byte      the size of the pieces the file is fed in (0: 1 byte)
//   the rest    a client.conf's bytes; also, split at its NUL bytes, the
//               values of the environment
//
// Checks, on every input:
//  - the file read whole and fed in pieces of that size give the same
//    settings, each a terminated string within its room;
//  - those settings are what libcups' own line reader (cupsFileGetConf
//    over the same bytes, with the line of 1024 bytes libcups reads
//    client.conf with) gives, applied as libcups applies ServerName, User
//    and Encryption; a file that starts as gzip's do is left out, as
//    libcups would uncompress it;
//  - for each value of the environment: AtoiOf is the C library's atoi;
//    SplitServerName gives the host and port that libcups' cupsSetServer
//    leaves in cupsServer() and ippPort(); ApplyEnvironment cuts as
//    strlcpy into libcups' rooms would; EncryptionOf names what libcups'
//    comparison without regard to case would. (A name that leaves no
//    host, such as ":5", is left to the settings table test: there
//    cupsServer() would read this process's settings again.)
//
// Every value is a heap block of exactly its length and terminator, so a
// read past it is an AddressSanitizer report.
#include <cups/cups.h>
#include <cups/file.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "platform/cups/client_conf.h"

namespace {

using qpi::os::ClientConf;
using qpi::os::Encryption;

bool SameConf(const ClientConf &a, const ClientConf &b)
{
    return std::strcmp(a.serverName, b.serverName) == 0 &&
           std::strcmp(a.user, b.user) == 0 && a.encryption == b.encryption;
}

bool Terminated(const char *text, std::size_t room)
{
    return std::memchr(text, '\0', room) != nullptr;
}

Encryption ModelEncryption(const char *value)
{
    if (strcasecmp(value, "never") == 0)
        return Encryption::kNever;
    if (strcasecmp(value, "always") == 0)
        return Encryption::kAlways;
    if (strcasecmp(value, "required") == 0)
        return Encryption::kRequired;
    return Encryption::kIfRequested;
}

void CopyCut(const char *text, char *to, std::size_t room)
{
    std::size_t len = std::strlen(text);
    if (len > room - 1)
        len = room - 1;
    std::memcpy(to, text, len);
    to[len] = '\0';
}

// The settings libcups' line reader finds in `bytes`.
bool LibcupsConf(qpifuzz::Bytes bytes, ClientConf *conf)
{
    qpi::os::ClientConfInit(conf);
    int fd = memfd_create("client.conf", 0);
    if (fd < 0)
        return false;
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) !=
                              static_cast<ssize_t>(bytes.size())) {
        close(fd);
        return false;
    }
    lseek(fd, 0, SEEK_SET);
    cups_file_t *file = cupsFileOpenFd(fd, "r");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    char line[1024];
    char *value = nullptr;
    int lineNumber = 0;
    while (cupsFileGetConf(file, line, sizeof line, &value, &lineNumber)) {
        if (value == nullptr)
            continue;
        if (strcasecmp(line, "ServerName") == 0)
            CopyCut(value, conf->serverName, sizeof conf->serverName);
        else if (strcasecmp(line, "User") == 0)
            CopyCut(value, conf->user, sizeof conf->user);
        else if (strcasecmp(line, "Encryption") == 0)
            conf->encryption = ModelEncryption(value);
    }
    cupsFileClose(file);
    return true;
}

void CheckFile(std::size_t piece, qpifuzz::Bytes bytes)
{
    ClientConf whole;
    qpi::os::ClientConfInit(&whole);
    qpi::os::ReadClientConf(bytes, &whole);
    FUZZ_CHECK(Terminated(whole.serverName, sizeof whole.serverName));
    FUZZ_CHECK(Terminated(whole.user, sizeof whole.user));

    ClientConf pieces;
    qpi::os::ClientConfInit(&pieces);
    {
        qpi::os::ClientConfReader reader(&pieces);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            // Each piece in a block of its own size.
            std::vector<unsigned char> block(bytes.begin() + at,
                                             bytes.begin() + at + n);
            reader.Feed(block);
        }
        reader.End();
    }
    FUZZ_CHECK(SameConf(whole, pieces));

    if (bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b)
        return;
    ClientConf libcups;
    if (LibcupsConf(bytes, &libcups)) {
        FUZZ_CHECK(SameConf(whole, libcups));
    }
}

void CheckValue(const qpifuzz::Field &value)
{
    FUZZ_CHECK(qpi::os::AtoiOf(value.c_str(), value.size() + 1) ==
               std::atoi(value.c_str()));
    FUZZ_CHECK(qpi::os::EncryptionOf(value.c_str(), value.size() + 1) ==
               ModelEncryption(value.c_str()));

    ClientConf conf;
    qpi::os::ClientConfInit(&conf);
    qpi::os::ApplyEnvironment(value.c_str(), value.c_str(), value.c_str(),
                              &conf);
    char server[qpi::os::kMaxServerName];
    char user[qpi::os::kMaxUser];
    CopyCut(value.c_str(), server, sizeof server);
    CopyCut(value.c_str(), user, sizeof user);
    FUZZ_CHECK(std::strcmp(conf.serverName, server) == 0);
    FUZZ_CHECK(std::strcmp(conf.user, user) == 0);
    FUZZ_CHECK(conf.encryption == ModelEncryption(value.c_str()));

    // cupsSetServer("") goes back to the settings; only names here. A
    // port of 0 from before would be taken over: it is reset first.
    if (value.empty())
        return;
    char host[qpi::os::kMaxServerName];
    long port = 0;
    qpi::os::SplitServerName(value.c_str(), 631, host, &port);
    FUZZ_CHECK(Terminated(host, sizeof host));
    // No host left (":5"): libcups' cupsServer() would go back to the
    // settings of this process, which the table test compares instead.
    if (host[0] == '\0')
        return;
    ippSetPort(0);
    cupsSetServer(value.c_str());
    FUZZ_CHECK(std::strcmp(host, cupsServer()) == 0);
    FUZZ_CHECK(port == ippPort());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    const std::size_t piece = data[0] == 0 ? 1 : data[0];
    const qpifuzz::Bytes file(data + 1, size - 1);
    CheckFile(piece, file);
    // The values: the file's bytes between NULs, a few of them.
    std::size_t start = 0;
    for (int n = 0; n < 4 && start <= file.size(); n++) {
        const auto *nul = static_cast<const std::uint8_t *>(
            std::memchr(file.data() + start, 0, file.size() - start));
        const std::size_t end =
            nul != nullptr ? static_cast<std::size_t>(nul - file.data())
                           : file.size();
        CheckValue(qpifuzz::Field(std::string_view(
            reinterpret_cast<const char *>(file.data()) + start, end - start)));
        start = end + 1;
    }
    return 0;
}
