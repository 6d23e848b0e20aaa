// `qpi-info check`, the model: what the library's own reader and search
// say about each file in a directory (check.h). One traced search of the
// directory; then each file is examined by the library's reads
// (check_read.cpp), and the record a lookup would give is made by the
// library's own CollectRecord. The report is written by check_report.cpp;
// the lines are gathered in check_lines.cpp.
#include "check.h"

#include <algorithm>
#include <functional>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>

#include "check_lines.h"
#include "check_names.h"
#include "check_read.h"
#include "library_internals.h"
#include "os.h"

namespace qpiinfo {

namespace {

using qpi::kComponentCount;
using qpi::kComponentKeys;

// ---- The lookup a file's driver gets ---------------------------------------

struct Found {
    const FileReport &f;
    int asked = 0; // values asked for
};

// The values the file's reads found, handed to the library's record
// builder as its reads would hand them.
int FoundValue(void *context, const char *key, char *dest, std::size_t cap,
               const char *) noexcept
{
    auto &found = *static_cast<Found *>(context);
    found.asked++;
    for (std::size_t i = 0; i < kComponentCount; i++) {
        const ComponentValue &c = found.f.components[i];
        if (std::string_view(key) != kComponentKeys[i])
            continue;
        if (!c.found || c.value.size() >= cap)
            return 0;
        std::copy(c.value.begin(), c.value.end(), dest);
        dest[c.value.size()] = '\0';
        return static_cast<int>(c.value.size());
    }
    return 0;
}

// What a lookup of the file's driver gives, by the library's own record
// builder, asked as a program asks: the size, then the record in a buffer
// of that size.
void PredictLookup(FileReport &f)
{
    Found found{f};
    const qpi::EntryReader reader{&FoundValue, &found};
    // A call that fails before it asks for a value ran out of memory for
    // the builder's own block.
    auto call = [&](unsigned char *buf, QPI_DWORD size, QPI_DWORD *needed) {
        found.asked = 0;
        int result =
            qpi::CollectRecord(reader, f.name.c_str(), buf, size, needed);
        if (result != QPI_OK && found.asked == 0)
            throw std::bad_alloc();
        return result;
    };
    QPI_DWORD needed = 0;
    call(nullptr, 0, &needed);
    std::vector<unsigned char> record(needed);
    f.lookupResult = call(record.data(), needed, &needed);
    f.needed = needed;
}

// Which file the search gives each driver: the first, in its order, that
// names it. A driver is keyed by its DRVNAME with A-Z taken as a-z, so
// that two files of one key name each other's driver (qpi::NamesDriver).
class Winners {
  public:
    // Marks `f` (at `index` in the search's order) as its driver's file,
    // or as shadowed by the one before it.
    void Place(FileReport &f, std::size_t index)
    {
        std::string key = f.driver;
        for (char &c : key)
            c = static_cast<char>(
                qpi::FoldAscii(static_cast<unsigned char>(c)));
        auto [at, first] = first_.try_emplace(key, index, f.name);
        f.winner = first;
        if (!first) {
            f.shadowedBy = at->second.first;
            f.shadowedByName = at->second.second;
        }
    }

  private:
    std::unordered_map<std::string, std::pair<std::size_t, std::string>> first_;
};

// One entry as the search listed it.
struct Listed {
    std::string name;
    unsigned long attributes;
    bool regular;
};

} // namespace

bool HasProblem(const FileReport &f)
{
    if (!f.regular || !f.readable || f.driver.empty() || !f.winner ||
        f.windows || f.lookupResult != QPI_OK || f.markHidesSection ||
        !f.lines.empty() || f.driverFullLength > f.driver.size() ||
        (f.access && !f.access->othersMayRead))
        return true;
    for (const ComponentValue &c : f.components) {
        if (c.shifted)
            return true;
    }
    return false;
}

bool FindsFault(const Report &r)
{
    return r.failing > 0 || r.libraryPathTooLong || r.fileCount == 0 ||
           r.unreadableByOthers > 0 ||
           (r.directoryAccess && !r.directoryAccess->othersMayRead);
}

Report CheckDirectory(const std::string &directory,
                      const CheckSettings &settings)
{
    Report report;
    CheckDirectory(directory, settings, report, {});
    return report;
}

Report CheckDirectory(const std::string &directory,
                      const std::optional<std::string> &library)
{
    CheckSettings settings;
    settings.library = library;
    return CheckDirectory(directory, settings);
}

void CheckDirectory(const std::string &directory, const CheckSettings &settings,
                    Report &report,
                    const std::function<void(const Report &)> &begin,
                    const std::function<void(const FileReport &)> &each)
{
    report = Report();
    if (directory.size() >= qpi::kMaxPath)
        throw Unavailable("the directory's path is too long");
    report.directory = directory;
    // The library starts from its own path, which must fit where the
    // description files' paths fit: on Linux its file name is longer than
    // theirs.
    report.libraryPath = settings.library
                             ? *settings.library
                             : InDirectory(directory, QPI_TOOL_LIBRARY_FILE);
    report.libraryPathTooLong = report.libraryPath.size() >= qpi::kMaxPath;
    std::vector<DirEntry> entries = ListDirectory(directory);

    std::vector<Listed> listed;
    Tracer tracer;
    tracer.onFile = [&](const qpi::FileEvent &e) {
        listed.push_back({e.name, e.attributes, e.regular});
    };
    char unused[qpi::kMaxPath];
    int searched = qpi::FindDescriptionFile(nullptr, directory.c_str(), unused,
                                            tracer.trace());
    tracer.Done();
    if (searched < 0)
        throw std::bad_alloc();
    report.directoryAccess = AccessOf(directory, true);
    std::set<std::string_view> names;
    for (const auto &f : listed)
        names.insert(f.name);
    report.notSearched = FindNearMisses(names, entries);
    entries = {};
    report.fileCount = listed.size();
    if (!each)
        report.files.resize(listed.size());
    if (begin)
        begin(report);
    Winners winners;
    std::string previous;
    for (std::size_t i = 0; i < listed.size(); i++) {
        // Handed on one by one, a file's findings are not kept.
        FileReport handed;
        FileReport &f = each ? handed : report.files[i];
        f.name = std::move(listed[i].name);
        f.attributes = listed[i].attributes;
        f.regular = listed[i].regular;
        f.linkTarget = LinkTarget(InDirectory(directory, f.name));
        f.windows = OnWindows(f.name, true);
        // The search's order puts names that differ only in case side by
        // side.
        if (!f.windows && i > 0 && previous.size() == f.name.size() &&
            StartsWithCaseBlind(previous, f.name))
            f.windows = "Windows' file names ignore case: there this file "
                        "and " +
                        previous +
                        " are one, and only one of them can be "
                        "there";
        previous = f.name;
        if (f.regular) {
            ExamineFile(directory, f, settings);
            f.access = AccessOf(InDirectory(directory, f.name), false);
            if (f.access && !f.access->othersMayRead)
                report.unreadableByOthers++;
            if (!f.driver.empty())
                winners.Place(f, i);
            if (f.winner) {
                PredictLookup(f);
                if (f.lookupResult != QPI_OK)
                    report.failing++;
            }
        }
        if (each)
            each(f);
    }
}

} // namespace qpiinfo
