// Every platform call of a successful lookup, failed in turn: each failure
// must give the answer a lookup gives when that service fails (with 100
// behind pcbNeeded while the size is not known yet, the required size once
// it is) and leave no block, file, search or printer held.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "desc_files.h"
#include "fault_platform.h"
#include "platform/platform.h"
#include "query/query.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

const FaultPrinter kSpooler = {0, 0, 0, 0, 0, "Acme Laser"};

int Index(FaultKind kind)
{
    return static_cast<int>(kind);
}

// What the failure of one service means for a lookup: -1 when the library
// cannot read what it must, 0 when it sees no description file naming the
// driver (no search, no DRVNAME). No default: a new service must be given
// its meaning here.
int Expected(FaultKind kind)
{
    switch (kind) {
    case FaultKind::kFindFirst:
    case FaultKind::kFindNext:
    case FaultKind::kReadProfileString:
        return 0;
    case FaultKind::kGetModuleFileName:
    case FaultKind::kAlloc:
    case FaultKind::kTextOpen:
    case FaultKind::kTextRead:
    case FaultKind::kOpenPrinter:
    case FaultKind::kGetPrinterLevel2:
        return -1;
    }
    return -1;
}

class FaultSweep : public ::testing::Test {
  protected:
    void SetUp() override
    {
        modulePath_ = dir_.str() + PlatPathSeparator() + "libr_ediv32";
        Prepare();
    }
    void TearDown() override { FaultReset(); }

    // Fresh counters, the module path, and the stand-in spooler.
    void Prepare()
    {
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
        FaultSetPrinter(&kSpooler);
    }

    // A lookup with the driver name given, or asked of the spooler; a
    // size probe passes no buffer.
    int Lookup(bool bySpooler, QPI_DWORD *needed, bool probe = false)
    {
        std::memset(buf_, 0xAB, sizeof buf_);
        *needed = 0;
        return CollectInfo("P", bySpooler ? nullptr : "Acme Laser",
                           probe ? nullptr : buf_, probe ? 0 : sizeof buf_,
                           needed);
    }

    void ExpectRecord(const char *file) const
    {
        QPI_INFO_1 info;
        std::memcpy(&info, buf_, sizeof info);
        EXPECT_STREQ(info.pFileName, file);
        EXPECT_STREQ(info.pRunEntry, "run.exe");
        EXPECT_STREQ(info.pRcvEntry, "rcv");
    }

    TempDir dir_;
    std::string modulePath_;
    unsigned char buf_[1024];
};

// The one description file of the directory names the driver: whatever
// fails, the lookup cannot succeed.
TEST_F(FaultSweep, EveryFailureOfAOneFileLookupFailsIt)
{
    // Two and a half blocks of comments in front, so that each read of the
    // file takes three blocks and a read can fail at each of them.
    std::string comments;
    while (comments.size() < kTextBlockSize * 5 / 2)
        comments += "; comment line of no consequence\n";
    WriteFile(dir_.file("Q_P00001.DAT"),
              comments +
                  DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
    for (bool bySpooler : {false, true}) {
        // Calls up to the required size: those of a size probe.
        Prepare();
        QPI_DWORD needed = 0;
        ASSERT_EQ(Lookup(bySpooler, &needed, true), -1);
        const QPI_DWORD required = needed;
        long measured[kFaultKindCount];
        for (int k = 0; k < kFaultKindCount; k++)
            measured[k] = FaultCalls(static_cast<FaultKind>(k));

        Prepare();
        ASSERT_EQ(Lookup(bySpooler, &needed), 1);
        ASSERT_EQ(needed, required);
        ExpectRecord("Q_P00001.DAT");
        long calls[kFaultKindCount];
        for (int k = 0; k < kFaultKindCount; k++)
            calls[k] = FaultCalls(static_cast<FaultKind>(k));
        EXPECT_GE(calls[Index(FaultKind::kTextRead)], 8 * 3); // 8 reads
        EXPECT_EQ(calls[Index(FaultKind::kOpenPrinter)], bySpooler ? 2 : 0);

        for (int k = 0; k < kFaultKindCount; k++) {
            const FaultKind kind = static_cast<FaultKind>(k);
            for (long n = 1; n <= calls[k]; n++) {
                Prepare();
                FaultFail(kind, n);
                int r = Lookup(bySpooler, &needed);
                SCOPED_TRACE(std::string(FaultKindName(kind)) + " " +
                             std::to_string(n) +
                             (bySpooler ? ", by spooler" : ", by driver"));
                // The copy pass fails with the size already reported.
                const bool copying = n > measured[k];
                ASSERT_EQ(r, copying ? -1 : Expected(kind));
                ASSERT_EQ(needed, copying ? required : 100u);
                ASSERT_EQ(FaultOutstandingBlocks(), 0);
                ASSERT_EQ(FaultOpenHandles(), 0);
            }
        }
    }
}

// Two files before the match: a failure while a file that does not name
// the driver is looked at may leave the lookup whole, but never half done.
TEST_F(FaultSweep, FailuresOfAManyFileLookupGiveWholeAnswersOnly)
{
    WriteFile(dir_.file("Q_P00001.DAT"),
              DescFile("Other Laser", "other", "e", "t", "c"));
    WriteFile(dir_.file("Q_P00002.DAT"), "; no [Install] here\n");
    WriteFile(dir_.file("Q_P00003.DAT"),
              DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
    Prepare();
    QPI_DWORD needed = 0;
    ASSERT_EQ(Lookup(false, &needed), 1);
    const QPI_DWORD required = needed;
    long calls[kFaultKindCount];
    for (int k = 0; k < kFaultKindCount; k++)
        calls[k] = FaultCalls(static_cast<FaultKind>(k));
    EXPECT_EQ(calls[Index(FaultKind::kFindNext)], 2);

    int whole = 0;
    for (int k = 0; k < kFaultKindCount; k++) {
        const FaultKind kind = static_cast<FaultKind>(k);
        for (long n = 1; n <= calls[k]; n++) {
            Prepare();
            FaultFail(kind, n);
            int r = Lookup(false, &needed);
            SCOPED_TRACE(std::string(FaultKindName(kind)) + " " +
                         std::to_string(n));
            if (r == 1) {
                ++whole;
                EXPECT_EQ(needed, required);
                ExpectRecord("Q_P00003.DAT");
            } else if (r == -1) {
                EXPECT_TRUE(needed == 100u || needed == required) << needed;
            } else {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(needed, 100u);
            }
            ASSERT_EQ(FaultOutstandingBlocks(), 0);
            ASSERT_EQ(FaultOpenHandles(), 0);
        }
    }
    // Failing the DRVNAME read of the first two files is harmless.
    EXPECT_EQ(whole, 2);
}

} // namespace
