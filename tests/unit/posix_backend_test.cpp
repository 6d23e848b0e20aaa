// The POSIX backend, the parts a lookup does not reach. The search:
// entries that are links to something other than a file, patterns without
// a directory, with the root or an over-long one, and a listing asked for
// its next entry without a place to put it. Files: a read after a
// failed one, and a close of none. Blocks of no bytes, and the driver name
// of no printer record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "desc_files.h"
#include "fault_platform.h"
#include "fault_syscalls.h"
#include "platform/cups/resolve.h"
#include "platform/cups/settings.h"
#include "platform/platform.h"
#include "query/query.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

// Every entry the search for `pattern` yields, with its attributes.
std::vector<std::pair<std::string, unsigned long>>
Listing(const std::string &pattern)
{
    std::vector<std::pair<std::string, unsigned long>> entries;
    PlatFindEntry entry;
    PlatFind *find = PlatFindFirst(pattern.c_str(), &entry);
    if (find == nullptr)
        return entries;
    do
        entries.emplace_back(entry.name, entry.attributes);
    while (PlatFindNext(find, &entry));
    PlatFindClose(find);
    return entries;
}

class PosixBackend : public ::testing::Test {
  protected:
    void SetUp() override { FaultReset(); }
    void TearDown() override
    {
        EXPECT_EQ(FaultOutstandingBlocks(), 0);
        EXPECT_EQ(FaultOpenHandles(), 0);
        FaultReset();
    }
    TempDir dir_;
};

// A link is followed: to a directory it is one, to a FIFO it is neither a
// file nor a directory, and to nothing it is not there.
TEST_F(PosixBackend, LinksTakeTheKindOfWhatTheyPointAt)
{
    WriteFile(dir_.file("Q_P00001.DAT"), DescFile("A", "r", "e", "t", "c"));
    std::filesystem::create_directory(dir_.path() / "sub");
    ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("sub", dir_.file("Q_P00002.DAT").c_str()), 0);
    ASSERT_EQ(symlink("fifo", dir_.file("Q_P00003.DAT").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir_.file("Q_P00004.DAT").c_str()), 0);
    using Entries = std::vector<std::pair<std::string, unsigned long>>;
    EXPECT_EQ(Listing(dir_.str() + "/Q_P?????.DAT"),
              (Entries{{"Q_P00001.DAT", kAttrArchive},
                       {"Q_P00002.DAT", kAttrDirectory},
                       {"Q_P00003.DAT", 0}}));
}

// A pattern without a directory searches the working directory; one at
// the root searches the root.
TEST_F(PosixBackend, PatternsWithoutADirectoryOrAtTheRoot)
{
    WriteFile(dir_.file("Q_P00001.DAT"), DescFile("A", "r", "e", "t", "c"));
    std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir_.str().c_str()), 0);
    auto here = Listing("Q_P?????.DAT");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].first, "Q_P00001.DAT");

    // The root holds no such file: nothing, and not for want of memory.
    PlatFindEntry entry;
    EXPECT_EQ(PlatFindFirst("/Q_P?????.DAT", &entry), nullptr);
    EXPECT_FALSE(IsResourceExhaustion(PlatLastError()));
}

// A directory of kMaxPath bytes or more cannot be searched; a pattern
// that ends in the separator names no entry.
TEST_F(PosixBackend, OverlongDirectoriesAndEmptyNamePatternsFindNothing)
{
    PlatFindEntry entry;
    std::string longDir(kMaxPath, 'd');
    EXPECT_EQ(PlatFindFirst((longDir + "/Q_P?????.DAT").c_str(), &entry),
              nullptr);
    EXPECT_FALSE(IsResourceExhaustion(PlatLastError()));

    WriteFile(dir_.file("Q_P00001.DAT"), DescFile("A", "r", "e", "t", "c"));
    EXPECT_EQ(PlatFindFirst((dir_.str() + "/").c_str(), &entry), nullptr);
    EXPECT_FALSE(IsResourceExhaustion(PlatLastError()));
}

// A listing asked for its next entry without a place for it refuses, and
// is still there to be closed.
TEST_F(PosixBackend, NextWithoutAnEntryIsRefused)
{
    WriteFile(dir_.file("Q_P00001.DAT"), DescFile("A", "r", "e", "t", "c"));
    WriteFile(dir_.file("Q_P00002.DAT"), DescFile("B", "r", "e", "t", "c"));
    PlatFindEntry entry;
    PlatFind *find =
        PlatFindFirst((dir_.str() + "/Q_P?????.DAT").c_str(), &entry);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(PlatFindNext(find, nullptr), 0);
    EXPECT_EQ(PlatLastError(), kErrorInvalidParameter);
    EXPECT_EQ(PlatFindNext(find, &entry), 1);
    EXPECT_STREQ(entry.name, "Q_P00002.DAT");
    PlatFindClose(find);
}

// A file whose read failed stays failed: the reader never sees the
// bytes behind the gap as if they followed.
TEST_F(PosixBackend, AFileStaysFailedOnceAReadFails)
{
    WriteFile(dir_.file("text"), std::string(3 * kFileBlockSize, 'x'));
    PlatFile *file = PlatFileOpen(dir_.file("text").c_str());
    ASSERT_NE(file, nullptr);
    const char *data = nullptr;
    ASSERT_GT(PlatFileRead(file, &data), 0);
    SysFaultReset();
    SysFaultFail(SysKind::kRead, 1, EIO);
    EXPECT_EQ(PlatFileRead(file, &data), kReadError);
    EXPECT_EQ(PlatFileRead(file, &data), kReadError);
    EXPECT_EQ(SysFaultCalls(SysKind::kRead), 1);
    PlatFileClose(file);
    PlatFileClose(nullptr);
    SysFaultReset();
}

// A file whose fstat size is 0 though it has contents (procfs, some FUSE
// and network file systems), or whose size is smaller than what it yields,
// is read in blocks of kFileBlockSize, as a regular file of its length is:
// the whole lookup, its DRVNAME read and its eight entry reads, finds the
// same values with no more reads than the file's blocks take.
TEST_F(PosixBackend, AFileWhoseSizeSaysLessIsReadInFullBlocks)
{
    // 120 KB of comments before the section: two blocks and the end.
    std::string bytes;
    while (bytes.size() < 120000)
        bytes += ";" + std::string(58, 'c') + "\n";
    bytes += qpitest::DescFile("Acme Laser 5", "run.exe", "env", "tms", "rcv");
    WriteFile(dir_.file("Q_P00001.DAT"), bytes);
    const long perFile = static_cast<long>(bytes.size() / kFileBlockSize) + 2;
    for (long long reported : {0LL, 1LL, 300LL}) {
        SCOPED_TRACE("size reported " + std::to_string(reported));
        SysFaultReset();
        SysFaultStatSize(reported);
        unsigned char info[512];
        QPI_DWORD needed = 0;
        ASSERT_EQ(CollectInfoIn(dir_.str().c_str(), "Acme Laser 5", info,
                                sizeof info, &needed),
                  1);
        const char *const *fields = reinterpret_cast<const char *const *>(info);
        EXPECT_STREQ(fields[1], "run.exe");
        EXPECT_STREQ(fields[4], "rcv");
        // Nine reads of the file, each in its blocks and one that sees the
        // end (a reported size above 0 costs one small block more).
        EXPECT_LE(SysFaultCalls(SysKind::kRead), 9 * (perFile + 1));
    }
    SysFaultReset();
}

// A block of no bytes is a block all the same, to be freed like any other;
// no printer record holds no driver name.
TEST_F(PosixBackend, ABlockOfNoBytesIsABlockAndNoRecordNoName)
{
    void *block = os::PlatAlloc(0);
    EXPECT_NE(block, nullptr);
    os::PlatFree(block);
    EXPECT_EQ(os::PlatPrinterDriverName(nullptr), nullptr);
}

// The scheduler the settings name: "localhost" (or the default socket,
// when this machine has one) when they name none, and none at all when
// they name a port past 65535 or a TCP scheduler while demanding
// encryption, which the library does not speak. A socket is local, so
// encryption does not apply to it. No client.conf counts: the server root
// and the home are empty directories.
TEST_F(PosixBackend, TheSchedulerOfTheSettings)
{
    TempDir dir("qpi-settings");
    const char *home = std::getenv("HOME");
    const std::string homeWas = home != nullptr ? home : "";
    setenv("CUPS_SERVERROOT", dir.str().c_str(), 1);
    setenv("HOME", dir.str().c_str(), 1);
    unsetenv("IPP_PORT");
    const std::string none = access("/run/cups/cups.sock", R_OK) == 0
                                 ? "/run/cups/cups.sock"
                                 : "localhost";
    // Cut to 255 bytes, as libcups cuts it.
    const std::string tooLong(os::kMaxAddress, 'h');
    const std::string cut(os::kMaxAddress - 1, 'h');
    const struct {
        const char *server;
        const char *encryption;
        bool usable;
        const char *host;
        int port;
    } cases[] = {
        {nullptr, nullptr, true, none.c_str(), 631},
        {"", "never", true, none.c_str(), 631},
        {"printsrv", "Required", false, "", 0},
        {"printsrv", "always", false, "", 0},
        {"printsrv:8631", "ifrequested", true, "printsrv", 8631},
        {"/run/cups/cups.sock", "required", true, "/run/cups/cups.sock", 0},
        {tooLong.c_str(), "never", true, cut.c_str(), 631},
        {"127.0.0.1:6-", "never", true, "127.0.0.1", 6},
        {"127.0.0.1:x", "never", false, "", 0},
        {"127.0.0.1:70000", nullptr, false, "", 0},
        {"[::1]", "never", true, "::1", 631},
        {"[::1]:5/version=1.1", nullptr, true, "::1", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server != nullptr ? c.server : "(none)");
        if (c.server != nullptr)
            setenv("CUPS_SERVER", c.server, 1);
        else
            unsetenv("CUPS_SERVER");
        if (c.encryption != nullptr)
            setenv("CUPS_ENCRYPTION", c.encryption, 1);
        else
            unsetenv("CUPS_ENCRYPTION");
        os::Server server{};
        ASSERT_EQ(os::ReadServer(&server), c.usable);
        if (c.usable) {
            EXPECT_STREQ(server.address, c.host);
            if (!server.local) {
                EXPECT_EQ(server.port, c.port);
            }
        }
    }
    unsetenv("CUPS_SERVER");
    unsetenv("CUPS_ENCRYPTION");
    unsetenv("CUPS_SERVERROOT");
    if (home != nullptr)
        setenv("HOME", homeWas.c_str(), 1);
    else
        unsetenv("HOME");
    os::Server server{};
    EXPECT_FALSE(os::ParseServer(nullptr, 631, &server));
}

// The printer services refuse what they cannot work with.
TEST_F(PosixBackend, PrinterServicesRefuseMissingArguments)
{
    PlatPrinter *printer = nullptr;
    EXPECT_EQ(os::PlatOpenPrinter("qpi-plain", nullptr, &printer), 0);
    EXPECT_EQ(PlatLastError(), kErrorInvalidParameter);
    EXPECT_EQ(printer, nullptr);
    os::PlatClosePrinter(nullptr);
    os::FreeAddresses(nullptr);
}

// The DNS client's timing for the time left: kept when its longest wait
// fits, else its tries cut, else its wait per try, never below a try of
// one second.
struct TimingCase {
    const char *name;
    os::ResolverTiming configured;
    int servers;
    int names;
    int msLeft;
    os::ResolverTiming want;
};

const TimingCase kTimings[] = {
    {"glibc's defaults, a whole call left", {5, 2}, 1, 1, 4990, {4, 1}},
    {"the defaults, 5 s to the millisecond", {5, 2}, 1, 1, 5000, {4, 1}},
    {"the defaults, 5 s and 1 ms", {5, 2}, 1, 1, 5001, {5, 1}},
    {"the shortest wait fits", {1, 1}, 1, 1, 4990, {1, 1}},
    {"a longest wait that just fits", {2, 2}, 1, 1, 4001, {2, 2}},
    {"tries cut to what fits", {1, 5}, 1, 1, 4990, {1, 4}},
    {"two tries of two seconds cut to one", {2, 2}, 1, 1, 3990, {2, 1}},
    {"divided over two name servers", {5, 2}, 2, 1, 4990, {2, 1}},
    {"over three name servers", {5, 2}, 3, 1, 4990, {1, 1}},
    {"over the name and a search domain", {5, 2}, 1, 2, 4990, {2, 1}},
    {"two servers and a domain: one second each", {5, 2}, 2, 2, 4990, {1, 1}},
    {"more servers and names than seconds", {5, 2}, 3, 7, 4990, {1, 1}},
    {"less than a second left", {5, 2}, 1, 1, 400, {1, 1}},
    {"nothing left", {5, 2}, 1, 1, 0, {1, 1}},
    {"no name server counted", {5, 2}, 0, 0, 4990, {4, 1}},
    {"no try at all waits for nothing", {30, 0}, 1, 1, 10, {30, 0}},
    {"a wait of no seconds is one", {0, 9}, 1, 1, 4990, {1, 4}},
    {"beyond any product", {0x7fffffff, 0x7fffffff}, 3, 7, 4990, {1, 1}},
    {"a whole minute left", {30, 5}, 1, 1, 60000, {30, 1}},
};

TEST(ResolverTiming, FittedToTheTimeLeft)
{
    for (const TimingCase &c : kTimings) {
        SCOPED_TRACE(c.name);
        os::ResolverTiming t =
            os::TimingWithin(c.configured, c.servers, c.names, c.msLeft);
        EXPECT_EQ(t.retrans, c.want.retrans);
        EXPECT_EQ(t.retry, c.want.retry);
        // What it waits at most ends within the time left, unless even a
        // try of one second does not.
        const long long servers = c.servers > 0 ? c.servers : 1;
        const long long names = c.names > 0 ? c.names : 1;
        const long long longest =
            1000LL * t.retrans * t.retry * servers * names;
        if (t.retry > 0 && (t.retrans > 1 || t.retry > 1)) {
            EXPECT_LT(longest, c.msLeft);
        }
    }
}

} // namespace
