// The Windows print spooler: OpenPrinterA, GetPrinterA level 2,
// ClosePrinter.
#include <windows.h>
#include <winspool.h>

#include "platform/platform.h"
#include "platform/win32/error.h"

namespace qpi::os {

// OpenPrinterA takes no time limit: the call's deadline is not heeded
// here, and the spooler keeps what it learns itself.
int PlatOpenPrinter(const char *name, PlatSpoolerCall *,
                    PlatPrinter **printer) noexcept
{
    if (printer == nullptr)
        return Fail(kErrorInvalidParameter);
    *printer = nullptr;
    // A null name would open the local print server, no printer.
    if (name == nullptr)
        return Fail(kErrorInvalidParameter);
    // OpenPrinterA takes a non-const name; it does not write to it.
    HANDLE handle = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(name), &handle, nullptr))
        return 0;
    *printer = static_cast<PlatPrinter *>(handle);
    return 1;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed) noexcept
{
    if (printer == nullptr || needed == nullptr)
        return Fail(kErrorInvalidParameter);
    DWORD n = 0;
    BOOL ok = GetPrinterA(static_cast<HANDLE>(printer), 2,
                          static_cast<LPBYTE>(buf), static_cast<DWORD>(cb), &n);
    *needed = static_cast<unsigned long>(n);
    return ok ? 1 : 0;
}

const char *PlatPrinterDriverName(const void *record) noexcept
{
    return record != nullptr
               ? static_cast<const PRINTER_INFO_2A *>(record)->pDriverName
               : nullptr;
}

void PlatClosePrinter(PlatPrinter *printer) noexcept
{
    if (printer != nullptr)
        ::ClosePrinter(static_cast<HANDLE>(printer));
}

} // namespace qpi::os
