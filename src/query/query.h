/* The query behind QPI_GetInfo and the layout of its record. */
#ifndef QPI_QUERY_H
#define QPI_QUERY_H

#include "r_ediv32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the slot that holds a string of `len` characters and its
 * terminator: the length plus 4, rounded down to a multiple of 4. */
#define QPI_SLOT_SIZE(len) (4u * ((len) / 4u + 1u))

/* Bytes of the record header: the five pointers. */
#define QPI_HEADER_SIZE ((QPI_DWORD)sizeof(QPI_INFO_1))

/* The printer's driver name from the spooler (QueryDriverName's size
 * probe, then the fetch), in a block the caller releases with PlatFree;
 * NULL when the spooler does not give one. */
char *QuerySpoolerDriver(const char *pPrinterName);

/* QPI_GetInfo without the level test. */
int CollectInfo(const char *pPrinterName, const char *pDriverName,
                unsigned char *pInfo, QPI_DWORD cbBuf, QPI_DWORD *pcbNeeded);

#ifdef __cplusplus
}
#endif

#endif /* QPI_QUERY_H */
