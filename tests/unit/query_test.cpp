// CollectInfo against the fault layer: every failure path releases what it
// took, and a description file that changes between the two passes never
// overruns a slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fault_platform.h"
#include "platform/platform.h"
#include "query/query.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::TempDir;
using qpitest::WriteFile;

std::string DescFile(const std::string &run)
{
    return "[Install]\n"
           "DRVNAME=Acme Laser\n"
           "REGENTER=\"Q_PRUN\",\"" +
           run +
           "\"\n"
           "REGENTER=\"Q_PENV\",\"env\"\n"
           "REGENTER=\"Q_PTMS\",\"tms\"\n"
           "REGENTER=\"Q_PRCV\",\"rcv\"\n";
}

class Query : public ::testing::Test {
  protected:
    void SetUp() override
    {
        FaultReset();
        modulePath_ = dir_.str() + PlatPathSeparator() + "libr_ediv32";
        FaultSetModulePath(modulePath_.c_str());
        WriteFile(dir_.file("Q_P00001.DAT"), DescFile("run.exe"));
    }
    void TearDown() override { FaultReset(); }

    int Collect(unsigned char *info, QPI_DWORD cb, QPI_DWORD *needed)
    {
        return CollectInfo("Printer", "Acme Laser", info, cb, needed);
    }

    TempDir dir_;
    std::string modulePath_;
};

TEST_F(Query, EveryFailedAllocationFailsTheCallAndLeaksNothing)
{
    unsigned char buf[256];
    QPI_DWORD needed = 0;
    ASSERT_EQ(Collect(buf, sizeof buf, &needed), 1);
    ASSERT_EQ(FaultOutstandingBlocks(), 0);
    const long allocations = FaultAllocationCount();
    ASSERT_GE(allocations, 4); // directory, file name, pattern, scratch

    for (long n = 1; n <= allocations; n++) {
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
        FaultFailAllocation(n);
        needed = 0;
        EXPECT_EQ(Collect(buf, sizeof buf, &needed), -1) << "allocation " << n;
        EXPECT_EQ(needed, 100u) << "allocation " << n;
        EXPECT_EQ(FaultOutstandingBlocks(), 0) << "allocation " << n;
    }
}

TEST_F(Query, NothingIsLeakedOnTheOtherPaths)
{
    unsigned char buf[256];
    QPI_DWORD needed = 0;
    EXPECT_EQ(CollectInfo("Printer", "Nobody", buf, sizeof buf, &needed), 0);
    EXPECT_EQ(Collect(buf, 10, &needed), -1);
    EXPECT_EQ(CollectInfo("Printer", nullptr, buf, sizeof buf, &needed), -1);
    WriteFile(dir_.file("Q_P00001.DAT"),
              "[Install]\nDRVNAME=Acme Laser\nREGENTER=\"Q_PRUN\",\"r\"\n");
    EXPECT_EQ(Collect(buf, sizeof buf, &needed), -1);
    EXPECT_EQ(needed, 100u);
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
}

TEST_F(Query, CutModulePathFailsTheCall)
{
    std::string longPath(300, 'm');
    FaultSetModulePath(longPath.c_str());
    unsigned char buf[256];
    QPI_DWORD needed = 0;
    EXPECT_EQ(Collect(buf, sizeof buf, &needed), -1);
    EXPECT_EQ(needed, 100u);
}

TEST_F(Query, NullBufferLargeEnoughIsRefusedWithTheSize)
{
    QPI_DWORD needed = 0;
    EXPECT_EQ(Collect(nullptr, 4096, &needed), -1);
    // Header, then slots of 16 ("Q_P00001.DAT"), 8 ("run.exe"), 4, 4, 4.
    EXPECT_EQ(needed, kHeaderSize + 16 + 8 + 4 + 4 + 4);
}

// Rewrites the description file when the copy pass opens it: the four
// measuring reads are opens 1 to 4.
struct Rewrite {
    std::string path;
    std::string bytes;
};

void RewriteOnCopyPass(const char *, long openNumber, void *context)
{
    auto *rewrite = static_cast<Rewrite *>(context);
    if (openNumber == 5)
        WriteFile(rewrite->path, rewrite->bytes);
}

TEST_F(Query, FileChangedBetweenThePassesNeverOverrunsASlot)
{
    struct {
        const char *run;
        int result;
    } cases[] = {
        {"run-it-now.exe", -1}, // longer: would overrun its slot
        {"r.exe", -1},          // shorter: the record's sizes would lie
        {"RUN.EXE", 1},         // same length: the value read is copied
    };
    for (const auto &c : cases) {
        WriteFile(dir_.file("Q_P00001.DAT"), DescFile("run.exe"));
        Rewrite rewrite{dir_.file("Q_P00001.DAT"), DescFile(c.run)};
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
        FaultSetFileOpenHook(RewriteOnCopyPass, &rewrite);

        std::vector<unsigned char> buf(256, 0xAB);
        QPI_DWORD needed = 0;
        EXPECT_EQ(Collect(buf.data(), (QPI_DWORD)buf.size(), &needed), c.result)
            << c.run;
        const QPI_DWORD expected = kHeaderSize + 16 + 8 + 4 + 4 + 4;
        EXPECT_EQ(needed, expected) << c.run;
        EXPECT_GE(FaultFileOpenCount(), 5) << c.run;
        // The run slot is bytes [header + 16, header + 24): "run.exe" fills
        // it; nothing past the record is ever written.
        for (size_t i = expected; i < buf.size(); i++)
            ASSERT_EQ(buf[i], 0xAB) << c.run << ", byte " << i;
        if (c.result == 1) {
            QPI_INFO_1 info;
            std::memcpy(&info, buf.data(), sizeof info);
            EXPECT_STREQ(info.pRunEntry, "RUN.EXE");
        }
        EXPECT_EQ(FaultOutstandingBlocks(), 0);
    }
}

} // namespace
