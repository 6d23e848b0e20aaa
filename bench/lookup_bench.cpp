// Lookups through the built library, each measured beside its floor: the
// directory listing and file reads that any lookup of the same answer must
// make at the least. Also the profile reader against inih, and lookups on
// many threads at once.
//
// Each scenario is a directory with a fresh copy of the library and its
// description files, loaded as a program loads it (as the caller tests do).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <ini.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "platform/platform.h"
#include "library_loader.h"
#include "r_ediv32.h"
#include "temp_dir.h"

namespace {

using qpibench::DescriptionFile;
using qpitest::Library;
using qpitest::TempDir;
using qpitest::WriteFile;

constexpr const char *kPrinter = "Bench Printer";

// ---- The floor: bare listing and reading -----------------------------------

// The block the library reads a description file in, at most, and the
// smaller one of earlier floors, kept for information.
constexpr size_t kLibraryBlock = 64 * 1024;
constexpr size_t kSmallBlock = 4096;

// Reads a file to its end in blocks of `blockSize` bytes (at most
// kLibraryBlock) and counts its line feeds.
size_t ReadCountingLines(const char *path, size_t blockSize = kLibraryBlock)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    static thread_local char block[kLibraryBlock];
    size_t lines = 0;
    ssize_t got;
    while ((got = read(fd, block, blockSize)) > 0) {
        const char *p = block;
        const char *end = block + got;
        while ((p = static_cast<const char *>(std::memchr(
                    p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            lines++;
            p++;
        }
    }
    close(fd);
    return lines;
}

// Reads a file to its end into `buf`, which holds all of it, and counts its
// line feeds: one read(2) for the bytes and one for the end, memchr over
// them. The least that reading a file line by line can cost.
size_t ReadWholeCountingLines(const char *path, std::vector<char> &buf)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t have = 0;
    ssize_t got;
    while (have < buf.size() &&
           (got = read(fd, buf.data() + have, buf.size() - have)) > 0)
        have += static_cast<size_t>(got);
    close(fd);
    size_t lines = 0;
    const char *p = buf.data();
    const char *end = buf.data() + have;
    while ((p = static_cast<const char *>(std::memchr(
                p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
        lines++;
        p++;
    }
    return lines;
}

// Lists every entry of `dir`; with `readEach`, reads each description file
// among them once, or with `last` those up to that one, as the search
// reads them. Returns the entries (and line feeds) seen.
size_t ListDirectory(const std::string &dir, bool readEach,
                     const char *last = nullptr)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return 0;
    char path[4096];
    std::memcpy(path, dir.data(), dir.size());
    path[dir.size()] = '/';
    char *name = path + dir.size() + 1;
    size_t seen = 0;
    struct dirent *de;
    while ((de = readdir(d)) != nullptr) {
        seen++;
        if (readEach && std::strncmp(de->d_name, "Q_P", 3) == 0) {
            std::strcpy(name, de->d_name);
            seen += ReadCountingLines(path);
            if (last != nullptr && std::strcmp(de->d_name, last) == 0)
                break;
        }
    }
    closedir(d);
    return seen;
}

// ---- Installed directories -------------------------------------------------

// A directory holding a fresh copy of the library and description files.
class Installed {
  public:
    Installed(const std::string &tag, const std::string &library)
        : dir_("qpi-bench-" + tag), library_(library)
    {
    }

    void Add(const std::string &name, const std::string &contents)
    {
        WriteFile(dir_.file(name), contents);
    }
    void Load()
    {
        std::filesystem::copy_file(library_, dir_.file(QPI_LIBRARY_NAME));
        lib_ = std::make_unique<Library>(dir_.file(QPI_LIBRARY_NAME));
        if (lib_->fn() == nullptr)
            throw std::runtime_error("cannot load the library: " +
                                     lib_->error());
    }
    // Checks once that `driver` is found in `expected`.
    void Expect(const std::string &driver, const std::string &expected) const
    {
        std::vector<unsigned char> buf(4096);
        QPI_DWORD needed = 0;
        int r = fn()(kPrinter, driver.c_str(), 1, buf.data(),
                     static_cast<QPI_DWORD>(buf.size()), &needed);
        QPI_INFO_1 info;
        std::memcpy(&info, buf.data(), sizeof info);
        if (r != QPI_OK || expected != info.pFileName)
            throw std::runtime_error(
                "lookup of '" + driver + "' in " + dir_.str() + " gave " +
                std::to_string(r) +
                (r == QPI_OK ? std::string(", file ") + info.pFileName
                             : std::string()));
    }
    PFN_QPI_GETINFO fn() const { return lib_->fn(); }
    std::string dir() const { return dir_.str(); }
    std::string file(const std::string &name) const { return dir_.file(name); }

  private:
    TempDir dir_; // outlives lib_: the library is unloaded first
    std::string library_;
    std::unique_ptr<Library> lib_;
};

std::string NumberedName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "Q_P%05d.DAT", i);
    return name;
}

std::string NumberedDriver(int i)
{
    return "Other Driver " + std::to_string(i);
}

// One lookup scenario: where, which driver, which file has it.
struct Scenario {
    std::unique_ptr<Installed> installed;
    std::string driver;
    std::string match; // path of the matching file
};

Scenario MakeOneFile(const std::string &library)
{
    Scenario s{std::make_unique<Installed>("one", library), "Bench Laser 1",
               ""};
    // Some 300 bytes: two comment lines and the section.
    s.installed->Add("Q_P00001.DAT", DescriptionFile(s.driver, 120));
    s.installed->Load();
    s.installed->Expect(s.driver, "Q_P00001.DAT");
    s.match = s.installed->file("Q_P00001.DAT");
    return s;
}

Scenario MakeThousandFiles(const std::string &library)
{
    Scenario s{std::make_unique<Installed>("thousand", library),
               "Bench Laser Last", ""};
    for (int i = 0; i < 1000; i++)
        s.installed->Add(NumberedName(i),
                         DescriptionFile(NumberedDriver(i), 0));
    // Sorted by the upper-cased name, Q_PZZZZZ comes after every Q_P0....
    s.installed->Add("Q_PZZZZZ.DAT", DescriptionFile(s.driver, 0));
    s.installed->Load();
    s.installed->Expect(s.driver, "Q_PZZZZZ.DAT");
    s.match = s.installed->file("Q_PZZZZZ.DAT");
    return s;
}

Scenario MakeLargeFile(const std::string &library)
{
    Scenario s{std::make_unique<Installed>("large", library),
               "Bench Laser Large", ""};
    s.installed->Add("Q_P00001.DAT", DescriptionFile(s.driver, 1u << 20));
    s.installed->Load();
    s.installed->Expect(s.driver, "Q_P00001.DAT");
    s.match = s.installed->file("Q_P00001.DAT");
    return s;
}

// 1 MiB of comment lines of `length` bytes: a reader's cost per byte
// should not grow with the length of the lines, below a piece's length
// (309 characters) or above it.
Scenario MakeLongLines(const std::string &library, std::size_t length)
{
    Scenario s{
        std::make_unique<Installed>("lines" + std::to_string(length), library),
        "Bench Laser Lines", ""};
    s.installed->Add("Q_P00001.DAT",
                     DescriptionFile(s.driver, 1u << 20, length));
    s.installed->Load();
    s.installed->Expect(s.driver, "Q_P00001.DAT");
    s.match = s.installed->file("Q_P00001.DAT");
    return s;
}

constexpr int kThreadFiles = 100;

Scenario MakeThreadFiles(const std::string &library)
{
    Scenario s{std::make_unique<Installed>("threads", library), "", ""};
    for (int i = 0; i < kThreadFiles; i++)
        s.installed->Add(NumberedName(i),
                         DescriptionFile(NumberedDriver(i), 0));
    s.installed->Load();
    for (int i = 0; i < kThreadFiles; i++)
        s.installed->Expect(NumberedDriver(i), NumberedName(i));
    return s;
}

// ---- Benchmarks ------------------------------------------------------------

void BM_Lookup(benchmark::State &state, const Scenario *s)
{
    PFN_QPI_GETINFO fn = s->installed->fn();
    std::vector<unsigned char> buf(4096);
    const char *driver = s->driver.c_str();
    for (auto _ : state) {
        QPI_DWORD needed = 0;
        int r = fn(kPrinter, driver, 1, buf.data(),
                   static_cast<QPI_DWORD>(buf.size()), &needed);
        if (r != QPI_OK) {
            state.SkipWithError("lookup failed");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
}

// Lists the directory and reads the matching file nine times: the DRVNAME
// read and the four entries of each of the two passes; in blocks of the
// library's size, or of `block` bytes.
void FloorOneFile(benchmark::State &state, const Scenario *s, size_t block)
{
    const std::string dir = s->installed->dir();
    const char *match = s->match.c_str();
    for (auto _ : state) {
        size_t n = ListDirectory(dir, false);
        for (int i = 0; i < 9; i++)
            n += ReadCountingLines(match, block);
        benchmark::DoNotOptimize(n);
    }
}

void BM_FloorOneFile(benchmark::State &state, const Scenario *s)
{
    FloorOneFile(state, s, kLibraryBlock);
}

void BM_FloorOneFile4k(benchmark::State &state, const Scenario *s)
{
    FloorOneFile(state, s, kSmallBlock);
}

// Reads the matching file nine times, each time whole into one buffer with
// its line feeds found by memchr: the reads a lookup makes (DRVNAME, then
// four entries in each of two passes) at their cheapest, without the
// listing. The buffer is made once, a byte longer than the file, so that
// the read that sees the end fits in it too.
void BM_FloorBareReads(benchmark::State &state, const Scenario *s)
{
    const char *match = s->match.c_str();
    std::vector<char> buf(std::filesystem::file_size(s->match) + 1);
    for (auto _ : state) {
        size_t n = 0;
        for (int i = 0; i < 9; i++)
            n += ReadWholeCountingLines(match, buf);
        benchmark::DoNotOptimize(n);
    }
}

// Lists the directory reading every description file once, then reads the
// matching one eight times more.
void BM_FloorEveryFile(benchmark::State &state, const Scenario *s)
{
    const std::string dir = s->installed->dir();
    const char *match = s->match.c_str();
    for (auto _ : state) {
        size_t n = ListDirectory(dir, true);
        for (int i = 0; i < 8; i++)
            n += ReadCountingLines(match);
        benchmark::DoNotOptimize(n);
    }
}

void BM_ProfileOurs(benchmark::State &state, const std::string *path)
{
    char value[64];
    for (auto _ : state) {
        unsigned long n = qpi::os::PlatReadProfileString(
            "Install", "DRVNAME", "", value, sizeof value, path->c_str());
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(value);
    }
}

// inih: the first DRVNAME of the first [Install] section.
struct InihSearch {
    char value[64];
    bool found;
    bool inInstall; // the first [Install] section has begun
    long calls;     // handler calls, to check that a stop stops
};

int InihHandler(void *user, const char *section, const char *name,
                const char *value)
{
    auto *s = static_cast<InihSearch *>(user);
    s->calls++;
    if (strcasecmp(section, "Install") != 0) {
        // A later section ends the first [Install]: nothing more to find.
        return s->inInstall ? 0 : 1;
    }
    s->inInstall = true;
    if (strcasecmp(name, "DRVNAME") != 0)
        return 1;
    std::snprintf(s->value, sizeof s->value, "%s", value);
    s->found = true;
    return 0; // stop here
}

InihSearch InihFind(const char *path)
{
    InihSearch s{};
    ini_parse(path, InihHandler, &s);
    return s;
}

void BM_ProfileInih(benchmark::State &state, const std::string *path)
{
    for (auto _ : state) {
        InihSearch s = InihFind(path->c_str());
        benchmark::DoNotOptimize(s);
    }
}

// Each thread looks up drivers of its own: it walks all of them from a start
// of its own, so every thread count costs the same per call on average.
void BM_Threads(benchmark::State &state, const Scenario *s,
                const std::vector<std::string> *drivers)
{
    PFN_QPI_GETINFO fn = s->installed->fn();
    std::vector<unsigned char> buf(4096);
    size_t next =
        static_cast<size_t>(state.thread_index()) * 13 % drivers->size();
    for (auto _ : state) {
        QPI_DWORD needed = 0;
        int r = fn(kPrinter, (*drivers)[next].c_str(), 1, buf.data(),
                   static_cast<QPI_DWORD>(buf.size()), &needed);
        if (r != QPI_OK) {
            state.SkipWithError("lookup failed");
            break;
        }
        if (++next == drivers->size())
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor of BM_Threads: each call lists the directory, reads the files
// up to the driver's own as the search does, then that one eight times.
void BM_ThreadsFloor(benchmark::State &state, const Scenario *s,
                     const std::vector<std::string> *drivers)
{
    const std::string dir = s->installed->dir();
    size_t next =
        static_cast<size_t>(state.thread_index()) * 13 % drivers->size();
    for (auto _ : state) {
        const std::string name = NumberedName(static_cast<int>(next));
        const std::string path = dir + "/" + name;
        size_t n = ListDirectory(dir, true, name.c_str());
        for (int i = 0; i < 8; i++)
            n += ReadCountingLines(path.c_str());
        benchmark::DoNotOptimize(n);
        if (++next == drivers->size())
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// The profile readers must agree, and a handler's stop must stop inih.
void CheckProfileReaders(const std::string &path, const std::string &driver)
{
    char value[64];
    qpi::os::PlatReadProfileString("Install", "DRVNAME", "", value,
                                   sizeof value, path.c_str());
    InihSearch s = InihFind(path.c_str());
    if (driver != value || !s.found || driver != s.value)
        throw std::runtime_error("profile readers disagree on " + path + ": '" +
                                 value + "' and '" + s.value + "'");
    // DRVNAME is the first pair of the file: the handler stops there, and
    // the component entries behind it are never handed over.
    if (s.calls != 1)
        throw std::runtime_error("inih went on after the handler stopped (" +
                                 std::to_string(s.calls) + " calls)");
}

} // namespace

int main(int argc, char **argv)
{
    // Debian's inih takes its options at run time; a handler's 0 ends the
    // parse only with this one set.
    ini_stop_on_first_error = true;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // QPI_BENCH_BEFORE_LIBRARY: another build of the library (an earlier
    // one), measured beside this one on copies of the same files.
    const char *beforeEnv = std::getenv("QPI_BENCH_BEFORE_LIBRARY");
    const std::string before = beforeEnv != nullptr ? beforeEnv : "";

    try {
        Scenario one = MakeOneFile(QPI_LIBRARY_PATH);
        Scenario thousand = MakeThousandFiles(QPI_LIBRARY_PATH);
        Scenario large = MakeLargeFile(QPI_LIBRARY_PATH);
        Scenario threads = MakeThreadFiles(QPI_LIBRARY_PATH);
        Scenario lines200 = MakeLongLines(QPI_LIBRARY_PATH, 200);
        Scenario lines400 = MakeLongLines(QPI_LIBRARY_PATH, 400);
        std::vector<Scenario> earlier;
        if (!before.empty()) {
            earlier.push_back(MakeOneFile(before));
            earlier.push_back(MakeThousandFiles(before));
            earlier.push_back(MakeLargeFile(before));
            earlier.push_back(MakeThreadFiles(before));
            earlier.push_back(MakeLongLines(before, 200));
            earlier.push_back(MakeLongLines(before, 400));
        }
        std::vector<std::string> threadDrivers;
        for (int i = 0; i < kThreadFiles; i++)
            threadDrivers.push_back(NumberedDriver(i));
        CheckProfileReaders(one.match, one.driver);
        CheckProfileReaders(large.match, large.driver);

        // Ours and its floor, registered alternately.
        benchmark::RegisterBenchmark("one_file/ours", BM_Lookup, &one);
        benchmark::RegisterBenchmark("one_file/floor", BM_FloorOneFile, &one);
        benchmark::RegisterBenchmark("one_file/floor_4k", BM_FloorOneFile4k,
                                     &one);
        benchmark::RegisterBenchmark("thousand_files/ours", BM_Lookup,
                                     &thousand);
        benchmark::RegisterBenchmark("thousand_files/floor", BM_FloorEveryFile,
                                     &thousand);
        benchmark::RegisterBenchmark("large_file/ours", BM_Lookup, &large);
        benchmark::RegisterBenchmark("large_file/floor", BM_FloorOneFile,
                                     &large);
        benchmark::RegisterBenchmark("large_file/floor_4k", BM_FloorOneFile4k,
                                     &large);
        benchmark::RegisterBenchmark("large_file/bare_reads", BM_FloorBareReads,
                                     &large);
        benchmark::RegisterBenchmark("lines_200/ours", BM_Lookup, &lines200);
        benchmark::RegisterBenchmark("lines_200/floor", BM_FloorOneFile,
                                     &lines200);
        benchmark::RegisterBenchmark("lines_400/ours", BM_Lookup, &lines400);
        benchmark::RegisterBenchmark("lines_400/floor", BM_FloorOneFile,
                                     &lines400);
        benchmark::RegisterBenchmark("profile_small/ours", BM_ProfileOurs,
                                     &one.match);
        benchmark::RegisterBenchmark("profile_small/inih", BM_ProfileInih,
                                     &one.match);
        benchmark::RegisterBenchmark("profile_large/ours", BM_ProfileOurs,
                                     &large.match);
        benchmark::RegisterBenchmark("profile_large/inih", BM_ProfileInih,
                                     &large.match);

        int cores = static_cast<int>(std::thread::hardware_concurrency());
        int maxThreads = std::max(cores, 8);
        benchmark::RegisterBenchmark("threads/ours", BM_Threads, &threads,
                                     &threadDrivers)
            ->ThreadRange(1, maxThreads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("threads_floor/floor", BM_ThreadsFloor,
                                     &threads, &threadDrivers)
            ->ThreadRange(1, maxThreads)
            ->UseRealTime();
        if (!earlier.empty()) {
            benchmark::RegisterBenchmark("one_file/before", BM_Lookup,
                                         &earlier[0]);
            benchmark::RegisterBenchmark("thousand_files/before", BM_Lookup,
                                         &earlier[1]);
            benchmark::RegisterBenchmark("large_file/before", BM_Lookup,
                                         &earlier[2]);
            benchmark::RegisterBenchmark("lines_200/before", BM_Lookup,
                                         &earlier[4]);
            benchmark::RegisterBenchmark("lines_400/before", BM_Lookup,
                                         &earlier[5]);
            benchmark::RegisterBenchmark("threads_before/before", BM_Threads,
                                         &earlier[3], &threadDrivers)
                ->ThreadRange(1, maxThreads)
                ->UseRealTime();
        }
        benchmark::AddCustomContext("hardware_concurrency",
                                    std::to_string(cores));

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qpi_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
