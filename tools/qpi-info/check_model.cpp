// `qpi-info check`, the model: what the library's own reader and search
// say about each file in a directory (check.h). One traced search of the
// directory; then each file is read once, and the library's reader runs
// its four traced reads (one per component key, exactly the library's
// reads) over that one copy; the record a lookup would give is made by
// the library's own CollectRecord. The report is written by
// check_report.cpp; the lines are gathered in check_lines.cpp.
#include "check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>

#include "check_lines.h"
#include "check_names.h"
#include "core.h"
#include "os.h"

namespace qpiinfo {

namespace {

using qpi::kComponentCount;
using qpi::kComponentKeys;

// ---- One file, read once ---------------------------------------------------

// Bytes in memory as one block of a byte source.
class OneBlock {
  public:
    explicit OneBlock(std::string_view bytes) : rest_(bytes) {}
    qpi::ByteSource source() { return {&OneBlock::Next, this}; }

  private:
    static long Next(void *context, const char **data) noexcept
    {
        auto *self = static_cast<OneBlock *>(context);
        *data = self->rest_.data();
        auto n = static_cast<long>(self->rest_.size());
        self->rest_ = {};
        return n;
    }

    std::string_view rest_;
};

// One file's bytes in memory.
struct FileCopy {
    std::unique_ptr<char[]> block;
    std::size_t size = 0;
    std::string_view bytes() const { return {block.get(), size}; }
};

// Reads the file at `path` into `*copy` when it is no larger than `bound`;
// false when it cannot be opened or read. A larger file sets `*larger`
// and leaves `*copy` empty: a copy takes at most the bound and one read
// block. The block is sized from the file's size, so that the bytes are
// read straight into place, once.
bool ReadWhole(const std::string &path, std::size_t bound, FileCopy *copy,
               bool *larger, int *error)
{
    *larger = false;
    *copy = FileCopy();
    qpi::portable::File file(qpi::portable::OpenRegularFile(path.c_str()));
    if (!file) {
        *error = errno;
        return false;
    }
    struct stat st;
    std::size_t expected = fstat(file.get(), &st) == 0 && st.st_size > 0
                               ? static_cast<std::size_t>(st.st_size)
                               : 0;
    if (expected > bound) {
        *larger = true;
        return true;
    }
    // One byte more than the size, so that the end is seen in the same
    // read; a file that grows meanwhile gets a larger block.
    std::size_t capacity = expected + 1;
    copy->block = std::make_unique_for_overwrite<char[]>(capacity);
    for (;;) {
        if (copy->size > bound) {
            *copy = FileCopy();
            *larger = true;
            return true;
        }
        if (copy->size == capacity) {
            capacity = capacity * 2 + qpi::kTextBlockSize;
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            std::copy_n(copy->block.get(), copy->size, grown.get());
            copy->block = std::move(grown);
        }
        long got = qpi::portable::ReadFile(
            file.get(), copy->block.get() + copy->size, capacity - copy->size);
        if (got < 0) {
            *error = errno;
            *copy = FileCopy();
            return false;
        }
        if (got == 0)
            return true;
        copy->size += static_cast<std::size_t>(got);
    }
}

// One traced read of component `run`: over the copy, or the file itself.
int TracedRead(const std::string &dir, const FileReport &f,
               const std::string_view *copy, std::size_t run, char *value,
               std::size_t cap, const qpi::Trace *trace)
{
    if (copy == nullptr)
        return qpi::ReadComponentEntry(kComponentKeys[run], value, cap,
                                       dir.c_str(), f.name.c_str(), trace);
    // The reader takes the file's bytes as they are, as from the file.
    OneBlock bytes(*copy);
    qpi::ByteSource source = bytes.source();
    return qpi::ReadQuotedEntryFrom(source, qpi::kSection, qpi::kEntryKey,
                                    kComponentKeys[run], value, cap, trace);
}

// The DRVNAME as the search reads it, into `cap` bytes.
std::string DriverName(const std::string &dir, const FileReport &f,
                       const std::string_view *copy, std::size_t cap)
{
    std::string driver(cap, '\0');
#ifdef _WIN32
    (void)copy;
#else
    // The library's profile reader is the project's own: it runs over the
    // copy. On Windows it is the system's, which reads the file itself.
    if (copy != nullptr) {
        OneBlock bytes(*copy);
        qpi::ByteSource source = bytes.source();
        unsigned long n = qpi::portable::ReadProfileStringFrom(
            &source, qpi::kSection, qpi::kDriverKey, "", driver.data(),
            static_cast<unsigned long>(cap));
        driver.resize(n < cap ? n : 0);
        return driver;
    }
#endif
    unsigned long n =
        qpi::ReadDriverName(dir.c_str(), f.name.c_str(), driver.data(),
                            static_cast<unsigned long>(cap));
    driver.resize(n);
    return driver;
}

// The four traced reads; false when they do not agree (one of them could
// not open or finish the file, or it changed in between).
bool ReadComponents(const std::string &dir, FileReport &f,
                    const std::string_view *copy, IgnoredLines &ignored)
{
    std::array<ReadDigest, kComponentCount> digests;
    for (std::size_t run = 0; run < kComponentCount; run++) {
        Tracer tracer;
        tracer.onLine = [&](const qpi::LineEvent &e) {
            OnLine(e, run, f, digests[run], ignored);
        };
        char value[qpi::kMaxPath];
        int length =
            TracedRead(dir, f, copy, run, value, sizeof value, tracer.trace());
        tracer.Done();
        if (length > 0) {
            f.components[run].found = true;
            f.components[run].value.assign(value,
                                           static_cast<std::size_t>(length));
        }
    }
    return std::all_of(digests.begin(), digests.end(),
                       [&](const ReadDigest &d) { return d == digests[0]; });
}

// The file's bytes scanned by the tool: from the copy, or read anew.
bool ScanBytes(const std::string &dir, FileReport &f,
               const std::string_view *copy, IgnoredLines &ignored)
{
    ByteScan scan(f, ignored);
    if (copy != nullptr) {
        scan.Feed(*copy, true);
        scan.Finish();
        return true;
    }
    char path[qpi::kMaxPath];
    if (!qpi::JoinPath(path, sizeof path, dir.c_str(), f.name.c_str()))
        return false;
    qpi::portable::File file(qpi::portable::OpenRegularFile(path));
    if (!file)
        return false;
    char block[16384];
    long got;
    while ((got = qpi::portable::ReadFile(file.get(), block, sizeof block)) > 0)
        scan.Feed(std::string_view(block, static_cast<std::size_t>(got)));
    if (got < 0)
        return false;
    scan.Finish();
    return true;
}

// Why a file could not be read, from the error of its open or read.
std::string ReadErrorWords(int error)
{
    if (error == EACCES || error == EPERM)
        return std::string("permission denied (") +
               (error == EACCES ? "EACCES" : "EPERM") +
               "): the user running qpi-info may not read it, and a lookup "
               "by that user passes it over";
    if (error == EINVAL)
        return "it is no longer a regular file";
    return std::string(std::strerror(error));
}

// Everything about one regular file, read once when it is no larger than
// `bound`, else with each of the library's reads on the file itself.
void ExamineFile(const std::string &dir, FileReport &f, std::size_t bound)
{
    FileCopy whole;
    bool larger = false;
    int error = 0;
    bool opened =
        ReadWhole(InDirectory(dir, f.name), bound, &whole, &larger, &error);
    const std::string_view bytes = whole.bytes();
    const std::string_view *copy = opened && !larger ? &bytes : nullptr;
    f.readOnce = copy != nullptr;
    f.driver = DriverName(dir, f, copy, qpi::kFieldMax + 1);
    // Only a value that fills the search's buffer may have been cut.
    f.driverFullLength = f.driver.size() < qpi::kFieldMax
                             ? f.driver.size()
                             : DriverName(dir, f, copy, 4096).size();

    IgnoredLines ignored;
    // When the reads do not agree, what they found is kept, but no line
    // is explained, and the file is marked as not read.
    bool agree = ReadComponents(dir, f, copy, ignored);
    if (!agree)
        ignored.Clear();
    bool scanned = opened && ScanBytes(dir, f, copy, ignored);
    f.readable = agree && scanned;
    if (!opened)
        f.readError = ReadErrorWords(error);
    else if (!f.readable)
        f.readError = "it changed while it was read, or a read failed";
    // A mark the section reader does not skip hides a header on line 1;
    // with a section found after all, it hid nothing that counts.
    f.markHidesSection = f.markHidesSection && f.sectionLine == 0;
    ignored.MoveTo(f);
}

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
            ExamineFile(directory, f, settings.wholeFileMax);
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
