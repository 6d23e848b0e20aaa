// The query behind QPI_GetInfo; its record is laid out in record.h.
#ifndef QPI_QUERY_H
#define QPI_QUERY_H

#include <cstddef>

#include "query/record.h"
#include "r_ediv32.h"

namespace qpi {

// QPI_GetInfo without the level test.
int CollectInfo(const char *pPrinterName, const char *pDriverName,
                unsigned char *pInfo, QPI_DWORD cbBuf,
                QPI_DWORD *pcbNeeded) noexcept;

} // namespace qpi

#endif // QPI_QUERY_H
