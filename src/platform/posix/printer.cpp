// The print spooler on POSIX systems: CUPS.
//
// A CUPS printer's driver name is its "printer-make-and-model" attribute,
// the name the driver (its PPD) gives itself. Opening a printer asks the
// scheduler for that one attribute with an IPP Get-Printer-Attributes
// request, on a connection of its own that is closed before the open
// returns, within one deadline (scheduler.h). The scheduler answers it
// from its own state, and answers "not found" for a printer it does not
// know. The user's lpoptions and the destination lists of cupsGetDests
// and friends are never consulted: they can be changed by any user, and
// they cannot tell an unknown printer from an unreachable scheduler.
//
// libcups is opened the first time a printer is opened (cups.h); when it
// cannot be, every open fails with kErrorModNotFound.
//
// The calling thread's last error is errno, as for any POSIX call: each
// failure here sets the errno that LastError reads back as the Windows
// number a caller sees on every platform.
//
// The level-2 record is this backend's own: PrinterRecord followed by the
// driver name's bytes. It is handed out with the same two-call size
// protocol as the Windows spooler's: a call with too small a buffer fails
// with kErrorInsufficientBuffer and reports the size needed.
#include <cstring>
#include <errno.h>
#include <stdlib.h>

#include "platform/platform.h"
#include "platform/posix/cups.h"
#include "platform/posix/scheduler.h"

namespace qpi {

struct PlatPrinter {
    char *driver; // null when the scheduler gave no make-and-model
};

namespace {

struct PrinterRecord {
    const char *pDriverName;
};

// The errno each Windows error number travels as, both ways; the first
// pair of a Windows number is the errno it is set as. Other backends' errnos
// (the search's, the profile reader's) are read back through it too.
struct ErrorPair {
    int posix;
    unsigned long windows;
};
constexpr ErrorPair kErrors[] = {
    {EACCES, kErrorAccessDenied},
    {ENOMEM, kErrorNotEnoughMemory},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EIO, kErrorGenFailure},
    {EINVAL, kErrorInvalidParameter},
    {ERANGE, kErrorInsufficientBuffer},
    {ECONNREFUSED, kErrorServerUnavailable},
    {ENOENT, kErrorInvalidPrinterName},
    {ELIBACC, kErrorModNotFound},
};

// Sets the calling thread's last error; returns 0, the failed result.
int Fail(unsigned long error) noexcept
{
    int code = EIO;
    for (const ErrorPair &pair : kErrors) {
        if (pair.windows == error) {
            code = pair.posix;
            break;
        }
    }
    errno = code;
    return 0;
}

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
    ~Message() { cups_.ippDelete(message_); }
    ipp_t *get() const noexcept { return message_; }

  private:
    const os::CupsApi &cups_;
    ipp_t *message_;
};

// Asks the scheduler for the printer's make-and-model. Returns 1 with
// *driver set (a malloc'd copy, or null when the printer has none), or 0
// with the last error set.
int AskDriver(const char *name, unsigned long long deadline,
              char **driver) noexcept
{
    const os::CupsApi *cups = os::Cups();
    if (cups == nullptr)
        return Fail(kErrorModNotFound);
    char uri[kUriSize];
    PrinterUri(name, uri);

    Message request(*cups, cups->ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    if (request.get() == nullptr)
        return Fail(kErrorNotEnoughMemory);
    cups->ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI,
                       "printer-uri", nullptr, uri);
    cups->ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME,
                       "requesting-user-name", nullptr, cups->cupsUser());
    cups->ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                       "requested-attributes", nullptr,
                       "printer-make-and-model");

    unsigned long error = 0;
    Message response(*cups,
                     os::AskScheduler(*cups, request.get(), deadline, &error));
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
    const char *value = cups->ippGetString(attr, 0, nullptr);
    if (value == nullptr)
        return 1;
    *driver = strdup(value);
    return *driver != nullptr ? 1 : Fail(kErrorNotEnoughMemory);
}

} // namespace

namespace os {

int PlatOpenPrinter(const char *name, unsigned long long deadline,
                    PlatPrinter **printer) noexcept
{
    if (printer == nullptr)
        return Fail(kErrorInvalidParameter);
    *printer = nullptr;
    if (name == nullptr || *name == '\0')
        return Fail(kErrorInvalidParameter);
    if (!IsPrinterName(name))
        return Fail(kErrorInvalidPrinterName);

    auto *p = static_cast<PlatPrinter *>(calloc(1, sizeof(PlatPrinter)));
    if (p == nullptr)
        return Fail(kErrorNotEnoughMemory);
    if (!AskDriver(name, deadline, &p->driver)) {
        int saved = errno;
        free(p);
        errno = saved;
        return 0;
    }
    *printer = p;
    return 1;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed) noexcept
{
    if (printer == nullptr || needed == nullptr)
        return Fail(kErrorInvalidParameter);
    std::size_t textSize =
        printer->driver != nullptr ? std::strlen(printer->driver) + 1 : 0;
    std::size_t size = sizeof(PrinterRecord) + textSize;
    *needed = static_cast<unsigned long>(size);
    if (buf == nullptr || cb < size)
        return Fail(kErrorInsufficientBuffer);
    PrinterRecord record = {nullptr};
    if (printer->driver != nullptr) {
        char *text = static_cast<char *>(buf) + sizeof record;
        std::memcpy(text, printer->driver, textSize);
        record.pDriverName = text;
    }
    std::memcpy(buf, &record, sizeof record);
    return 1;
}

const char *PlatPrinterDriverName(const void *record) noexcept
{
    if (record == nullptr)
        return nullptr;
    PrinterRecord r;
    std::memcpy(&r, record, sizeof r);
    return r.pDriverName;
}

void PlatClosePrinter(PlatPrinter *printer) noexcept
{
    if (printer == nullptr)
        return;
    free(printer->driver);
    free(printer);
}

unsigned long PlatLastError() noexcept
{
    int code = errno;
    if (code == 0)
        return 0;
    for (const ErrorPair &pair : kErrors)
        if (pair.posix == code)
            return pair.windows;
    return kErrorGenFailure;
}

} // namespace os
} // namespace qpi
