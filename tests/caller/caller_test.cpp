// QPI_GetInfo as a program sees it: the built library copied beside fixture
// description files into a fresh directory, loaded, and called.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "desc_files.h"
#include "library_loader.h"
#include "r_ediv32.h"
#include "temp_dir.h"
#include "test_threads.h"

namespace {

namespace fs = std::filesystem;
using qpitest::DescFile;
using qpitest::Library;
using qpitest::TempDir;
using qpitest::WriteFile;

// The five string pointers at the front of QPI_INFO_1: 20 bytes on a 32-bit build, 40 on a 64-bit
// one.
constexpr QPI_DWORD kHeader = 5 * sizeof(char *);

// Value lengths 7, 4, 3 and 10 behind the 12-character file name.
const char *const kRun = "run.exe";
const char *const kEnv = "envv";
const char *const kTms = "tms";
const char *const kRcv = "rcv-value.";
// Each value takes its length plus a terminator, rounded up to a multiple of 4: 12 + 1 gives 16, 7
// + 1 gives 8, 4 + 1 gives 8, 3 + 1 gives 4 and 10 + 1 gives 12. That is 48 behind the header, so
// 68 in a 32-bit build and 88 in a 64-bit one. Changing a fixture value means changing its slot
// here and in the record test.
constexpr QPI_DWORD kRequired = kHeader + 16 + 8 + 8 + 4 + 12;

// A directory holding a fresh copy of the library and the fixture files.
class Installed {
  public:
    Installed()
    {
        WriteFile(dir_.file("Q_P00001.DAT"),
                  DescFile("Acme Laser 5", kRun, kEnv, kTms, kRcv));
        WriteFile(dir_.file("Q_P00002.DAT"),
                  DescFile("No Env", "r", "-", "t", "c"));
        WriteFile(dir_.file("Q_P00003.DAT"),
                  DescFile("Empty Tms", "r", "e", "", "c"));
        // One file per thread of the many-threads test, each with its own driver and run entry, so
        // that an answer meant for another thread shows. Both places take their count from
        // TestThreads() and must agree.
        for (int i = 0; i < qpitest::TestThreads(); i++)
            WriteFile(dir_.file(qpitest::ThreadFileName(i)),
                      DescFile("Thread Driver " + std::to_string(i),
                               "run-" + std::to_string(i), "e", "t", "c"));
        // The library searches the directory it was loaded from, so it is the copy beside the
        // fixture files that has to be loaded, not the one at QPI_LIBRARY_PATH.
        fs::copy_file(QPI_LIBRARY_PATH, dir_.file(QPI_LIBRARY_NAME));
        lib_ = std::make_unique<Library>(dir_.file(QPI_LIBRARY_NAME));
    }
    PFN_QPI_GETINFO fn() const { return lib_->fn(); }
    const Library &lib() const { return *lib_; }
    const TempDir &dir() const { return dir_; }

  private:
    // Declared before lib_ and so destroyed after it: the library object goes first, then the
    // directory holding its file. Windows does not delete a DLL that is still loaded.
    TempDir dir_{"qpi-caller"};
    std::unique_ptr<Library> lib_;
};

class Caller : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests call fn()
        // without checking it again.
        ASSERT_NE(installed_.fn(), nullptr) << installed_.lib().error();
    }
    PFN_QPI_GETINFO fn() const { return installed_.fn(); }
    // GoogleTest builds a new fixture for each test, so files that one test adds to this directory
    // are not seen by another.
    Installed installed_;
};

// ---- Results and the size reported ---------------------------------------

constexpr QPI_DWORD kUntouched = 0xDEADBEEF;
constexpr QPI_DWORD kRequiredSize = 0xFFFFFFFF; // stands for kRequired
// A cbBuf of kRel + d stands for the required size + d.
constexpr long long kRel = 1LL << 40;

struct ResultCase {
    const char *name;
    const char *printer;
    const char *driver;
    QPI_DWORD level;
    // Wider than QPI_DWORD, so that the kRel values fit beside plain sizes.
    long long cbBuf;
    // Passes a null buffer while cbBuf still claims its size.
    bool nullInfo;
    int result;
    QPI_DWORD needed; // kUntouched, 100 or kRequiredSize
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's bytes.
void PrintTo(const ResultCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr QPI_DWORD kBig = 4096;

// The size tells how far a call got: kUntouched when the level or printer name is refused, 100
// when no usable record was found, the required size once there is one, whether or not it fitted.
// Only the low 16 bits of the level count: 0x12340001 is taken as 1, while 0x10000 is 0 and
// refused.
const ResultCase kResultCases[] = {
    {"found", "P", "Acme Laser 5", 1, kBig, false, 1, kRequiredSize},
    {"driver_any_case", "P", "aCME lASER 5", 1, kBig, false, 1, kRequiredSize},
    {"any_printer_name_with_driver", "No Such Printer", "Acme Laser 5", 1, kBig,
     false, 1, kRequiredSize},
    {"level_high_bits_ignored", "P", "Acme Laser 5", 0x12340001, kBig, false, 1,
     kRequiredSize},
    {"level_2", "P", "Acme Laser 5", 2, kBig, false, -1, kUntouched},
    {"level_0x10000", "P", "Acme Laser 5", 0x10000, kBig, false, -1,
     kUntouched},
    {"printer_null", nullptr, "Acme Laser 5", 1, kBig, false, -1, kUntouched},
    {"printer_empty", "", "Acme Laser 5", 1, kBig, false, -1, kUntouched},
    {"unknown_driver", "P", "Nobody's Driver", 1, kBig, false, 0, 100},
    {"driver_prefix_only", "P", "Acme Laser", 1, kBig, false, 0, 100},
    {"no_env_entry", "P", "No Env", 1, kBig, false, -1, 100},
    {"empty_tms_value", "P", "Empty Tms", 1, kBig, false, -1, 100},
    {"size_probe", "P", "Acme Laser 5", 1, 0, false, -1, kRequiredSize},
    {"one_byte_short", "P", "Acme Laser 5", 1, kRel - 1, false, -1,
     kRequiredSize},
    {"exact_size", "P", "Acme Laser 5", 1, kRel, false, 1, kRequiredSize},
    {"null_buffer_claimed_big", "P", "Acme Laser 5", 1, kBig, true, -1,
     kRequiredSize},
};

class Results : public Caller,
                public ::testing::WithParamInterface<ResultCase> {};

TEST_P(Results, ResultAndSizeReported)
{
    const ResultCase &c = GetParam();
    // The cut at half of kRel leaves room for a negative d: kRel - 1 is still above it and becomes
    // kRequired - 1, while 0 and 4096 lie below and pass unchanged.
    const QPI_DWORD cb = static_cast<QPI_DWORD>(
        c.cbBuf >= kRel / 2 ? kRequired + (c.cbBuf - kRel) : c.cbBuf);
    // Larger than the size claimed in every case, so a write beyond cb lands in the pattern and is
    // seen by the check after a failed call.
    std::vector<unsigned char> buf(kBig + 64, 0xAB);
    QPI_DWORD needed = kUntouched;
    int r = fn()(c.printer, c.driver, c.level,
                 c.nullInfo ? nullptr : buf.data(), cb, &needed);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(needed, c.needed == kRequiredSize ? kRequired : c.needed);
    if (r != 1) {
        // A failed call leaves the buffer as it was.
        for (size_t i = 0; i < buf.size(); i++)
            ASSERT_EQ(buf[i], 0xAB) << "byte " << i;
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Results, ::testing::ValuesIn(kResultCases),
                         [](const auto &info) { return info.param.name; });

TEST_F(Caller, NullSizePointerFailsBeforeAnythingElse)
{
    unsigned char buf[256];
    EXPECT_EQ(fn()("P", "Acme Laser 5", 1, buf, sizeof buf, nullptr), -1);
    EXPECT_EQ(fn()(nullptr, nullptr, 1, nullptr, 0, nullptr), -1);
}

TEST_F(Caller, WithoutADriverNameThePrinterMustBeKnownToTheSpooler)
{
    unsigned char buf[256];
    // The cast gives both list elements the type const char *; a bare nullptr beside "" would
    // leave the list's type undeducible.
    for (const char *driver : {static_cast<const char *>(nullptr), ""}) {
        QPI_DWORD needed = kUntouched;
        EXPECT_EQ(
            fn()("No Such Printer 7f3a", driver, 1, buf, sizeof buf, &needed),
            -1);
        // 100 and not kUntouched: the arguments were accepted, and the call failed later, at the
        // printer.
        EXPECT_EQ(needed, 100u);
    }
}

// ---- The record ------------------------------------------------------------

TEST_F(Caller, RecordIsPackedBehindTheHeaderInSlots)
{
    // The call is told of kRequired bytes only; the 32 behind them keep the pattern unless the
    // record runs over, which the last loop checks.
    std::vector<unsigned char> buf(kRequired + 32, 0xAB);
    QPI_DWORD needed = 0;
    ASSERT_EQ(fn()("P", "Acme Laser 5", 1, buf.data(), kRequired, &needed), 1);
    ASSERT_EQ(needed, kRequired);
    // On 32-bit builds this is the 68 bytes of lengths 12, 7, 4, 3, 10.
    EXPECT_EQ(kRequired, 5 * sizeof(char *) + 48);

    QPI_INFO_1 info;
    // Copying the header out is enough: its pointers lead into buf, not into the copy.
    std::memcpy(&info, buf.data(), sizeof info);
    const char *base = reinterpret_cast<const char *>(buf.data());
    struct {
        const char *got;
        const char *text;
        size_t offset;
        size_t slot;
    } slots[] = {
        {info.pFileName, "Q_P00001.DAT", kHeader, 16},
        {info.pRunEntry, kRun, kHeader + 16, 8},
        {info.pEnvEntry, kEnv, kHeader + 24, 8},
        {info.pTmsEntry, kTms, kHeader + 32, 4},
        {info.pRcvEntry, kRcv, kHeader + 36, 12},
    };
    // The offsets add up the slots before them, and the last, kHeader + 36 + 12, ends exactly at
    // kRequired.
    for (const auto &s : slots) {
        EXPECT_EQ(s.got, base + s.offset) << s.text;
        size_t len = std::strlen(s.text);
        // Compares len + 1 bytes, so a missing terminator fails as well. The file name uses 13 of
        // its 16 bytes and leaves 3 to check below; the run and tms values fill their slots and
        // leave none.
        EXPECT_EQ(std::string(base + s.offset, len + 1),
                  std::string(s.text, len + 1));
        // Slot bytes behind the terminator keep the caller's bytes.
        for (size_t i = s.offset + len + 1; i < s.offset + s.slot; i++)
            EXPECT_EQ(buf[i], 0xAB) << s.text << ", byte " << i;
    }
    for (size_t i = kRequired; i < buf.size(); i++)
        EXPECT_EQ(buf[i], 0xAB) << "byte " << i;
}

TEST_F(Caller, UnalignedBufferWorks)
{
    std::vector<unsigned char> buf(kRequired + 8, 0);
    QPI_DWORD needed = 0;
    ASSERT_EQ(fn()("P", "Acme Laser 5", 1, buf.data() + 1, kRequired, &needed),
              1);
    QPI_INFO_1 info;
    // At this odd address a QPI_INFO_1 may not be read in place, so the header is copied to an
    // aligned one first.
    std::memcpy(&info, buf.data() + 1, sizeof info);
    EXPECT_STREQ(info.pRcvEntry, kRcv);
}

// ---- Where description files are looked for --------------------------------

TEST_F(Caller, OnlyTheLibrarysOwnDirectoryIsSearched)
{
    TempDir elsewhere{"qpi-elsewhere"};
    WriteFile(elsewhere.file("Q_P00009.DAT"),
              DescFile("Elsewhere Driver", "r", "e", "t", "c"));
    fs::create_directory(installed_.dir().path() / "sub");
    WriteFile((installed_.dir().path() / "sub" / "Q_P00008.DAT").string(),
              DescFile("Sub Driver", "r", "e", "t", "c"));

    // Neither the working directory nor a subdirectory counts, and moving
    // the working directory does not move the library.
    fs::path old = fs::current_path();
    // The working directory belongs to the whole process. The checks below are EXPECT, not ASSERT,
    // so that a failed one still reaches the line that restores it before `elsewhere` is
    // destroyed.
    fs::current_path(elsewhere.path());
    unsigned char buf[512];
    QPI_DWORD needed = 0;
    EXPECT_EQ(fn()("P", "Elsewhere Driver", 1, buf, sizeof buf, &needed), 0);
    EXPECT_EQ(fn()("P", "Sub Driver", 1, buf, sizeof buf, &needed), 0);
    EXPECT_EQ(fn()("P", "Acme Laser 5", 1, buf, sizeof buf, &needed), 1);
    fs::current_path(old);
}

#ifndef _WIN32
// Windows will not load a library from a path this long; POSIX will, and the
// directory then does not fit the library's path buffer.
TEST(CallerLongPath, LibraryPathLongerThanThePathBufferFails)
{
    TempDir dir{"qpi-long"};
    fs::path deep = dir.path();
    // Each round adds a separator and 60 characters, which keeps every component under the usual
    // 255 limit while the whole path grows past 300.
    while (deep.string().size() < 300)
        deep /= std::string(60, 'd');
    fs::create_directories(deep);
    WriteFile((deep / "Q_P00001.DAT").string(),
              DescFile("Acme Laser 5", kRun, kEnv, kTms, kRcv));
    fs::copy_file(QPI_LIBRARY_PATH, deep / QPI_LIBRARY_NAME);
    Library lib((deep / QPI_LIBRARY_NAME).string());
    // Loading has to succeed, or the -1 below would say nothing about the path buffer.
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    unsigned char buf[512];
    QPI_DWORD needed = 0;
    // Cleared so that the value checked afterwards cannot be left over from the setup.
    errno = 0;
    EXPECT_EQ(lib.fn()("P", "Acme Laser 5", 1, buf, sizeof buf, &needed), -1);
    // The last error 122, ERROR_INSUFFICIENT_BUFFER: the path was cut.
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(needed, 100u);
}
#endif

// ---- Many threads ----------------------------------------------------------

TEST_F(Caller, ManyThreadsEachGetTheirOwnAnswer)
{
    const int kThreads = qpitest::TestThreads();
    constexpr int kCalls = 200;
    std::atomic<int> wrong{0};
    // Holds the threads back until all are started, so that their calls overlap instead of the
    // first ones finishing early.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value, since the loop changes it while the threads run; the rest is
        // shared and outlives them through the joins below.
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            const std::string driver = "Thread Driver " + std::to_string(t);
            const std::string run = "run-" + std::to_string(t);
            const std::string file = qpitest::ThreadFileName(t);
            for (int i = 0; i < kCalls; i++) {
                unsigned char buf[256];
                QPI_DWORD needed = 0;
                int r = fn()("P", driver.c_str(), 1, buf, sizeof buf, &needed);
                QPI_INFO_1 info;
                std::memcpy(&info, buf, sizeof info);
                // The result is tested first: after a failed call the copied pointers mean nothing
                // and must not be followed.
                if (r != 1 || run != info.pRunEntry || file != info.pFileName)
                    ++wrong;
            }
        });
    }
    go = true;
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
