// One IPP request to the CUPS scheduler, within one deadline; see
// exchange.h.
//
// The exchange drives the other parts: the settings say where to go
// (settings.h), the transport connects, sends and receives within the
// deadline (transport.h), and the HTTP framing, pure functions over the
// bytes received (http_framing.h), says where the header ends, when the
// body is complete and which bytes it holds. The IPP message in the body
// is the caller's to read (ipp.h).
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
// How much of a whole body or message is read between two looks at the
// clock: the reading of a 1 MiB answer, a millisecond as a rule, can take
// seconds in a machine slowed far enough (sixteen callers on gcc's shared
// counters), and a slice of it then still ends within milliseconds of the
// deadline; the clock costs a small fraction of a slice's reading.
constexpr std::size_t kReadSlice = 8 * 1024;

// What a call's first request learned, kept in the call's scope
// (PlatSpoolerCall) for its next: the settings it went by (read once a
// call: the files and the account's name are not read again for its
// second question), and the address that answered. Zero-filled: nothing
// yet.
struct CallState {
    bool settled; // the settings have been read
    bool usable;  // they name a scheduler the library asks
    Server server;
    char user[kMaxUser];
    KnownAddress known;
};
static_assert(sizeof(CallState) <= kSpoolerCallRoom);
static_assert(alignof(CallState) <= alignof(PlatSpoolerCall));

// The call's state, its settings read if no request of the call has yet.
CallState LoadState(PlatSpoolerCall *call) noexcept
{
    CallState state;
    std::memcpy(&state, call->backend, sizeof state);
    if (!state.settled) {
        std::memset(&state, 0, sizeof state);
        state.usable = ReadServer(&state.server);
        ReadUser(state.user);
        state.settled = true;
    }
    return state;
}

// The request as sent: the HTTP header, then the IPP message. Its length,
// or 0 when it does not fit.
std::size_t BuildRequest(const Server &server, Bytes message,
                         unsigned char *out) noexcept
{
    constexpr std::size_t kHeaderRoom = kMaxAddress + 256;
    if (message.size() > kRequestRoom - kHeaderRoom)
        return 0;
    // The scheduler checks Host against the names it answers to: a unix
    // socket is "localhost", as libcups calls it too.
    char host[kMaxAddress + 16];
    if (server.local)
        snprintf(host, sizeof host, "localhost");
    else if (std::strchr(server.address, ':') != nullptr)
        snprintf(host, sizeof host, "[%s]:%d", server.address, server.port);
    else
        snprintf(host, sizeof host, "%s:%d", server.address, server.port);
    char header[kHeaderRoom];
    int n = snprintf(header, sizeof header,
                     "POST / HTTP/1.0\r\n"
                     "Host: %s\r\n"
                     "Content-Type: application/ipp\r\n"
                     "Content-Length: %zu\r\n"
                     "Connection: close\r\n"
                     "\r\n",
                     host, message.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof header)
        return 0;
    std::size_t headerLen = static_cast<std::size_t>(n);
    std::memcpy(out, header, headerLen);
    std::memcpy(out + headerLen, message.data(), message.size());
    return headerLen + message.size();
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

// Decodes the chunked body data[0, *length) in place by the deadline:
// true with *length set to its payload's, or false with *error set.
bool DecodeBody(std::span<unsigned char> data, const Deadline &deadline,
                std::size_t *length, unsigned long *error) noexcept
{
    http::ChunkScan scan;
    int r;
    while ((r = http::DecodeChunkedStep(data, kResponseRoom, kReadSlice,
                                        &scan)) == http::kChunksMore) {
        if (deadline.Passed()) {
            *error = kErrorServerUnavailable; // as an answer that came late
            return false;
        }
    }
    if (r != http::kChunksDone) {
        *error = kErrorGenFailure;
        return false;
    }
    *length = scan.payload;
    return true;
}

// The IPP message in the body of `response`: its bytes, or false with
// *error set.
bool CutBody(Response *response, const Deadline &deadline, Bytes *message,
             unsigned long *error) noexcept
{
    auto *body = reinterpret_cast<unsigned char *>(response->block.get()) +
                 response->headSize;
    std::size_t bodyLen = response->used - response->headSize;
    switch (response->head.framing) {
    case http::BodyFraming::kLength:
        if (bodyLen < response->head.length) {
            *error = kErrorServerUnavailable; // cut short
            return false;
        }
        bodyLen = response->head.length;
        break;
    case http::BodyFraming::kChunked:
        if (!DecodeBody({body, bodyLen}, deadline, &bodyLen, error))
            return false;
        break;
    case http::BodyFraming::kClose:
        break;
    }
    *message = {body, bodyLen};
    return true;
}

bool Exchange(Bytes request, PlatSpoolerCall *call, SchedulerAnswer *answer,
              unsigned long *error) noexcept
{
    *error = kErrorServerUnavailable;
    const Deadline deadline(call->deadline);
    if (deadline.Passed())
        return false;
    // The settings, and what an earlier request of this call learned.
    CallState state = LoadState(call);
    std::memcpy(call->backend, &state, sizeof state);
    if (!state.usable)
        return false;
    const Server &server = state.server;

    unsigned char requestBytes[kRequestRoom];
    std::size_t requestLen = BuildRequest(server, request, requestBytes);
    if (requestLen == 0) {
        *error = kErrorGenFailure;
        return false;
    }
    Response response;
    response.block = Block(kResponseStart);
    if (!response.block) {
        *error = kErrorNotEnoughMemory;
        return false;
    }

    Socket socket = Connect(server, deadline, &state.known, error);
    std::memcpy(call->backend, &state, sizeof state);
    if (!socket)
        return false;
    if (!SendAll(socket.get(), requestBytes, requestLen, deadline)) {
        *error = kErrorServerUnavailable;
        return false;
    }
    if (!ReceiveResponse(socket.get(), deadline, &response, error))
        return false;
    socket.reset();
    Bytes message;
    if (!CutBody(&response, deadline, &message, error))
        return false;
    answer->block = std::move(response.block);
    answer->message = message;
    *error = 0;
    return true;
}

} // namespace

void CallUser(PlatSpoolerCall *call, char *user) noexcept
{
    CallState state = LoadState(call);
    std::memcpy(call->backend, &state, sizeof state);
    std::memcpy(user, state.user, sizeof state.user);
}

namespace {

bool DeadlinePassed(void *call) noexcept
{
    return Deadline(static_cast<PlatSpoolerCall *>(call)->deadline).Passed();
}

} // namespace

ipp::Stop StopAtDeadline(PlatSpoolerCall *call) noexcept
{
    return {kReadSlice, DeadlinePassed, call};
}

bool AskScheduler(Bytes request, PlatSpoolerCall *call, SchedulerAnswer *answer,
                  unsigned long *error) noexcept
{
    int saved = errno;
    bool answered = Exchange(request, call, answer, error);
    errno = saved;
    return answered;
}

} // namespace qpi::os
