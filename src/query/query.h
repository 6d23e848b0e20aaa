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

// CollectInfo once the driver name and the directory are known: the
// description file of `pDriverName` in `pDirectory`, and its record. Same
// results; *pcbNeeded is 100 until the record's size is known.
int CollectInfoIn(const char *pDirectory, const char *pDriverName,
                  unsigned char *pInfo, QPI_DWORD cbBuf,
                  QPI_DWORD *pcbNeeded) noexcept;

// Where the record's values come from: Read() is ReadComponentEntry for
// the file `pFileName` (the same file throughout one record), and reads
// the file anew at each call.
struct EntryReader {
    int (*read)(void *context, const char *pComponentKey, char *pDest,
                std::size_t cbDest, const char *pFileName) noexcept;
    void *context;

    int Read(const char *pComponentKey, char *pDest, std::size_t cbDest,
             const char *pFileName) const noexcept
    {
        return read(context, pComponentKey, pDest, cbDest, pFileName);
    }
};

// The record of the description file `pFileName` that the search found,
// its values read through `reader`: the measuring pass, the size, and the
// copy pass. 1, or -1 when a value is missing or empty or the buffer is
// too small; *pcbNeeded as for CollectInfo.
int CollectRecord(const EntryReader &reader, const char *pFileName,
                  unsigned char *pInfo, QPI_DWORD cbBuf,
                  QPI_DWORD *pcbNeeded) noexcept;

} // namespace qpi

#endif // QPI_QUERY_H
