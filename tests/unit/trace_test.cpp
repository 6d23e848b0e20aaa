// A traced search and read give the untraced result, go on past it, and
// take a trace that listens to one kind of event only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desc_files.h"
#include "descfile/descfile.h"
#include "descfile/trace.h"
#include "fault_platform.h"
#include "platform/platform.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

struct Seen {
    std::vector<std::string> files; // name, then r(eached) and m(atched)
    int lines = 0;
};

void OnFile(void *context, const FileEvent &event) noexcept
{
    static_cast<Seen *>(context)->files.push_back(std::string(event.name) +
                                                  (event.reached ? " r" : "") +
                                                  (event.matched ? " m" : ""));
}

void OnLine(void *context, const LineEvent &) noexcept
{
    static_cast<Seen *>(context)->lines++;
}

class Traced : public ::testing::Test {
  protected:
    void SetUp() override
    {
        FaultReset();
        WriteFile(dir_.file("Q_P00001.DAT"),
                  DescFile("Other", "o", "e", "t", "c"));
        WriteFile(dir_.file("Q_P00002.DAT"),
                  DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
        WriteFile(dir_.file("Q_P00003.DAT"),
                  DescFile("Acme Laser", "late", "e", "t", "c"));
    }
    void TearDown() override
    {
        EXPECT_EQ(FaultOutstandingBlocks(), 0);
        EXPECT_EQ(FaultOpenHandles(), 0);
        FaultReset();
    }
    TempDir dir_;
};

// The files after the winner are reported as not reached, and the winner
// stays the first one that names the driver.
TEST_F(Traced, SearchReportsTheFilesBehindTheWinner)
{
    for (bool withLines : {false, true}) {
        SCOPED_TRACE(withLines ? "with a line listener" : "files only");
        Seen seen;
        const Trace trace = {withLines ? &OnLine : nullptr, &OnFile, &seen};
        char found[kMaxPath] = "";
        EXPECT_EQ(FindDescriptionFile("Acme Laser", dir_.str().c_str(), found,
                                      &trace),
                  1);
        EXPECT_STREQ(found, "Q_P00002.DAT");
        EXPECT_EQ(seen.files,
                  (std::vector<std::string>{
                      "Q_P00001.DAT r", "Q_P00002.DAT r m", "Q_P00003.DAT"}));
    }
}

// A trace without a file listener changes nothing either.
TEST_F(Traced, SearchWithALineListenerAloneFindsTheSame)
{
    Seen seen;
    const Trace trace = {&OnLine, nullptr, &seen};
    char found[kMaxPath] = "";
    EXPECT_EQ(
        FindDescriptionFile("Acme Laser", dir_.str().c_str(), found, &trace),
        1);
    EXPECT_STREQ(found, "Q_P00002.DAT");
    EXPECT_TRUE(seen.files.empty());
}

// A read traced for files only finds what an untraced one finds.
TEST_F(Traced, ReadWithAFileListenerAloneFindsTheSame)
{
    Seen seen;
    const Trace trace = {nullptr, &OnFile, &seen};
    char value[kMaxPath] = "";
    EXPECT_EQ(ReadComponentEntry("Q_PRUN", value, sizeof value,
                                 dir_.str().c_str(), "Q_P00002.DAT", &trace),
              7);
    EXPECT_STREQ(value, "run.exe");
    EXPECT_EQ(seen.lines, 0);
    EXPECT_TRUE(seen.files.empty());
}

} // namespace
