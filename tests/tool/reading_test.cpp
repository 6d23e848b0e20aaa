// qpi-info as a person reads it: a help of one screen, check's problems
// alone, and the record sizes of the layout a directory is for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "json_check.h"
#include "printers.h"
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

std::string Desc(const std::string &driver, const std::string &entries)
{
    return "[Install]\nDRVNAME=" + driver + "\n" + entries;
}

// Four values of 3, 3, 1 and 1 characters: slots of 4 each.
const std::string kFour = "REGENTER=\"Q_PRUN\",\"run\"\n"
                          "REGENTER=\"Q_PENV\",\"env\"\n"
                          "REGENTER=\"Q_PTMS\",\"t\"\n"
                          "REGENTER=\"Q_PRCV\",\"r\"\n";

class Reading : public ::testing::Test {
  protected:
    ProgramResult Run(std::vector<std::string> args, bool withErrors = true)
    {
        args.insert(args.begin(), qpitest::NativePath(QPI_TOOL_PATH));
        return RunProgram(args, withErrors);
    }
    std::vector<std::string> Lines(const std::string &text)
    {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            std::erase(line, '\r');
            lines.push_back(line);
            at = end + 1;
        }
        return lines;
    }

    TempDir dir_{"qpi-reading"};
};

TEST_F(Reading, HelpFitsOneScreenAndOffersWhatThePlatformTakes)
{
    ProgramResult r = Run({"--help"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines = Lines(r.output);
    EXPECT_LE(lines.size(), 30u) << r.output;
    for (const std::string &line : lines)
        EXPECT_LE(line.size(), 79u) << line;
    for (const char *word : {"lookup PRINTER", "check [DIR]", "printers",
                             "--driver NAME", "--library PATH", "--problems",
                             "--layout", "--json", "--version", kManualName})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
#ifdef _WIN32
    // Windows asks its own spooler: no scheduler option is offered, and
    // the one there is would be refused.
    for (const char *scheduler : {"[-h ", " -h,", "SERVER"})
        EXPECT_EQ(r.output.find(scheduler), std::string::npos)
            << scheduler << "\n"
            << r.output;
    EXPECT_EQ(r.output.find("--server"), std::string::npos) << r.output;
    EXPECT_EQ(Run({"printers", "-h", "localhost"}, false).status, 64);
#else
    EXPECT_NE(r.output.find("-h, --server S"), std::string::npos) << r.output;
#endif
}

TEST_F(Reading, ProblemsShowOnlyWhatFailsOrSurprisesWithTheSameStatus)
{
    WriteFile(dir_.file("Q_P00001.DAT"), Desc("Fine", kFour));
    WriteFile(
        dir_.file("Q_P00002.DAT"),
        Desc("Broken", "REGENTER =\"Q_PRUN\",\"run\"\n" + kFour.substr(24)));
    WriteFile(dir_.file("Q_P00003.DAT"), Desc("fine", kFour)); // shadowed
    WriteFile(dir_.file("Q_P00004.DAT"), Desc("Also Fine", kFour));
    ProgramResult all = Run({"check", dir_.str()}, false);
    ProgramResult problems = Run({"check", dir_.str(), "--problems"}, false);
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(problems.status, all.status);
    EXPECT_LT(Lines(problems.output).size(), Lines(all.output).size());
    for (const char *shown :
         {"Q_P00002.DAT", "blank between", "Q_PRUN    missing", "Q_P00003.DAT",
          "shadowed", "1 of 4 files would make a lookup fail"})
        EXPECT_NE(problems.output.find(shown), std::string::npos)
            << shown << "\n"
            << problems.output;
    // The clean files' own blocks are left out (the shadowed file names
    // the first one).
    for (const char *hidden :
         {"\nQ_P00001.DAT\n", "Q_P00004.DAT", "DRVNAME", "Q_PENV    line"})
        EXPECT_EQ(problems.output.find(hidden), std::string::npos)
            << hidden << "\n"
            << problems.output;

    ProgramResult json =
        Run({"check", dir_.str(), "--problems", "--json"}, false);
    EXPECT_EQ(json.status, all.status);
    Json doc = qpitest::ParseJson(json.output);
    ASSERT_TRUE(doc.is_object()) << json.output;
    std::vector<std::string> names;
    for (const Json &f : doc["files"])
        names.push_back(f["name"]);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Q_P00002.DAT", "Q_P00003.DAT"}));
    EXPECT_EQ(doc["failing"], 1);

    // Nothing wrong: nothing but the summary, and status 0.
    fs::remove(dir_.file("Q_P00002.DAT"));
    fs::remove(dir_.file("Q_P00003.DAT"));
    problems = Run({"check", dir_.str(), "--problems"}, false);
    EXPECT_EQ(problems.status, 0);
    EXPECT_EQ(problems.output.find("Q_P0000"), std::string::npos)
        << problems.output;
}

// The record of a file named Q_P00001.DAT (12 characters: a slot of 16)
// and four values in slots of 4: a header of five pointers, then 32 bytes.
TEST_F(Reading, SizesSayTheirLayoutAndAnI386DirectoryGetsBoth)
{
    WriteFile(dir_.file("Q_P00001.DAT"), Desc("Sized", kFour));
    const unsigned own = sizeof(void *) * 8;
    const unsigned other = 96 - own;
    auto sizeOf = [](unsigned bits) { return 5 * bits / 8 + 32; };
    auto lookup = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"check", dir_.str(), "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        ProgramResult r = Run(args, false);
        EXPECT_EQ(r.status, 0) << r.output;
        return qpitest::ParseJson(r.output)["files"][0]["lookup"];
    };
    Json plain = lookup({});
    EXPECT_EQ(plain["layout"], own);
    EXPECT_EQ(plain["needed"], sizeOf(own));
    EXPECT_FALSE(plain.contains("neededByLayout"));
    Json narrow = lookup({"--layout", "32"});
    EXPECT_EQ(narrow["layout"], 32);
    EXPECT_EQ(narrow["needed"], sizeOf(32));
    Json both = lookup({"--layout=both"});
    EXPECT_EQ(both["needed"], sizeOf(own));
    EXPECT_EQ(both["neededByLayout"]["32"], sizeOf(32));
    EXPECT_EQ(both["neededByLayout"]["64"], sizeOf(64));
    ProgramResult text = Run({"check", dir_.str()}, false);
    EXPECT_NE(text.output.find("1, " + std::to_string(sizeOf(own)) +
                               " bytes for " + std::to_string(own) +
                               "-bit programs\n"),
              std::string::npos)
        << text.output;

    // The directory's library of the other width: its programs' size
    // first, and the tool's beside it. Only the header of the file is
    // looked at.
    std::string header = other == 32 ? std::string("\x7F"
                                                   "ELF\x01\x01\x01",
                                                   7)
                                     : std::string("\x7F"
                                                   "ELF\x02\x01\x01",
                                                   7);
    WriteFile(dir_.file(QPI_LIBRARY_NAME), header + std::string(100, '\0'));
    Json foreign = lookup({});
    EXPECT_EQ(foreign["layout"], other);
    EXPECT_EQ(foreign["needed"], sizeOf(other));
    EXPECT_EQ(foreign["neededByLayout"][std::to_string(own)], sizeOf(own));
    text = Run({"check", dir_.str()}, false);
    EXPECT_NE(text.output.find("1, " + std::to_string(sizeOf(other)) +
                               " bytes for " + std::to_string(other) +
                               "-bit programs, " + std::to_string(sizeOf(own)) +
                               " for " + std::to_string(own) +
                               "-bit programs\n"),
              std::string::npos)
        << text.output;
    EXPECT_EQ(Run({"check", dir_.str(), "--layout", "16"}, false).status, 64);
    EXPECT_EQ(Run({"lookup", "p", "--layout", "32"}, false).status, 64);
}

// The printers table: a reason beside every result that is not 1, names
// wider than a column cut (JSON keeps them whole), trailing blanks shown.
TEST(Printers, ReasonsWidthsAndBlanks)
{
    auto row = [](std::string name, std::optional<std::string> driver,
                  std::optional<std::string> file, int result,
                  std::optional<QPI_DWORD> needed) {
        qpiinfo::PrinterRow r;
        r.name = std::move(name);
        r.driver = std::move(driver);
        r.file = std::move(file);
        r.lookup.result = result;
        r.lookup.needed = needed;
        r.lookup.probe.needed = needed;
        return r;
    };
    const std::string wide(67, 'w');
    const std::vector<qpiinfo::PrinterRow> rows = {
        row("office", "Acme Laser", "Q_P00001.DAT", 1, 84),
        row(wide, "Wide Driver", std::nullopt, 0, 100),
        row("blanks", "Acme Laser  ", "Q_P00002.DAT", -1, 100),
        row("bare", std::nullopt, std::nullopt, 0, 100),
    };
    const char *ids[] = {nullptr, "no-file", "missing-value", "no-driver"};
    for (std::size_t i = 0; i < rows.size(); i++) {
        std::optional<qpiinfo::RowReason> why = qpiinfo::ReasonOf(rows[i]);
        if (ids[i] == nullptr) {
            EXPECT_FALSE(why) << i;
            continue;
        }
        ASSERT_TRUE(why) << i;
        EXPECT_STREQ(why->id, ids[i]);
    }

    qpiinfo::Out out;
    qpiinfo::PrintPrinters(out, rows);
    const std::string &text = out.str();
    EXPECT_EQ(text.find(wide), std::string::npos) << text;
    EXPECT_NE(text.find(wide.substr(0, qpiinfo::kColumnMax - 3) + "..."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Acme Laser  \""), std::string::npos) << text;
    for (const char *said :
         {"REASON\n", "no description file names the driver",
          "a component value is missing", "the spooler gives no driver name"})
        EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    // Every row as wide as the cut columns allow, whatever its name.
    std::size_t first = text.find('\n');
    std::size_t office = text.find("office");
    std::size_t wideRow = text.find(wide.substr(0, 10));
    ASSERT_NE(office, std::string::npos);
    ASSERT_NE(wideRow, std::string::npos);
    EXPECT_EQ(text.find("Acme Laser", office) - office,
              text.find("Wide Driver", wideRow) - wideRow);
    EXPECT_LE(first, 2 * (qpiinfo::kColumnMax + 2) + 30) << text;
}

// The probe's 100 is the record's size only when the fetch with a buffer
// that large gives the record; otherwise the line says what 100 means.
TEST_F(Reading, TheProbeLineSaysWhatItsHundredMeans)
{
    fs::copy_file(qpitest::NativePath(QPI_LIBRARY_PATH),
                  dir_.file(QPI_LIBRARY_NAME));
    WriteFile(dir_.file("Q_P00001.DAT"),
              Desc("Lacking", kFour.substr(0, kFour.size() - 23)));
    ProgramResult r = Run({"lookup", "p", "--driver", "Lacking", "--library",
                           dir_.file(QPI_LIBRARY_NAME)},
                          false);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("100 is what the library reports when it fails "
                            "before it knows the record's size"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("the size the record needs"), std::string::npos)
        << r.output;

    WriteFile(dir_.file("Q_P00001.DAT"), Desc("Lacking", kFour));
    r = Run({"lookup", "p", "--driver", "Lacking", "--library",
             dir_.file(QPI_LIBRARY_NAME)},
            false);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("the size the record needs are its answer"),
              std::string::npos)
        << r.output;
}

TEST_F(Reading, ALibraryOfTheOtherWidthIsNamedWithWhatToDo)
{
    const unsigned own = sizeof(void *) * 8;
    const std::string other = own == 64 ? "32" : "64";
    std::string header = own == 64 ? std::string("\x7F"
                                                 "ELF\x01\x01\x01",
                                                 7)
                                   : std::string("\x7F"
                                                 "ELF\x02\x01\x01",
                                                 7);
    const std::string library = dir_.file(QPI_LIBRARY_NAME);
    WriteFile(library, header + std::string(100, '\0'));
    ProgramResult r =
        Run({"lookup", "p", "--driver", "d", "--library", library});
    EXPECT_EQ(r.status, 69) << r.output;
    for (const std::string &said :
         {"a " + other + "-bit",
          "this qpi-info is a " + std::to_string(own) + "-bit program",
          std::string("qpi-info check DIR")})
        EXPECT_NE(r.output.find(said), std::string::npos) << said << "\n"
                                                          << r.output;
    // What there is to run: check with the other layout, and on Windows
    // the other package's tool; the i386 library package has none.
    EXPECT_NE(r.output.find("qpi-info check DIR --layout " + other),
              std::string::npos)
        << r.output;
#ifdef _WIN32
    EXPECT_NE(
        r.output.find("run the qpi-info.exe of the " + other + "-bit package"),
        std::string::npos)
        << r.output;
#else
    EXPECT_NE(r.output.find("ELFCLASS" + other), std::string::npos) << r.output;
    if (other == "32") {
        EXPECT_NE(r.output.find("the i386 library package's "
                                "(libr-ediv32-1:i386), which has no qpi-info"),
                  std::string::npos)
            << r.output;
    }
    EXPECT_EQ(r.output.find("package's qpi-info"), std::string::npos)
        << r.output;
#endif
}

#ifndef _WIN32
// The raw bytes Q_P\xFF\xFE.DAT and the UTF-8 name Q_P\u00FF\u00FE.DAT give
// one display string; the raw one's exact bytes come beside it in hex, the
// UTF-8 one has nothing beside it. Values and DRVNAMEs likewise.
TEST_F(Reading, JsonKeepsTheExactBytesOfWhatIsNotUtf8)
{
    const std::string raw = "Q_P\xFF\xFE.DAT";
    const std::string utf8 = "Q_P\xC3\xBF\xC3\xBE.DAT";
    WriteFile(dir_.file(raw), Desc("Caf\xE9", kFour));
    WriteFile(dir_.file(utf8), Desc("Caf\xC3\xA9", kFour));
    ProgramResult r = Run({"check", dir_.str(), "--json"}, false);
    Json doc = qpitest::ParseJson(r.output);
    ASSERT_TRUE(doc.is_object()) << r.output;
    ASSERT_EQ(doc["files"].size(), 2u) << r.output;
    int seen = 0;
    for (const Json &f : doc["files"]) {
        EXPECT_EQ(f["name"], utf8);
        EXPECT_EQ(f["drvname"], "Caf\xC3\xA9");
        if (f.contains("nameHex")) {
            seen |= 1;
            EXPECT_EQ(f["nameHex"], "515f50fffe2e444154");
            EXPECT_EQ(f["drvnameHex"], "436166e9");
        } else {
            seen |= 2;
            EXPECT_FALSE(f.contains("drvnameHex")) << f;
        }
        EXPECT_FALSE(f["components"]["Q_PRUN"].contains("valueHex")) << f;
    }
    EXPECT_EQ(seen, 3) << r.output;

    // A value: its bytes beside the string.
    fs::remove(dir_.file(utf8));
    WriteFile(dir_.file(raw), Desc("Raw", "REGENTER=\"Q_PRUN\",\"r\xFFn\"\n" +
                                              kFour.substr(24)));
    doc =
        qpitest::ParseJson(Run({"check", dir_.str(), "--json"}, false).output);
    ASSERT_TRUE(doc.is_object());
    const Json &run = doc["files"][0]["components"]["Q_PRUN"];
    EXPECT_EQ(run["value"], "r\xC3\xBFn");
    EXPECT_EQ(run["valueHex"], "72ff6e");
}

// A scheduler named by a host name that does not resolve is reported as
// such, not as a scheduler that is not running. In private network and
// mount namespaces (as root), host names come from a hosts file of
// localhost alone: no resolver is ever asked.
TEST_F(Reading, AHostNameThatDoesNotResolveIsSaidToNotResolve)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for private namespaces";
    if (std::system("unshare -n -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -n -m is not available here";
    const std::string script = dir_.file("files-only.sh");
    WriteFile(script, "mount --make-rprivate /\n"
                      "printf 'hosts: files\\n' >" +
                          dir_.file("nss") +
                          "\n"
                          "printf '127.0.0.1 localhost\\n' >" +
                          dir_.file("hosts") +
                          "\n"
                          "mount --bind " +
                          dir_.file("nss") +
                          " /etc/nsswitch.conf\n"
                          "mount --bind " +
                          dir_.file("hosts") +
                          " /etc/hosts\n"
                          "ip link set lo up\n"
                          "exec \"$@\"\n");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"printers", "-h", "printsrv.invalid:631"},
          {"lookup", "p", "-h", "printsrv.invalid"}}) {
        std::vector<std::string> command = {
            "unshare", "-n",   "-m",
            "sh",      script, qpitest::NativePath(QPI_TOOL_PATH)};
        command.insert(command.end(), args.begin(), args.end());
        ProgramResult r = RunProgram(command);
        EXPECT_EQ(r.status, 69) << r.output;
        EXPECT_NE(r.output.find("host name printsrv.invalid does not resolve"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("not running"), std::string::npos) << r.output;
    }
    // A name that resolves, with nothing listening, is still not running.
    ProgramResult r = RunProgram({"unshare", "-n", "-m", "sh", script,
                                  qpitest::NativePath(QPI_TOOL_PATH),
                                  "printers", "-h", "localhost:1"});
    EXPECT_EQ(r.status, 69) << r.output;
    EXPECT_NE(r.output.find("localhost:1 is not running"), std::string::npos)
        << r.output;
}

// A resolver that refuses at once (no name server listens: the answer
// comes in milliseconds) is said to have refused, with its EAI_ status;
// one that never answers, to have given no answer in time. Each in
// private network and mount namespaces (as root) whose resolv.conf names
// 127.0.0.1 alone, where nothing listens or private_resolver.sh reads
// every question and answers none.
TEST_F(Reading, AResolverThatRefusesIsToldFromOneThatIsSilent)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for private namespaces";
    if (std::system("unshare -n -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -n -m is not available here";
    const std::string script = dir_.file("refusing.sh");
    WriteFile(dir_.file("nss"), "hosts: dns\n");
    WriteFile(dir_.file("resolv"),
              "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    WriteFile(script, "mount --make-rprivate /\n"
                      "mount --bind " +
                          dir_.file("nss") +
                          " /etc/nsswitch.conf\n"
                          "mount --bind " +
                          dir_.file("resolv") +
                          " /etc/resolv.conf\n"
                          "ip link set lo up\n"
                          "exec \"$@\"\n");
    const std::string silent =
        (fs::path(QPI_FAKE_SCHEDULER).parent_path() / "private_resolver.sh")
            .string();
    struct {
        std::vector<std::string> how;
        const char *said;
    } cases[] = {
        {{"unshare", "-n", "-m", "sh", script},
         "host name printsrv.invalid could not be resolved: the resolver "
         "refused at once (EAI_AGAIN: "},
        {{"env", "QPI_RESOLV_OPTIONS=timeout:1 attempts:1", "unshare", "-n",
          "-m", "sh", silent},
         "host name printsrv.invalid could not be resolved: the resolver "
         "gave no answer in time"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> command = c.how;
        for (const char *arg : {"lookup", "p", "-h", "printsrv.invalid:631"})
            command.push_back(arg);
        command.insert(command.begin() + static_cast<long>(c.how.size()),
                       qpitest::NativePath(QPI_TOOL_PATH));
        ProgramResult r = RunProgram(command);
        EXPECT_EQ(r.status, 69) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("does not resolve"), std::string::npos)
            << r.output;
    }
}
#endif

} // namespace
