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

namespace {

// True when the platform call that just failed ran out of memory or file
// handles: what it did not see may have held what was looked for.
bool RanOut() noexcept
{
    return IsResourceExhaustion(PlatLastError());
}

// ReadDriverName, and -1 when the file could not be read for want of
// memory or file handles.
long ReadDriverNameOrFail(const char *pDirectory, const char *pFileName,
                          char *buf, unsigned long cap) noexcept
{
    if (buf == nullptr || cap == 0)
        return 0;
    buf[0] = '\0';
    char path[kMaxPath];
    if (!JoinPath(path, sizeof path, pDirectory, pFileName,
                  PlatPathSeparator()))
        return 0;
    unsigned long n =
        PlatReadProfileString(kSection, kDriverKey, "", buf, cap, path);
    if (n == 0)
        return RanOut() ? -1 : 0;
    if (n >= cap) {
        buf[0] = '\0';
        return 0;
    }
    buf[n] = '\0';
    return static_cast<long>(n);
}

// MatchDriverName, and -1 when the file could not be read for want of
// memory or file handles.
int MatchDriverNameOrFail(const char *pDriverName, const char *pDirectory,
                          const char *pFileName) noexcept
{
    if (pDriverName == nullptr || pDirectory == nullptr || pFileName == nullptr)
        return 0;
    char value[kFieldMax + 1];
    long n = ReadDriverNameOrFail(pDirectory, pFileName, value, sizeof value);
    if (n <= 0)
        return n < 0 ? -1 : 0;
    return NamesDriver(std::string_view(value, static_cast<std::size_t>(n)),
                       pDriverName);
}

} // namespace

unsigned long ReadDriverName(const char *pDirectory, const char *pFileName,
                             char *buf, unsigned long cap) noexcept
{
    long n = ReadDriverNameOrFail(pDirectory, pFileName, buf, cap);
    return n > 0 ? static_cast<unsigned long>(n) : 0;
}

int MatchDriverName(const char *pDriverName, const char *pDirectory,
                    const char *pFileName) noexcept
{
    return MatchDriverNameOrFail(pDriverName, pDirectory, pFileName) == 1;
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
    if (!JoinPath(pattern.get(), pattern.size(), pDirectory, kDescPattern,
                  PlatPathSeparator()))
        return 0;
    // A search that could not start, or a listing cut short, for want of
    // memory or file handles is a failure: the files it did not see may
    // name the driver. Any other failure means that there is nothing to
    // see: no such directory, no file in it, or none the library may list.
    PlatFindEntry entry;
    Search find(PlatFindFirst(pattern.get(), &entry));
    if (!find)
        return RanOut() ? -1 : 0;

    bool found = false;
    for (;;) {
        // Regular files carry the archive or normal attribute; directories
        // and devices carry neither.
        bool regular = (entry.attributes & (kAttrArchive | kAttrNormal)) != 0;
        if (found) {
            ReportFile(trace, entry, regular, false, false);
        } else if (regular && pDriverName != nullptr) {
            int match =
                MatchDriverNameOrFail(pDriverName, pDirectory, entry.name);
            if (match < 0)
                return -1;
            found = match == 1;
            if (found) {
                std::string_view name =
                    Terminated(entry.name, sizeof entry.name);
                // A name that fills the entry loses its last byte to the
                // terminator, as the entry's own would.
                name = Head(name, kMaxPath - 1);
                std::memcpy(pFileName, name.data(), name.size());
                pFileName[name.size()] = '\0';
            }
            ReportFile(trace, entry, regular, true, found);
        } else {
            ReportFile(trace, entry, regular, true, false);
        }
        if (found && trace == nullptr)
            return 1;
        if (!PlatFindNext(find.get(), &entry))
            break;
    }
    // A listing that ran out after the winner leaves the winner the first.
    if (found)
        return 1;
    return RanOut() ? -1 : 0;
}

} // namespace qpi
