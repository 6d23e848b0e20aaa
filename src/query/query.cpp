// QPI_GetInfo: the printer's driver name, its description file, and the
// four component values packed into a QPI_INFO_1 record.
//
// The record is built in two passes over the description file. The
// measuring pass reads each value into a scratch buffer and sums the slot
// sizes; the copy pass reads each value again straight into its slot.
#include <cstring>

#include "descfile/descfile.h"
#include "platform/owners.h"
#include "query/attach.h"
#include "query/components.h"
#include "query/query.h"
#include "query/record.h"
#include "spooler/spooler.h"

namespace qpi {
namespace {

// Writes a pointer into the header; the caller's buffer may be unaligned.
void StorePointer(unsigned char *header, std::size_t index,
                  char *value) noexcept
{
    std::memcpy(header + index * sizeof value, &value, sizeof value);
}

// The file the search found: its path, joined once for the call's eight
// reads, each of which opens the file anew. A path that does not fit
// gives no value, as ReadComponentEntry gives none.
struct FoundFile {
    bool fits;
    char path[kMaxPath];
};

EntryReader FoundFileReader(FoundFile *file) noexcept
{
    return {[](void *context, const char *pComponentKey, char *pDest,
               std::size_t cbDest, const char *) noexcept {
                auto *found = static_cast<const FoundFile *>(context);
                if (!found->fits)
                    return 0;
                return ReadQuotedEntry(kSection, kEntryKey, pComponentKey,
                                       pDest, cbDest, found->path);
            },
            file};
}

} // namespace

int CollectInfo(const char *pPrinterName, const char *pDriverName,
                unsigned char *pInfo, QPI_DWORD cbBuf,
                QPI_DWORD *pcbNeeded) noexcept
{
    if (pcbNeeded == nullptr)
        return QPI_FAILED;
    if (pPrinterName == nullptr || *pPrinterName == '\0')
        return QPI_FAILED;
    *pcbNeeded = QPI_SIZE_UNKNOWN;

    Block spoolerDriver;
    const char *driver = pDriverName;
    if (driver == nullptr || *driver == '\0') {
        // Both questions to the spooler (the size, then the name) belong
        // to this call's one scope: one deadline from the start of the
        // call, and what the first question learned for the second. The
        // scope ends here with the call.
        PlatSpoolerCall call = SpoolerCallFromNow();
        spoolerDriver = QuerySpoolerDriver(pPrinterName, &call);
        if (!spoolerDriver)
            return QPI_FAILED;
        driver = spoolerDriver.get();
    }

    Block directory(kMaxPath);
    if (!directory)
        return QPI_FAILED;
    const unsigned long dirSize = kMaxPath;
    if (!GetLibraryDirectory(LibraryInstance(), directory.get(), &dirSize))
        return QPI_FAILED;
    return CollectInfoIn(directory.get(), driver, pInfo, cbBuf, pcbNeeded);
}

int CollectInfoIn(const char *pDirectory, const char *pDriverName,
                  unsigned char *pInfo, QPI_DWORD cbBuf,
                  QPI_DWORD *pcbNeeded) noexcept
{
    if (pcbNeeded == nullptr)
        return QPI_FAILED;
    *pcbNeeded = QPI_SIZE_UNKNOWN;
    if (pDirectory == nullptr || pDriverName == nullptr)
        return QPI_FAILED;
    Block fileName(kMaxPath);
    if (!fileName)
        return QPI_FAILED;
    int found = FindDescriptionFile(pDriverName, pDirectory, fileName.get());
    if (found != 1)
        return found == 0 ? QPI_NO_MATCH : QPI_FAILED;
    FoundFile file;
    file.fits = JoinPath(file.path, sizeof file.path, pDirectory,
                         fileName.get(), PlatPathSeparator()) == 1;
    EntryReader reader = FoundFileReader(&file);
    return CollectRecord(reader, fileName.get(), pInfo, cbBuf, pcbNeeded);
}

int CollectRecord(const EntryReader &reader, const char *pFileName,
                  unsigned char *pInfo, QPI_DWORD cbBuf,
                  QPI_DWORD *pcbNeeded) noexcept
{
    if (pcbNeeded == nullptr)
        return QPI_FAILED;
    *pcbNeeded = QPI_SIZE_UNKNOWN;
    Block scratch(kMaxPath);
    if (!scratch || pFileName == nullptr || pFileName[0] == '\0')
        return QPI_FAILED;

    // Measuring pass.
    const std::size_t fileNameLen = std::strlen(pFileName);
    std::array<std::size_t, kComponentCount> lengths;
    for (std::size_t i = 0; i < kComponentCount; i++) {
        int n =
            reader.Read(kComponentKeys[i], scratch.get(), kMaxPath, pFileName);
        if (n <= 0)
            return QPI_FAILED;
        lengths[i] = static_cast<std::size_t>(n);
    }
    const QPI_DWORD needed = RecordSize(fileNameLen, lengths);
    *pcbNeeded = needed;
    if (cbBuf < needed || pInfo == nullptr)
        return QPI_FAILED;

    // Lay out the record: each string right behind the previous slot.
    char *slots[kRecordFieldCount];
    slots[0] = reinterpret_cast<char *>(pInfo) + kHeaderSize;
    slots[1] = slots[0] + SlotSize(fileNameLen);
    for (std::size_t i = 1; i < kComponentCount; i++)
        slots[i + 1] = slots[i] + SlotSize(lengths[i - 1]);
    for (std::size_t i = 0; i < kRecordFieldCount; i++)
        StorePointer(pInfo, i, slots[i]);
    std::memcpy(slots[0], pFileName, fileNameLen + 1);

    // Copy pass. Each value must come back with the length it was measured
    // at: a file that changed in between fails the call rather than
    // overrun a slot or hand out a record sized for other values.
    for (std::size_t i = 0; i < kComponentCount; i++) {
        int n = reader.Read(kComponentKeys[i], slots[i + 1], lengths[i] + 1,
                            pFileName);
        if (n <= 0 || static_cast<std::size_t>(n) != lengths[i])
            return QPI_FAILED;
    }
    return QPI_OK;
}

} // namespace qpi

extern "C" int QPI_CALL QPI_GetInfo(const char *pPrinterName,
                                    const char *pDriverName, QPI_DWORD Level,
                                    unsigned char *pInfo, QPI_DWORD cbBuf,
                                    QPI_DWORD *pcbNeeded)
{
    if ((Level & 0xFFFFu) != 1)
        return QPI_FAILED;
    return qpi::CollectInfo(pPrinterName, pDriverName, pInfo, cbBuf, pcbNeeded);
}
