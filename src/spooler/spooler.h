// The printer's driver name, asked of the platform's print spooler.
#ifndef QPI_SPOOLER_H
#define QPI_SPOOLER_H

#include "platform/owners.h"

namespace qpi {

// Copies the driver name of printer pPrinterName to pBuffer, whose
// capacity is *pcbSize on entry. The size exchanged always counts the
// terminator. Returns 1 when the name was copied and *pcbSize set to its
// size. Returns 0 otherwise: with *pcbSize set to the size needed when the
// buffer was too small, set to 0 for an empty printer name, and left alone
// when the spooler could not tell. The spooler is given up when the clock
// of PlatClockMs reaches `deadline`.
int QueryDriverName(const char *pPrinterName, char *pBuffer,
                    unsigned long *pcbSize,
                    unsigned long long deadline) noexcept;

// The same, within kSpoolerBoundMs from now.
inline int QueryDriverName(const char *pPrinterName, char *pBuffer,
                           unsigned long *pcbSize) noexcept
{
    return QueryDriverName(pPrinterName, pBuffer, pcbSize,
                           PlatClockMs() + kSpoolerBoundMs);
}

// The printer's driver name from the spooler (QueryDriverName's size
// probe, then the fetch, both within the one `deadline`), in a block of
// its own; an empty block when the spooler does not give one.
Block QuerySpoolerDriver(const char *pPrinterName,
                         unsigned long long deadline) noexcept;

// The same, within kSpoolerBoundMs from now.
inline Block QuerySpoolerDriver(const char *pPrinterName) noexcept
{
    return QuerySpoolerDriver(pPrinterName, PlatClockMs() + kSpoolerBoundMs);
}

} // namespace qpi

#endif // QPI_SPOOLER_H
