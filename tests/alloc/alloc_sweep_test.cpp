// Every heap allocation of a lookup, failed in turn: the C library's own
// (opendir's buffer, the readers' blocks) as well as the library's. This
// program puts malloc, calloc, realloc and free of its own in front of the
// C library's, which glibc lets a program do for itself and for the C
// library's internal calls alike; a sanitizer's allocator would take their
// place, so the program is built only without one.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "desc_files.h"
#include "fake_scheduler.h"
#include "fault_platform.h"
#include "platform/platform.h"
#include "query/query.h"
#include "temp_dir.h"

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void __libc_free(void *block);
}

namespace {

// While armed, allocations are counted, and the one numbered g_failAt
// (1 = the first) fails. Only the test's own thread allocates meanwhile.
std::atomic<bool> g_armed{false};
std::atomic<long> g_count{0};
std::atomic<long> g_failAt{0};

bool FailsNow()
{
    if (!g_armed.load(std::memory_order_relaxed))
        return false;
    long n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n != g_failAt.load(std::memory_order_relaxed))
        return false;
    errno = ENOMEM;
    return true;
}

void Arm(long failAt)
{
    g_count = 0;
    g_failAt = failAt;
    g_armed = true;
}

long Disarm()
{
    g_armed = false;
    return g_count;
}

} // namespace

extern "C" void *malloc(std::size_t size)
{
    return FailsNow() ? nullptr : __libc_malloc(size);
}

extern "C" void *calloc(std::size_t count, std::size_t size)
{
    return FailsNow() ? nullptr : __libc_calloc(count, size);
}

extern "C" void *realloc(void *block, std::size_t size)
{
    return FailsNow() ? nullptr : __libc_realloc(block, size);
}

extern "C" void free(void *block)
{
    __libc_free(block);
}

namespace {

using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

constexpr int kFiles = 40;

class AllocSweep : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (int i = 1; i <= kFiles; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "Q_P%05d.DAT", i);
            WriteFile(dir_.file(name),
                      i == kFiles ? DescFile("Acme Laser", "run.exe", "env",
                                             "tms", "rcv")
                                  : DescFile("Other Laser " + std::to_string(i),
                                             "o", "e", "t", "c"));
        }
        modulePath_ = dir_.str() + "/libr_ediv32.so";
    }
    void TearDown() override { FaultReset(); }

    // One lookup of the last file's driver, or by printer name, with
    // allocation `failAt` failing (0: none); the allocations it made go to
    // *count.
    int Lookup(long failAt, QPI_DWORD *needed, long *count,
               const char *driver = "Acme Laser")
    {
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
        std::memset(buf_, 0xAB, sizeof buf_);
        *needed = 0;
        Arm(failAt);
        int r =
            qpi::CollectInfo("qpi-plain", driver, buf_, sizeof buf_, needed);
        *count = Disarm();
        return r;
    }

    // Each of the `total` allocations of the lookup of `driver` failed in
    // turn: -1, or the whole record of `file`, never anything between, and
    // nothing left held. Returns how many failed the lookup.
    long SweepAllocations(long total, QPI_DWORD required, const char *driver,
                          const char *file)
    {
        long failed = 0;
        for (long n = 1; n <= total; n++) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                         std::to_string(total));
            long count = 0;
            QPI_DWORD needed = 0;
            int r = Lookup(n, &needed, &count, driver);
            EXPECT_GE(count, n); // the failure was reached
            if (r == -1) {
                ++failed;
                EXPECT_TRUE(needed == 100u || needed == required) << needed;
            } else {
                EXPECT_EQ(r, 1);
                EXPECT_EQ(needed, required);
                QPI_INFO_1 info;
                std::memcpy(&info, buf_, sizeof info);
                EXPECT_STREQ(info.pFileName, file);
                EXPECT_STREQ(info.pRcvEntry, "rcv");
            }
            EXPECT_EQ(FaultOutstandingBlocks(), 0);
            EXPECT_EQ(FaultOpenHandles(), 0);
            EXPECT_EQ(FaultOpenPrinters(), 0);
            if (::testing::Test::HasFailure())
                break;
        }
        return failed;
    }

    TempDir dir_;
    std::string modulePath_;
    unsigned char buf_[1024];
};

// The last file is the match, so that a failure anywhere in the search
// comes before it: none may read as "no file names the driver".
TEST_F(AllocSweep, NoFailedAllocationOfAFortyFileLookupReadsAsNoMatch)
{
    QPI_DWORD needed = 0;
    long total = 0;
    ASSERT_EQ(Lookup(0, &needed, &total), 1);
    const QPI_DWORD required = needed;
    QPI_INFO_1 info;
    std::memcpy(&info, buf_, sizeof info);
    EXPECT_STREQ(info.pFileName, "Q_P00040.DAT");
    // At the least a copy of each name and a read of each file's DRVNAME.
    ASSERT_GT(total, 2 * kFiles);

    const long failed =
        SweepAllocations(total, required, "Acme Laser", "Q_P00040.DAT");
    // Each allocation of the search is one it cannot do without.
    EXPECT_GE(failed, 2 * kFiles);
}

// By printer name, against a scheduler on a unix socket: the allocations
// of the C library (the settings' files) and of the library's exchange
// with the scheduler come first. A failure gives -1, or the whole answer
// where a block can be done without, never a half one.
TEST_F(AllocSweep, NoFailedAllocationOfALookupByPrinterNameIsHalfDone)
{
    qpitest::FakeScheduler fake("ok", dir_.str());
    ASSERT_TRUE(fake.Ready());
    setenv("CUPS_SERVER", fake.socket_path().c_str(), 1);
    WriteFile(dir_.file("Q_P00041.DAT"),
              DescFile("Fake Laser 1", "fake.exe", "env", "tms", "rcv"));
    QPI_DWORD needed = 0;
    long total = 0;
    // Twice: what the C library sets up on its first use stays.
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(Lookup(0, &needed, &total, nullptr), 1);
    const QPI_DWORD required = needed;
    ASSERT_GT(total, 2 * 2); // two questions, each a request and an answer

    const long failed =
        SweepAllocations(total, required, nullptr, "Q_P00041.DAT");
    EXPECT_GT(failed, 0);
    unsetenv("CUPS_SERVER");
}

} // namespace
