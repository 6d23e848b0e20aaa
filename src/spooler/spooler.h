// The printer's driver name, asked of the platform's print spooler.
#ifndef QPI_SPOOLER_H
#define QPI_SPOOLER_H

#include "platform/owners.h"

namespace qpi {

// A spooler scope of its own: one call's questions, ending kSpoolerBoundMs
// from now.
inline PlatSpoolerCall SpoolerCallFromNow() noexcept
{
    return SpoolerCall(PlatClockMs() + kSpoolerBoundMs);
}

// Copies the driver name of printer pPrinterName to pBuffer, whose
// capacity is *pcbSize on entry. The size exchanged always counts the
// terminator. Returns 1 when the name was copied and *pcbSize set to its
// size. Returns 0 otherwise: with *pcbSize set to the size needed when the
// buffer was too small, set to 0 for an empty printer name, and left alone
// when the spooler could not tell. The question is one of the call
// `call`: the spooler is given up at its deadline.
int QueryDriverName(const char *pPrinterName, char *pBuffer,
                    unsigned long *pcbSize, PlatSpoolerCall *call) noexcept;

// The same, as a call of its own within kSpoolerBoundMs from now.
inline int QueryDriverName(const char *pPrinterName, char *pBuffer,
                           unsigned long *pcbSize) noexcept
{
    PlatSpoolerCall call = SpoolerCallFromNow();
    return QueryDriverName(pPrinterName, pBuffer, pcbSize, &call);
}

// The printer's driver name from the spooler (QueryDriverName's size
// probe, then the fetch, both questions of the one `call`), in a block of
// its own; an empty block when the spooler does not give one.
Block QuerySpoolerDriver(const char *pPrinterName,
                         PlatSpoolerCall *call) noexcept;

// The same, as a call of its own within kSpoolerBoundMs from now.
inline Block QuerySpoolerDriver(const char *pPrinterName) noexcept
{
    PlatSpoolerCall call = SpoolerCallFromNow();
    return QuerySpoolerDriver(pPrinterName, &call);
}

} // namespace qpi

#endif // QPI_SPOOLER_H
