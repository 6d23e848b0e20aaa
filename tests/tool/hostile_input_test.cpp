// qpi-info on hostile directories and files: names and paths that would
// steer a terminal, a FIFO put in a file's place after the listing, files
// far larger than any description file, and the surprises a user meets
// without warning: a library path too long for the library, a byte-order
// mark, driver names that are not UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "check.h"
#include "desc_files.h"
#include "fault_platform.h"
#include "json_check.h"
#include "output.h"
#include "platform/platform.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qpitest::DescFile;
using qpitest::Json;
using qpitest::ProgramResult;
using qpitest::TempDir;
using qpitest::WriteFile;

// The four entries of a file that serves its lookup.
const std::string kEntries =
    qpitest::Entry("Q_PRUN", "run") + qpitest::Entry("Q_PENV", "env") +
    qpitest::Entry("Q_PTMS", "30") + qpitest::Entry("Q_PRCV", "rcv");

ProgramResult Tool(std::vector<std::string> args, bool withErrors = true)
{
    args.insert(args.begin(), qpitest::NativePath(QPI_TOOL_PATH));
    return qpitest::RunProgram(args, withErrors);
}

const qpiinfo::FileReport *FindFile(const qpiinfo::Report &r,
                                    const std::string &name)
{
    for (const auto &f : r.files)
        if (f.name == name)
            return &f;
    return nullptr;
}

// Text a terminal shows as it is: no control byte but the line feed, no
// DEL, no C1 control, and valid UTF-8 throughout.
void ExpectTerminalSafe(const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); i++) {
        auto b = static_cast<unsigned char>(text[i]);
        ASSERT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F))
            << "byte " << i << ": " << static_cast<int>(b) << "\n"
            << qpiinfo::Shown(text);
        if (b == 0xC2 && i + 1 < text.size()) {
            ASSERT_GE(static_cast<unsigned char>(text[i + 1]), 0xA0)
                << "C1 control at byte " << i;
        }
    }
    EXPECT_TRUE(qpiinfo::IsUtf8(text)) << qpiinfo::Shown(text);
}

// ---- Names, paths and messages that would steer a terminal ---------------
#ifndef _WIN32

// Linux names may hold any byte but "/" and NUL, in the five free
// characters of a description file's name too.
TEST(Escapes, NoByteOfANameOrPathReachesTheTerminalRaw)
{
    TempDir base("qpi-escape");
    // The directory's own name: conceal, and a forged line.
    const std::string dirName = "d\x1B[8m\r\nfail\xC2\x9B"
                                "2J\xE9";
    fs::path dir = base.path() / dirName;
    fs::create_directory(dir);
    auto in = [&](const std::string &name) { return (dir / name).string(); };
    // Would conceal the rest of the report.
    WriteFile(in("Q_P\x1B[8m.DAT"), "[Install]\nDRVNAME=Shared \x1B]0;title\x07"
                                    "Driver\n" +
                                        kEntries);
    // Names the same driver and sorts first (CR before ESC): the other
    // file is shadowed by this one.
    WriteFile(in("Q_P\r\n\xC2\x9B.DAT"),
              "[Install]\nDRVNAME=Shared \x1B]0;title\x07"
              "Driver\n" +
                  kEntries);
    // Values and ignored lines with C1 controls in UTF-8, and DEL.
    WriteFile(in("Q_P\x7F\x9B.DAT"), "[Install]\nDRVNAME=Other\xC2\x85\n"
                                     "REGENTER=\"Q_PRUN\",\"\xC2\x9B"
                                     "31m\"\n"
                                     " REGENTER=\"Q_PENV\",\"\x1B[2J\x7F\"\n");
    // Not searched: six characters between Q_P and .DAT.
    WriteFile(in("Q_P\x1B\x1B\x1B\x1B\x1B\x1B.DAT"), "");

    ProgramResult text = Tool({"check", dir.string()});
    EXPECT_EQ(text.status, 1) << qpiinfo::Shown(text.output);
    ExpectTerminalSafe(text.output);
    for (const char *shown :
         {"directory  ", "Q_P\\x1B[8m.DAT\n", "Q_P\\x0D\\x0A\\u009B.DAT\n",
          "  shadowed  Q_P\\x0D\\x0A\\u009B.DAT names the same driver",
          "DRVNAME   Shared \\x1B]0;title\\x07Driver\n", "Q_P\\x7F\\x9B.DAT\n",
          "DRVNAME   Other\\u0085\n", "\\u009B31m", "\\x1B[2J\\x7F",
          "  Q_P\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B.DAT  more than 5 characters",
          "d\\x1B[8m\\x0D\\x0Afail\\u009B2J\\xE9"})
        EXPECT_NE(text.output.find(shown), std::string::npos)
            << shown << "\n"
            << qpiinfo::Shown(text.output);

    // JSON keeps the bytes (as UTF-8), escaped as JSON escapes them.
    ProgramResult json = Tool({"check", dir.string(), "--json"}, false);
    Json doc = qpitest::ParseJson(json.output);
    ASSERT_TRUE(doc.is_object()) << json.output;
    EXPECT_EQ(doc["directory"], qpiinfo::ToUtf8(dir.string()));
    EXPECT_EQ(doc["files"][0]["name"], "Q_P\r\n\xC2\x9B.DAT");
    EXPECT_EQ(doc["files"][1]["name"], "Q_P\x1B[8m.DAT");
    EXPECT_EQ(doc["files"][1]["shadowedBy"], "Q_P\r\n\xC2\x9B.DAT");

    // The library loaded from there, and the errors that name the paths.
    fs::copy_file(QPI_LIBRARY_PATH, in(QPI_LIBRARY_NAME));
    ProgramResult lookup =
        Tool({"lookup", "p\x1B[8m", "--driver", "Other\xC2\x85", "--library",
              in(QPI_LIBRARY_NAME)});
    EXPECT_EQ(lookup.status, 2) << qpiinfo::Shown(lookup.output);
    ExpectTerminalSafe(lookup.output);
    for (std::string shown :
         {"library    " + base.str() + "/d\\x1B[8m\\x0D\\x0Afail",
          std::string("printer    p\\x1B[8m\n"),
          std::string("driver     Other\\u0085 (given)\n")})
        EXPECT_NE(lookup.output.find(shown), std::string::npos)
            << shown << "\n"
            << qpiinfo::Shown(lookup.output);

    const std::vector<std::string> failing[] = {
        {"check", in("gone\x1B[8m\r\n")},
        {"lookup", "p", "--library", in("none\x1B[8m\r\n.so")},
        {"bogus\x1B[8m\r\n"},
        {"check", "--x\x1B[8m\r\n"},
    };
    for (const auto &args : failing) {
        ProgramResult r = Tool(args);
        EXPECT_NE(r.status, 0);
        ExpectTerminalSafe(r.output);
        EXPECT_NE(r.output.find("\\x1B[8m\\x0D\\x0A"), std::string::npos)
            << qpiinfo::Shown(r.output);
        // One line, and for a usage error the pointer to --help.
        auto lines = std::count(r.output.begin(), r.output.end(), '\n');
        EXPECT_EQ(lines, r.status == qpiinfo::kExitUsage ? 2 : 1)
            << qpiinfo::Shown(r.output);
    }
}

// ---- A FIFO swapped in after the listing ----------------------------------

struct Swap {
    std::string path;
    bool done = false;
};

// Puts a FIFO in place of the file at its first open by the entry reader:
// the search has listed it as a regular file by then.
void SwapInFifo(const char *path, long, void *context)
{
    auto *swap = static_cast<Swap *>(context);
    if (swap->done || swap->path != path)
        return;
    swap->done = true;
    ASSERT_EQ(unlink(path), 0);
    ASSERT_EQ(mkfifo(path, 0600), 0);
}

// A FIFO with no writer blocks whoever opens it for reading; every read of
// check must open without blocking and refuse what is not a regular file.
// A hang here ends at the test's time limit.
TEST(Fifo, SwappedInAfterTheListingNeitherHangsNorIsRead)
{
    TempDir dir("qpi-fifo");
    WriteFile(dir.file("Q_P00001.DAT"), DescFile("Fifo", "r", "e", "t", "c"));
    WriteFile(dir.file("Q_P00002.DAT"), DescFile("Kept", "r", "e", "t", "c"));
    Swap swap{dir.file("Q_P00001.DAT")};
    FaultReset();
    FaultSetFileOpenHook(&SwapInFifo, &swap);
    // Read by the library's own reads of the file (as a file larger than
    // check copies is), so that the swap comes between them.
    qpiinfo::CheckSettings streamed;
    streamed.libraryReads = true;
    qpiinfo::Report r = qpiinfo::CheckDirectory(dir.str(), streamed);
    FaultReset();
    ASSERT_TRUE(swap.done);
    ASSERT_EQ(r.files.size(), 2u);
    const qpiinfo::FileReport &fifo = r.files[0];
    EXPECT_EQ(fifo.name, "Q_P00001.DAT");
    EXPECT_TRUE(fifo.regular); // as listed
    EXPECT_FALSE(fifo.readable);
    EXPECT_EQ(fifo.driver, "Fifo"); // read before the swap
    for (const auto &c : fifo.components)
        EXPECT_FALSE(c.found);
    EXPECT_TRUE(r.files[1].readable);
    EXPECT_EQ(r.files[1].lookupResult, QPI_OK);
}

// The same FIFO in place before check's one read of the file: the copy
// is refused, and nothing of the file is shown as read.
TEST(Fifo, SwappedInBeforeTheOneReadIsNotRead)
{
    TempDir dir("qpi-fifo");
    WriteFile(dir.file("Q_P00001.DAT"), DescFile("Fifo", "r", "e", "t", "c"));
    WriteFile(dir.file("Q_P00002.DAT"), DescFile("Kept", "r", "e", "t", "c"));
    const std::string path = dir.file("Q_P00001.DAT");
    qpiinfo::Report r;
    std::vector<qpiinfo::FileReport> files;
    qpiinfo::CheckDirectory(
        dir.str(), {}, r,
        [&](const qpiinfo::Report &) {
            ASSERT_EQ(unlink(path.c_str()), 0);
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        },
        [&](const qpiinfo::FileReport &f) { files.push_back(f); });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].regular); // as listed
    EXPECT_FALSE(files[0].readable);
    EXPECT_FALSE(files[0].readOnce);
    EXPECT_TRUE(files[0].driver.empty());
    for (const auto &c : files[0].components)
        EXPECT_FALSE(c.found);
    EXPECT_TRUE(files[1].readable);
    EXPECT_TRUE(files[1].readOnce);
    EXPECT_EQ(files[1].lookupResult, QPI_OK);
    EXPECT_EQ(r.failing, 0u);
}

// A FIFO in the library's place stops lookup and check with an error.
TEST(Fifo, InTheLibrarysPlaceIsRefused)
{
    TempDir dir("qpi-fifo-lib");
    const std::string fifo = dir.file(QPI_LIBRARY_NAME);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char *command : {"lookup", "check"}) {
        std::vector<std::string> args = {command, "--library", fifo};
        if (args[0] == "lookup")
            args.insert(args.begin() + 1, "p");
        ProgramResult r = Tool(args);
        EXPECT_EQ(r.status, qpiinfo::kExitUnavailable) << r.output;
        EXPECT_NE(r.output.find(": not a regular file\n"), std::string::npos)
            << r.output;
    }
}

// ---- Memory and output bounded whatever the file's size -------------------

struct Measured {
    int status = -1;
    long peakKiB = 0;   // the largest resident set of the run
    std::string output; // standard output
};

// Runs the tool with standard output to a file; the peak memory comes
// from the kernel's own account of the child.
Measured RunMeasured(const std::vector<std::string> &args,
                     const std::string &out)
{
    Measured run;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(127);
        std::vector<char *> argv;
        std::string tool = QPI_TOOL_PATH;
        argv.push_back(tool.data());
        std::vector<std::string> copy = args;
        for (auto &a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &raw, 0, &usage) != pid)
        return run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.peakKiB = usage.ru_maxrss;
    std::ifstream in(out, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in),
                      std::istreambuf_iterator<char>());
    return run;
}

// A 24 MB file of two million ignored lines once took check to half a
// gigabyte and as many report lines. The bound is generous: the point is
// that nothing grows with the file.
TEST(Bounded, A24MegabyteFileNeedsNoMoreMemoryThanASmallOne)
{
    constexpr long kLines = 2'000'000;
    [[maybe_unused]] constexpr long kAllowedGrowthKiB = 64 * 1024;
    TempDir small("qpi-small"), big("qpi-big"), out("qpi-out");
    const std::string head = "[Install]\nDRVNAME=Big\n";
    WriteFile(small.file("Q_P00001.DAT"), head + " REGENTER=x\n");
    {
        std::string body;
        for (long i = 0; i < kLines; i++)
            body += " REGENTER=x\n";
        WriteFile(big.file("Q_P00001.DAT"), head + body);
    }
    ASSERT_GE(fs::file_size(big.file("Q_P00001.DAT")), 24'000'000u);

    Measured base = RunMeasured({"check", small.str()}, out.file("small"));
    ASSERT_EQ(base.status, 1) << base.output;
    ASSERT_GT(base.peakKiB, 0);
    for (bool json : {false, true}) {
        std::vector<std::string> args = {"check", big.str()};
        if (json)
            args.push_back("--json");
        Measured run =
            RunMeasured(args, out.file(json ? "big.json" : "big.txt"));
        ASSERT_EQ(run.status, 1) << run.output.substr(0, 2000);
        // ThreadSanitizer's allocator holds freed blocks back for a while
        // and adds its own shadow, so peaks there say nothing of the tool.
#if !defined(__SANITIZE_THREAD__)
        EXPECT_LT(run.peakKiB, base.peakKiB + kAllowedGrowthKiB)
            << "small: " << base.peakKiB << " KiB";
#endif
        EXPECT_LT(run.output.size(), 64u * 1024) << json;
        const long unlisted = kLines - long(qpiinfo::kListedPerReason);
        if (!json) {
            EXPECT_NE(run.output.find(std::to_string(unlisted) +
                                      " more lines, not listed: blank before "
                                      "REGENTER\n"),
                      std::string::npos)
                << run.output.substr(0, 4000);
            continue;
        }
        Json doc = qpitest::ParseJson(run.output);
        ASSERT_TRUE(doc.is_object());
        const Json &f = doc["files"][0];
        EXPECT_EQ(f["ignored"].size(), qpiinfo::kListedPerReason);
        EXPECT_EQ(f["ignored"][0]["line"], 3);
        EXPECT_EQ(f["ignoredNotListed"],
                  Json::parse("{\"blank-before-key\": " +
                              std::to_string(unlisted) + "}"));
    }
}

#endif // !_WIN32

// Of each reason the first lines in file order are listed, whichever of
// the four reads finds them, and every line is counted.
TEST(Bounded, EachReasonListsItsFirstLinesAndCountsTheRest)
{
    TempDir dir("qpi-many");
    std::string body = "[Install]\nDRVNAME=Many\n";
    body += qpitest::Entry("Q_PENV", "env"); // line 3: used
    unsigned long line = 3;
    std::vector<unsigned long> empty, duplicate, blank, unknown;
    for (int i = 0; i < 30; i++) {
        // Only a backslash, dropped: empty (read for Q_PRUN).
        body += qpitest::Entry("Q_PRUN", "\\");
        empty.push_back(++line);
        body += qpitest::Entry("Q_PENV", "again"); // read for Q_PENV
        duplicate.push_back(++line);
        if (i % 2 == 0) {
            body += " REGENTER=x\n"; // every read, the first reports it
            blank.push_back(++line);
            body += qpitest::Entry("Q_PXXX", "v");
            unknown.push_back(++line);
        }
    }
    body += qpitest::Entry("Q_PTMS", "30") + qpitest::Entry("Q_PRCV", "rcv");
    WriteFile(dir.file("Q_P00001.DAT"), body);

    qpiinfo::Report r = qpiinfo::CheckDirectory(dir.str());
    const qpiinfo::FileReport *f = FindFile(r, "Q_P00001.DAT");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->readable);
    EXPECT_FALSE(f->components[0].found);
    const std::size_t n = qpiinfo::kListedPerReason;
    struct Expect {
        qpiinfo::Reason reason;
        const std::vector<unsigned long> *lines;
    } expects[] = {{qpiinfo::Reason::EmptyValue, &empty},
                   {qpiinfo::Reason::Duplicate, &duplicate},
                   {qpiinfo::Reason::BlankBeforeKey, &blank},
                   {qpiinfo::Reason::UnknownKey, &unknown}};
    std::vector<unsigned long> all;
    for (const auto &e : expects) {
        SCOPED_TRACE(std::string(qpiinfo::ReasonId(e.reason)));
        std::vector<unsigned long> listed;
        for (const auto &l : f->lines)
            if (l.reason == e.reason)
                listed.push_back(l.line);
        std::vector<unsigned long> first(
            e.lines->begin(), e.lines->begin() + std::min(n, e.lines->size()));
        EXPECT_EQ(listed, first);
        EXPECT_EQ(f->ignoredByReason[static_cast<int>(e.reason)],
                  e.lines->size());
        all.insert(all.end(), first.begin(), first.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<unsigned long> order;
    for (const auto &l : f->lines)
        order.push_back(l.line);
    EXPECT_EQ(order, all);                                 // file order
    EXPECT_EQ(f->ignoredByComponent[0], empty.size());     // Q_PRUN
    EXPECT_EQ(f->ignoredByComponent[1], duplicate.size()); // Q_PENV

    // The text names the lines that are not listed, by reason and for the
    // missing component.
    ProgramResult text = Tool({"check", qpitest::NativePath(dir.str())});
    EXPECT_EQ(text.status, 1);
    for (std::string expect :
         {std::string("and 10 more not listed)\n"),
          std::string(" 10 more lines, not listed: empty value, passed over\n"),
          std::string(" 10 more lines, not listed: a later entry for a "
                      "component already found\n")})
        EXPECT_NE(text.output.find(expect), std::string::npos) << expect << "\n"
                                                               << text.output;
    EXPECT_EQ(text.output.find("more lines, not listed: blank"),
              std::string::npos);
    ProgramResult json =
        Tool({"check", qpitest::NativePath(dir.str()), "--json"}, false);
    Json doc = qpitest::ParseJson(json.output);
    ASSERT_TRUE(doc.is_object()) << json.output;
    EXPECT_EQ(doc["files"][0]["ignoredNotListed"],
              Json::parse(R"({"empty-value": 10, "duplicate": 10})"));
    EXPECT_EQ(doc["files"][0]["ignored"].size(),
              2 * n + blank.size() + unknown.size());
}

// ---- Limits and surprises --------------------------------------------------

// The library starts from its own path, which must stay under kMaxPath
// characters. On Linux its file name is libr_ediv32.so.1.0.0, 20
// characters, and a directory whose description files fit can still be
// too long for the library; the DLL's 12 characters fit wherever the
// files' names do.
TEST(Limits, CheckWarnsWhenTheLibrarysPathIsTooLong)
{
    const std::size_t name = std::strlen(QPI_LIBRARY_NAME);
    // The longest directory whose description files' paths fit.
    const std::size_t longest = qpi::kMaxPath - 14;
    std::vector<std::size_t> lengths = {100, longest};
    // Where the library's own path stops fitting, when that is below.
    for (std::size_t length :
         {qpi::kMaxPath - 2 - name, qpi::kMaxPath - 1 - name})
        if (length < longest)
            lengths.push_back(length);
    TempDir base("qpi-long");
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string dir = base.str();
        ASSERT_LT(dir.size() + 2, length);
        dir += qpi::PlatPathSeparator() +
               std::string(length - dir.size() - 1, 'd');
        ASSERT_EQ(dir.size(), length);
        fs::create_directory(dir);
        WriteFile(dir + qpi::PlatPathSeparator() + "Q_P00001.DAT",
                  DescFile("Long", "r", "e", "t", "c"));
        bool tooLong = length + 1 + name >= qpi::kMaxPath;

        qpiinfo::Report r = qpiinfo::CheckDirectory(dir);
        EXPECT_EQ(r.libraryPath,
                  dir + qpi::PlatPathSeparator() + QPI_LIBRARY_NAME);
        EXPECT_EQ(r.libraryPathTooLong, tooLong);
        ASSERT_EQ(r.files.size(), 1u); // the file's own path fits
        EXPECT_EQ(r.files[0].lookupResult, QPI_OK);

        ProgramResult text = Tool({"check", qpitest::NativePath(dir)});
        EXPECT_EQ(text.status, tooLong ? 1 : 0) << text.output;
        EXPECT_EQ(text.output.find("warning    the library's path has " +
                                   std::to_string(length + 1 + name) +
                                   " characters, more than the 259") !=
                      std::string::npos,
                  tooLong)
            << text.output;
#ifndef _WIN32
        // The library copied there answers as the warning says, and check
        // of the loaded library warns the same.
        std::string lib = dir + "/" + QPI_LIBRARY_NAME;
        fs::copy_file(QPI_LIBRARY_PATH, lib);
        ProgramResult lookup =
            Tool({"lookup", "p", "--driver", "Long", "--library", lib});
        EXPECT_EQ(lookup.status, tooLong ? 2 : 0) << lookup.output;
        ProgramResult loaded = Tool({"check", "--library", lib, "--json"});
        Json doc = qpitest::ParseJson(loaded.output);
        ASSERT_TRUE(doc.is_object()) << loaded.output;
        EXPECT_EQ(doc["library"], lib);
        EXPECT_EQ(doc["libraryPathTooLong"], tooLong);
        EXPECT_EQ(loaded.status, tooLong ? 1 : 0);
#endif
    }
}

struct MarkCase {
    const char *name;
    std::string bytes;
    bool mark, hides;
    int lookup;
};

void PrintTo(const MarkCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::string kMark = "\xEF\xBB\xBF";

// The profile reader skips a byte-order mark, as Windows' does; the entry
// reader does not, and a mark in front of the header on line 1 hides the
// section from it (Windows behaves alike).
const MarkCase kMarkCases[] = {
    {"mark_before_the_header", kMark + "[Install]\nDRVNAME=Mark\n" + kEntries,
     true, true, QPI_FAILED},
    {"mark_before_the_header_crlf",
     kMark + "[install]\r\nDRVNAME=Mark\r\n" + kEntries, true, true,
     QPI_FAILED},
    {"mark_before_a_comment",
     kMark + "; comment\n[Install]\nDRVNAME=Mark\n" + kEntries, true, false,
     QPI_OK},
    {"no_mark", "[Install]\nDRVNAME=Mark\n" + kEntries, false, false, QPI_OK},
};

class Mark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(Mark, CheckSaysWhatTheMarkHides)
{
    const MarkCase &c = GetParam();
    TempDir dir("qpi-mark");
    WriteFile(dir.file("Q_P00001.DAT"), c.bytes);
    qpiinfo::Report r = qpiinfo::CheckDirectory(dir.str());
    ASSERT_EQ(r.files.size(), 1u);
    const qpiinfo::FileReport &f = r.files[0];
    EXPECT_EQ(f.driver, "Mark");
    EXPECT_EQ(f.byteOrderMark, c.mark);
    EXPECT_EQ(f.markHidesSection, c.hides);
    EXPECT_EQ(f.lookupResult, c.lookup);

    ProgramResult text = Tool({"check", qpitest::NativePath(dir.str())});
    const std::string hidden = "  Q_PRUN    missing   (the byte-order mark "
                               "hides the [Install] header on line 1)\n";
    EXPECT_EQ(text.output.find(hidden) != std::string::npos, c.hides)
        << text.output;
    EXPECT_EQ(text.output.find("(no [Install] section)"), std::string::npos)
        << text.output;
    EXPECT_EQ(text.output.find("  note      the file begins with a UTF-8 "
                               "byte-order mark") != std::string::npos,
              c.hides)
        << text.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, Mark, ::testing::ValuesIn(kMarkCases),
                         [](const auto &info) { return info.param.name; });

// Driver names compare byte for byte, and the Linux spooler's are UTF-8: a
// DRVNAME in Latin-1 matches only a caller that passes the same bytes.
TEST(DriverName, OneThatIsNotUtf8IsFlaggedOnLinux)
{
    TempDir dir("qpi-utf8");
    WriteFile(dir.file("Q_P00001.DAT"),
              "[Install]\nDRVNAME=Caf\xE9\n" + kEntries);
    WriteFile(dir.file("Q_P00002.DAT"),
              "[Install]\nDRVNAME=Caf\xC3\xA9 2\n" + kEntries);
    ProgramResult text = Tool({"check", qpitest::NativePath(dir.str())});
    EXPECT_EQ(text.status, 0) << text.output;
    const std::string note = "  note      DRVNAME is not valid UTF-8";
    std::size_t first = text.output.find("Q_P00001.DAT\n");
    std::size_t second = text.output.find("Q_P00002.DAT\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    std::size_t at = text.output.find(note);
#ifdef _WIN32
    EXPECT_EQ(at, std::string::npos) << text.output;
#else
    EXPECT_TRUE(at > first && at < second) << text.output;
    EXPECT_EQ(text.output.find(note, second), std::string::npos) << text.output;
#endif
    EXPECT_NE(text.output.find("DRVNAME   Caf\\xE9\n"), std::string::npos)
        << text.output;
    ExpectTerminalSafe(text.output);
    ProgramResult json =
        Tool({"check", qpitest::NativePath(dir.str()), "--json"}, false);
    Json doc = qpitest::ParseJson(json.output);
    ASSERT_TRUE(doc.is_object()) << json.output;
    EXPECT_EQ(doc["files"][0]["drvnameUtf8"], false);
    EXPECT_EQ(doc["files"][1]["drvnameUtf8"], true);
}

} // namespace
