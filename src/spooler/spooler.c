/* Driver names from the print spooler's level-2 printer record. */
#include <string.h>

#include "platform/platform.h"
#include "spooler/spooler.h"

int QueryDriverName(const char *pPrinterName, char *pBuffer,
                    unsigned long *pcbSize)
{
    if (pcbSize == NULL)
        return 0;
    if (pPrinterName == NULL || *pPrinterName == '\0') {
        *pcbSize = 0;
        return 0;
    }

    PlatPrinter *printer = NULL;
    if (!PlatOpenPrinter(pPrinterName, &printer))
        return 0;

    int result = 0;
    void *record = NULL;
    unsigned long needed = 0;
    /* The size probe must fail for want of room: anything else means the
     * spooler cannot be trusted for this printer. */
    if (PlatGetPrinterLevel2(printer, NULL, 0, &needed) ||
        PlatLastError() != PLAT_ERROR_INSUFFICIENT_BUFFER || needed == 0)
        goto done;
    record = PlatAlloc(needed);
    if (record == NULL)
        goto done;
    if (!PlatGetPrinterLevel2(printer, record, needed, &needed))
        goto done;

    /* A spooler without a driver name for the printer gives "". */
    const char *driver = PlatPrinterDriverName(record);
    if (driver == NULL)
        driver = "";
    unsigned long size = (unsigned long)strlen(driver) + 1;
    if (pBuffer != NULL && *pcbSize >= size) {
        memcpy(pBuffer, driver, size);
        result = 1;
    }
    *pcbSize = size;

done:
    PlatFree(record);
    PlatClosePrinter(printer);
    return result;
}
