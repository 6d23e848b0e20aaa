// Lookups by printer name alone, against a real print spooler filled with
// printers whose drivers have chosen names: the built library loaded beside
// fixture description files, and the spooler layer underneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "desc_files.h"
#include "fault_platform.h"
#include "spooler_call.h"
#include "json_check.h"
#include "library_loader.h"
#include "platform/platform.h"
#include "r_ediv32.h"
#include "run_program.h"
#include "spooler/spooler.h"
#include "temp_dir.h"
#include "test_spooler.h"
#include "test_threads.h"

namespace {

using namespace qpi;

namespace fs = std::filesystem;
using qpitest::DescFile;
using qpitest::TestSpooler;

// A file, Q_P00002.DAT, does name this driver in full, so a lookup that finds nothing for qpi-long
// is due to the name's length and not to an absent file.
const std::string kLongDriver =
    "Long Driver Name " + std::string(120, 'x') + " End"; // 141 characters
// The blank after \xE9 ends the hex escape; a hex digit there would be read as part of it.
const std::string kLatinDriver = "Caf\xE9 Laser";         // Latin-1 e-acute

struct Printer {
    std::string name;
    // Empty for a printer that is to have no driver name.
    std::string driver;
};

// Built afresh on each call. World adds these printers and the Query tests compare the spooler's
// answers with the same list, so it must come out the same each time.
std::vector<Printer> Printers()
{
    std::vector<Printer> list = {
        {"qpi-plain", "Acme Laser 5"},
        {"qpi-case", "ACME laser 5"},
        {"qpi-empty", ""},
        {"qpi-long", kLongDriver},
        {"qpi-latin", kLatinDriver},
        {"qpi-unmatched", "Nobody's Driver"},
    };
    // One printer and one driver per test thread, so that an answer handed to the wrong thread
    // shows by its content.
    for (int t = 0; t < qpitest::TestThreads(); t++)
        list.push_back({"qpi-thread-" + std::to_string(t),
                        "Thread Driver " + std::to_string(t)});
    return list;
}

// The spooler, its printers and the installed library, for the whole
// program: adding printers costs more than all the lookups.
class World : public ::testing::Environment {
  public:
    // A fatal failure here keeps googletest from running any test, so the tests use the library
    // and the directory without checking that they exist.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(spooler_.Start(&error)) << error;
        for (const auto &p : Printers())
            ASSERT_TRUE(spooler_.AddTestPrinter(p.name, p.driver, &error))
                << error;

        dir_ = std::make_unique<qpitest::TempDir>("qpi-spooler");
        // Only the driver name and the run entry vary. The run entry is the mark by which the
        // tests tell which file's record came back.
        auto write = [&](const std::string &file, const std::string &driver,
                         const std::string &run) {
            qpitest::WriteFile(dir_->file(file),
                               DescFile(driver, run, "env", "tms", "rcv"));
        };
        write("Q_P00001.DAT", "Acme Laser 5", "run-acme");
        write("Q_P00002.DAT", kLongDriver, "run-long");
        // Written in the form in which the spooler gives the name back, since that is what the
        // lookup has to match, and not in the bytes the printer was added with.
        write("Q_P00003.DAT", TestSpooler::Reported(kLatinDriver), "run-latin");
        for (int t = 0; t < qpitest::TestThreads(); t++)
            write(qpitest::ThreadFileName(t),
                  "Thread Driver " + std::to_string(t),
                  "run-" + std::to_string(t));
        // The files are written beside the library's copy, under the directory the tests own, so
        // no file next to the built library plays a part.
        fs::copy_file(QPI_LIBRARY_PATH, dir_->file(QPI_LIBRARY_NAME));
        // qpi-info beside it, as the packages install them.
        tool_ = dir_->file(fs::path(QPI_TOOL_PATH).filename().string());
        fs::copy_file(qpitest::NativePath(QPI_TOOL_PATH), tool_);
#ifndef _WIN32
        // The link's target is a bare file name, which resolves in the link's own directory and so
        // leads to the copy made above.
        fs::create_symlink(QPI_LIBRARY_NAME, dir_->file(QPI_LIBRARY_SONAME));
#endif
        library_ =
            std::make_unique<qpitest::Library>(dir_->file(QPI_LIBRARY_NAME));
        ASSERT_NE(library_->fn(), nullptr) << library_->error();
    }
    // The library is let go before the directory that holds its file: Windows does not delete a
    // DLL that is still loaded. The spooler is not stopped here.
    void TearDown() override
    {
        library_.reset();
        dir_.reset();
    }

    // Usable only between SetUp and TearDown; outside them library_ is null.
    static PFN_QPI_GETINFO fn()
    {
        return library_->fn();
    }
    static const std::string &tool()
    {
        return tool_;
    }
    static std::string library()
    {
        return dir_->file(QPI_LIBRARY_NAME);
    }
    // A reference to the one spooler, so that SchedulerGone can stop it and start it again for
    // everyone.
    static TestSpooler &spooler()
    {
        return spooler_;
    }

  private:
    // Static, because tests reach the world through the class and never hold the World object,
    // which belongs to googletest.
    static TestSpooler spooler_;
    static std::unique_ptr<qpitest::TempDir> dir_;
    static std::unique_ptr<qpitest::Library> library_;
    static std::string tool_;
};

TestSpooler World::spooler_;
std::unique_ptr<qpitest::TempDir> World::dir_;
std::unique_ptr<qpitest::Library> World::library_;
std::string World::tool_;

struct Answer {
    // 1 for a record, 0 when the printer is known but no file matches its driver, -1 for a
    // failure.
    int result = 0;
    // The record's size in bytes, or 100 when there is no record to fetch.
    QPI_DWORD needed = 0;
    std::string file; // of a record, when the result is 1
    std::string run;
};

// A caller's two steps: ask for the size, then fetch into that many bytes.
Answer Lookup(const char *printer, const char *driver = nullptr)
{
    Answer a;
    // With no buffer even a lookup that finds its record gives -1, and leaves the size needed in
    // a.needed.
    a.result = World::fn()(printer, driver, 1, nullptr, 0, &a.needed);
    // -1 alone does not tell a size from a failure; the 100 does. An unknown printer gives -1 and
    // 100 and ends here, as does a result of 0, while -1 with any other number goes on to the
    // fetch.
    if (a.result != -1 || a.needed == 100)
        return a;
    std::vector<unsigned char> buf(a.needed);
    // a.needed is passed twice: its value, read before the call, is the capacity, and its address
    // takes the size the call reports. The buffer has not one byte to spare, so a probe that asked
    // for too little would fail here.
    a.result = World::fn()(printer, driver, 1, buf.data(), a.needed, &a.needed);
    if (a.result == 1) {
        // Copied out of the byte buffer rather than read through a cast pointer, which keeps clear
        // of the aliasing rules.
        QPI_INFO_1 info;
        std::memcpy(&info, buf.data(), sizeof info);
        // Taken as strings while buf still exists; it is gone when the function returns.
        a.file = info.pFileName;
        a.run = info.pRunEntry;
    }
    return a;
}

// ---- Lookups by printer name ---------------------------------------------

struct NameCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    std::string printer;
    int result;
    std::string run; // of the record found; empty: 100 behind pcbNeeded
};

// googletest finds this by the argument's namespace and uses it in its messages; without it a case
// would be shown as raw bytes.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

// A result of 0 means that the spooler knows the printer but no file fits its driver, -1 that it
// knows no such printer. For example, qpi-case has the driver "ACME laser 5", which matches "Acme
// Laser 5" in Q_P00001.DAT and so gives run-acme.
const NameCase kNameCases[] = {
    {"known_printer", "qpi-plain", 1, "run-acme"},
    {"printer_name_in_other_case", "QPI-Plain", 1, "run-acme"},
    {"driver_name_in_other_case", "qpi-case", 1, "run-acme"},
    {"non_ascii_driver_name", "qpi-latin", 1, "run-latin"},
    {"empty_driver_name", "qpi-empty", 0, ""},
    // DRVNAME is read in 63 characters: a longer driver name never matches.
    {"driver_name_of_141_characters", "qpi-long", 0, ""},
    {"no_description_file_for_the_driver", "qpi-unmatched", 0, ""},
    {"unknown_printer", "qpi-nobody", -1, ""},
    // Names no CUPS printer can have, nor any printer added here.
    {"name_with_blank", "qpi plain", -1, ""},
    {"name_reaching_up", "../qpi-plain", -1, ""},
    {"name_with_query", "qpi-plain?x=1", -1, ""},
    {"name_with_fragment", "qpi-plain#x", -1, ""},
    {"name_of_200_characters", std::string(200, 'q'), -1, ""},
};

class ByName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ByName, ResultAndRecord)
{
    const NameCase &c = GetParam();
    // A null and an empty driver name must both leave the driver to the spooler. The cast gives
    // the list one element type; from nullptr and a literal none could be deduced.
    for (const char *driver : {static_cast<const char *>(nullptr), ""}) {
        Answer a = Lookup(c.printer.c_str(), driver);
        EXPECT_EQ(a.result, c.result);
        // 100 is expected for 0 as well as for -1: neither has a record whose size could be given.
        if (c.run.empty()) {
            EXPECT_EQ(a.needed, 100u);
        } else {
            EXPECT_EQ(a.run, c.run);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ByName, ::testing::ValuesIn(kNameCases),
                         [](const auto &info) { return info.param.name; });

TEST(ByNameGiven, DriverNameFromTheCallerWinsOverTheSpooler)
{
    // By its name alone qpi-unmatched gives 0, as kNameCases shows, so a 1 here can only come from
    // the driver name passed in.
    Answer a = Lookup("qpi-unmatched", "Acme Laser 5");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.file, "Q_P00001.DAT");
}

// ---- The spooler layer itself ----------------------------------------------

class Query : public ::testing::Test {
  protected:
    void SetUp() override { FaultReset(); }
    // Each test must have closed every printer it opened and freed every block. The counts are
    // read before the reset, and EXPECT lets the reset run even when they are wrong.
    void TearDown() override
    {
        EXPECT_EQ(FaultOpenPrinters(), 0);
        EXPECT_EQ(FaultOutstandingBlocks(), 0);
        FaultReset();
    }
};

TEST_F(Query, CapacityOfLengthPlusOneCopiesAndLengthAloneRefuses)
{
    // sizeof counts the terminating NUL: 12 characters make 13 bytes.
    const unsigned long size = sizeof "Acme Laser 5";
    char buf[64];
    // The filler shows later which bytes the call wrote.
    std::memset(buf, '#', sizeof buf);
    unsigned long cb = 0;
    EXPECT_EQ(QueryDriverName("qpi-plain", nullptr, &cb), 0);
    EXPECT_EQ(cb, size);

    // 12 bytes would hold the characters but not the NUL. The call must refuse, report 13 and
    // leave the buffer untouched rather than cut the name short.
    cb = size - 1;
    EXPECT_EQ(QueryDriverName("qpi-plain", buf, &cb), 0);
    EXPECT_EQ(cb, size);
    EXPECT_EQ(buf[0], '#');

    cb = size;
    EXPECT_EQ(QueryDriverName("qpi-plain", buf, &cb), 1);
    EXPECT_EQ(cb, size);
    EXPECT_STREQ(buf, "Acme Laser 5");
    // The byte after the 13 that were allowed still holds the filler, so nothing was written past
    // the capacity.
    EXPECT_EQ(buf[size], '#');
}

TEST_F(Query, SpoolerReportsDriverNamesAsItHasThem)
{
    for (const auto &p : Printers()) {
        // Room for the longest name in the list, 141 characters, with plenty to spare.
        char buf[512];
        unsigned long cb = sizeof buf;
        // The empty driver name of qpi-empty counts as a success at this layer, with a size of 1
        // for the NUL; it is the lookup above that gives 0 for it.
        ASSERT_EQ(QueryDriverName(p.name.c_str(), buf, &cb), 1) << p.name;
        EXPECT_EQ(std::string(buf), TestSpooler::Reported(p.driver)) << p.name;
        EXPECT_EQ(cb, std::strlen(buf) + 1) << p.name;
    }
}

TEST_F(Query, UnknownPrinterLeavesTheSizeAlone)
{
    // A buffer that is too small also gives 0 but changes the size. A size left as it was is what
    // marks a failure of another kind.
    unsigned long cb = 77;
    char buf[64];
    EXPECT_EQ(QueryDriverName("qpi-nobody", buf, &cb), 0);
    EXPECT_EQ(cb, 77u);
}

TEST_F(Query, OpeningFailsWithTheSpoolersErrors)
{
    struct {
        const char *name;
        unsigned long error;
    } cases[] = {
        {"qpi-nobody", 1801}, // ERROR_INVALID_PRINTER_NAME
        {"", 87},             // ERROR_INVALID_PARAMETER
    };
    for (const auto &c : cases) {
        PlatPrinter *printer = nullptr;
        EXPECT_EQ(PlatOpenPrinter(c.name, qpitest::OneCall(), &printer), 0)
            << c.name;
        // Read before PlatClosePrinter, so that no other platform call comes between the failure
        // and its error.
        EXPECT_EQ(PlatLastError(), c.error) << c.name;
        // Should an open succeed against expectation, its handle is still given back and the check
        // in TearDown does not fail on top.
        PlatClosePrinter(printer);
    }
}

// ---- Many threads ----------------------------------------------------------

TEST(Threads, EachThreadGetsItsOwnPrintersAnswer)
{
    constexpr int kCalls = 50;
    std::atomic<int> wrong{0};
    // Holds the threads back until all have been created, so that their calls overlap instead of
    // running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < qpitest::TestThreads(); t++) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            const std::string printer = "qpi-thread-" + std::to_string(t);
            const std::string run = "run-" + std::to_string(t);
            for (int i = 0; i < kCalls; i++) {
                Answer a = Lookup(printer.c_str());
                // Another thread's record would also come with result 1; only the run entry gives
                // it away.
                if (a.result != 1 || a.run != run)
                    ++wrong;
            }
        });
    }
    go = true;
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---- qpi-info printers -----------------------------------------------------

TEST(Tool, PrintersListsEachPrinterWithItsDriverFileAndResult)
{
    qpitest::ProgramResult r = qpitest::RunProgram(
        {World::tool(), "printers", "--json", "--library", World::library()},
        false);
    ASSERT_EQ(r.status, 0) << r.output;
    qpitest::Json doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(qpitest::Keys(doc),
              (std::vector<std::string>{"version", "library", "printers"}));
    // Gives a null value for a printer that is not listed, which the is_object check below turns
    // into a failure that shows the output.
    auto printer = [&](const std::string &name) {
        for (const auto &p : doc["printers"])
            if (p["name"] == name)
                return p;
        return qpitest::Json();
    };
    struct {
        const char *printer;
        const char *driver;
        std::string file; // "" for none
        int result;
    } cases[] = {
        {"qpi-plain", "Acme Laser 5", "Q_P00001.DAT", 1},
        {"qpi-case", "ACME laser 5", "Q_P00001.DAT", 1},
        {"qpi-empty", "", "", 0},
        {"qpi-unmatched", "Nobody's Driver", "", 0},
        {"qpi-thread-0", "Thread Driver 0", qpitest::ThreadFileName(0), 1},
    };
    for (const auto &c : cases) {
        qpitest::Json p = printer(c.printer);
        ASSERT_TRUE(p.is_object()) << c.printer << ": " << r.output;
        EXPECT_EQ(qpitest::Keys(p),
                  (std::vector<std::string>{"name", "driver", "file", "result",
                                            "needed", "reason", "reasonText"}));
        // A printer without a driver name has none: null, not "".
        if (*c.driver == '\0')
            EXPECT_TRUE(p["driver"].is_null()) << c.printer;
        else
            EXPECT_EQ(p["driver"], c.driver) << c.printer;
        if (c.file.empty())
            EXPECT_TRUE(p["file"].is_null()) << c.printer;
        else
            EXPECT_EQ(p["file"], c.file) << c.printer;
        EXPECT_EQ(p["result"], c.result) << c.printer;
        // The tool must report the same number as the library called directly: the record's size
        // for a match, 100 for none.
        EXPECT_EQ(p["needed"], Lookup(c.printer).needed) << c.printer;
    }
    qpitest::Json latin = printer("qpi-latin");
    EXPECT_EQ(latin["file"], "Q_P00003.DAT") << r.output;
    EXPECT_EQ(latin["result"], 1) << r.output;

    // The text: a header, then a line per printer ending in its result.
    r = qpitest::RunProgram({World::tool(), "printers"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the header.
    EXPECT_EQ(r.output.rfind("PRINTER ", 0), 0u) << r.output;
    // The newline before and the blank after make this the whole first column of a line, not a
    // part of some other text.
    EXPECT_NE(r.output.find("\nqpi-long "), std::string::npos) << r.output;
}

// A printer whose lookup gives -1 makes printers fail, as check fails for
// the file behind it; a printer whose driver no file names does not. The
// library copied beside a file for Acme Laser 5 that lacks its Q_PENV.
TEST(Tool, PrintersFailsWhenALookupFails)
{
    // A directory of its own, so that the incomplete file does not disturb the one the other tests
    // share.
    qpitest::TempDir dir("qpi-printers");
    const std::string library = dir.file(QPI_LIBRARY_NAME);
    fs::copy_file(QPI_LIBRARY_PATH, library);
#ifndef _WIN32
    fs::create_symlink(QPI_LIBRARY_NAME, dir.file(QPI_LIBRARY_SONAME));
#endif
    qpitest::WriteFile(dir.file("Q_P00001.DAT"),
                       DescFile("Acme Laser 5", "run", "-", "tms", "rcv"));
    qpitest::ProgramResult r = qpitest::RunProgram(
        {World::tool(), "printers", "--json", "--library", library}, false);
    EXPECT_EQ(r.status, 1) << r.output;
    qpitest::Json doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    // Without this the test would pass on a list that lacks qpi-plain, as the loop would then
    // check nothing.
    bool seen = false;
    for (const auto &p : doc["printers"]) {
        if (p["name"] != "qpi-plain")
            continue;
        seen = true;
        EXPECT_EQ(p["result"], -1) << p;
        EXPECT_EQ(p["reason"], "missing-value") << p;
    }
    EXPECT_TRUE(seen) << r.output;
    r = qpitest::RunProgram({World::tool(), "printers", "--library", library});
    EXPECT_EQ(r.status, 1) << r.output;

    // The file whole again: every lookup gives 1 or 0.
    qpitest::WriteFile(dir.file("Q_P00001.DAT"),
                       DescFile("Acme Laser 5", "run", "env", "tms", "rcv"));
    // This directory holds a single file, so printers such as qpi-unmatched and qpi-thread-0 find
    // nothing in it, and the exit status must be 0 all the same.
    r = qpitest::RunProgram({World::tool(), "printers", "--library", library});
    EXPECT_EQ(r.status, 0) << r.output;
}

// ---- qpi-info lookup, the driver left to the spooler ------------------------

// The driver the spooler gave, or why there is none, in the text, the JSON
// and the exit status: a driver without a file (1), a printer without a
// driver (1), an unknown printer (2).
TEST(Tool, LookupShowsWhatTheSpoolerSaid)
{
    struct {
        const char *printer;
        int status;
        // Compared with its newline, so that nothing may follow on the line.
        const char *driverLine; // the text's driver line
        const char *spooler;    // the JSON's spooler status
        const char *driver;     // the JSON's driver, nullptr for null
        const char *meaning;    // the beginning of the meaning
    } cases[] = {
        {"qpi-plain", 0, "driver     Acme Laser 5 (from the spooler)\n",
         "driver", "Acme Laser 5", "done: the record is complete"},
        {"qpi-unmatched", 1, "driver     Nobody's Driver (from the spooler)\n",
         "driver", "Nobody's Driver", "no description file beside"},
        {"qpi-empty", 1,
         "driver     none: the spooler gives the printer no driver name\n",
         "no-driver", nullptr, "no driver name: the spooler gives"},
        {"qpi-nonexistent", 2,
         "driver     none: the spooler knows no such printer\n",
         "unknown-printer", nullptr,
         "failed: the spooler knows no such printer"},
    };
    for (const auto &c : cases) {
        qpitest::ProgramResult text =
            qpitest::RunProgram({World::tool(), "lookup", c.printer});
        EXPECT_EQ(text.status, c.status) << c.printer << ": " << text.output;
        EXPECT_NE(text.output.find(c.driverLine), std::string::npos)
            << c.printer << ": " << text.output;
        // The two blanks tie the meaning to its column, behind the result.
        EXPECT_NE(text.output.find(std::string("  ") + c.meaning),
                  std::string::npos)
            << c.printer << ": " << text.output;

        qpitest::ProgramResult json = qpitest::RunProgram(
            {World::tool(), "lookup", c.printer, "--json"}, false);
        EXPECT_EQ(json.status, c.status) << c.printer;
        qpitest::Json doc = qpitest::ParseJson(json.output);
        ASSERT_TRUE(doc.is_object()) << c.printer << ": " << json.output;
        EXPECT_EQ(doc["spooler"]["status"], c.spooler) << c.printer;
        // Null even for the unknown printer: that the spooler does not know it is an answer, not
        // an error in asking.
        EXPECT_TRUE(doc["spooler"]["error"].is_null()) << c.printer;
        if (c.driver)
            EXPECT_EQ(doc["driver"], c.driver) << c.printer;
        else
            EXPECT_TRUE(doc["driver"].is_null()) << c.printer;
        // A match at position 0 means that the meaning begins with the expected text; what follows
        // it is left open.
        EXPECT_EQ(doc["meaning"].get<std::string>().rfind(c.meaning, 0), 0u)
            << c.printer << ": " << doc["meaning"];
    }
}

#ifndef _WIN32
// The scheduler libcups is pointed at, for --server.
std::string SchedulerSocket()
{
    const char *server = std::getenv("CUPS_SERVER");
    // A null pointer must not reach std::string, so an unset variable gives an empty string, which
    // the caller checks for.
    return server != nullptr ? server : "";
}

// An unreachable scheduler is named, as lpstat names it: printers says so
// in one line, lookup in its report, both with EX_UNAVAILABLE.
TEST(Tool, AnUnreachableSchedulerIsNamedWithStatus69)
{
    // No socket can be reached at this path, whatever scheduler the other tests are using.
    const std::string gone = "/nonexistent/cups.sock";
    const std::string message = "the scheduler at " + gone +
                                " is not running (or did not answer in 5 s)";
    // The scheduler is named once by the environment and once by the option; both must lead to the
    // same status and the same message.
    for (const std::vector<std::string> &how :
         {std::vector<std::string>{"env", "CUPS_SERVER=" + gone, World::tool(),
                                   "printers"},
          std::vector<std::string>{World::tool(), "printers", "--server",
                                   gone}}) {
        qpitest::ProgramResult r = qpitest::RunProgram(how);
        EXPECT_EQ(r.status, 69) << r.output;
        // The whole output is compared, so the message must be the only line, without a table
        // header before it.
        EXPECT_EQ(r.output,
                  "qpi-info: cannot ask the print spooler: " + message + "\n");
    }

    qpitest::ProgramResult r = qpitest::RunProgram(
        {World::tool(), "lookup", "qpi-plain", "--server", gone});
    EXPECT_EQ(r.status, 69) << r.output;
    EXPECT_NE(r.output.find("driver     none: " + message + "\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("result     -1  failed: " + message + "\n"),
              std::string::npos)
        << r.output;
    // The option is written here as one word with an equals sign, above as two words; both forms
    // must work.
    r = qpitest::RunProgram(
        {World::tool(), "lookup", "qpi-plain", "--server=" + gone, "--json"},
        false);
    EXPECT_EQ(r.status, 69);
    qpitest::Json doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(doc["spooler"]["status"], "not-running");
    EXPECT_EQ(doc["result"], -1);
    EXPECT_TRUE(doc["driver"].is_null());
}

// --server reaches the library too: with libcups' own setting pointing
// nowhere, the named scheduler answers both the tool and the library.
TEST(Tool, ServerPicksTheScheduler)
{
    const std::string socket = SchedulerSocket();
    ASSERT_FALSE(socket.empty());
    // The environment leads nowhere, so the driver line shows that the tool asked the named
    // scheduler, and status 0 that the library's own lookup reached it too.
    qpitest::ProgramResult r = qpitest::RunProgram(
        {"env", "CUPS_SERVER=/nonexistent/cups.sock", World::tool(), "lookup",
         "qpi-plain", "--server", socket});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("driver     Acme Laser 5 (from the spooler)\n"),
              std::string::npos)
        << r.output;
    r = qpitest::RunProgram({"env", "CUPS_SERVER=/nonexistent/cups.sock",
                             World::tool(), "printers", "--server", socket});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\nqpi-plain "), std::string::npos) << r.output;
}
#endif

// ---- The scheduler goes away
// -------------------------------------------------

TEST(SchedulerGone, LookupsFailUntilItIsBack)
{
    if (!TestSpooler::CanStop())
        GTEST_SKIP() << "this spooler cannot be stopped";
    ASSERT_EQ(Lookup("qpi-plain").result, 1); // this thread is connected
    World::spooler().Stop();

    // This thread was served before the stop, while the new one below has never asked. Both must
    // fail, and with 100, which sets the failure apart from a size probe's -1.
    Answer here = Lookup("qpi-plain");
    EXPECT_EQ(here.result, -1);
    EXPECT_EQ(here.needed, 100u);
    Answer fresh;
    // Joined at once, so fresh can be read below without a lock.
    std::thread([&] { fresh = Lookup("qpi-plain"); }).join();
    EXPECT_EQ(fresh.result, -1);
    EXPECT_EQ(fresh.needed, 100u);

    std::string error;
    // Reached even if the checks above fail, since they are EXPECTs: tests that run later need the
    // spooler back. The thread that saw it go must then get answers again without any step of its
    // own.
    ASSERT_TRUE(World::spooler().Start(&error)) << error;
    EXPECT_EQ(Lookup("qpi-plain").result, 1);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new World);
    // World::SetUp runs inside this call before the first test and TearDown after the last.
    // googletest owns the World registered above and deletes it.
    return RUN_ALL_TESTS();
}
