// qpi-info check, in process: what it explains about each line of a file,
// what it says about a whole directory, and that it agrees with the
// library itself over every fixture, example and fuzz-corpus file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "check.h"
#include "check_lines.h"
#include "check_reasons.h"
#include "desc_files.h"
#include "library_loader.h"
#include "r_ediv32.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

// One report; `ok` says whether the directory could be examined.
struct Report {
    qpiinfo::Report r;
    bool ok = false;
    explicit Report(const std::string &dir)
    {
        try {
            r = qpiinfo::CheckDirectory(dir);
            ok = true;
        } catch (const qpiinfo::Unavailable &e) {
            ADD_FAILURE() << e.what();
        }
    }
    const qpiinfo::FileReport *File(const std::string &name) const
    {
        for (const auto &f : r.files)
            if (name == f.name)
                return &f;
        return nullptr;
    }
};

// "line:reason" for each ignored line, with ":KEY" when the reason is
// tied to a component, and flags for the last line and a Ctrl-Z.
std::string Ignored(const qpiinfo::FileReport &f)
{
    std::string s;
    for (const auto &l : f.lines) {
        s += (s.empty() ? "" : " ") + std::to_string(l.line);
        if (l.piece > 0)
            s += "." + std::to_string(l.piece + 1);
        s += ":" + std::string(qpiinfo::ReasonId(l.reason));
        if (l.component)
            s += std::string(":") + qpi::kComponentKeys[*l.component];
        if (l.lastLineWithoutFeed)
            s += ":nolf";
        if (l.ctrlZFollows)
            s += ":ctrlz";
    }
    return s;
}

// "line=value" for each component found, "-" for one missing.
std::string Components(const qpiinfo::FileReport &f)
{
    std::string s;
    for (const auto &c : f.components) {
        s += s.empty() ? "" : " ";
        if (!c.found)
            s += "-";
        else
            s +=
                std::to_string(c.line) + "=" + c.value + (c.shifted ? "!" : "");
    }
    return s;
}

// Everything a file report says, as one string.
std::string Describe(const qpiinfo::FileReport &f)
{
    std::string s =
        f.name + " drv=" + f.driver + "/" + std::to_string(f.driverFullLength) +
        " readable=" + std::to_string(f.readable) +
        " section=" + std::to_string(f.sectionLine) + "-" +
        std::to_string(f.sectionEndLine) +
        " ctrlz=" + std::to_string(f.ctrlZLine) +
        " bom=" + std::to_string(f.byteOrderMark) +
        std::to_string(f.markHidesSection) +
        " lookup=" + std::to_string(f.lookupResult) + "/" +
        std::to_string(f.needed) + " " + Components(f) + " | " + Ignored(f);
    for (const auto &l : f.lines)
        s += " [" + l.text + "/" + std::to_string(l.textLength) + "]";
    for (unsigned long n : f.notListed)
        s += " " + std::to_string(n);
    return s;
}

const std::string kHead = "[Install]\nDRVNAME=Check Driver\n";
const std::string kFour = "REGENTER=\"Q_PRUN\",\"run\"\n"
                          "REGENTER=\"Q_PENV\",\"env\"\n"
                          "REGENTER=\"Q_PTMS\",\"tms\"\n"
                          "REGENTER=\"Q_PRCV\",\"rcv\"\n";

struct LineCase {
    const char *name;
    std::string text;
    const char *components; // Components() of the file
    const char *ignored;    // Ignored() of the file
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::string kLong(320, 'x');

const LineCase kLineCases[] = {
    {"well_formed", kHead + kFour, "3=run 4=env 5=tms 6=rcv", ""},
    {"blank_before_key", kHead + " REGENTER=\"Q_PRUN\",\"a\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:blank-before-key:Q_PRUN"},
    {"blank_before_equals", kHead + "REGENTER =\"Q_PRUN\",\"a\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:blank-before-equals:Q_PRUN"},
    {"key_not_followed_by_equals",
     kHead + "REGENTERS=\"Q_PRUN\",\"a\"\n" + kFour, "4=run 5=env 6=tms 7=rcv",
     "3:no-equals:Q_PRUN"},
    {"no_quotes", kHead + "REGENTER=Q_PRUN,a\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:no-key"},
    // The line feed after the key is the separator; no value follows.
    {"key_alone", kHead + "REGENTER=\"Q_PRUN\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:no-value:Q_PRUN"},
    {"no_value", kHead + "REGENTER=\"Q_PRUN\",\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:no-value:Q_PRUN"},
    {"no_separator", kHead + "REGENTER=\"Q_PRUN\"\"a\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:no-separator:Q_PRUN"},
    {"empty_quotes", kHead + "REGENTER=\"Q_PRUN\",\"\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:empty-quotes:Q_PRUN"},
    // An empty field inside a line that still has five pieces: the value
    // is what the pieces make of it, and check says so.
    {"adjacent_quotes_shift_the_value",
     kHead + "REGENTER=\"Q_PRUN\"\"a\",\"b\"\n" + kFour.substr(24),
     "3=,! 4=env 5=tms 6=rcv", ""},
    {"empty_value_passed_over", kHead + "REGENTER=\"Q_PRUN\",\"\\\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:empty-value:Q_PRUN"},
    {"later_entry_for_a_found_component",
     kHead + kFour + "REGENTER=\"Q_PRUN\",\"again\"\n",
     "3=run 4=env 5=tms 6=rcv", "7:duplicate:Q_PRUN"},
    {"key_of_no_component", kHead + "REGENTER=\"Q_PXYZ\",\"a\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:unknown-key"},
    {"value_of_64_characters",
     kHead + "REGENTER=\"Q_PRUN\",\"" + std::string(64, 'v') + "\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:field-too-long:Q_PRUN"},
    {"line_of_320_characters",
     kHead + "REGENTER=\"Q_PRUN\",\"" + kLong + "\"\n" + kFour,
     "4=run 5=env 6=tms 7=rcv", "3:line-too-long:Q_PRUN"},
    {"last_line_without_line_feed", kHead + kFour.substr(0, kFour.size() - 1),
     "3=run 4=env 5=tms -", "6:no-text-after-quote:Q_PRCV:nolf"},
    {"blank_after_the_last_quote_is_enough",
     kHead + kFour.substr(0, kFour.size() - 1) + " ", "3=run 4=env 5=tms 6=rcv",
     ""},
    {"ctrl_z_right_after_the_quote",
     kHead + kFour.substr(0, kFour.size() - 1) + "\x1A\n" +
         "REGENTER=\"Q_PRCV\",\"hidden\"\n",
     "3=run 4=env 5=tms -",
     "6:no-text-after-quote:Q_PRCV:ctrlz 7:behind-ctrl-z:Q_PRCV"},
    {"second_install_header_ends_the_section",
     kHead + kFour.substr(0, 48) + "[INSTALL]\n" + kFour.substr(48),
     "3=run 4=env - -", "6:after-section:Q_PTMS 7:after-section:Q_PRCV"},
    {"entries_before_the_section",
     "REGENTER=\"Q_PRUN\",\"early\"\n[Installer]\n"
     "REGENTER=\"Q_PRUN\",\"wrong\"\n" +
         kHead + kFour,
     "6=run 7=env 8=tms 9=rcv",
     "1:outside-section:Q_PRUN 3:outside-section:Q_PRUN"},
    {"crlf_line_ends",
     "[Install]\r\nDRVNAME=Check Driver\r\n"
     "REGENTER =\"Q_PRUN\",\"a\"\r\n"
     "REGENTER=\"Q_PRUN\",\"run\"\r\nREGENTER=\"Q_PENV\",\"env\"\r\n"
     "REGENTER=\"Q_PTMS\",\"tms\"\r\nREGENTER=\"Q_PRCV\",\"rcv\"\r\n",
     "4=run 5=env 6=tms 7=rcv", "3:blank-before-equals:Q_PRUN"},
    {"lower_case_entry_key",
     kHead + "regenter=\"q_prun\",\"run\"\n" + kFour.substr(24),
     "3=run 4=env 5=tms 6=rcv", ""},
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, EachLineIsExplained)
{
    TempDir dir("qpi-check");
    WriteFile(dir.file("Q_P00001.DAT"), GetParam().text);
    Report report(dir.str());
    const qpiinfo::FileReport *f = report.File("Q_P00001.DAT");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Components(*f), GetParam().components);
    EXPECT_EQ(Ignored(*f), GetParam().ignored);
}

INSTANTIATE_TEST_SUITE_P(Cases, Lines, ::testing::ValuesIn(kLineCases),
                         [](const auto &info) { return info.param.name; });

// ---- A whole directory ---------------------------------------------------

TEST(Directory, DuplicatesCutNamesNearMissesAndDirectories)
{
    TempDir dir("qpi-check");
    const std::string longName = "Long Driver " + std::string(60, 'n');
    WriteFile(dir.file("Q_P00001.DAT"),
              "[Install]\nDRVNAME=Shared Driver\n" + kFour);
    WriteFile(dir.file("Q_P00002.DAT"),
              "[Install]\nDRVNAME=SHARED driver\n" + kFour);
    WriteFile(dir.file("Q_P00003.DAT"),
              "[Install]\nDRVNAME=" + longName + "\n" + kFour.substr(24));
    WriteFile(dir.file("Q_P00004.DAT"), "[Install]\n" + kFour);
    WriteFile(dir.file("Q_P123456.DAT"), kHead + kFour);
    WriteFile(dir.file("QP00001.DAT"), kHead + kFour);
    WriteFile(dir.file("Q_P00001.TXT"), kHead + kFour);
    fs::create_directory(dir.file("Q_P00005.DAT"));

    Report report(dir.str());
    ASSERT_TRUE(report.ok);
    std::vector<std::string> order;
    for (const auto &f : report.r.files)
        order.push_back(f.name);
    std::vector<std::string> expectOrder = {"Q_P00001.DAT", "Q_P00002.DAT",
                                            "Q_P00003.DAT", "Q_P00004.DAT",
                                            "Q_P00005.DAT"};
    std::vector<std::string> expectMissed = {
        "QP00001.DAT: does not begin with Q_P",
        "Q_P00001.TXT: does not end in .DAT",
        "Q_P123456.DAT: more than 5 characters between Q_P and .DAT"};
#ifdef _WIN32
    // The Windows search matches short names too: Q_P123456.DAT is also
    // Q_P123~1.DAT, which the pattern takes.
    expectOrder.push_back("Q_P123456.DAT");
    expectMissed.pop_back();
#endif
    EXPECT_EQ(order, expectOrder);

    const qpiinfo::FileReport *first = report.File("Q_P00001.DAT");
    const qpiinfo::FileReport *second = report.File("Q_P00002.DAT");
    EXPECT_TRUE(first->winner);
    EXPECT_EQ(first->lookupResult, 1);
    EXPECT_FALSE(second->winner);
    EXPECT_EQ(report.r.files[second->shadowedBy].name, "Q_P00001.DAT");

    const qpiinfo::FileReport *cut = report.File("Q_P00003.DAT");
    EXPECT_EQ(cut->driver, longName.substr(0, 63));
    EXPECT_EQ(cut->driverFullLength, longName.size());
    EXPECT_EQ(cut->lookupResult, -1); // no Q_PRUN

    EXPECT_EQ(report.File("Q_P00004.DAT")->driver, "");
    EXPECT_FALSE(report.File("Q_P00004.DAT")->winner);
    EXPECT_FALSE(report.File("Q_P00005.DAT")->regular);

    std::vector<std::string> missed;
    for (const auto &m : report.r.notSearched)
        missed.push_back(m.name + ": " + m.reason);
    EXPECT_EQ(missed, expectMissed);
    EXPECT_EQ(report.r.failing, 1u);
}

#ifndef _WIN32
// Each file's owner is its own, named as the user database names it or by
// its number, however the files of one owner and another follow each
// other.
TEST(Directory, EachFileNamesItsOwnOwner)
{
    TempDir dir("qpi-owner");
    const uid_t others[] = {1, 54321};
    std::vector<std::string> expect;
    for (int i = 0; i < 5; i++) {
        std::string name = "Q_P0000" + std::to_string(i) + ".DAT";
        WriteFile(dir.file(name),
                  DescFile("Own " + std::to_string(i), "r", "e", "t", "c"));
        uid_t uid = i % 2 == 1 ? others[i / 2] : geteuid();
        if (uid != geteuid() &&
            chown(dir.file(name).c_str(), uid, static_cast<gid_t>(-1)) != 0)
            GTEST_SKIP() << "files cannot be given away here: "
                         << std::strerror(errno);
        const passwd *pw = getpwuid(uid);
        expect.push_back(pw != nullptr ? pw->pw_name : std::to_string(uid));
    }
    Report report(dir.str());
    ASSERT_TRUE(report.ok);
    std::vector<std::string> owners;
    for (const auto &f : report.r.files)
        owners.push_back(f.access ? f.access->owner : "none");
    EXPECT_EQ(owners, expect);
}
#endif

TEST(Directory, OneThatCannotBeListedIsAnError)
{
    TempDir dir("qpi-check");
    try {
        qpiinfo::CheckDirectory(dir.file("missing"));
        ADD_FAILURE() << "a missing directory was examined";
    } catch (const qpiinfo::Unavailable &e) {
        EXPECT_STRNE(e.what(), "");
    }
}

// ---- check and the library agree ------------------------------------------

// Every file the tests know of: the line cases, the bundled examples and
// the fuzz corpora made of description files.
std::vector<std::pair<std::string, std::string>> AllFixtures()
{
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto &c : kLineCases)
        all.emplace_back(c.name, c.text);
    for (const char *root : {QPI_EXAMPLES_DIR, QPI_CORPUS_DIRS}) {
        for (const auto &e :
             fs::recursive_directory_iterator(qpitest::NativePath(root))) {
            if (!e.is_regular_file())
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            all.emplace_back(e.path().string(),
                             std::string(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()));
        }
    }
    return all;
}

// A line the library passes over has the reason of its verdict's name;
// a header or a well-formed entry has none.
TEST(Reasons, EachPassedVerdictIsTheReasonOfItsName)
{
    struct Case {
        qpi::LineVerdict verdict;
        std::string_view id;
        bool passed;
    };
#define QPI_CASE_PASSED(name, id, text) {qpi::LineVerdict::name, id, true},
#define QPI_CASE_OTHER(name, id, text) {qpi::LineVerdict::name, id, false},
    const Case cases[] = {QPI_HEADER_VERDICTS(QPI_CASE_OTHER)
                              QPI_PASSED_VERDICTS(QPI_CASE_PASSED)
                                  QPI_ENTRY_VERDICTS(QPI_CASE_OTHER)};
#undef QPI_CASE_PASSED
#undef QPI_CASE_OTHER
    for (const Case &c : cases) {
        std::optional<qpiinfo::Reason> reason = qpiinfo::ReasonOf(c.verdict);
        ASSERT_EQ(reason.has_value(), c.passed) << c.id;
        if (reason) {
            EXPECT_EQ(qpiinfo::ReasonId(*reason), c.id);
        }
    }
}

// The tool's own scan numbers the Ctrl-Z's line by counting every line
// feed before it, however the blocks cut the text and wherever the lines
// lie against the counter's words.
TEST(ByteScanCount, CtrlZLineIsCountedAcrossAnyBlocks)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; round++) {
        std::string text;
        unsigned long lines = 1;
        // Now and then a long run of empty lines, which fills every lane
        // of a wide counter.
        bool empty = round % 10 == 0;
        int count = static_cast<int>(random() % (empty ? 9000 : 600));
        for (int i = 0; i < count; i++) {
            text.append(empty ? 0 : random() % 40,
                        'a' + static_cast<char>(random() % 26));
            text += !empty && random() % 3 == 0 ? "\r\n" : "\n";
            lines++;
        }
        text += "tail\x1AREGENTER=\"Q_PRUN\",\"x\"\n";
        qpiinfo::FileReport f;
        qpiinfo::IgnoredLines ignored;
        qpiinfo::ByteScan scan(f, ignored);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t most = empty ? 1u << 16 : 300;
            std::size_t n =
                std::min<std::size_t>(1 + random() % most, text.size() - at);
            scan.Feed(std::string_view(text).substr(at, n));
            at += n;
        }
        scan.Finish();
        ASSERT_EQ(f.ctrlZLine, lines) << round;
    }
}

// A file whose copy cannot be had (the heap refuses a block of its size)
// is read by the library's own reads, as a larger file is: the same
// report, and the check goes on to the files after it.
TEST(Agreement, FileWithoutACopyIsReadByTheLibrarysReads)
{
    TempDir dir("qpi-nocopy");
    WriteFile(dir.file("Q_P00001.DAT"),
              "[Install]\r\nDRVNAME=First\r\n"
              "REGENTER=\"Q_PRUN\",\"run\"\r\nREGENTER=\"Q_PXXX\",\"x\"\r\n");
    WriteFile(dir.file("Q_P00002.DAT"), DescFile("Second", "r", "e", "t", "c"));
    const qpiinfo::Report copied = qpiinfo::CheckDirectory(dir.str());
    ASSERT_EQ(copied.files.size(), 2u);
    // Refuse every copy, then only the first.
    for (int allowed : {0, 1}) {
        int asked = 0;
        qpiinfo::CheckSettings settings;
        settings.allocateCopy = [&](std::size_t size) {
            return asked++ < allowed ? std::make_unique<char[]>(size)
                                     : std::unique_ptr<char[]>();
        };
        const qpiinfo::Report r = qpiinfo::CheckDirectory(dir.str(), settings);
        EXPECT_EQ(asked, 2) << allowed;
        ASSERT_EQ(r.files.size(), 2u);
        for (std::size_t i = 0; i < 2; i++) {
            EXPECT_EQ(r.files[i].readOnce, static_cast<int>(i) < allowed)
                << allowed << " " << i;
            EXPECT_TRUE(r.files[i].readable) << allowed << " " << i;
            EXPECT_EQ(Describe(r.files[i]), Describe(copied.files[i]))
                << allowed << " " << i;
        }
        EXPECT_EQ(r.failing, copied.failing);
    }
}

TEST(Agreement, CheckAndTheLibraryGiveTheSameAnswerForEveryFixture)
{
    TempDir dir("qpi-agree");
    fs::copy_file(qpitest::NativePath(QPI_LIBRARY_PATH),
                  dir.file(QPI_LIBRARY_NAME));
    qpitest::Library library(dir.file(QPI_LIBRARY_NAME));
    ASSERT_NE(library.fn(), nullptr) << library.error();

    auto fixtures = AllFixtures();
    ASSERT_GT(fixtures.size(), 100u);
    size_t found = 0;
    for (const auto &[name, bytes] : fixtures) {
        // As it is, and behind a header that names a driver, so that the
        // entries of every file are read.
        for (const std::string &text :
             {bytes, "[Install]\r\nDRVNAME=Agreement\r\n" + bytes}) {
            WriteFile(dir.file("Q_P00001.DAT"), text);
            Report report(dir.str());
            ASSERT_TRUE(report.ok);
            const qpiinfo::FileReport *f = report.File("Q_P00001.DAT");
            ASSERT_NE(f, nullptr) << name;
            // Read once into memory, and by the library's own reads of
            // the file: the same report.
            EXPECT_TRUE(f->readOnce) << name;
            qpiinfo::CheckSettings streamed;
            streamed.libraryReads = true;
            qpiinfo::Report fromFile =
                qpiinfo::CheckDirectory(dir.str(), streamed);
            ASSERT_EQ(fromFile.files.size(), 1u) << name;
            EXPECT_FALSE(fromFile.files[0].readOnce) << name;
            EXPECT_EQ(Describe(fromFile.files[0]), Describe(*f)) << name;
            std::string driver =
                !f->driver.empty() ? f->driver : "no such driver";
            QPI_DWORD needed = 0;
            int result =
                library.fn()("printer", driver.c_str(), 1, nullptr, 0, &needed);
            if (f->driver.empty()) {
                EXPECT_EQ(result, 0) << name;
                EXPECT_EQ(needed, 100u) << name;
                continue;
            }
            ASSERT_TRUE(f->winner) << name;
            EXPECT_EQ(f->lookupResult == 1 ? -1 : f->lookupResult, result)
                << name;
            EXPECT_EQ(f->needed, needed) << name;
            if (f->lookupResult != 1)
                continue;
            std::vector<unsigned char> buf(needed);
            ASSERT_EQ(library.fn()("printer", driver.c_str(), 1, buf.data(),
                                   needed, &needed),
                      1)
                << name;
            QPI_INFO_1 info;
            std::memcpy(&info, buf.data(), sizeof info);
            EXPECT_STREQ(info.pFileName, "Q_P00001.DAT");
            const char *values[4] = {info.pRunEntry, info.pEnvEntry,
                                     info.pTmsEntry, info.pRcvEntry};
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(values[i], f->components[i].value)
                    << name << " " << qpi::kComponentKeys[i];
            found++;
        }
    }
    // The comparison means something only if many files give records.
    EXPECT_GT(found, 20u);
}

} // namespace
