// Finding the description file of a driver: the library's directory, the
// wildcard search over it, and the DRVNAME test of each candidate.
#include <cstring>

#include "common/ascii.h"
#include "common/path.h"
#include "common/slice.h"
#include "descfile/descfile.h"
#include "descfile/trace.h"
#include "platform/owners.h"

namespace qpi {

int GetLibraryDirectory(PlatModule hModule, char *pBuffer,
                        const unsigned long *pcbSize) noexcept
{
    if (pBuffer == nullptr || pcbSize == nullptr || *pcbSize == 0)
        return 0;
    unsigned long n = PlatGetModuleFileName(hModule, pBuffer, *pcbSize);
    // A path that filled the whole buffer was cut: cutting it again at a
    // separator would name a wrong directory.
    if (n == 0 || n >= *pcbSize)
        return 0;
    pBuffer[n] = '\0';
    std::string_view dir = DirectoryOfPath(pBuffer, PlatPathSeparator());
    pBuffer[dir.size()] = '\0';
    return 1;
}

unsigned long ReadDriverName(const char *pDirectory, const char *pFileName,
                             char *buf, unsigned long cap) noexcept
{
    if (buf == nullptr || cap == 0)
        return 0;
    buf[0] = '\0';
    char path[kMaxPath];
    if (!JoinPath(path, sizeof path, pDirectory, pFileName))
        return 0;
    unsigned long n =
        PlatReadProfileString(kSection, kDriverKey, "", buf, cap, path);
    if (n >= cap) {
        buf[0] = '\0';
        return 0;
    }
    buf[n] = '\0';
    return n;
}

int MatchDriverName(const char *pDriverName, const char *pDirectory,
                    const char *pFileName) noexcept
{
    if (pDriverName == nullptr || pDirectory == nullptr || pFileName == nullptr)
        return 0;
    char value[kFieldMax + 1];
    unsigned long n =
        ReadDriverName(pDirectory, pFileName, value, sizeof value);
    if (n == 0)
        return 0;
    return std::strlen(pDriverName) == n &&
           CompareCaseBlind(pDriverName, value, n) == 0;
}

namespace {

void ReportFile(const Trace *trace, const PlatFindEntry &entry, bool regular,
                bool reached, bool matched) noexcept
{
    TraceReport(trace, FileEvent{entry.name, entry.attributes, regular, reached,
                                 matched});
}

} // namespace

int FindDescriptionFile(const char *pDriverName, const char *pDirectory,
                        char *pFileName, const Trace *trace) noexcept
{
    if ((pDriverName == nullptr && trace == nullptr) || pDirectory == nullptr ||
        pFileName == nullptr)
        return 0;
    Block pattern(kMaxPath);
    if (!pattern)
        return -1;
    if (!JoinPath(pattern.get(), pattern.size(), pDirectory, kDescPattern))
        return 0;
    PlatFindEntry entry;
    Search find(PlatFindFirst(pattern.get(), &entry));
    if (!find)
        return 0;

    bool found = false;
    do {
        // Regular files carry the archive or normal attribute; directories
        // and devices carry neither.
        bool regular = (entry.attributes & (kAttrArchive | kAttrNormal)) != 0;
        if (found) {
            ReportFile(trace, entry, regular, false, false);
            continue;
        }
        if (regular && pDriverName != nullptr &&
            MatchDriverName(pDriverName, pDirectory, entry.name)) {
            found = true;
            std::string_view name = Terminated(entry.name, sizeof entry.name);
            // A name that fills the entry loses its last byte to the
            // terminator, as the entry's own would.
            name = Head(name, kMaxPath - 1);
            std::memcpy(pFileName, name.data(), name.size());
            pFileName[name.size()] = '\0';
        }
        ReportFile(trace, entry, regular, true, found);
    } while ((!found || trace != nullptr) && PlatFindNext(find.get(), &entry));
    return found ? 1 : 0;
}

} // namespace qpi
