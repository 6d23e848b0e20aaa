// One IPP request to the CUPS scheduler, within one deadline; see
// exchange.h.
//
// The exchange drives the other parts: the settings say where to go
// (settings.h), the transport connects, sends and receives within the
// deadline (transport.h), and the HTTP framing, pure functions over the
// bytes received (http_framing.h), says where the header ends, when the
// body is complete and which bytes it holds. Then libcups decodes the
// body, still within the deadline.
#include "platform/cups/exchange.h"

#include <errno.h>
#include <stdio.h>

#include <cstring>
#include <utility>

#include "platform/cups/http_framing.h"
#include "platform/cups/settings.h"
#include "platform/cups/transport.h"
#include "platform/owners.h"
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

// What a call's first request learned, kept in the call's scope
// (PlatSpoolerCall) for its next: the settings it went by, and the
// address that answered. Zero-filled: nothing yet.
struct CallState {
    Server server;
    KnownAddress known;
};
static_assert(sizeof(CallState) <= kSpoolerCallRoom);
static_assert(alignof(CallState) <= alignof(PlatSpoolerCall));

// The memory ippWriteIO writes the request to.
struct Memory {
    unsigned char *data;
    std::size_t size; // capacity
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

// How many of ippReadIO's reads go by between two looks at the clock:
// each read hands out a few bytes, and decoding them costs far less than
// a millisecond.
constexpr unsigned kReadsPerClockCheck = 64;

// The body ippReadIO decodes from, within the deadline: once it has
// passed, the next read fails, and so does the decoding.
struct BodySource {
    const unsigned char *data;
    std::size_t size;
    std::size_t used;
    const Deadline *deadline;
    unsigned reads;
};

ssize_t ReadBody(void *context, ipp_uchar_t *buffer, size_t bytes)
{
    auto *m = static_cast<BodySource *>(context);
    if (m->reads++ % kReadsPerClockCheck == 0 && m->deadline->Passed())
        return -1;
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

// The response as received: its block, the header's size and what it
// says. The body is block[headSize, used).
struct Response {
    Block block;
    std::size_t used = 0;
    std::size_t headSize = 0;
    http::Head head;
    http::ChunkScan chunks;
};

// Reads the response to its end, or to the end its header's framing gives
// (a length, or the last chunk), into *response; 1, or 0 with *error set.
// Everything but a plain success ends at its header.
int ReceiveResponse(int socket, const Deadline &deadline, Response *response,
                    unsigned long *error) noexcept
{
    Block &buffer = response->block;
    std::size_t &used = response->used;
    std::size_t &headSize = response->headSize;
    http::HeadScan scan;
    for (;;) {
        if (headSize != 0) {
            auto *body = reinterpret_cast<unsigned char *>(buffer.get());
            int state = http::CheckBody(response->head,
                                        {body + headSize, used - headSize},
                                        kResponseRoom, &response->chunks);
            if (state == http::kBodyComplete)
                break;
            if (state == http::kBodyInvalid) {
                *error = kErrorGenFailure;
                return 0;
            }
        }
        if (used == buffer.size() && !Grow(&buffer, used)) {
            *error = buffer.size() == kResponseRoom ? kErrorGenFailure
                                                    : kErrorNotEnoughMemory;
            return 0;
        }
        auto *data = reinterpret_cast<unsigned char *>(buffer.get());
        long n = Receive(socket, data + used, buffer.size() - used, deadline);
        if (n == 0)
            break;
        if (n < 0) {
            // The deadline passed, or the connection broke.
            *error = kErrorServerUnavailable;
            return 0;
        }
        used += static_cast<std::size_t>(n);
        if (headSize != 0)
            continue;
        headSize = http::FindHeadEnd({data, used}, &scan);
        if (headSize == 0)
            continue;
        if (http::ParseHead({data, headSize}, kResponseRoom, &response->head) !=
            http::kHeadOk) {
            *error = kErrorGenFailure;
            return 0;
        }
        // The body of a refusal is of no use.
        if (response->head.status != 200) {
            *error = ErrorFromHttp(response->head.status);
            return 0;
        }
    }
    if (headSize == 0) {
        // Closed without a word, as a scheduler that turns clients away
        // does; or closed in the middle of its header.
        *error = used == 0 ? kErrorServerUnavailable : kErrorGenFailure;
        return 0;
    }
    return 1;
}

// The IPP message in the body of `response`, the answer to the request
// numbered `requestId`, decoded by the deadline; null with *error set.
ipp_t *DecodeResponse(const CupsApi &cups, Response *response, int requestId,
                      unsigned long long deadline,
                      unsigned long *error) noexcept
{
    auto *body = reinterpret_cast<unsigned char *>(response->block.get()) +
                 response->headSize;
    std::size_t bodyLen = response->used - response->headSize;
    switch (response->head.framing) {
    case http::BodyFraming::kLength:
        if (bodyLen < response->head.length) {
            *error = kErrorServerUnavailable; // cut short
            return nullptr;
        }
        bodyLen = response->head.length;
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

    return DecodeAnswer(cups, body, bodyLen, requestId, deadline, error);
}

ipp_t *Exchange(const CupsApi &cups, ipp_t *request, PlatSpoolerCall *call,
                unsigned long *error) noexcept
{
    *error = kErrorServerUnavailable;
    const Deadline deadline(call->deadline);
    if (deadline.Passed())
        return nullptr;
    // Zero-filled to its last byte, padding too: it is compared whole.
    Server server;
    std::memset(&server, 0, sizeof server);
    if (!ReadServer(&server))
        return nullptr;
    // What an earlier request of this call learned, if it went by the
    // same settings.
    CallState state;
    std::memcpy(&state, call->backend, sizeof state);
    if (!state.known.valid ||
        std::memcmp(&state.server, &server, sizeof server) != 0) {
        std::memset(&state, 0, sizeof state);
        std::memcpy(&state.server, &server, sizeof server);
    }

    unsigned char requestBytes[kRequestRoom];
    std::size_t requestLen = BuildRequest(cups, server, request, requestBytes);
    if (requestLen == 0) {
        *error = kErrorGenFailure;
        return nullptr;
    }
    Response response;
    response.block = Block(kResponseStart);
    if (!response.block) {
        *error = kErrorNotEnoughMemory;
        return nullptr;
    }

    Socket socket = Connect(server, deadline, &state.known, error);
    std::memcpy(call->backend, &state, sizeof state);
    if (!socket)
        return nullptr;
    if (!SendAll(socket.get(), requestBytes, requestLen, deadline)) {
        *error = kErrorServerUnavailable;
        return nullptr;
    }
    if (!ReceiveResponse(socket.get(), deadline, &response, error))
        return nullptr;
    socket.reset();
    ipp_t *message = DecodeResponse(
        cups, &response, cups.ippGetRequestId(request), call->deadline, error);
    if (message != nullptr)
        *error = 0;
    return message;
}

} // namespace

ipp_t *DecodeAnswer(const CupsApi &cups, const unsigned char *body,
                    std::size_t size, int requestId,
                    unsigned long long deadlineMs,
                    unsigned long *error) noexcept
{
    const Deadline deadline(deadlineMs);
    ipp_t *message = cups.ippNew();
    if (message == nullptr) {
        *error = kErrorNotEnoughMemory;
        return nullptr;
    }
    BodySource source = {body, size, 0, &deadline, 0};
    ipp_state_t state = cups.ippReadIO(&source, ReadBody, 1, nullptr, message);
    if (state != IPP_STATE_DATA || cups.ippGetRequestId(message) != requestId) {
        cups.ippDelete(message);
        // Decoding stopped at the deadline, or the body is no answer to
        // this request.
        *error = deadline.Passed() ? kErrorServerUnavailable : kErrorGenFailure;
        return nullptr;
    }
    return message;
}

ipp_t *AskScheduler(const CupsApi &cups, ipp_t *request, PlatSpoolerCall *call,
                    unsigned long *error) noexcept
{
    int saved = errno;
    ipp_t *response = Exchange(cups, request, call, error);
    errno = saved;
    return response;
}

} // namespace qpi::os
