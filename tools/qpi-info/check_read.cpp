// `qpi-info check`, one file: read once through a window, over which the
// library's profile reader reads its DRVNAME and the library's entry reader
// makes its four traced reads (one per component key, judged as the
// library's own reads judge them) in one pass, the tool's byte scan taking
// the same blocks; or, when no window can be had, by each of the library's
// own reads of the file.
#include "check_read.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "check_lines.h"
#include "library_internals.h"
#include "os.h"

namespace qpiinfo {

namespace {

using qpi::kComponentCount;
using qpi::kComponentKeys;

// A copy's block, or null when it cannot be had.
std::unique_ptr<char[]> AllocateCopy(std::size_t size)
{
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

// The largest window a file is read through: big enough that a read costs
// what it costs `cat`, small enough to stay in the caches and not to cost
// fresh pages.
constexpr std::size_t kWindowMax = 1u << 20;

// Where the window's block starts: on a cache line. The kernel's copy into
// a block that starts a few bytes past one (as the heap's blocks do) took
// four times as long on the machine measured (bench/README.md).
constexpr std::size_t kWindowAlign = 64;

// One regular file read from its start through one reused block, as a
// byte source. Read again from the start, it hands out its first block
// from memory when that is all that was read, and the end without asking
// again when that was seen behind it, so that a file that fits the window
// is read once, however many readers pass over it.
class Window {
  public:
    // Opens `path`; false when it cannot be opened or no window can be
    // had (`*noWindow`).
    bool Open(const std::string &path, const CopyAllocator &allocate,
              bool *noWindow)
    {
        *noWindow = false;
        path_ = path;
        long long size = 0;
        file_.reset(OpenRegularFile(path.c_str(), &size));
        if (!file_) {
            error_ = errno;
            return false;
        }
        // One byte more than the size, so that the end is seen in the same
        // read; a file whose size says nothing is read in the library's
        // blocks.
        std::size_t want =
            size > 0 ? static_cast<std::size_t>(size) + 1 : qpi::kFileBlockSize;
        capacity_ = std::min(want, kWindowMax);
        owner_ = allocate(capacity_ + kWindowAlign - 1);
        *noWindow = owner_ == nullptr;
        if (owner_ == nullptr)
            return false;
        auto at = reinterpret_cast<std::uintptr_t>(owner_.get());
        block_ =
            owner_.get() + (kWindowAlign - at % kWindowAlign) % kWindowAlign;
        return true;
    }

    // From the start again; false when the file cannot be opened anew.
    bool Rewind()
    {
        next_ = 0;
        if (blocks_ <= 1)
            return true;
        blocks_ = 0;
        atEnd_ = false;
        file_.reset(OpenRegularFile(path_.c_str()));
        if (!file_)
            error_ = errno;
        return static_cast<bool>(file_);
    }

    // Every block handed out goes to `tap` too.
    void Tap(std::function<void(std::string_view)> tap)
    {
        tap_ = std::move(tap);
    }
    bool failed() const { return failed_; }
    // The error of the open or read that failed; 0 when none did.
    int error() const { return error_; }
    qpi::ByteSource source() { return {&Window::Next, this}; }

  private:
    static long Next(void *context, const char **data) noexcept
    {
        auto *self = static_cast<Window *>(context);
        long n = self->Fill();
        *data = self->block_;
        if (n > 0 && self->tap_)
            self->tap_(
                std::string_view(self->block_, static_cast<std::size_t>(n)));
        return n;
    }

    long Fill() noexcept
    {
        if (next_++ == 0 && blocks_ == 1)
            return static_cast<long>(firstSize_);
        if (atEnd_)
            return 0;
        long got = ReadFile(file_.get(), block_, capacity_);
        if (got < 0) {
            failed_ = true;
            error_ = errno;
            return qpi::kReadError;
        }
        if (got > 0 && blocks_++ == 0)
            firstSize_ = static_cast<std::size_t>(got);
        atEnd_ = got == 0;
        return got;
    }

    std::string path_;
    File file_;
    std::unique_ptr<char[]> owner_;
    char *block_ = nullptr; // in owner_, aligned
    std::size_t capacity_ = 0;
    std::size_t blocks_ = 0;    // read from the file since the start
    std::size_t firstSize_ = 0; // the first of them, still in the block
    std::size_t next_ = 0;      // which block the reader asks for
    bool atEnd_ = false;        // the read after the last block gave 0
    bool failed_ = false;
    int error_ = 0;
    std::function<void(std::string_view)> tap_;
};

// The DRVNAME as the search reads it, into `cap` bytes: through the window,
// or the library's reads of the file.
std::string DriverName(const std::string &dir, const FileReport &f,
                       Window *window, std::size_t cap)
{
    std::string driver(cap, '\0');
#ifdef _WIN32
    (void)window;
#else
    // The library's profile reader is the project's own: it runs over the
    // window. On Windows it is the system's, which reads the file itself.
    if (window != nullptr) {
        if (!window->Rewind())
            return {};
        qpi::ByteSource source = window->source();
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

// The four component reads, with a tracer each.
struct ComponentReads {
    std::array<ReadDigest, kComponentCount> digests;
    std::array<Tracer, kComponentCount> tracers;
    std::array<std::array<char, qpi::kMaxPath>, kComponentCount> values;

    ComponentReads(FileReport &f, IgnoredLines &ignored)
    {
        for (std::size_t run = 0; run < kComponentCount; run++)
            tracers[run].onLine = [&f, &ignored, this,
                                   run](const qpi::LineEvent &e) {
                OnLine(e, run, f, digests[run], ignored);
            };
    }

    void Found(FileReport &f, std::size_t run, int length)
    {
        tracers[run].Done();
        if (length > 0) {
            f.components[run].found = true;
            f.components[run].value.assign(values[run].data(),
                                           static_cast<std::size_t>(length));
        }
    }
};

// The four reads in one pass through the window, which hands every block
// to the tool's own scan as well; false when a read failed.
bool ReadInOnePass(FileReport &f, Window &window, IgnoredLines &ignored)
{
    ComponentReads reads(f, ignored);
    std::array<qpi::EntryQuery, kComponentCount> queries;
    for (std::size_t run = 0; run < kComponentCount; run++)
        queries[run] = {kComponentKeys[run], reads.values[run].data(),
                        qpi::kMaxPath, reads.tracers[run].trace(), 0};
    if (!window.Rewind())
        return false;
    ByteScan scan(f, ignored);
    window.Tap([&](std::string_view block) { scan.Feed(block); });
    qpi::ByteSource source = window.source();
    int read = qpi::ReadQuotedEntriesFrom(source, qpi::kSection, qpi::kEntryKey,
                                          queries.data(), queries.size());
    // What lies behind a Ctrl-Z, which the reader does not read.
    const char *rest;
    while (read > 0 && source.Next(&rest) > 0) {
    }
    window.Tap({});
    for (std::size_t run = 0; run < kComponentCount; run++)
        reads.Found(f, run, queries[run].result);
    if (read <= 0 || window.failed())
        return false;
    scan.Finish();
    return true;
}

// The four reads, each the library's own read of the file; false when they
// do not agree (one of them could not open or finish the file, or it
// changed in between).
bool ReadByTheLibrary(const std::string &dir, FileReport &f,
                      IgnoredLines &ignored)
{
    ComponentReads reads(f, ignored);
    for (std::size_t run = 0; run < kComponentCount; run++) {
        int length = qpi::ReadComponentEntry(
            kComponentKeys[run], reads.values[run].data(), qpi::kMaxPath,
            dir.c_str(), f.name.c_str(), reads.tracers[run].trace());
        reads.Found(f, run, length);
    }
    const auto &d = reads.digests;
    return std::all_of(d.begin(), d.end(),
                       [&](const ReadDigest &x) { return x == d[0]; });
}

// The file's bytes scanned by the tool, read anew.
bool ScanBytes(const std::string &dir, FileReport &f, IgnoredLines &ignored)
{
    ByteScan scan(f, ignored);
    char path[qpi::kMaxPath];
    if (!qpi::JoinPath(path, sizeof path, dir.c_str(), f.name.c_str(),
                       qpi::PlatPathSeparator()))
        return false;
    File file(OpenRegularFile(path));
    if (!file)
        return false;
    alignas(kWindowAlign) char block[16384];
    long got;
    while ((got = ReadFile(file.get(), block, sizeof block)) > 0)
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

} // namespace

// Everything about one regular file: read through one window, or, when
// none can be had or the settings ask for it, by each of the library's
// reads of the file.
void ExamineFile(const std::string &dir, FileReport &f,
                 const CheckSettings &settings)
{
    Window window;
    bool noWindow = false;
    const CopyAllocator &allocate =
        settings.allocateCopy ? settings.allocateCopy : AllocateCopy;
    bool opened = !settings.libraryReads &&
                  window.Open(InDirectory(dir, f.name), allocate, &noWindow);
    Window *through = opened ? &window : nullptr;
    f.readOnce = opened;
    f.driver = DriverName(dir, f, through, qpi::kFieldMax + 1);
    // Only a value that fills the search's buffer may have been cut.
    f.driverFullLength = f.driver.size() < qpi::kFieldMax
                             ? f.driver.size()
                             : DriverName(dir, f, through, 4096).size();

    IgnoredLines ignored;
    bool readable;
    if (opened) {
        readable = ReadInOnePass(f, window, ignored);
    } else {
        // When the reads do not agree, what they found is kept, but no
        // line is explained, and the file is marked as not read.
        bool agree = ReadByTheLibrary(dir, f, ignored);
        if (!agree)
            ignored.Clear();
        bool scanned =
            (settings.libraryReads || noWindow) && ScanBytes(dir, f, ignored);
        readable = agree && scanned;
    }
    if (!readable && opened)
        ignored.Clear();
    f.readable = readable;
    if (!readable)
        f.readError = window.error() != 0
                          ? ReadErrorWords(window.error())
                          : "it changed while it was read, or a read failed";
    // A mark the section reader does not skip hides a header on line 1;
    // with a section found after all, it hid nothing that counts.
    f.markHidesSection = f.markHidesSection && f.sectionLine == 0;
    ignored.MoveTo(f);
}

} // namespace qpiinfo
