// The peer of the load scenario: a library with QPI_GetInfo's signature
// that needs nothing but the C library and does no work, built like the
// real one. Loading it and calling it once is what loading any library
// and calling it costs.
#include <cstring>

#include "r_ediv32.h"

extern "C" int QPI_CALL QPI_GetInfo(const char *pPrinterName,
                                    const char *pDriverName, QPI_DWORD,
                                    unsigned char *, QPI_DWORD,
                                    QPI_DWORD *pcbNeeded)
{
    if (pPrinterName == nullptr || pcbNeeded == nullptr)
        return QPI_FAILED;
    *pcbNeeded = static_cast<QPI_DWORD>(
        std::strlen(pPrinterName) +
        (pDriverName != nullptr ? std::strlen(pDriverName) : 0));
    return QPI_NO_MATCH;
}
