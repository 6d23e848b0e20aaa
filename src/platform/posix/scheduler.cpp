// One IPP request to the CUPS scheduler, within one deadline; see
// scheduler.h.
#include "platform/posix/scheduler.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "common/ascii.h"
#include "platform/platform.h"

namespace qpi::os {

namespace {

// Room for the request: its HTTP header and the IPP message (a printer
// URI, a user name and a keyword).
constexpr std::size_t kRequestRoom = 4 * 1024;
// Room for the whole response: at first, and at most. The scheduler's
// answer to a request for a few attributes takes a few hundred bytes; a
// list of printers' names grows the room; an answer that does not fit at
// all is refused rather than read without end.
constexpr std::size_t kResponseStart = 8 * 1024;
constexpr std::size_t kResponseRoom = 1024 * 1024;
// Longest host name taken from the settings.
constexpr std::size_t kMaxHost = 256;

class Deadline {
  public:
    Deadline() noexcept
    {
        clock_gettime(CLOCK_MONOTONIC, &end_);
        end_.tv_sec += kSchedulerDeadlineMs / 1000;
        end_.tv_nsec += (kSchedulerDeadlineMs % 1000) * 1000000L;
        if (end_.tv_nsec >= 1000000000L) {
            end_.tv_sec++;
            end_.tv_nsec -= 1000000000L;
        }
    }
    // Milliseconds left, rounded up; 0 once it has passed.
    int RemainingMs() const noexcept
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long ns =
            (static_cast<long long>(end_.tv_sec) - now.tv_sec) * 1000000000LL +
            (end_.tv_nsec - now.tv_nsec);
        if (ns <= 0)
            return 0;
        return static_cast<int>((ns + 999999) / 1000000);
    }

  private:
    timespec end_;
};

// Waits until `fd` is ready for `events`; false when the deadline passes
// first or the wait fails.
bool WaitFor(int fd, short events, const Deadline &deadline) noexcept
{
    for (;;) {
        int ms = deadline.RemainingMs();
        if (ms == 0)
            return false;
        pollfd p = {fd, events, 0};
        int n = poll(&p, 1, ms);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// A connected socket, closed when it goes.
class Socket {
  public:
    Socket() noexcept = default;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    ~Socket() { Reset(); }
    int get() const noexcept { return fd_; }
    void Reset(int fd = -1) noexcept
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Connects a non-blocking socket to `addr`; the socket, or -1.
int ConnectTo(int family, const sockaddr *addr, socklen_t len,
              const Deadline &deadline) noexcept
{
    for (;;) {
        int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (connect(fd, addr, len) == 0)
            return fd;
        if (errno == EINPROGRESS || errno == EINTR) {
            int error = 0;
            socklen_t size = sizeof error;
            if (WaitFor(fd, POLLOUT, deadline) &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                error == 0)
                return fd;
            close(fd);
            return -1;
        }
        close(fd);
        // A unix socket whose queue of waiting connections is full: try
        // again shortly, while there is time.
        if (errno != EAGAIN || deadline.RemainingMs() == 0)
            return -1;
        struct timespec pause = {0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// Where the settings send requests: a unix socket, or a host and port.
struct Server {
    bool local;
    char host[kMaxHost]; // the socket's path when local
    int port;
};

// Reads the settings; false when they name nothing usable.
bool ReadServer(const CupsApi &cups, Server *server) noexcept
{
    const char *name = cups.cupsServer();
    if (name == nullptr || *name == '\0')
        name = "localhost";
    server->local = name[0] == '/';
    server->port = cups.ippPort();
    const char *host = name;
    std::size_t hostLen = std::strlen(name);
    const char *port = nullptr;
    if (!server->local) {
        if (name[0] == '[') {
            // [address]:port
            const char *close = std::strchr(name, ']');
            if (close == nullptr)
                return false;
            host = name + 1;
            hostLen = static_cast<std::size_t>(close - host);
            if (close[1] == ':')
                port = close + 2;
            else if (close[1] != '\0')
                return false;
        } else {
            const char *colon = std::strchr(name, ':');
            // One colon separates the port; more make a bare IPv6 address.
            if (colon != nullptr && std::strchr(colon + 1, ':') == nullptr) {
                hostLen = static_cast<std::size_t>(colon - name);
                port = colon + 1;
            }
        }
    }
    if (port != nullptr) {
        char *end = nullptr;
        long value = strtol(port, &end, 10);
        if (end == port || *end != '\0' || value <= 0 || value > 65535)
            return false;
        server->port = static_cast<int>(value);
    }
    if (hostLen == 0 || hostLen >= sizeof server->host)
        return false;
    std::memcpy(server->host, host, hostLen);
    server->host[hostLen] = '\0';
    return true;
}

// Opens the connection; the socket, or -1.
int Connect(const Server &server, const Deadline &deadline) noexcept
{
    if (server.local) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::size_t len = std::strlen(server.host);
        if (len >= sizeof addr.sun_path)
            return -1;
        std::memcpy(addr.sun_path, server.host, len + 1);
        return ConnectTo(AF_UNIX, reinterpret_cast<const sockaddr *>(&addr),
                         sizeof addr, deadline);
    }
    char port[8];
    snprintf(port, sizeof port, "%d", server.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (getaddrinfo(server.host, port, &hints, &list) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *ai = list; ai != nullptr && fd < 0; ai = ai->ai_next)
        fd = ConnectTo(ai->ai_family, ai->ai_addr, ai->ai_addrlen, deadline);
    freeaddrinfo(list);
    return fd;
}

bool SendAll(int fd, const unsigned char *data, std::size_t len,
             const Deadline &deadline) noexcept
{
    while (len > 0) {
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            len -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// A piece of memory that ippWriteIO writes to or ippReadIO reads from.
struct Memory {
    unsigned char *data;
    std::size_t size; // capacity when written, length when read
    std::size_t used;
};

ssize_t WriteMemory(void *context, ipp_uchar_t *buffer, size_t bytes)
{
    auto *m = static_cast<Memory *>(context);
    if (bytes > m->size - m->used)
        return -1;
    std::memcpy(m->data + m->used, buffer, bytes);
    m->used += bytes;
    return static_cast<ssize_t>(bytes);
}

ssize_t ReadMemory(void *context, ipp_uchar_t *buffer, size_t bytes)
{
    auto *m = static_cast<Memory *>(context);
    std::size_t left = m->size - m->used;
    if (bytes > left)
        bytes = left;
    std::memcpy(buffer, m->data + m->used, bytes);
    m->used += bytes;
    return static_cast<ssize_t>(bytes);
}

// The request as sent: the HTTP header, then the IPP message. Its length,
// or 0 when it does not fit.
std::size_t BuildRequest(const CupsApi &cups, const Server &server,
                         ipp_t *request, unsigned char *out) noexcept
{
    // The message first, behind room for the header.
    constexpr std::size_t kHeaderRoom = kMaxHost + 256;
    Memory body = {out + kHeaderRoom, kRequestRoom - kHeaderRoom, 0};
    if (cups.ippWriteIO(&body, WriteMemory, 1, nullptr, request) !=
        IPP_STATE_DATA)
        return 0;
    // The scheduler checks Host against the names it answers to: a unix
    // socket is "localhost", as libcups calls it too.
    char host[kMaxHost + 16];
    if (server.local)
        snprintf(host, sizeof host, "localhost");
    else if (std::strchr(server.host, ':') != nullptr)
        snprintf(host, sizeof host, "[%s]:%d", server.host, server.port);
    else
        snprintf(host, sizeof host, "%s:%d", server.host, server.port);
    char header[kHeaderRoom];
    int n = snprintf(header, sizeof header,
                     "POST / HTTP/1.0\r\n"
                     "Host: %s\r\n"
                     "Content-Type: application/ipp\r\n"
                     "Content-Length: %zu\r\n"
                     "Connection: close\r\n"
                     "\r\n",
                     host, body.used);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof header)
        return 0;
    std::size_t headerLen = static_cast<std::size_t>(n);
    std::memmove(out + headerLen, out + kHeaderRoom, body.used);
    std::memcpy(out, header, headerLen);
    return headerLen + body.used;
}

// The parts of the response's HTTP header the exchange needs.
struct Head {
    int status;
    std::size_t length; // the body's, when known
    bool hasLength;
    bool chunked;
    std::size_t size; // of the header, its blank line included
};

// Whether `line` (`len` bytes) is header field `name`; *value is then
// what follows the colon, leading blanks skipped.
bool IsField(const char *line, std::size_t len, const char *name,
             const char **value) noexcept
{
    std::size_t n = std::strlen(name);
    if (len <= n || line[n] != ':')
        return false;
    if (CompareCaseBlind(line, name, n) != 0)
        return false;
    const char *v = line + n + 1;
    while (*v == ' ' || *v == '\t')
        v++;
    *value = v;
    return true;
}

// Parses the header in data[0, end), where `end` is just behind its blank
// line. False when it is no HTTP response header.
bool ParseHead(const char *data, std::size_t end, Head *head) noexcept
{
    *head = Head{0, 0, false, false, end};
    if (end < 13 || std::memcmp(data, "HTTP/1.", 7) != 0 || data[8] != ' ')
        return false;
    int status = 0;
    for (int i = 9; i < 12; i++) {
        if (data[i] < '0' || data[i] > '9')
            return false;
        status = status * 10 + (data[i] - '0');
    }
    head->status = status;
    const char *line = static_cast<const char *>(std::memchr(data, '\n', end));
    while (line != nullptr && static_cast<std::size_t>(line - data) + 1 < end) {
        line++;
        const char *eol = static_cast<const char *>(std::memchr(
            line, '\n', end - static_cast<std::size_t>(line - data)));
        if (eol == nullptr)
            break;
        std::size_t len = static_cast<std::size_t>(eol - line);
        const char *value = nullptr;
        if (IsField(line, len, "Content-Length", &value)) {
            char *stop = nullptr;
            unsigned long long n = strtoull(value, &stop, 10);
            // A body that could not fit is refused before it is read.
            if (stop == value || n > kResponseRoom)
                return false;
            head->length = static_cast<std::size_t>(n);
            head->hasLength = true;
        } else if (IsField(line, len, "Transfer-Encoding", &value)) {
            head->chunked = CompareCaseBlind(value, "chunked", 7) == 0;
        }
        line = eol;
    }
    return true;
}

// The end of the header in data[0, len): just behind its blank line, or 0
// while it has not come.
std::size_t HeadEnd(const unsigned char *data, std::size_t len) noexcept
{
    for (std::size_t i = 0; i + 1 < len; i++) {
        if (data[i] != '\n')
            continue;
        if (data[i + 1] == '\n')
            return i + 2;
        if (i + 2 < len && data[i + 1] == '\r' && data[i + 2] == '\n')
            return i + 3;
    }
    return 0;
}

// Decodes a chunked body in place: data[0, *len) becomes the payload.
// False when it is cut short or malformed.
bool Unchunk(unsigned char *data, std::size_t *len) noexcept
{
    std::size_t in = 0, out = 0, end = *len;
    for (;;) {
        std::size_t size = 0;
        std::size_t digits = 0;
        while (in < end) {
            int c = data[in];
            int v = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (v < 0)
                break;
            if (size > kResponseRoom)
                return false;
            size = size * 16 + static_cast<std::size_t>(v);
            in++;
            digits++;
        }
        const unsigned char *eol = static_cast<const unsigned char *>(
            std::memchr(data + in, '\n', end - in));
        if (digits == 0 || eol == nullptr)
            return false;
        in = static_cast<std::size_t>(eol - data) + 1;
        if (size == 0) {
            *len = out;
            return true;
        }
        if (size > end - in)
            return false;
        std::memmove(data + out, data + in, size);
        out += size;
        in += size;
        if (in < end && data[in] == '\r')
            in++;
        if (in >= end || data[in] != '\n')
            return false;
        in++;
    }
}

unsigned long ErrorFromHttp(int status) noexcept
{
    switch (status) {
    case 401:
    case 403:
        return kErrorAccessDenied;
    case 426: // wants the connection encrypted first
    case 503:
        return kErrorServerUnavailable;
    default:
        return kErrorGenFailure;
    }
}

// A malloc'd block that can grow, freed when it goes.
class Buffer {
  public:
    explicit Buffer(std::size_t size) noexcept
        : data_(static_cast<unsigned char *>(malloc(size))), size_(size)
    {
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() { free(data_); }
    unsigned char *get() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    // Doubles the block, up to `limit` bytes; false when it cannot.
    bool Grow(std::size_t limit) noexcept
    {
        std::size_t size = size_ * 2 < limit ? size_ * 2 : limit;
        if (size <= size_)
            return false;
        auto *data = static_cast<unsigned char *>(realloc(data_, size));
        if (data == nullptr)
            return false;
        data_ = data;
        size_ = size;
        return true;
    }

  private:
    unsigned char *data_;
    std::size_t size_;
};

ipp_t *Exchange(const CupsApi &cups, ipp_t *request,
                unsigned long *error) noexcept
{
    const Deadline deadline;
    *error = kErrorServerUnavailable;
    Server server;
    if (!ReadServer(cups, &server))
        return nullptr;
    http_encryption_t encryption = cups.cupsEncryption();
    if (!server.local && (encryption == HTTP_ENCRYPTION_REQUIRED ||
                          encryption == HTTP_ENCRYPTION_ALWAYS))
        return nullptr;

    unsigned char requestBytes[kRequestRoom];
    std::size_t requestLen = BuildRequest(cups, server, request, requestBytes);
    if (requestLen == 0) {
        *error = kErrorGenFailure;
        return nullptr;
    }
    Buffer buffer(kResponseStart);
    if (buffer.get() == nullptr) {
        *error = kErrorNotEnoughMemory;
        return nullptr;
    }

    Socket socket;
    socket.Reset(Connect(server, deadline));
    if (socket.get() < 0 ||
        !SendAll(socket.get(), requestBytes, requestLen, deadline))
        return nullptr;

    // The response, to its end or to the length its header gives.
    std::size_t used = 0;
    Head head{};
    bool haveHead = false;
    for (;;) {
        if (haveHead && head.hasLength && used >= head.size + head.length)
            break;
        if (used == buffer.size() && !buffer.Grow(kResponseRoom)) {
            *error = buffer.size() == kResponseRoom ? kErrorGenFailure
                                                    : kErrorNotEnoughMemory;
            return nullptr;
        }
        unsigned char *data = buffer.get();
        ssize_t n = recv(socket.get(), data + used, buffer.size() - used, 0);
        if (n == 0)
            break;
        if (n < 0) {
            if ((errno == EAGAIN || errno == EINTR) &&
                WaitFor(socket.get(), POLLIN, deadline))
                continue;
            return nullptr; // the deadline passed, or the connection broke
        }
        used += static_cast<std::size_t>(n);
        if (!haveHead) {
            std::size_t end = HeadEnd(data, used);
            if (end != 0) {
                if (!ParseHead(reinterpret_cast<const char *>(data), end,
                               &head)) {
                    *error = kErrorGenFailure;
                    return nullptr;
                }
                haveHead = true;
                // Everything but a plain success ends here; the body of a
                // refusal is of no use.
                if (head.status != 200) {
                    *error = ErrorFromHttp(head.status);
                    return nullptr;
                }
            }
        }
    }
    socket.Reset();
    if (!haveHead) {
        // Closed without a word, as a scheduler that turns clients away
        // does; or closed in the middle of its header.
        *error = used == 0 ? kErrorServerUnavailable : kErrorGenFailure;
        return nullptr;
    }

    unsigned char *body = buffer.get() + head.size;
    std::size_t bodyLen = used - head.size;
    if (head.hasLength) {
        if (bodyLen < head.length) {
            return nullptr; // cut short
        }
        bodyLen = head.length;
    } else if (head.chunked && !Unchunk(body, &bodyLen)) {
        *error = kErrorGenFailure;
        return nullptr;
    }

    ipp_t *response = cups.ippNew();
    if (response == nullptr) {
        *error = kErrorNotEnoughMemory;
        return nullptr;
    }
    Memory source = {body, bodyLen, 0};
    if (cups.ippReadIO(&source, ReadMemory, 1, nullptr, response) !=
        IPP_STATE_DATA) {
        cups.ippDelete(response);
        *error = kErrorGenFailure;
        return nullptr;
    }
    *error = 0;
    return response;
}

} // namespace

ipp_t *AskScheduler(const CupsApi &cups, ipp_t *request,
                    unsigned long *error) noexcept
{
    int saved = errno;
    ipp_t *response = Exchange(cups, request, error);
    errno = saved;
    return response;
}

} // namespace qpi::os
