// The print spooler on POSIX systems: CUPS.
//
// A CUPS printer's driver name is its "printer-make-and-model" attribute,
// the name the driver (its PPD) gives itself. Opening a printer asks the
// scheduler for that one attribute with an IPP Get-Printer-Attributes
// request, on a connection of its own that is closed before the open
// returns, within the call's deadline (platform/cups/exchange.h). The scheduler
// answers it from its own state, and answers "not found" for a printer it does
// not know. The user's lpoptions and the destination lists of cupsGetDests and
// friends are never consulted: they can be changed by any user, and they cannot
// tell an unknown printer from an unreachable scheduler.
//
// libcups is opened the first time a printer is opened
// (platform/cups/libcups.h); when it cannot be, every open fails with
// kErrorModNotFound.
//
// Each failure here sets the last error through the backend's translator
// (error.h), so that a caller reads back the Windows number it would see
// on Windows.
//
// The level-2 record is a DriverRecord (driver_record.h), handed out with
// the same two-call size protocol as the Windows spooler's: a call with
// too small a buffer fails with kErrorInsufficientBuffer and reports the
// size needed.
//
// The handle and the driver name it keeps are blocks from PlatAlloc, as the
// core's are, so that whatever stands in front of the platform (a test's
// fault layer) sees them too.
#include <cstring>
#include <errno.h>

#include "common/unique.h"
#include "platform/driver_record.h"
#include "platform/cups/exchange.h"
#include "platform/cups/libcups.h"
#include "platform/cups/settings.h"
#include "platform/platform.h"
#include "platform/posix/error.h"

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

// `status` is held as an integer: a scheduler may send any 16-bit
// value, most of which ipp_status_t has no enumerator for.
unsigned long ErrorFromIpp(int status) noexcept
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return kErrorInvalidPrinterName;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return kErrorAccessDenied;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return kErrorServerUnavailable;
    default:
        return kErrorGenFailure;
    }
}

// An IPP message of libcups, deleted when it goes.
class Message {
  public:
    Message(const os::CupsApi &cups, ipp_t *message) noexcept
        : cups_(cups), message_(message)
    {
    }
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;
    ~Message()
    {
        if (message_ != nullptr)
            cups_.ippDelete(message_);
    }
    ipp_t *get() const noexcept { return message_; }

  private:
    const os::CupsApi &cups_;
    ipp_t *message_;
};

// A copy of `text` in a block of PlatAlloc; null when out of memory.
char *CopyText(const char *text) noexcept
{
    std::size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(PlatAlloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

// Whether every attribute of the request has its value. libcups keeps an
// attribute whose copy of the value it had no memory for, without the
// value, and would write the request out from a null pointer.
bool HasEveryValue(const os::CupsApi &cups, ipp_t *request) noexcept
{
    for (const char *attribute :
         {"attributes-charset", "attributes-natural-language", "printer-uri",
          "requesting-user-name", "requested-attributes"}) {
        ipp_attribute_t *attr =
            cups.ippFindAttribute(request, attribute, IPP_TAG_ZERO);
        if (attr == nullptr || cups.ippGetString(attr, 0, nullptr) == nullptr)
            return false;
    }
    return true;
}

// Asks the scheduler for the printer's make-and-model, as one question of
// `call`. Returns 1 with *driver set (a copy from PlatAlloc, or null when
// the printer has none), or 0 with the last error set.
int AskDriver(const char *name, PlatSpoolerCall *call, char **driver) noexcept
{
    os::CupsApi api;
    if (!os::LoadCups(&api))
        return Fail(kErrorModNotFound);
    const os::CupsApi *cups = &api;
    char uri[kUriSize];
    PrinterUri(name, uri);

    Message request(api, cups->ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    if (request.get() == nullptr)
        return Fail(kErrorNotEnoughMemory);
    cups->ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI,
                       "printer-uri", nullptr, uri);
    char user[os::kMaxUser];
    os::ReadUser(user);
    cups->ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME,
                       "requesting-user-name", nullptr, user);
    cups->ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                       "requested-attributes", nullptr,
                       "printer-make-and-model");
    if (!HasEveryValue(api, request.get()))
        return Fail(kErrorNotEnoughMemory);

    unsigned long error = 0;
    Message response(api, os::AskScheduler(api, request.get(), call, &error));
    if (response.get() == nullptr)
        return Fail(error);
    int status = cups->ippGetStatusCode(response.get());
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return Fail(ErrorFromIpp(status));

    *driver = nullptr;
    ipp_attribute_t *attr = cups->ippFindAttribute(
        response.get(), "printer-make-and-model", IPP_TAG_ZERO);
    ipp_tag_t tag = attr != nullptr ? cups->ippGetValueTag(attr) : IPP_TAG_ZERO;
    if (tag != IPP_TAG_TEXT && tag != IPP_TAG_TEXTLANG && tag != IPP_TAG_NAME &&
        tag != IPP_TAG_NAMELANG)
        return 1;
    // A value the answer carries is never null, "" at the least: libcups
    // had no memory to copy it.
    const char *value = cups->ippGetString(attr, 0, nullptr);
    if (value == nullptr)
        return Fail(kErrorNotEnoughMemory);
    *driver = CopyText(value);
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
