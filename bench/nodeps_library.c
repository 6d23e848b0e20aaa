/* The peer of the load scenario: a library with QPI_GetInfo's signature
 * that needs nothing but the C library and does no work, built like the
 * real one. Loading it and calling it once is what loading any library
 * and calling it costs. */
#include <string.h>

#include "r_ediv32.h"

int QPI_CALL QPI_GetInfo(const char *pPrinterName, const char *pDriverName,
                         QPI_DWORD Level, unsigned char *pInfo, QPI_DWORD cbBuf,
                         QPI_DWORD *pcbNeeded)
{
    (void)Level;
    (void)pInfo;
    (void)cbBuf;
    if (pPrinterName == NULL || pcbNeeded == NULL)
        return QPI_FAILED;
    *pcbNeeded = (QPI_DWORD)(strlen(pPrinterName) +
                             (pDriverName ? strlen(pDriverName) : 0));
    return QPI_NO_MATCH;
}
