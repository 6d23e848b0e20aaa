// qpi-info check while the platform fails: every call of the library's
// reader and search that check makes, failed in turn. Each failure must
// give either a report that tells what it could not read, or the out of
// memory that the program turns into its one-line error; never a report
// that passes a failed read off as the file's contents, and never a block,
// file or search left held.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "desc_files.h"
#include "fault_platform.h"
#include "platform/platform.h"
#include "temp_dir.h"

namespace {

using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

// What a file report says, as one string, so that two can be compared.
std::string Describe(const qpiinfo::FileReport &f)
{
    std::string s = f.name + " driver=" + f.driver +
                    " full=" + std::to_string(f.driverFullLength) +
                    " readable=" + std::to_string(f.readable);
    for (const auto &c : f.components)
        s += " [" + std::to_string(c.found) + ":" + c.value + "@" +
             std::to_string(c.line) + "]";
    for (const auto &l : f.lines)
        s += " " + std::to_string(l.line) + ":" +
             std::string(qpiinfo::ReasonId(l.reason));
    return s;
}

std::vector<std::string> Names(const qpiinfo::Report &r)
{
    std::vector<std::string> names;
    for (const auto &f : r.files)
        names.push_back(f.name);
    return names;
}

class CheckFaults : public ::testing::Test {
  protected:
    void TearDown() override { FaultReset(); }

    // One check under the fault set up; false when it ran out of memory.
    // Every file is read by the library's own reads of the file, not from
    // a copy, so that each of those reads can fail.
    bool Check(qpiinfo::Report *report)
    {
        qpiinfo::CheckSettings settings;
        settings.libraryReads = true;
        try {
            *report = qpiinfo::CheckDirectory(dir_.str(), settings);
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    TempDir dir_;
};

TEST_F(CheckFaults, EveryFailureIsReportedAsSuchAndHoldsNothing)
{
    // Comments over two blocks in front, so that each read of the first
    // file takes three blocks and can fail at each of them.
    std::string comments;
    while (comments.size() < qpi::kFileBlockSize * 5 / 2)
        comments += "; comment line of no consequence\n";
    WriteFile(dir_.file("Q_P00001.DAT"),
              comments +
                  DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
    // A second file with an entry that is ignored, and one value missing.
    WriteFile(dir_.file("Q_P00002.DAT"),
              DescFile("Other Laser", "", "e", "t", "c") +
                  "REGENTER =\"Q_PRUN\",\"x\"\n");

    FaultReset();
    qpiinfo::Report base;
    ASSERT_TRUE(Check(&base));
    ASSERT_EQ(Names(base),
              (std::vector<std::string>{"Q_P00001.DAT", "Q_P00002.DAT"}));
    ASSERT_TRUE(base.files[0].readable);
    ASSERT_TRUE(base.files[1].readable);
    long calls[kFaultKindCount];
    for (int k = 0; k < kFaultKindCount; k++)
        calls[k] = FaultCalls(static_cast<FaultKind>(k));
    // The search's own block, so that running out of memory is tried.
    EXPECT_GE(calls[static_cast<int>(FaultKind::kAlloc)], 1);
    // Four traced reads of each file, each over all of it.
    EXPECT_EQ(calls[static_cast<int>(FaultKind::kFileOpen)], 8);
    EXPECT_GE(calls[static_cast<int>(FaultKind::kFileRead)], 4 * 3 + 4);
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
    EXPECT_EQ(FaultOpenHandles(), 0);

    for (int k = 0; k < kFaultKindCount; k++) {
        const FaultKind kind = static_cast<FaultKind>(k);
        for (long n = 1; n <= calls[k]; n++) {
            SCOPED_TRACE(std::string(FaultKindName(kind)) + " " +
                         std::to_string(n));
            FaultReset();
            FaultFail(kind, n);
            qpiinfo::Report r;
            const bool reported = Check(&r);
            ASSERT_EQ(FaultOutstandingBlocks(), 0);
            ASSERT_EQ(FaultOpenHandles(), 0);

            // Without memory the search cannot start: that is no report.
            if (kind == FaultKind::kAlloc) {
                EXPECT_FALSE(reported);
                continue;
            }
            ASSERT_TRUE(reported);
            // A failed listing ends the search early, as the library's
            // own does: the files before it are there.
            if (kind == FaultKind::kFindFirst || kind == FaultKind::kFindNext) {
                std::vector<std::string> expect = Names(base);
                expect.resize(kind == FaultKind::kFindFirst
                                  ? 0
                                  : static_cast<std::size_t>(n));
                EXPECT_EQ(Names(r), expect);
                continue;
            }
            ASSERT_EQ(Names(r), Names(base));
            int changed = 0;
            for (std::size_t i = 0; i < r.files.size(); i++) {
                const qpiinfo::FileReport &f = r.files[i];
                if (Describe(f) == Describe(base.files[i]))
                    continue;
                changed++;
                if (kind == FaultKind::kReadProfileString) {
                    // The profile reader gives its default: no DRVNAME, as
                    // the library then sees it.
                    EXPECT_TRUE(f.driver.empty() || f.driverFullLength == 0)
                        << Describe(f);
                } else {
                    // A read that failed is never shown as the file's
                    // contents: the file is marked as not read.
                    EXPECT_FALSE(f.readable) << Describe(f);
                }
            }
            EXPECT_LE(changed, 1);
            // Each open reads a file that holds the section: its failure
            // always shows.
            if (kind == FaultKind::kFileOpen ||
                kind == FaultKind::kReadProfileString) {
                EXPECT_EQ(changed, 1);
            }
        }
    }
}

} // namespace
