// One IPP request to the CUPS scheduler, within one deadline; see
// scheduler.h.
//
// The exchange drives the other parts: the settings say where to go
// (settings.h), the transport connects, sends and receives within the
// deadline (transport.h), and the HTTP framing, pure functions over the
// bytes received (portable/http_framing.h), says where the header ends
// and which bytes are the body.
#include "platform/posix/scheduler.h"

#include <errno.h>
#include <stdio.h>

#include <cstring>
#include <utility>

#include "platform/owners.h"
#include "platform/platform.h"
#include "platform/posix/settings.h"
#include "platform/posix/transport.h"
#include "portable/http_framing.h"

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

// The response's block: doubled as it fills, up to kResponseRoom. Its
// bytes come from the platform's allocator.
bool Grow(Block *buffer, std::size_t used) noexcept
{
    std::size_t size = buffer->size() * 2;
    if (size > kResponseRoom)
        size = kResponseRoom;
    if (size <= buffer->size())
        return false;
    Block bigger(size);
    if (!bigger)
        return false;
    std::memcpy(bigger.get(), buffer->get(), used);
    *buffer = std::move(bigger);
    return true;
}

ipp_t *Exchange(const CupsApi &cups, ipp_t *request, const Deadline &deadline,
                unsigned long *error) noexcept
{
    *error = kErrorServerUnavailable;
    if (deadline.Passed())
        return nullptr;
    Server server;
    if (!ReadServer(cups, &server))
        return nullptr;

    unsigned char requestBytes[kRequestRoom];
    std::size_t requestLen = BuildRequest(cups, server, request, requestBytes);
    if (requestLen == 0) {
        *error = kErrorGenFailure;
        return nullptr;
    }
    Block buffer(kResponseStart);
    if (!buffer) {
        *error = kErrorNotEnoughMemory;
        return nullptr;
    }

    Socket socket = Connect(server, deadline);
    if (!socket || !SendAll(socket.get(), requestBytes, requestLen, deadline))
        return nullptr;

    // The response, to its end or to the length its header gives.
    std::size_t used = 0;
    http::HeadScan scan;
    std::size_t headSize = 0;
    http::Head head;
    for (;;) {
        if (headSize != 0 && head.framing == http::BodyFraming::kLength &&
            used - headSize >= head.length)
            break;
        if (used == buffer.size() && !Grow(&buffer, used)) {
            *error = buffer.size() == kResponseRoom ? kErrorGenFailure
                                                    : kErrorNotEnoughMemory;
            return nullptr;
        }
        auto *data = reinterpret_cast<unsigned char *>(buffer.get());
        long n =
            Receive(socket.get(), data + used, buffer.size() - used, deadline);
        if (n == 0)
            break;
        if (n < 0)
            return nullptr; // the deadline passed, or the connection broke
        used += static_cast<std::size_t>(n);
        if (headSize == 0) {
            headSize = http::FindHeadEnd({data, used}, &scan);
            if (headSize == 0)
                continue;
            int parsed =
                http::ParseHead({data, headSize}, kResponseRoom, &head);
            if (parsed != http::kHeadOk) {
                *error = kErrorGenFailure;
                return nullptr;
            }
            // Everything but a plain success ends here; the body of a
            // refusal is of no use.
            if (head.status != 200) {
                *error = ErrorFromHttp(head.status);
                return nullptr;
            }
        }
    }
    socket.reset();
    if (headSize == 0) {
        // Closed without a word, as a scheduler that turns clients away
        // does; or closed in the middle of its header.
        *error = used == 0 ? kErrorServerUnavailable : kErrorGenFailure;
        return nullptr;
    }

    auto *body = reinterpret_cast<unsigned char *>(buffer.get()) + headSize;
    std::size_t bodyLen = used - headSize;
    switch (head.framing) {
    case http::BodyFraming::kLength:
        if (bodyLen < head.length)
            return nullptr; // cut short
        bodyLen = head.length;
        break;
    case http::BodyFraming::kChunked:
        if (http::DecodeChunked({body, bodyLen}, kResponseRoom, &bodyLen) !=
            http::kChunksDone) {
            *error = kErrorGenFailure;
            return nullptr;
        }
        break;
    case http::BodyFraming::kClose:
        break;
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
                    unsigned long long deadline, unsigned long *error) noexcept
{
    int saved = errno;
    ipp_t *response = Exchange(cups, request, Deadline(deadline), error);
    errno = saved;
    return response;
}

} // namespace qpi::os
