/*
 * QPI_GetInfo: the printer's driver name, its description file, and the
 * four component values packed into a QPI_INFO_1 record.
 *
 * The record is built in two passes over the description file. The
 * measuring pass reads each value into a scratch buffer and sums the slot
 * sizes; the copy pass reads each value again straight into its slot.
 */
#include <string.h>

#include "descfile/descfile.h"
#include "platform/platform.h"
#include "query/attach.h"
#include "query/query.h"
#include "spooler/spooler.h"

#define QPI_COMPONENT_COUNT 4

static const char *const kComponentKeys[QPI_COMPONENT_COUNT] = {
    "Q_PRUN", "Q_PENV", "Q_PTMS", "Q_PRCV"};

char *QuerySpoolerDriver(const char *pPrinterName)
{
    unsigned long size = 0;
    QueryDriverName(pPrinterName, NULL, &size);
    if (size == 0)
        return NULL;
    char *driver = PlatAlloc(size);
    if (driver == NULL)
        return NULL;
    if (!QueryDriverName(pPrinterName, driver, &size)) {
        PlatFree(driver);
        return NULL;
    }
    return driver;
}

/* Writes a pointer into the header; the caller's buffer may be unaligned. */
static void StorePointer(unsigned char *header, int index, char *value)
{
    memcpy(header + (size_t)index * sizeof value, &value, sizeof value);
}

int CollectInfo(const char *pPrinterName, const char *pDriverName,
                unsigned char *pInfo, QPI_DWORD cbBuf, QPI_DWORD *pcbNeeded)
{
    if (pcbNeeded == NULL)
        return QPI_FAILED;
    if (pPrinterName == NULL || *pPrinterName == '\0')
        return QPI_FAILED;
    *pcbNeeded = QPI_SIZE_UNKNOWN;

    int result = QPI_FAILED;
    char *spoolerDriver = NULL;
    char *directory = NULL;
    char *fileName = NULL;
    char *scratch = NULL;

    const char *driver = pDriverName;
    if (driver == NULL || *driver == '\0') {
        spoolerDriver = QuerySpoolerDriver(pPrinterName);
        if (spoolerDriver == NULL)
            goto done;
        driver = spoolerDriver;
    }

    directory = PlatAlloc(PLAT_MAX_PATH);
    if (directory == NULL)
        goto done;
    unsigned long dirSize = PLAT_MAX_PATH;
    if (!GetLibraryDirectory(QpiLibraryInstance(), directory, &dirSize))
        goto done;

    fileName = PlatAlloc(PLAT_MAX_PATH);
    if (fileName == NULL)
        goto done;
    int found = FindDescriptionFile(driver, directory, fileName);
    if (found != 1) {
        result = found == 0 ? QPI_NO_MATCH : QPI_FAILED;
        goto done;
    }

    scratch = PlatAlloc(PLAT_MAX_PATH);
    if (scratch == NULL || fileName[0] == '\0')
        goto done;

    /* Measuring pass. */
    size_t fileNameLen = strlen(fileName);
    size_t lengths[QPI_COMPONENT_COUNT];
    QPI_DWORD needed = QPI_HEADER_SIZE + QPI_SLOT_SIZE(fileNameLen);
    for (int i = 0; i < QPI_COMPONENT_COUNT; i++) {
        int n = ReadComponentEntry(kComponentKeys[i], scratch, PLAT_MAX_PATH,
                                   directory, fileName);
        if (n <= 0)
            goto done;
        lengths[i] = (size_t)n;
        needed += QPI_SLOT_SIZE(lengths[i]);
    }
    *pcbNeeded = needed;
    if (cbBuf < needed || pInfo == NULL)
        goto done;

    /* Lay out the record: each string right behind the previous slot. */
    char *slots[1 + QPI_COMPONENT_COUNT];
    slots[0] = (char *)pInfo + QPI_HEADER_SIZE;
    slots[1] = slots[0] + QPI_SLOT_SIZE(fileNameLen);
    for (int i = 1; i < QPI_COMPONENT_COUNT; i++)
        slots[i + 1] = slots[i] + QPI_SLOT_SIZE(lengths[i - 1]);
    for (int i = 0; i <= QPI_COMPONENT_COUNT; i++)
        StorePointer(pInfo, i, slots[i]);
    memcpy(slots[0], fileName, fileNameLen + 1);

    /* Copy pass. Each value must come back with the length it was measured
     * at: a file that changed in between fails the call rather than
     * overrun a slot or hand out a record sized for other values. */
    for (int i = 0; i < QPI_COMPONENT_COUNT; i++) {
        int n = ReadComponentEntry(kComponentKeys[i], slots[i + 1],
                                   lengths[i] + 1, directory, fileName);
        if (n <= 0 || (size_t)n != lengths[i])
            goto done;
    }
    result = QPI_OK;

done:
    PlatFree(scratch);
    PlatFree(fileName);
    PlatFree(directory);
    PlatFree(spoolerDriver);
    return result;
}

int QPI_CALL QPI_GetInfo(const char *pPrinterName, const char *pDriverName,
                         QPI_DWORD Level, unsigned char *pInfo, QPI_DWORD cbBuf,
                         QPI_DWORD *pcbNeeded)
{
    if ((Level & 0xFFFFu) != 1)
        return QPI_FAILED;
    return CollectInfo(pPrinterName, pDriverName, pInfo, cbBuf, pcbNeeded);
}
