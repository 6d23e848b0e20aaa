// The query behind QPI_GetInfo and the layout of its record.
#ifndef QPI_QUERY_H
#define QPI_QUERY_H

#include <cstddef>

#include "r_ediv32.h"

namespace qpi {

// Bytes of the slot that holds a string of `len` characters and its
// terminator: the length plus 4, rounded down to a multiple of 4.
constexpr QPI_DWORD SlotSize(std::size_t len) noexcept
{
    return static_cast<QPI_DWORD>(4u * (len / 4u + 1u));
}

// Bytes of the record header: the five pointers.
inline constexpr QPI_DWORD kHeaderSize =
    static_cast<QPI_DWORD>(sizeof(QPI_INFO_1));

// QPI_GetInfo without the level test.
int CollectInfo(const char *pPrinterName, const char *pDriverName,
                unsigned char *pInfo, QPI_DWORD cbBuf,
                QPI_DWORD *pcbNeeded) noexcept;

} // namespace qpi

#endif // QPI_QUERY_H
