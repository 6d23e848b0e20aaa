// Driver names from the print spooler's level-2 printer record.
#include "spooler/spooler.h"

#include <cstring>

namespace qpi {

int QueryDriverName(const char *pPrinterName, char *pBuffer,
                    unsigned long *pcbSize, PlatSpoolerCall *call) noexcept
{
    if (pcbSize == nullptr)
        return 0;
    if (pPrinterName == nullptr || *pPrinterName == '\0') {
        *pcbSize = 0;
        return 0;
    }

    Printer printer;
    if (!PlatOpenPrinter(pPrinterName, call, printer.out()))
        return 0;

    unsigned long needed = 0;
    // The size probe must fail for want of room: anything else means the
    // spooler cannot be trusted for this printer.
    if (PlatGetPrinterLevel2(printer.get(), nullptr, 0, &needed) ||
        PlatLastError() != kErrorInsufficientBuffer || needed == 0)
        return 0;
    Block record(needed);
    if (!record)
        return 0;
    if (!PlatGetPrinterLevel2(printer.get(), record.get(), needed, &needed))
        return 0;

    // A spooler without a driver name for the printer gives "".
    const char *driver = PlatPrinterDriverName(record.get());
    if (driver == nullptr)
        driver = "";
    unsigned long size = static_cast<unsigned long>(std::strlen(driver)) + 1;
    int result = 0;
    if (pBuffer != nullptr && *pcbSize >= size) {
        std::memcpy(pBuffer, driver, size);
        result = 1;
    }
    *pcbSize = size;
    return result;
}

Block QuerySpoolerDriver(const char *pPrinterName,
                         PlatSpoolerCall *call) noexcept
{
    unsigned long size = 0;
    QueryDriverName(pPrinterName, nullptr, &size, call);
    if (size == 0)
        return {};
    Block driver(size);
    if (!driver)
        return {};
    if (!QueryDriverName(pPrinterName, driver.get(), &size, call))
        return {};
    return driver;
}

} // namespace qpi
