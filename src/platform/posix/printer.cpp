// The print spooler on POSIX systems: CUPS, asked through the library's
// own client (platform/cups/exchange.h).
//
// A CUPS printer's driver name is its "printer-make-and-model" attribute,
// the name the driver (its PPD) gives itself: opening a printer asks the
// scheduler for that one attribute with a Get-Printer-Attributes request.
// The scheduler answers from its own state, and "not found" for a printer
// it does not know. The user's lpoptions and the destination lists of
// cupsGetDests and friends are never consulted: any user can change them,
// and they cannot tell an unknown printer from an unreachable scheduler.
//
// The level-2 record is a DriverRecord (driver_record.h), handed out with
// the Windows spooler's two-call size protocol: too small a buffer fails
// with kErrorInsufficientBuffer and reports the size needed. The handle and
// its driver name are blocks from PlatAlloc, so that a fault layer in front
// of the platform sees them too.
#include <atomic>
#include <cstring>
#include <errno.h>

#include "common/unique.h"
#include "platform/driver_record.h"
#include "platform/cups/exchange.h"
#include "platform/cups/ipp.h"
#include "platform/cups/settings.h"
#include "platform/platform.h"
#include "platform/sys/error.h"

namespace qpi {

struct PlatPrinter {
    char *driver; // null when the scheduler gave no make-and-model
};

namespace {

using os::Fail;

// CUPS refuses printer names longer than this when they are added.
constexpr std::size_t kMaxPrinterName = 127;

// A name CUPS could have given a printer: 1 to 127 bytes, none of them a
// control byte, blank, DEL, '/', '\\', '?', '\'', '"' or '#'. Anything else
// is unknown without asking, so no name can reach another resource of the
// scheduler.
bool IsPrinterName(const char *name) noexcept
{
    std::size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
         *p != '\0'; p++, n++) {
        if (n == kMaxPrinterName || *p <= ' ' || *p == 0x7F ||
            std::strchr("/\\?'\"#", *p) != nullptr)
            return false;
    }
    return n > 0;
}

// "ipp://localhost/printers/" and the name, every byte outside the
// unreserved set percent-encoded.
constexpr char kUriPrefix[] = "ipp://localhost/printers/";
constexpr std::size_t kUriSize = sizeof kUriPrefix + 3 * kMaxPrinterName;

void PrinterUri(const char *name, char (&uri)[kUriSize]) noexcept
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::memcpy(uri, kUriPrefix, sizeof kUriPrefix - 1);
    char *out = uri + sizeof kUriPrefix - 1;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
         *p != '\0'; p++) {
        unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            *out++ = static_cast<char>(c);
        } else {
            *out++ = '%';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 15];
        }
    }
    *out = '\0';
}

// A scheduler may send any 16-bit status; those not named here are a
// failure of another kind.
unsigned long ErrorFromIpp(int status) noexcept
{
    switch (status) {
    case ipp::kStatusNotFound:
        return kErrorInvalidPrinterName;
    case ipp::kStatusForbidden:
    case ipp::kStatusNotAuthorized:
    case ipp::kStatusNotAuthenticated:
    case ipp::kStatusAuthenticationCanceled:
        return kErrorAccessDenied;
    case ipp::kStatusServiceUnavailable:
        return kErrorServerUnavailable;
    default:
        return kErrorGenFailure;
    }
}

// A copy of `text` in a block of PlatAlloc, terminated; null when out of
// memory.
char *CopyText(std::string_view text) noexcept
{
    auto *copy = static_cast<char *>(PlatAlloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

// The number of the next request: counted up for the process, as a CUPS
// client numbers its requests, without a lock; never 0 or negative.
std::int32_t NextRequestId() noexcept
{
    static std::atomic<std::uint32_t> g_last{0};
    std::uint32_t n = g_last.fetch_add(1, std::memory_order_relaxed);
    return static_cast<std::int32_t>(n % 0x7FFFFFFFu) + 1;
}

// Room for the request's message: the printer's URI, the user's name and
// the fixed attributes.
constexpr std::size_t kMessageRoom = 2048;

// Asks the scheduler for the printer's make-and-model, as one question of
// `call`. Returns 1 with *driver set (a copy from PlatAlloc, or null when
// the printer has none), or 0 with the last error set.
int AskDriver(const char *name, PlatSpoolerCall *call, char **driver) noexcept
{
    char uri[kUriSize];
    PrinterUri(name, uri);
    char user[os::kMaxUser];
    os::CallUser(call, user);
    const std::int32_t id = NextRequestId();
    unsigned char message[kMessageRoom];
    std::size_t size = ipp::WriteRequest(
        {ipp::kGetPrinterAttributes, id, uri, user, "printer-make-and-model"},
        message);
    if (size == 0)
        return Fail(kErrorGenFailure); // a user name too long to send

    unsigned long error = 0;
    os::SchedulerAnswer answer;
    if (!os::AskScheduler({message, size}, call, &answer, &error))
        return Fail(error);
    // Read by the deadline; not an IPP answer, or not to this request.
    ipp::Answer read;
    int r = ipp::ReadAnswer(answer.message, &read, os::StopAtDeadline(call));
    if (r == ipp::kReadStopped)
        return Fail(kErrorServerUnavailable);
    if (r != ipp::kReadOk || read.header.id != id)
        return Fail(kErrorGenFailure);
    if (read.header.status > ipp::kStatusOkLast)
        return Fail(ErrorFromIpp(read.header.status));
    *driver = nullptr;
    if (!read.hasMakeAndModel)
        return 1;
    *driver = CopyText(read.makeAndModel);
    return *driver != nullptr ? 1 : Fail(kErrorNotEnoughMemory);
}

} // namespace

namespace os {

int PlatOpenPrinter(const char *name, PlatSpoolerCall *call,
                    PlatPrinter **printer) noexcept
{
    if (printer == nullptr)
        return Fail(kErrorInvalidParameter);
    *printer = nullptr;
    if (name == nullptr || *name == '\0' || call == nullptr)
        return Fail(kErrorInvalidParameter);
    // A name no printer can have: set here, without asking.
    if (!IsPrinterName(name))
        return Fail(kErrorInvalidPrinterName);

    // Zero-filled: no driver name yet. (qpi::PlatAlloc, not this backend's
    // own: the block goes through the table like every other.)
    Unique<PlatPrinter *, PlatClosePrinter, nullptr> p(
        static_cast<PlatPrinter *>(qpi::PlatAlloc(sizeof(PlatPrinter))));
    if (!p)
        return Fail(kErrorNotEnoughMemory);
    if (!AskDriver(name, call, &p.get()->driver)) {
        // Released with the last error kept: a free sets no errno.
        int saved = errno;
        p.reset();
        errno = saved;
        return 0;
    }
    *printer = p.release();
    return 1;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed) noexcept
{
    if (printer == nullptr || needed == nullptr)
        return Fail(kErrorInvalidParameter);
    std::size_t size = DriverRecordSize(printer->driver);
    *needed = static_cast<unsigned long>(size);
    if (buf == nullptr || cb < size)
        return Fail(kErrorInsufficientBuffer);
    WriteDriverRecord(buf, printer->driver);
    return 1;
}

const char *PlatPrinterDriverName(const void *record) noexcept
{
    return DriverRecordName(record);
}

void PlatClosePrinter(PlatPrinter *printer) noexcept
{
    if (printer == nullptr)
        return;
    qpi::PlatFree(printer->driver);
    qpi::PlatFree(printer);
}

} // namespace os
} // namespace qpi
