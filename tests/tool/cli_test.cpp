// The qpi-info program as people run it: its commands, exit statuses,
// output and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>

#include "../spooler/fake_scheduler.h"
#endif

#include "check.h"
#include "exit_status.h"
#include "json_check.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qpitest::Json;
using qpitest::ProgramResult;
using qpitest::RunProgram;
using qpitest::TempDir;
using qpitest::WriteFile;

// Where --help sends the reader: the manual page; on Windows its text,
// which the packages put beside the tool.
#ifdef _WIN32
const char kManualName[] = "qpi-info.txt";
#else
const char kManualName[] = "qpi-info(1)";
#endif

const std::string kGood = "[Install]\nDRVNAME=Cli Driver\n"
                          "REGENTER=\"Q_PRUN\",\"C:\\RUN.EXE\"\n"
                          "REGENTER=\"Q_PENV\",\"env\"\n"
                          "REGENTER=\"Q_PTMS\",\"30\"\n"
                          "REGENTER=\"Q_PRCV\",\"rcv\"\n";
const std::string kNoEnv = "[Install]\nDRVNAME=Broken Driver\n"
                           "REGENTER=\"Q_PRUN\",\"run\"\n"
                           "REGENTER =\"Q_PENV\",\"env\"\n"
                           "REGENTER=\"Q_PTMS\",\"30\"\n"
                           "REGENTER=\"Q_PRCV\",\"rcv\"\n";

// The tool and a copy of the library side by side in a fresh directory,
// as the Windows package installs them, with two description files.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tool_ = dir_.file(fs::path(QPI_TOOL_PATH).filename().string());
        fs::copy_file(qpitest::NativePath(QPI_TOOL_PATH), tool_);
        fs::copy_file(qpitest::NativePath(QPI_LIBRARY_PATH),
                      dir_.file(QPI_LIBRARY_NAME));
#ifndef _WIN32
        // The tool looks for the library under its SONAME.
        fs::create_symlink(QPI_LIBRARY_NAME, dir_.file(QPI_LIBRARY_SONAME));
#endif
        WriteFile(dir_.file("Q_P00001.DAT"), kGood);
        WriteFile(dir_.file("Q_P00002.DAT"), kNoEnv);
    }
    ProgramResult Run(std::vector<std::string> args, bool withErrors = true)
    {
        args.insert(args.begin(), tool_);
        return RunProgram(args, withErrors);
    }

    TempDir dir_{"qpi-cli"};
    std::string tool_;
};

struct LookupCase {
    const char *name;
    const char *driver;
    int status;
    const char *expect; // a line of the output
};

void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << c.name;
}

const LookupCase kLookupCases[] = {
    {"record", "cli driver", 0, "pRunEntry  C:\\RUN.EXE\n"},
    {"size_probe_then_fetch", "Cli Driver", 0,
     " bytes  (the size probe, with no buffer: -1 and the size the record "
     "needs are its answer)\nfetch      1, "},
    {"no_file_names_the_driver", "Nobody", 1,
     "result     0  no description file beside the library names the "
     "printer's driver\n"},
    {"component_missing", "Broken Driver", 2, "needed     100 bytes\n"},
};

class Lookup : public Cli, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, ExitStatusFollowsTheResult)
{
    ProgramResult r =
        Run({"lookup", "any printer", "--driver", GetParam().driver});
    EXPECT_EQ(r.status, GetParam().status) << r.output;
    EXPECT_NE(r.output.find(GetParam().expect), std::string::npos) << r.output;
    if (GetParam().status == 0) {
        EXPECT_NE(r.output.find("\nfetch      1, "), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Lookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto &info) { return info.param.name; });

TEST_F(Cli, LookupJsonIsOneDocumentWithTheRecord)
{
    ProgramResult r =
        Run({"--json", "lookup", "p", "--driver", "Cli Driver"}, false);
    EXPECT_EQ(r.status, 0);
    Json doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(qpitest::Keys(doc),
              (std::vector<std::string>{
                  "version", "library", "printer", "driver", "spooler", "probe",
                  "fetch", "result", "meaning", "needed", "record"}));
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["printer"], "p");
    EXPECT_EQ(doc["driver"], "Cli Driver");
    EXPECT_TRUE(doc["spooler"].is_null()); // not asked
    // The probe learns the size, the fetch gets the record in that size.
    EXPECT_EQ(doc["probe"]["result"], -1);
    EXPECT_EQ(doc["fetch"]["result"], 1);
    EXPECT_EQ(doc["fetch"]["needed"], doc["probe"]["needed"]);
    EXPECT_EQ(doc["result"], 1);
    EXPECT_EQ(doc["needed"], doc["probe"]["needed"]);
    EXPECT_EQ(doc["meaning"], "done: the record is complete");
    EXPECT_EQ(doc["record"], Json::parse(R"({"pFileName": "Q_P00001.DAT",
                              "pRunEntry": "C:\\RUN.EXE", "pEnvEntry": "env",
                              "pTmsEntry": "30", "pRcvEntry": "rcv"})"));

    // No record and no fetch when no file names the driver; a driver
    // left to the spooler is null.
    r = Run({"lookup", "p", "--json", "--driver", "Nobody"}, false);
    EXPECT_EQ(r.status, 1);
    doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(doc["result"], 0);
    EXPECT_TRUE(doc["fetch"].is_null());
    EXPECT_TRUE(doc["record"].is_null());
    r = Run({"lookup", "", "--json"}, false);
    doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_TRUE(doc["driver"].is_null());
    EXPECT_TRUE(doc["probe"]["needed"].is_null()); // refused: not written
}

TEST_F(Cli, CheckExplainsAndFailsForTheBrokenFile)
{
    ProgramResult r = Run({"check", "--library", dir_.file(QPI_LIBRARY_NAME)});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("  Q_PENV    missing   (see line 4)\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("line 4     blank between REGENTER and \"=\""),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("1 of 2 files would make a lookup fail"),
              std::string::npos)
        << r.output;

    fs::remove(dir_.file("Q_P00002.DAT"));
    r = Run({"check", dir_.str()});
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(Cli, CheckJsonIsOneDocument)
{
    // Bytes that are not UTF-8 and control bytes must still give JSON.
    WriteFile(dir_.file("Q_P00003.DAT"),
              "[Install]\nDRVNAME=Caf\xE9\n REGENTER=\"\x01\xFF\"\n");
    ProgramResult r = Run({"check", dir_.str(), "--json"}, false);
    EXPECT_EQ(r.status, 1);
    Json doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(qpitest::Keys(doc),
              (std::vector<std::string>{"version", "directory", "library",
                                        "libraryPathTooLong", "directoryAccess",
                                        "files", "notSearched", "failing",
                                        "unreadableByOthers"}));
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["failing"], 2);
    ASSERT_EQ(doc["files"].size(), 3u) << r.output;

    const Json &good = doc["files"][0];
    // The file system's attribute bits are a Windows number alone.
#ifdef _WIN32
    EXPECT_TRUE(good.contains("attributes")) << good;
#else
    EXPECT_FALSE(good.contains("attributes")) << good;
#endif
    EXPECT_EQ(good["name"], "Q_P00001.DAT");
    // Mode bits are a POSIX matter; the fixtures are open to everyone.
#ifdef _WIN32
    EXPECT_TRUE(good["access"].is_null()) << good;
    EXPECT_TRUE(doc["directoryAccess"].is_null()) << doc;
#else
    EXPECT_EQ(good["access"]["othersMayRead"], true) << good;
    EXPECT_EQ(doc["directoryAccess"]["othersMayRead"], true) << doc;
#endif
    EXPECT_EQ(doc["unreadableByOthers"], 0);
    EXPECT_EQ(good["drvname"], "Cli Driver");
    // The size a lookup reports.
    ProgramResult lookup =
        Run({"lookup", "p", "--driver", "Cli Driver", "--json"}, false);
    EXPECT_EQ(good["lookup"]["result"], 1);
    EXPECT_EQ(good["lookup"]["needed"],
              qpitest::ParseJson(lookup.output)["needed"]);
    EXPECT_EQ(good["components"]["Q_PRUN"],
              Json::parse(R"({"value": "C:\\RUN.EXE", "line": 3})"));
    EXPECT_EQ(good["ignored"], Json::array());

    const Json &broken = doc["files"][1];
    EXPECT_TRUE(broken["components"]["Q_PENV"].is_null());
    EXPECT_EQ(broken["ignored"][0], Json::parse(R"({"line": 4, "piece": 1,
                              "reason": "blank-before-equals",
                              "component": "Q_PENV",
                              "text": "REGENTER =\"Q_PENV\",\"env\""})"));

    // 0xE9 and 0xFF are not UTF-8: they stand for U+00E9 and U+00FF.
    const Json &latin = doc["files"][2];
    EXPECT_EQ(latin["drvname"], "Caf\xC3\xA9");
    EXPECT_EQ(latin["ignored"][0]["reason"], "blank-before-key");
    EXPECT_EQ(latin["ignored"][0]["text"], " REGENTER=\"\x01\xC3\xBF\"");
}

#ifndef _WIN32
// An administrator's files kept elsewhere (under /etc on a Debian system)
// and linked from beside the library: the library reads them through the
// links, and check shows where each one leads.
TEST_F(Cli, CheckShowsWhereALinkedFileLeads)
{
    fs::create_directories(dir_.file("etc"));
    fs::rename(dir_.file("Q_P00001.DAT"), dir_.file("etc/Q_P00001.DAT"));
    const std::string absolute = dir_.file("etc/Q_P00001.DAT");
    fs::create_symlink(absolute, dir_.file("Q_P00001.DAT"));
    // A relative link, through a directory whose name is not UTF-8.
    fs::create_directories(dir_.file("caf\xE9"));
    WriteFile(dir_.file("caf\xE9/Q_P00003.DAT"), kGood);
    fs::create_symlink("caf\xE9/Q_P00003.DAT", dir_.file("Q_P00003.DAT"));

    ProgramResult lookup = Run({"lookup", "p", "--driver", "Cli Driver"});
    EXPECT_EQ(lookup.status, 0) << lookup.output;
    EXPECT_NE(lookup.output.find("pRunEntry  C:\\RUN.EXE\n"), std::string::npos)
        << lookup.output;

    ProgramResult r = Run({"check", dir_.str()});
    EXPECT_NE(r.output.find("\nQ_P00001.DAT -> " + absolute + "\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("\nQ_P00003.DAT -> caf\\xE9/Q_P00003.DAT\n"),
              std::string::npos)
        << r.output;
    // A file that is no link is named alone.
    EXPECT_NE(r.output.find("\nQ_P00002.DAT\n"), std::string::npos) << r.output;
    // The linked file is read: its values, and the same driver shadowed
    // in the second link.
    EXPECT_NE(r.output.find("  Q_PRUN    line 3     C:\\RUN.EXE\n"),
              std::string::npos)
        << r.output;

    Json doc =
        qpitest::ParseJson(Run({"check", dir_.str(), "--json"}, false).output);
    ASSERT_EQ(doc["files"].size(), 3u) << doc;
    const Json &linked = doc["files"][0];
    EXPECT_EQ(linked["name"], "Q_P00001.DAT");
    EXPECT_EQ(linked["linkTarget"], absolute);
    EXPECT_FALSE(linked.contains("linkTargetHex")) << linked;
    EXPECT_EQ(linked["readable"], true);
    EXPECT_EQ(linked["lookup"]["result"], 1);
    EXPECT_TRUE(doc["files"][1]["linkTarget"].is_null()) << doc;
    const Json &relative = doc["files"][2];
    EXPECT_EQ(relative["linkTarget"], "caf\xC3\xA9/Q_P00003.DAT");
    EXPECT_EQ(relative["linkTargetHex"], "636166e92f515f5030303030332e444154");
    EXPECT_EQ(relative["shadowedBy"], "Q_P00001.DAT");
}
#endif

struct ErrorCase {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *message;
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

const ErrorCase kErrorCases[] = {
    {"no_command", {}, 64, "qpi-info: no command\n"},
    {"unknown_command", {"list"}, 64, "qpi-info: unknown command: list\n"},
    {"unknown_option",
     {"check", "--fast"},
     64,
     "qpi-info: unknown option: --fast\n"},
    {"lookup_without_printer",
     {"lookup"},
     64,
     "qpi-info: lookup needs a printer name\n"},
    {"option_without_value",
     {"lookup", "p", "--driver"},
     64,
     "qpi-info: missing value after: --driver\n"},
    {"value_for_a_flag",
     {"check", "--json=yes"},
     64,
     "qpi-info: takes no value: --json=yes\n"},
    {"ambiguous_option",
     {"check", "--l", "x"},
     64,
     "qpi-info: ambiguous option: --l (--library, --layout)\n"},
    {"ambiguous_option_with_value",
     {"check", "--l=x"},
     64,
     "qpi-info: ambiguous option: --l=x (--library, --layout)\n"},
    {"unknown_format",
     {"check", "--format=xml"},
     64,
     "qpi-info: --format takes text, json or line: xml\n"},
    {"line_format_outside_check",
     {"lookup", "p", "--format", "line"},
     64,
     "qpi-info: --format=line belongs to check\n"},
    {"line_format_and_json",
     {"check", "--json", "--format=line"},
     64,
     "qpi-info: --format=line and --json exclude each other\n"},
    {"unknown_short_option",
     {"check", "-x"},
     64,
     "qpi-info: unknown option: -x\n"},
    {"option_given_twice",
     {"lookup", "p", "--driver", "a", "--driver=b"},
     64,
     "qpi-info: given twice: --driver\n"},
    {"driver_outside_lookup",
     {"check", "--driver", "x"},
     64,
     "qpi-info: --driver belongs to lookup\n"},
    {"too_many_operands",
     {"check", "a", "b"},
     64,
     "qpi-info: too many arguments at: b\n"},
    {"missing_library",
     {"lookup", "p", "--library", "no-such-library"},
     69,
     "qpi-info: cannot load the library no-such-library"},
    {"missing_directory",
     {"check", "no-such-directory"},
     66,
     "qpi-info: cannot examine no-such-directory: "},
    {"short_server_without_value",
     {"printers", "-h"},
     64,
     "qpi-info: missing value after: -h\n"},
#ifdef _WIN32
    {"server_on_windows",
     {"printers", "--server", "localhost"},
     64,
     "qpi-info: --server names a CUPS scheduler; Windows asks its own "
     "spooler\n"},
    {"short_server_on_windows",
     {"printers", "-h", "localhost"},
     64,
     "qpi-info: -h names a CUPS scheduler; Windows asks its own "
     "spooler\n"},
#else
    {"short_server_for_check",
     {"check", "-h", "localhost"},
     64,
     "qpi-info: -h belongs to lookup and printers\n"},
    {"empty_server",
     {"printers", "--server="},
     64,
     "qpi-info: --server needs a host or a socket\n"},
    {"server_for_check",
     {"check", "--server", "localhost"},
     64,
     "qpi-info: --server belongs to lookup and printers\n"},
    {"server_without_value",
     {"printers", "--server"},
     64,
     "qpi-info: missing value after: --server\n"},
#endif
};

class Errors : public Cli, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, OneLineAndAStatus)
{
    ProgramResult r = Run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status) << r.output;
    if (GetParam().status == 64) {
        // One line, and where to look.
        EXPECT_EQ(r.output, GetParam().message +
                                std::string("Try 'qpi-info --help' for more "
                                            "information.\n"));
        return;
    }
    EXPECT_EQ(r.output.find(GetParam().message), 0u) << r.output;
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, Errors, ::testing::ValuesIn(kErrorCases),
                         [](const auto &info) { return info.param.name; });

// A file where a directory should be is no input either.
TEST_F(Cli, CheckOfAFileIsNoInput)
{
    ProgramResult r = Run({"check", dir_.file("Q_P00001.DAT")});
    EXPECT_EQ(r.status, 66) << r.output;
    EXPECT_EQ(r.output.rfind("qpi-info: cannot examine ", 0), 0u) << r.output;
}

#ifndef _WIN32
// Output that cannot be written fails with EX_IOERR and says so, however
// short it is: a full disk (/dev/full) as the standard output.
TEST_F(Cli, AFullDiskIsAWriteError)
{
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"--version"},
        {"lookup", "p", "--driver", "Cli Driver"},
        {"lookup", "p", "--driver", "Cli Driver", "--json"},
        {"check", dir_.str()},
    };
    for (const auto &args : commands) {
        std::string command = qpitest::Quote(tool_);
        for (const auto &a : args)
            command += " " + qpitest::Quote(a);
        ProgramResult r = RunProgram({"sh", "-c", command + " >/dev/full"});
        EXPECT_EQ(r.status, 74) << command << ": " << r.output;
        EXPECT_EQ(r.output, "qpi-info: cannot write the output\n") << command;
    }
}
#endif

struct SpellingCase {
    const char *name;
    std::vector<std::string> args;
    const char *printer;
};

void PrintTo(const SpellingCase &c, std::ostream *os)
{
    *os << c.name;
}

const SpellingCase kSpellingCases[] = {
    {"value_after_a_blank", {"lookup", "p", "--driver", "Cli Driver"}, "p"},
    {"value_after_equals", {"lookup", "p", "--driver=Cli Driver"}, "p"},
    {"options_first", {"--driver", "Cli Driver", "lookup", "p"}, "p"},
    {"abbreviated", {"lookup", "p", "--dri", "Cli Driver"}, "p"},
    {"printer_behind_double_dash",
     {"lookup", "--driver", "Cli Driver", "--", "-p"},
     "-p"},
    {"lone_dash_is_a_printer", {"lookup", "-", "--driver=Cli Driver"}, "-"},
};

class Spellings : public Cli,
                  public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(Spellings, AllAskTheSame)
{
    ProgramResult r = Run(GetParam().args);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("printer    " + std::string(GetParam().printer) +
                            "\ndriver     Cli Driver (given)\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("pFileName  Q_P00001.DAT\n"), std::string::npos)
        << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, Spellings, ::testing::ValuesIn(kSpellingCases),
                         [](const auto &info) { return info.param.name; });

TEST_F(Cli, HelpAndVersionHaveShortForms)
{
    ProgramResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    // -h names the scheduler, as in the CUPS tools; --help is help alone.
    ProgramResult h = Run({"check", "--help", "--fast"}); // before the error
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.output, help.output);

    // As GNU tools: the version, then the copyright and licence lines of
    // the LICENSE file.
    std::ifstream licence(qpitest::NativePath(QPI_LICENSE_FILE));
    std::string licenceName, line, copyright;
    ASSERT_TRUE(std::getline(licence, licenceName));
    while (std::getline(licence, line)) {
        if (line.rfind("Copyright ", 0) == 0) {
            copyright = line;
            break;
        }
    }
    ASSERT_FALSE(copyright.empty());
    ProgramResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    std::string out = version.output;
    std::erase(out, '\r');
    EXPECT_EQ(out, "qpi-info " QPI_TOOL_VERSION "\n" + copyright +
                       "\nLicense: " + licenceName +
                       ".\nThis is free software: you are free to change "
                       "and redistribute it.\nThere is NO WARRANTY, to the "
                       "extent permitted by law.\n");
    ProgramResult v = Run({"lookup", "-V"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.output, version.output);
}

std::string PageSection(const std::string &heading);

// The manual page's REASONS tag every reason check gives, once each, and
// nothing else: the build renders them from doc/check-reasons.txt.
TEST(ManualPage, ListsEveryReasonOnce)
{
    std::istringstream section(PageSection("REASONS"));
    std::multiset<std::string> tags;
    bool tagNext = false;
    for (std::string line; std::getline(section, line);) {
        if (tagNext && line.rfind(".B ", 0) == 0)
            tags.insert(line.substr(3));
        tagNext = line.rfind(".TP", 0) == 0;
    }
    std::multiset<std::string> reasons;
    for (int r = 0; r < qpiinfo::kReasonCount; r++)
        reasons.insert(
            std::string(qpiinfo::ReasonId(static_cast<qpiinfo::Reason>(r))));
    EXPECT_EQ(tags, reasons);
}

// The page's title line names the version the program reports.
TEST_F(Cli, VersionIsTheManualPages)
{
    ProgramResult r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    std::string out = r.output;
    std::erase(out, '\r');
    const std::string prefix = "qpi-info ";
    ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
    // The first line, as GNU tools give it: the version after a blank.
    std::string version = out.substr(0, out.find('\n')).substr(prefix.size());
    ASSERT_FALSE(version.empty()) << out;
    ASSERT_EQ(version.find(' '), std::string::npos) << out;

    std::ifstream in(qpitest::NativePath(QPI_MAN_PAGE));
    std::string title;
    ASSERT_TRUE(std::getline(in, title));
    EXPECT_EQ(title.rfind(".TH QPI-INFO 1 ", 0), 0u) << title;
    EXPECT_NE(title.find(" \"r_ediv32 " + version + "\" "), std::string::npos)
        << title;
}

// The reasons check gives are the manual page's (ManualPage.ListsEveryReason);
// --help names the commands and options and points there.
TEST_F(Cli, HelpNamesEveryCommandAndOption)
{
    ProgramResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *word :
         {"lookup PRINTER", "check [DIR]", "printers", "--driver NAME",
          "--library PATH", "--json", "Exit status", kManualName})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}

// ---- What check finds fault with beyond the files' text ------------------

struct FaultCase {
    const char *name;
    void (*arrange)(const TempDir &dir); // the fixture's two files given
    const char *expect;                  // a line of the text; {} the dir
    const char *lineId;                  // its identifier in --format=line
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

// The user running the test, as check names owners.
std::string Me()
{
#ifdef _WIN32
    return "";
#else
    const passwd *pw = getpwuid(geteuid());
    return pw != nullptr ? pw->pw_name : std::to_string(geteuid());
#endif
}

const FaultCase kFaultCases[] = {
    {"empty_directory",
     [](const TempDir &dir) {
         fs::remove(dir.file("Q_P00001.DAT"));
         fs::remove(dir.file("Q_P00002.DAT"));
     },
     "warning    {} holds no description file (Q_P?????.DAT): every lookup "
     "gives 0\n",
     "no-description-file"},
#ifndef _WIN32
    // Root reads a file of mode 0600 (the test may well run as root): the
    // warning comes from the mode, not from whether the check could read.
    {"file_only_its_owner_reads",
     [](const TempDir &dir) {
         fs::remove(dir.file("Q_P00002.DAT"));
         fs::permissions(dir.file("Q_P00001.DAT"),
                         fs::perms::owner_read | fs::perms::owner_write);
     },
     "Q_P00001.DAT\n  warning   mode 0600, owner {}: other users cannot "
     "read the file, and their programs' lookups pass it over\n",
     "file-access"},
    {"directory_only_its_owner_reads",
     [](const TempDir &dir) {
         fs::remove(dir.file("Q_P00002.DAT"));
         fs::permissions(dir.path(),
                         fs::perms::owner_all | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read);
     },
     "warning    the directory has mode 0754, owner {}: other users cannot "
     "read it, and their programs' lookups find no description file in "
     "it\n",
     "directory-access"},
#endif
};

class Faults : public Cli, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, TextNamesItJsonHoldsItAndTheStatusIsOne)
{
    GetParam().arrange(dir_);
    ProgramResult r = Run({"check", dir_.str()});
    EXPECT_EQ(r.status, 1) << r.output;
    std::string expect = GetParam().expect;
    std::size_t at = expect.find("{}");
    expect.replace(
        at, 2,
        std::string(GetParam().name) == "empty_directory" ? dir_.str() : Me());
    EXPECT_NE(r.output.find(expect), std::string::npos) << r.output;

    // One line of its own, an error, as the status says.
    ProgramResult lines = Run({"check", dir_.str(), "--format=line"}, false);
    EXPECT_EQ(lines.status, 1);
    EXPECT_NE(lines.output.find(std::string(": error: ")), std::string::npos)
        << lines.output;
    EXPECT_NE(lines.output.find(std::string(" [") + GetParam().lineId + "]\n"),
              std::string::npos)
        << lines.output;

    ProgramResult json = Run({"check", dir_.str(), "--json"}, false);
    EXPECT_EQ(json.status, 1);
    Json doc = qpitest::ParseJson(json.output);
    ASSERT_TRUE(doc.is_object()) << json.output;
    bool dirOpen = doc["directoryAccess"].is_null() ||
                   doc["directoryAccess"]["othersMayRead"] == true;
    if (doc["files"].empty()) {
        EXPECT_TRUE(dirOpen) << doc;
        EXPECT_EQ(doc["failing"], 0);
    } else if (!dirOpen) {
        EXPECT_EQ(doc["directoryAccess"]["mode"], "0754");
        EXPECT_EQ(doc["directoryAccess"]["owner"], Me());
        EXPECT_EQ(doc["unreadableByOthers"], 0);
    } else {
        const Json &access = doc["files"][0]["access"];
        EXPECT_EQ(access, Json::parse(R"({"mode": "0600", "owner": ")" + Me() +
                                      R"(", "othersMayRead": false})"));
        EXPECT_EQ(doc["unreadableByOthers"], 1);
        // The file still serves the lookups of its owner.
        EXPECT_EQ(doc["files"][0]["lookup"]["result"], 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Faults, ::testing::ValuesIn(kFaultCases),
                         [](const auto &info) { return info.param.name; });

// ---- --format=line and the exit statuses --------------------------------

// Each problem on a line of its own, where it is, as compilers write them:
// an error for what fails the check, a warning beside it; nothing at all
// for a directory without fault.
TEST_F(Cli, LineFormatNamesEachProblemWhereItIs)
{
    const std::string broken = dir_.file("Q_P00002.DAT");
    ProgramResult r = Run({"check", dir_.str(), "--format=line"}, false);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, broken +
                            ":4: error: Q_PENV is missing: a lookup gives -1 "
                            "[missing-value]\n" +
                            broken +
                            ":4: warning: blank between REGENTER and \"=\" "
                            "[blank-before-equals]\n");
    // A file that only names the driver of another is a warning.
    WriteFile(dir_.file("Q_P00003.DAT"), kGood);
    r = Run({"check", dir_.str(), "--format=line"}, false);
    EXPECT_NE(r.output.find(dir_.file("Q_P00003.DAT") +
                            ": warning: never read: Q_P00001.DAT names the "
                            "same driver and comes first [shadowed]\n"),
              std::string::npos)
        << r.output;

    fs::remove(broken);
    r = Run({"check", dir_.str(), "--format", "line"}, false);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[shadowed]\n"), std::string::npos) << r.output;
    fs::remove(dir_.file("Q_P00003.DAT"));
    r = Run({"check", dir_.str(), "--format", "line"}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    // --format=json is --json, --format=text the default.
    EXPECT_EQ(Run({"check", dir_.str(), "--format=json"}, false).output,
              Run({"check", dir_.str(), "--json"}, false).output);
    EXPECT_EQ(Run({"check", dir_.str(), "--format=text"}, false).output,
              Run({"check", dir_.str()}, false).output);
}

// The section of the manual page that begins with `heading`, to the next.
std::string PageSection(const std::string &heading);
std::string Roff(std::string_view text);

// Every kind of problem the lines name is one the manual page lists:
// a directory with one of each.
TEST_F(Cli, EveryLineIdentifierIsInThePage)
{
    WriteFile(dir_.file("Q_P00003.DAT"), kGood);         // shadowed
    WriteFile(dir_.file("Q_P00004.DAT"), "[Install]\n"); // no driver
    fs::create_directory(dir_.file("Q_P00005.DAT"));     // not regular
    WriteFile(dir_.file("Q_P00006.DAT"),
              "\xEF\xBB\xBF" + kGood.substr(0, 10) + "DRVNAME=Marked\n" +
                  kGood.substr(kGood.find("REGENTER")));
    WriteFile(dir_.file("Q_P00007.DAT"),
              "[Install]\nDRVNAME=" + std::string(70, 'c') + "\n");
    WriteFile(dir_.file("Q_P123456.DAT"), kGood); // not searched on Linux
    ProgramResult r = Run({"check", dir_.str(), "--format=line"}, false);
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string options = PageSection("OPTIONS");
    const std::string reasons = PageSection("REASONS");
    // Each line ends in its identifier: " [id]".
    std::set<std::string> ids;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t at = line.rfind(" [");
        ASSERT_TRUE(at != std::string::npos && line.back() == ']') << line;
        ids.insert(line.substr(at + 2, line.size() - at - 3));
    }
    for (const char *id :
         {"missing-value", "blank-before-equals", "shadowed", "no-driver",
          "not-regular", "byte-order-mark", "drvname-cut", "windows-search"})
        EXPECT_EQ(ids.count(id), 1u) << id << "\n" << r.output;
    // A reason is a tag of REASONS, any other identifier is named in
    // --format's paragraph.
    for (const std::string &id : ids)
        EXPECT_TRUE(options.find(Roff(id)) != std::string::npos ||
                    reasons.find("\n.B " + id + "\n") != std::string::npos)
            << id;
}

std::string PageSection(const std::string &heading)
{
    std::ifstream in(qpitest::NativePath(QPI_MAN_PAGE));
    std::string page((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    std::size_t at = page.find("\n.SH " + heading + "\n");
    if (at == std::string::npos)
        return "";
    std::size_t end = page.find("\n.SH ", at + 1);
    return page.substr(at, end == std::string::npos ? end : end - at + 1);
}

// Text as roff writes it: a minus sign as \-.
std::string Roff(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// One table of exit statuses: each of its rows stands in the manual page's
// EXIT STATUS and in --help, and the page names no other status.
TEST_F(Cli, ExitStatusesAreOneTableInHelpAndPage)
{
    const std::string section = PageSection("EXIT STATUS");
    ASSERT_FALSE(section.empty());
    // --help's paragraph of them, its lines joined.
    ProgramResult help = Run({"--help"});
    std::string joined = help.output;
    std::erase(joined, '\r');
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    std::size_t tags = 0;
    for (std::size_t at = 0;
         (at = section.find("\n.B ", at)) != std::string::npos; at++) {
        if (std::isdigit(static_cast<unsigned char>(section[at + 4])))
            tags++;
    }
    EXPECT_EQ(tags, static_cast<std::size_t>(qpiinfo::kExitStatusCount))
        << section;
    for (const qpiinfo::ExitStatusInfo &e : qpiinfo::kExitStatuses) {
        const std::string status = std::to_string(e.status);
        EXPECT_NE(section.find("\n.B " + status + "\n" + Roff(e.text) + "\n"),
                  std::string::npos)
            << status << ": " << section;
        const char *between = e.status == 0 ? "Exit status " : "; ";
        EXPECT_NE(joined.find(between + status + ": " + e.brief),
                  std::string::npos)
            << status << ": " << joined;
    }
}

#ifndef _WIN32
// A reader that has gone: the tool dies of SIGPIPE as other tools do (a
// shell reports 141) and says nothing; with SIGPIPE ignored, the write
// fails and the tool ends with 74 and its one line.
TEST_F(Cli, AClosedPipeEndsTheToolAsOtherTools)
{
    const std::string err = dir_.file("stderr.txt");
    const std::string dir = dir_.str();
    for (bool ignored : {false, true}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]); // no reader
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
            dup2(fds[1], 1);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(e, 2);
            execl(tool_.c_str(), tool_.c_str(), "check", dir.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::ifstream in(err);
        std::string said((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
        if (!ignored) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status << ": " << said;
            EXPECT_EQ(WTERMSIG(status), SIGPIPE);
            EXPECT_EQ(said, "");
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status << ": " << said;
            EXPECT_EQ(WEXITSTATUS(status), 74);
            EXPECT_EQ(said, "qpi-info: cannot write the output\n");
        }
    }
}

// A file the user running the tool may not read is said to be that, in
// the text, the JSON and the lines; root, who reads every file, runs the
// tool as nobody.
TEST_F(Cli, AFileThatMayNotBeReadIsSaidToBeSo)
{
    std::vector<std::string> command;
    if (geteuid() == 0) {
        if (std::system("setpriv --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "setpriv is not there to run the tool as nobody";
        command = {"setpriv", "--reuid=65534", "--regid=65534",
                   "--clear-groups"};
    }
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec |
                                     fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::permissions(dir_.file("Q_P00002.DAT"), fs::perms::none);
    command.insert(command.end(), {tool_, "check", dir_.str()});
    ProgramResult r = RunProgram(command);
    EXPECT_NE(r.output.find("\nQ_P00002.DAT\n  cannot be read: permission "
                            "denied (EACCES): the user running qpi-info may "
                            "not read it"),
              std::string::npos)
        << r.output;

    command.push_back("--json");
    Json doc = qpitest::ParseJson(RunProgram(command, false).output);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["files"][1]["name"], "Q_P00002.DAT");
    EXPECT_EQ(doc["files"][1]["readable"], false);
    EXPECT_EQ(doc["files"][1]["readError"].get<std::string>().rfind(
                  "permission denied (EACCES)", 0),
              0u)
        << doc["files"][1];
    EXPECT_TRUE(doc["files"][0]["readError"].is_null());

    command.back() = "--format=line";
    r = RunProgram(command, false);
    EXPECT_NE(r.output.find(dir_.file("Q_P00002.DAT") +
                            ": warning: cannot be read: permission denied "
                            "(EACCES)"),
              std::string::npos)
        << r.output;
}
#endif

#ifndef _WIN32
// ---- The scheduler --------------------------------------------------------

// -h picks the scheduler as in the CUPS tools, in every spelling; one that
// is not there is named.
TEST_F(Cli, ShortServerOptionPicksTheScheduler)
{
    const std::string gone = dir_.file("no-scheduler.sock");
    const std::string named =
        "qpi-info: cannot ask the print spooler: the scheduler at " + gone +
        " is not running";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"printers", "-h", gone},
          {"printers", "-h" + gone},
          {"-h", gone, "printers"},
          {"printers", "--server", gone}}) {
        ProgramResult r = Run(args);
        EXPECT_EQ(r.status, 69) << args[1] << ": " << r.output;
        EXPECT_EQ(r.output.rfind(named, 0), 0u) << r.output;
    }
    // A host and a port, as lpstat -h takes them; nothing listens on port 1.
    ProgramResult r = Run({"printers", "-h", "127.0.0.1:1"});
    EXPECT_EQ(r.status, 69) << r.output;
    EXPECT_NE(r.output.find("the scheduler at 127.0.0.1:1 is not running"),
              std::string::npos)
        << r.output;
}

// Both commands that ask the spooler write a document when it is down.
TEST_F(Cli, JsonDocumentWhenTheSchedulerIsDown)
{
    const std::string gone = dir_.file("no-scheduler.sock");
    ProgramResult r = Run({"printers", "--json", "-h", gone}, false);
    EXPECT_EQ(r.status, 69);
    Json doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(
        qpitest::Keys(doc),
        (std::vector<std::string>{"version", "library", "printers", "error"}));
    EXPECT_TRUE(doc["printers"].is_null());
    EXPECT_EQ(doc["error"], "cannot ask the print spooler: the scheduler at " +
                                gone +
                                " is not running (or did not answer in 5 s)");

    r = Run({"lookup", "p", "--json", "-h", gone}, false);
    EXPECT_EQ(r.status, 69);
    doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(doc["spooler"]["status"], "not-running");
    EXPECT_EQ(doc["result"], -1);
}

// A scheduler that accepts and never answers costs a lookup one deadline
// (5 s), not one per request: the probe's failure ends it.
TEST_F(Cli, ADeafSchedulerIsWaitedForOnce)
{
    qpitest::FakeScheduler deaf("deaf", dir_.str());
    ASSERT_TRUE(deaf.Ready());
    auto start = std::chrono::steady_clock::now();
    ProgramResult r =
        Run({"lookup", "p", "--json", "-h", deaf.socket_path()}, false);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 69) << r.output;
    Json doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(doc["spooler"]["status"], "not-running");
    EXPECT_EQ(doc["probe"]["needed"], 100);
    EXPECT_TRUE(doc["fetch"].is_null());
    // Two waits would take 10 s at least.
    EXPECT_LT(took, std::chrono::milliseconds(9000));
    EXPECT_GE(took, std::chrono::milliseconds(4500));
}
#endif

} // namespace
