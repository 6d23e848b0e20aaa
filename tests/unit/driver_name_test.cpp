// QueryDriverName and CollectInfo's use of it, against a stand-in spooler
// that can misbehave at each step: the size protocol, what is left alone on
// failure, and that every printer and block taken is given back.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "fault_platform.h"
#include "platform/platform.h"
#include "query/query.h"
#include "spooler/spooler.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

// Drives the driver name lookup against a scripted spooler, first directly through QueryDriverName
// and then through CollectInfo, which asks the spooler when its caller gives no driver. The table
// rows make one step fail at a time and state the result, the reported size and whether the buffer
// may change. After each call the tests check that no printer is still open and no block still
// held. The script, the counters and the module path are shared state behind the Fault functions,
// so they are reset around each test, and the script must be set before the call it is meant for.
constexpr unsigned long kKept = 77; // a size the call must leave alone
constexpr unsigned long kNameSize = sizeof "Acme Laser"; // 11

// One call to QueryDriverName: what goes in, how the spooler behaves, and what must come back.
struct SpoolerCase {
    const char *name;
    const char *printer;
    // A row sets at most one of the first five numbers, so a failure can be traced to a single
    // step. The last member is the driver name the spooler hands out.
    FaultPrinter spooler;
    bool failAllocation;
    unsigned long capacity; // on entry; kNameSize + d is written as is
    bool nullBuffer;
    int result;
    unsigned long size; // behind pcbSize on return
    const char *copied; // nullptr: the buffer is untouched
};

// Lets a failing test print the row's name in place of a dump of the struct's bytes.
std::ostream &operator<<(std::ostream &os, const SpoolerCase &c)
{
    return os << c.name;
}

// clang-format off
const SpoolerCase kCases[] = {
    // The size protocol.
    {"size_probe", "P", {0, 0, 0, 0, 0, "Acme Laser"}, false, 0, true, 0,
     kNameSize, nullptr},
    {"capacity_exactly_length_plus_one", "P", {0, 0, 0, 0, 0, "Acme Laser"},
     false, kNameSize, false, 1, kNameSize, "Acme Laser"},
    {"capacity_generous", "P", {0, 0, 0, 0, 0, "Acme Laser"}, false, 500,
     false, 1, kNameSize, "Acme Laser"},
    {"capacity_length_without_terminator", "P",
     {0, 0, 0, 0, 0, "Acme Laser"}, false, kNameSize - 1, false, 0, kNameSize,
     nullptr},
    {"empty_driver_name", "P", {0, 0, 0, 0, 0, ""}, false, 1, false, 1, 1,
     ""},
    {"null_driver_name_reads_as_empty", "P", {0, 0, 0, 0, 0, nullptr}, false,
     1, false, 1, 1, ""},
    {"null_driver_name_size_probe", "P", {0, 0, 0, 0, 0, nullptr}, false, 0,
     true, 0, 1, nullptr},
    // No printer name: nothing is asked, the size is 0.
    {"printer_null", nullptr, {0, 0, 0, 0, 0, "Acme Laser"}, false, kKept,
     false, 0, 0, nullptr},
    {"printer_empty", "", {0, 0, 0, 0, 0, "Acme Laser"}, false, kKept, false,
     0, 0, nullptr},
    // The spooler fails: the size is left alone.
    {"unknown_printer", "P", {1801, 0, 0, 0, 0, "Acme Laser"}, false, kKept,
     false, 0, kKept, nullptr},
    {"probe_that_succeeds", "P", {0, 1, 0, 0, 0, "Acme Laser"}, false, kKept,
     false, 0, kKept, nullptr},
    {"probe_with_other_error", "P", {0, 0, 6, 0, 0, "Acme Laser"}, false,
     kKept, false, 0, kKept, nullptr},
    {"probe_reporting_no_size", "P", {0, 0, 0, 1, 0, "Acme Laser"}, false,
     kKept, false, 0, kKept, nullptr},
    {"fetch_fails", "P", {0, 0, 0, 0, 31, "Acme Laser"}, false, kKept, false,
     0, kKept, nullptr},
    {"record_block_not_allocated", "P", {0, 0, 0, 0, 0, "Acme Laser"}, true,
     kKept, false, 0, kKept, nullptr},
};
// clang-format on

class Spooler : public ::testing::TestWithParam<SpoolerCase> {
  protected:
    void SetUp() override { FaultReset(); }
    // Resetting here as well keeps a scripted printer or a pending allocation failure from
    // reaching a later test.
    void TearDown() override { FaultReset(); }
};

TEST_P(Spooler, SizeProtocolAndCleanUp)
{
    const SpoolerCase &c = GetParam();
    FaultSetPrinter(&c.spooler);
    // Armed last, just before the call, so that the allocation that fails is the first one
    // QueryDriverName makes.
    if (c.failAllocation)
        FaultFailAllocation(1);

    // Larger than the biggest capacity in the table, 500, and filled with a marker so that a stray
    // write is visible.
    char buf[600];
    std::memset(buf, '#', sizeof buf);
    unsigned long size = c.capacity;
    int result =
        QueryDriverName(c.printer, c.nullBuffer ? nullptr : buf, &size);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(size, c.size);
    if (c.copied != nullptr) {
        // Counts the terminator, so the comparison covers it too. For "Acme Laser" n is 11, and
        // buf[11] must still hold the marker even when the capacity was 500: the rest is not
        // padded.
        size_t n = std::strlen(c.copied) + 1;
        EXPECT_EQ(std::string(buf, n), std::string(c.copied, n));
        EXPECT_EQ(buf[n], '#');
    } else {
        EXPECT_EQ(buf[0], '#');
    }
    EXPECT_EQ(FaultOpenPrinters(), 0);
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
    // The count includes failed attempts: the unknown printer row also expects 1. One open covers
    // both the size probe and the fetch.
    bool asked = c.printer != nullptr && *c.printer != '\0';
    EXPECT_EQ(FaultPrinterOpenCount(), asked ? 1 : 0);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Spooler, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return info.param.name; });

// ---- CollectInfo asks the spooler when the caller names no driver --------

class SpoolerLookup : public ::testing::Test {
  protected:
    void SetUp() override
    {
        FaultReset();
        // The description file is written to the directory this path points into, which is where
        // CollectInfo has to find it. The string is a member so that the pointer handed over stays
        // valid for the whole test.
        modulePath_ = dir_.str() + PlatPathSeparator() + "libr_ediv32";
        FaultSetModulePath(modulePath_.c_str());
        qpitest::WriteFile(dir_.file("Q_P00001.DAT"),
                           "[Install]\nDRVNAME=Acme Laser\n"
                           "REGENTER=\"Q_PRUN\",\"run\"\n"
                           "REGENTER=\"Q_PENV\",\"env\"\n"
                           "REGENTER=\"Q_PTMS\",\"tms\"\n"
                           "REGENTER=\"Q_PRCV\",\"rcv\"\n");
    }
    void TearDown() override { FaultReset(); }

    int Collect(const FaultPrinter &spooler, const char *driver,
                QPI_DWORD *needed)
    {
        // The printer is passed by address, and some callers pass a temporary. It lives until the
        // full expression with the Collect call ends, which covers CollectInfo.
        FaultSetPrinter(&spooler);
        *needed = 0;
        return CollectInfo("P", driver, buf_, sizeof buf_, needed);
    }

    qpitest::TempDir dir_;
    std::string modulePath_;
    unsigned char buf_[512];
};

TEST_F(SpoolerLookup, DriverNameComesFromTheSpoolerInTwoCalls)
{
    QPI_DWORD needed = 0;
    // Null and the empty string must both mean that no driver was named.
    for (const char *driver : {static_cast<const char *>(nullptr), ""}) {
        // Starts the open count at zero for each driver value; without it the second pass would
        // see 4 and not 2. The module path is set again after the reset.
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
        ASSERT_EQ(Collect({0, 0, 0, 0, 0, "ACME laser"}, driver, &needed), 1);
        QPI_INFO_1 info;
        // Copied out because a byte array need not be aligned for the struct.
        std::memcpy(&info, buf_, sizeof info);
        EXPECT_STREQ(info.pFileName, "Q_P00001.DAT");
        EXPECT_STREQ(info.pRunEntry, "run");
        EXPECT_EQ(FaultPrinterOpenCount(), 2); // the size, then the name
        EXPECT_EQ(FaultOpenPrinters(), 0);
        EXPECT_EQ(FaultOutstandingBlocks(), 0);
    }
}

TEST_F(SpoolerLookup, SpoolerAnswersThatFindNoFile)
{
    // Tells two outcomes apart: -1 when the spooler itself fails, 0 when it answers but no file
    // matches the name. The long name begins with the right driver name and still must not match.
    // The needed size is 100 either way.
    struct {
        const char *name;
        FaultPrinter spooler;
        int result;
    } cases[] = {
        {"unknown printer", {1801, 0, 0, 0, 0, "Acme Laser"}, -1},
        {"probe succeeds", {0, 1, 0, 0, 0, "Acme Laser"}, -1},
        {"fetch fails", {0, 0, 0, 0, 31, "Acme Laser"}, -1},
        {"empty driver name", {0, 0, 0, 0, 0, ""}, 0},
        {"null driver name", {0, 0, 0, 0, 0, nullptr}, 0},
        {"no description file", {0, 0, 0, 0, 0, "Other Laser"}, 0},
        {"driver name of 150 characters",
         {0, 0, 0, 0, 0,
          "Acme Laser Acme Laser Acme Laser Acme Laser Acme Laser Acme Laser "
          "Acme Laser Acme Laser Acme Laser Acme Laser Acme Laser Acme Laser "
          "Acme Laser Acme"},
         0},
    };
    for (const auto &c : cases) {
        QPI_DWORD needed = 0;
        EXPECT_EQ(Collect(c.spooler, nullptr, &needed), c.result) << c.name;
        EXPECT_EQ(needed, 100u) << c.name;
        EXPECT_EQ(FaultOpenPrinters(), 0) << c.name;
        EXPECT_EQ(FaultOutstandingBlocks(), 0) << c.name;
    }
}

TEST_F(SpoolerLookup, EveryFailedAllocationOnTheSpoolerPathFails)
{
    FaultPrinter spooler = {0, 0, 0, 0, 0, "Acme Laser"};
    QPI_DWORD needed = 0;
    // A run without failures comes first, to learn how many allocations the path makes. The loop
    // then fails each of them in turn.
    ASSERT_EQ(Collect(spooler, nullptr, &needed), 1);
    const long allocations = FaultAllocationCount();
    for (long n = 1; n <= allocations; n++) {
        // Restarts the allocation count, so that n is counted from the start of this run.
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
        FaultFailAllocation(n);
        // Must be -1 and not 0, or running out of memory would look like a driver without a
        // description file.
        EXPECT_EQ(Collect(spooler, nullptr, &needed), -1) << "allocation " << n;
        EXPECT_EQ(needed, 100u) << "allocation " << n;
        EXPECT_EQ(FaultOpenPrinters(), 0) << "allocation " << n;
        EXPECT_EQ(FaultOutstandingBlocks(), 0) << "allocation " << n;
    }
}

} // namespace
