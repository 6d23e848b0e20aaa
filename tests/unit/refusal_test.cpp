// The description-file operations and the spooler query refuse a null
// pointer, an empty string and a capacity of 0 before they do anything
// else: each gives its "nothing" result and asks the platform for nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "desc_files.h"
#include "descfile/descfile.h"
#include "fault_platform.h"
#include "memory_source.h"
#include "platform/platform.h"
#include "query/attach.h"
#include "query/query.h"
#include "spooler/spooler.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

// The table in the first test pairs a case name with a call that lacks one argument. A single loop
// runs each case with the directory of a valid description file and a fresh buffer, then checks
// for a result of 0 and no platform calls. The later tests cover refusals with other outcomes: the
// query's entries give -1 through a reader that must not run, the attach notification leaves the
// stored instance alone, and JoinPath turns down a path that is one byte too long. The fault
// platform's counters are shared by the whole process, so tests that read them reset them first.
struct Refusal {
    const char *name;
    // The long return type lets operations with different integer results share one table and one
    // comparison with 0.
    std::function<long(const std::string &dir, char *buf)> call;
};

// Adds up the counters of all the fault kinds, so one comparison with 0 covers every counted
// service. The sum means something only relative to the last FaultReset.
long CallsOfEveryService()
{
    long calls = 0;
    for (FaultKind kind : kFaultKinds)
        calls += FaultCalls(kind);
    return calls;
}

TEST(Refusal, EveryOperationRefusesMissingArgumentsBeforeAskingThePlatform)
{
    // The lambdas that need this name capture it by reference, so it has to stay in scope until
    // the loop below has run them.
    const char *file = "Q_P00001.DAT";
    const Refusal cases[] = {
        {"JoinPath: no buffer",
         [](const std::string &, char *) {
             // The joined path would take 4 bytes with its terminator and the stated capacity is
             // 10, so only the null buffer can cause the refusal.
             return JoinPath(nullptr, 10, "d", "n", PlatPathSeparator());
         }},
        {"JoinPath: no room",
         [](const std::string &, char *buf) {
             return JoinPath(buf, 0, "d", "n", PlatPathSeparator());
         }},
        {"JoinPath: no directory",
         [](const std::string &, char *buf) {
             return JoinPath(buf, 10, nullptr, "n", PlatPathSeparator());
         }},
        {"JoinPath: no name",
         [](const std::string &, char *buf) {
             return JoinPath(buf, 10, "d", nullptr, PlatPathSeparator());
         }},
        {"ReadQuotedEntry: no section",
         [&](const std::string &dir, char *buf) {
             // The temporary path string lives until the end of the return statement, so its
             // c_str() stays valid for the whole call.
             return ReadQuotedEntry(nullptr, "REGENTER", "Q_PRUN", buf,
                                    kMaxPath, (dir + '/' + file).c_str());
         }},
        {"ReadQuotedEntry: empty entry key",
         [&](const std::string &dir, char *buf) {
             return ReadQuotedEntry("Install", "", "Q_PRUN", buf, kMaxPath,
                                    (dir + '/' + file).c_str());
         }},
        {"ReadQuotedEntry: no component key",
         [&](const std::string &dir, char *buf) {
             return ReadQuotedEntry("Install", "REGENTER", nullptr, buf,
                                    kMaxPath, (dir + '/' + file).c_str());
         }},
        {"ReadQuotedEntry: no destination",
         [&](const std::string &dir, char *) {
             return ReadQuotedEntry("Install", "REGENTER", "Q_PRUN", nullptr,
                                    kMaxPath, (dir + '/' + file).c_str());
         }},
        {"ReadQuotedEntry: empty path",
         [](const std::string &, char *buf) {
             return ReadQuotedEntry("Install", "REGENTER", "Q_PRUN", buf,
                                    kMaxPath, "");
         }},
        {"ReadQuotedEntryFrom: no section",
         [](const std::string &, char *buf) {
             // The bytes hold the section, key and component that the neighbouring cases ask for,
             // so a lookup that got past the missing argument would have something to find. The
             // source is a named local so that it outlives the call that reads through it.
             MemorySource bytes("[Install]\nREGENTER=\"Q_PRUN\",\"r\"\n");
             return ReadQuotedEntryFrom(bytes.source(), nullptr, "REGENTER",
                                        "Q_PRUN", buf, kMaxPath);
         }},
        {"ReadQuotedEntryFrom: empty entry key",
         [](const std::string &, char *buf) {
             MemorySource bytes("[Install]\nREGENTER=\"Q_PRUN\",\"r\"\n");
             return ReadQuotedEntryFrom(bytes.source(), "Install", "", "Q_PRUN",
                                        buf, kMaxPath);
         }},
        {"ReadQuotedEntryFrom: no component key",
         [](const std::string &, char *buf) {
             MemorySource bytes("[Install]\nREGENTER=\"Q_PRUN\",\"r\"\n");
             return ReadQuotedEntryFrom(bytes.source(), "Install", "REGENTER",
                                        nullptr, buf, kMaxPath);
         }},
        {"ReadQuotedEntryFrom: no destination",
         [](const std::string &, char *) {
             MemorySource bytes("[Install]\nREGENTER=\"Q_PRUN\",\"r\"\n");
             return ReadQuotedEntryFrom(bytes.source(), "Install", "REGENTER",
                                        "Q_PRUN", nullptr, kMaxPath);
         }},
        {"ReadComponentEntry: no key",
         [&](const std::string &dir, char *buf) {
             return ReadComponentEntry(nullptr, buf, kMaxPath, dir.c_str(),
                                       file);
         }},
        {"ReadComponentEntry: no directory",
         [&](const std::string &, char *buf) {
             return ReadComponentEntry("Q_PRUN", buf, kMaxPath, nullptr, file);
         }},
        {"ReadComponentEntry: no file",
         [](const std::string &dir, char *buf) {
             return ReadComponentEntry("Q_PRUN", buf, kMaxPath, dir.c_str(),
                                       nullptr);
         }},
        {"GetLibraryDirectory: no size",
         [](const std::string &, char *buf) {
             // The null size is what is refused here, not the null module: the library directory
             // tests also pass a null module and get 1 when the size and buffer are valid.
             return GetLibraryDirectory(nullptr, buf, nullptr);
         }},
        {"ReadDriverName: no buffer",
         [&](const std::string &dir, char *) {
             return static_cast<long>(
                 ReadDriverName(dir.c_str(), file, nullptr, kMaxPath));
         }},
        {"ReadDriverName: no room",
         [&](const std::string &dir, char *buf) {
             return static_cast<long>(
                 ReadDriverName(dir.c_str(), file, buf, 0));
         }},
        {"MatchDriverName: no driver",
         [&](const std::string &dir, char *) {
             // The file on disk names "Acme Laser", so in the two cases below a comparison that
             // was really made could give 1. A 0 therefore comes from the missing argument.
             return MatchDriverName(nullptr, dir.c_str(), file);
         }},
        {"MatchDriverName: no directory",
         [&](const std::string &, char *) {
             return MatchDriverName("Acme Laser", nullptr, file);
         }},
        {"MatchDriverName: no file",
         [](const std::string &dir, char *) {
             return MatchDriverName("Acme Laser", dir.c_str(), nullptr);
         }},
        {"FindDescriptionFile: no driver",
         [](const std::string &dir, char *buf) {
             // A refusal counts as "no match" (0), which differs from the -1 this search gives
             // when memory or file handles run out.
             return FindDescriptionFile(nullptr, dir.c_str(), buf);
         }},
        {"FindDescriptionFile: no directory",
         [](const std::string &, char *buf) {
             return FindDescriptionFile("Acme Laser", nullptr, buf);
         }},
        {"FindDescriptionFile: no file-name buffer",
         [](const std::string &dir, char *) {
             return FindDescriptionFile("Acme Laser", dir.c_str(), nullptr);
         }},
        {"QueryDriverName: no size",
         [](const std::string &, char *buf) {
             return QueryDriverName("P", buf, nullptr);
         }},
    };

    // Every operation has what it needs to succeed but the one argument.
    TempDir dir;
    WriteFile(dir.file(file),
              DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting for each case keeps calls counted in one from being blamed on the next.
        FaultReset();
        char buf[kMaxPath];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(c.call(dir.str(), buf), 0);
        EXPECT_EQ(CallsOfEveryService(), 0);
    }
    FaultReset();
}

// Stands in for the reader of record values. Being called at all is the failure; the 0 is there
// only because a result must be returned.
int NeverRead(void *, const char *, char *, std::size_t, const char *) noexcept
{
    ADD_FAILURE() << "a refused record read a value";
    return 0;
}

// The query's own entries fail (-1) without what they need, with 100
// behind pcbNeeded when there is one, and read nothing.
TEST(Refusal, TheQuerysEntriesRefuseMissingArguments)
{
    FaultReset();
    TempDir dir;
    WriteFile(dir.file("Q_P00001.DAT"),
              DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
    const EntryReader reader = {&NeverRead, nullptr};
    unsigned char buf[256];
    QPI_DWORD needed = 0;
    // A named copy keeps the pointer d valid for all the calls below.
    const std::string dirPath = dir.str();
    const char *d = dirPath.c_str();
    // With no pcbNeeded there is nowhere to put the 100, so only the result can be checked.
    EXPECT_EQ(CollectInfoIn(d, "Acme Laser", buf, sizeof buf, nullptr), -1);
    needed = 0;
    EXPECT_EQ(CollectInfoIn(nullptr, "Acme Laser", buf, sizeof buf, &needed),
              -1);
    EXPECT_EQ(needed, 100u);
    // Cleared before the call so that the 100 checked afterwards was written by this call and not
    // left by the one before.
    needed = 0;
    EXPECT_EQ(CollectInfoIn(d, nullptr, buf, sizeof buf, &needed), -1);
    EXPECT_EQ(needed, 100u);
    EXPECT_EQ(CollectRecord(reader, "Q_P00001.DAT", buf, sizeof buf, nullptr),
              -1);
    // The cast gives the list one element type; nullptr and "" alone would not deduce to a common
    // one.
    for (const char *file : {static_cast<const char *>(nullptr), ""}) {
        needed = 0;
        EXPECT_EQ(CollectRecord(reader, file, buf, sizeof buf, &needed), -1);
        EXPECT_EQ(needed, 100u);
    }
    // Nothing has been reset since the start of the test, so these two checks cover all the calls
    // above: no block is left allocated and no directory search was begun, although a matching
    // file was there.
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
    EXPECT_EQ(FaultCalls(FaultKind::kFindFirst), 0);
    FaultReset();
}

// The attach notification keeps the instance of a process attach only;
// every other notification is answered and changes nothing.
TEST(Refusal, OnlyAProcessAttachSetsTheInstance)
{
    // The instance is global state, so it is saved here and put back at the end through the same
    // notification that sets it.
    const PlatModule saved = LibraryInstance();
    int first = 0;
    int other = 0;
    EXPECT_EQ(AttachNotify(&first, kProcessAttach), 1);
    EXPECT_EQ(LibraryInstance(), &first);
    for (unsigned long reason : {0ul, 2ul, 3ul}) {
        // Passing a different address makes a wrongly stored instance show up in the next check.
        EXPECT_EQ(AttachNotify(&other, reason), 1);
        EXPECT_EQ(LibraryInstance(), &first) << reason;
    }
    AttachNotify(saved, kProcessAttach);
}

// A path that would need one byte more than the buffer holds is refused
// whole; one that fills it exactly is joined.
TEST(Refusal, JoinPathFitsExactlyOrNotAtAll)
{
    // Larger than every capacity passed below, so a write one byte past the stated capacity still
    // lands inside the array.
    char buf[8];
    const std::string sep(1, PlatPathSeparator());
    // Two characters, the separator, two more and the terminator make exactly 6 bytes.
    EXPECT_EQ(JoinPath(buf, 6, "ab", "cd", PlatPathSeparator()), 1);
    EXPECT_EQ(std::string(buf), "ab" + sep + "cd");
    std::memset(buf, 'x', sizeof buf);
    // One byte short of those 6. The buffer was refilled with 'x', so the terminator found at
    // buf[0] was written by the refusal itself.
    EXPECT_EQ(JoinPath(buf, 5, "ab", "cd", PlatPathSeparator()), 0);
    EXPECT_EQ(buf[0], '\0');
    std::memset(buf, 'x', sizeof buf);
    // The directory's three characters use up the whole capacity, leaving no byte for a separator
    // or terminator even with an empty name.
    EXPECT_EQ(JoinPath(buf, 3, "abc", "", PlatPathSeparator()), 0);
    EXPECT_EQ(buf[0], '\0');
}

} // namespace
