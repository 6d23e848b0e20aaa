// The CUPS client's settings from bytes; see client_conf.h.
#include "platform/cups/client_conf.h"

#include <climits>
#include <cstring>

namespace qpi::os {

namespace {

// Blanks as libcups counts them in a client.conf line.
bool IsBlank(char c) noexcept
{
    // Feed ends lines at LF and CR, so those two matter for environment text, which AtoiOf reads
    // through this test.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\n' ||
           c == '\r';
}

char Lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` (len bytes) is `word`, without regard to case.
bool SameWord(const char *text, std::size_t len, const char *word) noexcept
{
    std::size_t wordLen = std::strlen(word);
    if (len != wordLen)
        return false;
    // Only the text is lowered, so `word` must be given in lower case.
    for (std::size_t i = 0; i < len; i++)
        if (Lower(text[i]) != word[i])
            return false;
    return true;
}

// The length of `text` up to its NUL, at most `size`.
std::size_t LengthOf(const char *text, std::size_t size) noexcept
{
    std::size_t len = 0;
    while (len < size && text[len] != '\0')
        len++;
    return len;
}

// Copies `text` (up to its NUL, at most `size` bytes read) into `to`, of
// `room` bytes, cut to fit as strlcpy cuts it.
void CopyCut(const char *text, std::size_t size, char *to,
             std::size_t room) noexcept
{
    // One byte of room is kept for the terminator, so `room` must be at least 1. A server name of
    // 300 bytes keeps its first 255.
    std::size_t len = LengthOf(text, size < room - 1 ? size : room - 1);
    std::memcpy(to, text, len);
    to[len] = '\0';
}

void SetEncryption(const char *text, std::size_t size,
                   ClientConf *conf) noexcept
{
    // Set even when the word is unknown, so that an explicit setting that falls back to
    // kIfRequested differs from none at all.
    conf->hasEncryption = true;
    conf->encryption = EncryptionOf(text, size);
}

} // namespace

void ClientConfInit(ClientConf *conf) noexcept
{
    conf->serverName[0] = '\0';
    conf->user[0] = '\0';
    conf->hasEncryption = false;
    conf->encryption = Encryption::kIfRequested;
}

Encryption EncryptionOf(const char *text, std::size_t size) noexcept
{
    std::size_t len = LengthOf(text, size);
    if (SameWord(text, len, "never"))
        return Encryption::kNever;
    if (SameWord(text, len, "always"))
        return Encryption::kAlways;
    if (SameWord(text, len, "required"))
        return Encryption::kRequired;
    return Encryption::kIfRequested;
}

void ClientConfReader::Feed(std::span<const unsigned char> bytes) noexcept
{
    for (unsigned char byte : bytes) {
        char c = static_cast<char>(byte);
        // CR LF ends a line twice; the second Apply finds an empty line and sets nothing.
        if (c == '\n' || c == '\r') {
            Apply();
            continue;
        }
        line_[len_++] = c;
        // Applying at kLineMax resets len_ before the next store, and leaves the array's last byte
        // free for the terminator that Apply writes.
        if (len_ == kLineMax)
            Apply();
    }
}

void ClientConfReader::End() noexcept
{
    // A last line without a line end is still waiting in line_; without this call its setting
    // would be lost.
    Apply();
}

// One line of len_ bytes: its setting, if it holds one.
void ClientConfReader::Apply() noexcept
{
    char *line = line_;
    // len_ is reset right after it is read, ahead of the early returns below, so each of them
    // leaves the reader ready for the next line.
    std::size_t len = LengthOf(line, len_);
    len_ = 0;
    line[len] = '\0';
    // The first '#': a comment, or, escaped, a '#' of the text.
    if (char *hash = static_cast<char *>(std::memchr(line, '#', len))) {
        // Moving the tail down one byte, terminator included, overwrites the backslash: a\#b, 4
        // bytes, becomes a#b, 3 bytes. Later '#'s are not looked at.
        if (hash > line && hash[-1] == '\\') {
            std::memmove(hash - 1, hash,
                         static_cast<std::size_t>(line + len - hash) + 1);
            len--;
        } else {
            while (hash > line && IsBlank(hash[-1]))
                hash--;
            *hash = '\0';
            len = static_cast<std::size_t>(hash - line);
        }
    }
    // The four offsets mark off the directive and its value. For two blanks, User, two blanks, bob
    // and one blank, start is 2, nameEnd 6, value 8 and end 11. Blanks inside the value stay.
    std::size_t start = 0;
    while (start < len && IsBlank(line[start]))
        start++;
    // A directive of "<...>" sets nothing of ours.
    if (start == len || line[start] == '<')
        return;
    std::size_t nameEnd = start;
    while (nameEnd < len && !IsBlank(line[nameEnd]))
        nameEnd++;
    std::size_t value = nameEnd;
    while (value < len && IsBlank(line[value]))
        value++;
    std::size_t end = len;
    while (end > value && IsBlank(line[end - 1]))
        end--;
    if (value == end)
        return; // no value
    const char *name = line + start;
    std::size_t nameLen = nameEnd - start;
    std::size_t valueLen = end - value;
    // A directive other than these three is ignored. A repeated one overwrites the earlier value
    // in conf_.
    if (SameWord(name, nameLen, "servername"))
        CopyCut(line + value, valueLen, conf_->serverName,
                sizeof conf_->serverName);
    else if (SameWord(name, nameLen, "user"))
        CopyCut(line + value, valueLen, conf_->user, sizeof conf_->user);
    else if (SameWord(name, nameLen, "encryption"))
        SetEncryption(line + value, valueLen, conf_);
}

void ReadClientConf(std::span<const unsigned char> bytes,
                    ClientConf *conf) noexcept
{
    ClientConfReader reader(conf);
    reader.Feed(bytes);
    reader.End();
}

void ApplyEnvironment(const char *server, const char *user,
                      const char *encryption, ClientConf *conf) noexcept
{
    // Cutting at 16 bytes cannot create a false match, since the longest word compared,
    // "required", has 8 letters and the lengths must be equal.
    constexpr std::size_t kWordMax = 16; // beyond the longest word
    if (encryption != nullptr)
        SetEncryption(encryption, kWordMax, conf);
    if (server != nullptr)
        CopyCut(server, kMaxServerName, conf->serverName,
                sizeof conf->serverName);
    if (user != nullptr)
        CopyCut(user, kMaxUser, conf->user, sizeof conf->user);
}

int AtoiOf(const char *text, std::size_t size) noexcept
{
    std::size_t i = 0;
    while (i < size && text[i] != '\0' && IsBlank(text[i]))
        i++;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    // The magnitude, held at LONG_MAX + 1 at most.
    constexpr unsigned long kLimit = static_cast<unsigned long>(LONG_MAX) + 1;
    unsigned long magnitude = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; i++) {
        unsigned long digit = static_cast<unsigned long>(text[i] - '0');
        // The division tests for overflow before the multiplication. Once the magnitude is kLimit
        // the test holds for every further digit, so it stays there while the loop passes over the
        // rest.
        magnitude =
            magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    long value;
    // LONG_MIN is chosen directly because its magnitude does not fit in a long and could not be
    // negated from one.
    if (negative)
        value = magnitude >= kLimit ? LONG_MIN : -static_cast<long>(magnitude);
    else
        value = magnitude >= kLimit ? LONG_MAX : static_cast<long>(magnitude);
    // Cut to an int as the conversion does on this machine: its low bits.
    return static_cast<int>(
        static_cast<unsigned int>(static_cast<unsigned long>(value)));
}

long DefaultPort(const char *ippPort) noexcept
{
    constexpr std::size_t kNumberMax = 64; // beyond any number's digits
    constexpr long kIppPort = 631;
    if (ippPort == nullptr)
        return kIppPort;
    // Text without a leading number gives 0 and so 631. Where long has 64 bits, a number too large
    // for it saturates at LONG_MAX, whose low 32 bits make -1, and gives 631 too.
    int port = AtoiOf(ippPort, kNumberMax);
    return port > 0 ? port : kIppPort;
}

void SplitServerName(const char *name, long defaultPort, char *host,
                     long *port) noexcept
{
    CopyCut(name, kMaxServerName, host, kMaxServerName);
    *port = defaultPort;
    // A path keeps its colons and later slashes, and goes with the default port.
    if (host[0] == '/')
        return;
    if (char *slash = std::strrchr(host, '/'))
        *slash = '\0';
    // The last colon is the candidate: [::1]:8631 gives host [::1] and port 8631, while in [::1]
    // the ']' after the colon shows that it belongs to the address. With
    // printhost:8631/version=1.1 the option is already gone by now.
    char *colon = std::strrchr(host, ':');
    if (colon == nullptr || std::strchr(colon, ']') != nullptr ||
        colon[1] < '0' || colon[1] > '9')
        return;
    *colon = '\0';
    // The digits after the colon are still intact, as only the colon itself was overwritten. A
    // port of 0 is dropped from the host but leaves *port at the default.
    int given = AtoiOf(colon + 1, kMaxServerName);
    if (given != 0)
        *port = given;
}

} // namespace qpi::os
