// The library directory and the description file search.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "descfile/descfile.h"
#include "fault_platform.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fd_limit.h"
#endif

namespace {

using namespace qpi;

using qpitest::TempDir;
using qpitest::WriteFile;

std::string Desc(const std::string &driver)
{
    return "[Install]\nDRVNAME=" + driver + "\n";
}

class FaultTest : public ::testing::Test {
  protected:
    void SetUp() override { FaultReset(); }
    void TearDown() override { FaultReset(); }
};

// ---- GetLibraryDirectory --------------------------------------------------

using LibraryDirectory = FaultTest;

TEST_F(LibraryDirectory, CutsThePathBeforeItsLastSeparator)
{
    const char sep = PlatPathSeparator();
    struct {
        std::string modulePath;
        int result;
        std::string directory;
    } cases[] = {
        {std::string("top") + sep + "lib" + sep + "libr.so", 1,
         std::string("top") + sep + "lib"},
        {std::string(1, sep) + "libr.so", 1, ""},
        {"libr.so", 1, ""}, // no separator at all: the empty directory
        {"", 0, ""},        // the platform knows no path
    };
    for (const auto &c : cases) {
        FaultSetModulePath(c.modulePath.c_str());
        char buf[kMaxPath];
        std::memset(buf, 'x', sizeof buf);
        unsigned long cap = sizeof buf;
        ASSERT_EQ(GetLibraryDirectory(nullptr, buf, &cap), c.result)
            << c.modulePath;
        EXPECT_EQ(cap, sizeof buf);
        if (c.result == 1) {
            EXPECT_EQ(std::string(buf), c.directory) << c.modulePath;
        }
    }
}

TEST_F(LibraryDirectory, RefusesAPathTheBufferCutsOff)
{
    const char sep = PlatPathSeparator();
    for (size_t len : {258u, 259u, 260u, 300u}) {
        std::string path =
            std::string(1, sep) + std::string(len - 9, 'd') + sep + "lib.so";
        path.resize(len, 'o');
        FaultSetModulePath(path.c_str());
        char buf[kMaxPath];
        unsigned long cap = sizeof buf;
        EXPECT_EQ(GetLibraryDirectory(nullptr, buf, &cap), len < 260 ? 1 : 0)
            << "path of " << len << " characters";
    }
    char buf[4];
    unsigned long zero = 0;
    EXPECT_EQ(GetLibraryDirectory(nullptr, buf, &zero), 0);
    unsigned long cap = sizeof buf;
    EXPECT_EQ(GetLibraryDirectory(nullptr, nullptr, &cap), 0);
}

// ---- FindDescriptionFile over one directory -------------------------------

// Which files a search finds differs between the platforms' wildcard
// searches: the Windows one (under Wine) makes '?' match exactly one
// character and also matches its own 8.3 short names.
struct SearchCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string driver;
    const char *posix; // the file found, or nullptr for none
    const char *win32;
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::string kLong63(63, 'L');

// clang-format off
const SearchCase kSearchCases[] = {
    {"driver_case_blind", {{"Q_P00001.DAT", Desc("Acme Laser 5")}},
     "ACME laser 5", "Q_P00001.DAT", "Q_P00001.DAT"},
    {"no_file_names_driver", {{"Q_P00001.DAT", Desc("Acme Laser 5")}},
     "Acme Laser 6", nullptr, nullptr},
    {"lower_case_file_name", {{"q_p00001.dat", Desc("Acme")}}, "Acme",
     "q_p00001.dat", "q_p00001.dat"},
    {"first_in_upper_case_order",
     {{"Q_PAAAA_.DAT", Desc("Acme")}, {"Q_PAAAAB.DAT", Desc("Acme")}}, "Acme",
     "Q_PAAAAB.DAT", "Q_PAAAAB.DAT"},
    {"first_in_name_order",
     {{"Q_P00002.DAT", Desc("Acme")}, {"Q_P00001.DAT", Desc("Acme")}}, "Acme",
     "Q_P00001.DAT", "Q_P00001.DAT"},
    {"only_the_matching_file",
     {{"Q_P00001.DAT", Desc("Other")}, {"Q_P00002.DAT", Desc("Acme")}},
     "Acme", "Q_P00002.DAT", "Q_P00002.DAT"},
    {"no_extra_characters", {{"Q_P.DAT", Desc("Acme")}}, "Acme", "Q_P.DAT",
     nullptr},
    {"one_extra_character", {{"Q_P1.DAT", Desc("Acme")}}, "Acme", "Q_P1.DAT",
     nullptr},
    {"six_extra_characters", {{"Q_P123456.DAT", Desc("Acme")}}, "Acme",
     nullptr, "Q_P123456.DAT"},
    {"dot_among_the_extra", {{"Q_P1.DAT.DAT", Desc("Acme")}}, "Acme", nullptr,
     "Q_P1.DAT.DAT"},
    {"other_extension", {{"Q_P00001.DAX", Desc("Acme")}}, "Acme", nullptr,
     nullptr},
    {"other_prefix", {{"XQ_P1.DAT", Desc("Acme")}}, "Acme", nullptr, nullptr},
    {"no_drvname", {{"Q_P00001.DAT", "[Install]\nREGENTER=\"a\",\"b\"\n"}},
     "Acme", nullptr, nullptr},
    {"empty_drvname", {{"Q_P00001.DAT", Desc("")}}, "Acme", nullptr, nullptr},
    {"drvname_cut_to_63", {{"Q_P00001.DAT", Desc(kLong63 + "XYZ")}}, kLong63,
     "Q_P00001.DAT", "Q_P00001.DAT"},
    {"driver_longer_than_63", {{"Q_P00001.DAT", Desc(kLong63 + "X")}},
     kLong63 + "X", nullptr, nullptr},
    {"driver_is_a_prefix", {{"Q_P00001.DAT", Desc("Acme Laser")}}, "Acme",
     nullptr, nullptr},
};
// clang-format on

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, FindsTheFirstFileNamingTheDriver)
{
    const SearchCase &c = GetParam();
    TempDir dir;
    for (const auto &f : c.files)
        WriteFile(dir.file(f.first), f.second);
#ifdef _WIN32
    const char *expected = c.win32;
#else
    const char *expected = c.posix;
#endif
    char found[kMaxPath];
    std::memset(found, 0, sizeof found);
    int r = FindDescriptionFile(c.driver.c_str(), dir.str().c_str(), found);
    if (expected == nullptr) {
        EXPECT_EQ(r, 0);
    } else {
        EXPECT_EQ(r, 1);
        EXPECT_STREQ(found, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(kSearchCases),
                         [](const auto &info) { return info.param.name; });

using SearchFaults = FaultTest;

TEST_F(SearchFaults, OutOfMemoryForThePatternIsMinusOne)
{
    TempDir dir;
    WriteFile(dir.file("Q_P00001.DAT"), Desc("Acme"));
    char found[kMaxPath];
    FaultFailAllocation(1);
    EXPECT_EQ(FindDescriptionFile("Acme", dir.str().c_str(), found), -1);
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
}

// A search or DRVNAME read that fails, by the last error it leaves: nothing
// there (no file, no directory, a directory that may not be listed) is no
// match; running out of memory or file handles is a failure, since what
// was not seen may name the driver.
TEST_F(SearchFaults, AFailedSearchIsNoMatchUnlessItRanOut)
{
    TempDir dir;
    WriteFile(dir.file("Q_P00001.DAT"), Desc("Other"));
    WriteFile(dir.file("Q_P00002.DAT"), Desc("Acme"));
    const struct {
        unsigned long error;
        int result;
    } errors[] = {
        {kErrorFileNotFound, 0}, {3 /* path not found */, 0},
        {kErrorAccessDenied, 0}, {kErrorNotEnoughMemory, -1},
        {kErrorOutOfMemory, -1}, {kErrorTooManyOpenFiles, -1},
    };
    // Each failure keeps the search from the matching file.
    const struct {
        FaultKind kind;
        long n;
    } failures[] = {
        {FaultKind::kFindFirst, 1},
        {FaultKind::kFindNext, 1},
        {FaultKind::kReadProfileString, 2},
    };
    for (const auto &f : failures) {
        for (const auto &e : errors) {
            SCOPED_TRACE(std::string(FaultKindName(f.kind)) + ", error " +
                         std::to_string(e.error));
            FaultReset();
            FaultFail(f.kind, f.n);
            FaultSetFailError(f.kind, e.error);
            char found[kMaxPath];
            EXPECT_EQ(FindDescriptionFile("Acme", dir.str().c_str(), found),
                      e.result);
            EXPECT_EQ(FaultOutstandingBlocks(), 0);
            EXPECT_EQ(FaultOpenHandles(), 0);
        }
    }
    // Not failed, the search finds the file: each failure above mattered.
    FaultReset();
    char found[kMaxPath];
    EXPECT_EQ(FindDescriptionFile("Acme", dir.str().c_str(), found), 1);
}

TEST_F(SearchFaults, DirectoriesAndOtherDirectoriesAreNotSearched)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "Q_P00001.DAT");
    std::filesystem::create_directory(dir.path() / "sub");
    WriteFile((dir.path() / "sub" / "Q_P00002.DAT").string(), Desc("Acme"));
    char found[kMaxPath];
    EXPECT_EQ(FindDescriptionFile("Acme", dir.str().c_str(), found), 0);
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
}

TEST_F(SearchFaults, NameTooLongToJoinDoesNotMatch)
{
    TempDir dir;
    std::string d = dir.str();
    // The directory leaves room for the pattern but not for this name.
    std::string padded = d + std::string(1, PlatPathSeparator()) +
                         std::string(240 - d.size(), 'p');
    std::filesystem::create_directory(padded);
    WriteFile(padded + PlatPathSeparator() + "Q_P12345.DAT", Desc("Acme"));
    char found[kMaxPath];
    EXPECT_EQ(MatchDriverName("Acme", padded.c_str(), "Q_P12345.DAT"), 1);
    std::string deeper = padded + PlatPathSeparator() + std::string(10, 'q');
    std::filesystem::create_directory(deeper);
    WriteFile(deeper + PlatPathSeparator() + "Q_P12345.DAT", Desc("Acme"));
    EXPECT_EQ(MatchDriverName("Acme", deeper.c_str(), "Q_P12345.DAT"), 0);
    EXPECT_EQ(FindDescriptionFile("Acme", deeper.c_str(), found), 0);
}

#ifndef _WIN32
// Only regular files are read: a FIFO would block the reader forever.
TEST_F(SearchFaults, OnlyRegularFilesAndLinksToThemAreExamined)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("Q_P00001.DAT").c_str(), 0600), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("Q_P00002.DAT").c_str()), 0);
    WriteFile(dir.file("target.txt"), Desc("Acme"));
    ASSERT_EQ(symlink("target.txt", dir.file("Q_P00003.DAT").c_str()), 0);
    char found[kMaxPath];
    EXPECT_EQ(FindDescriptionFile("Acme", dir.str().c_str(), found), 1);
    EXPECT_STREQ(found, "Q_P00003.DAT");
}

// Directories that hold no description file, or are no directory at all,
// hold none that names the driver.
TEST_F(SearchFaults, DirectoriesWithoutDescriptionFilesAreNoMatch)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "empty");
    std::filesystem::create_directory(dir.path() / "others");
    WriteFile(dir.file("others/Q_P123456.DAT"), Desc("Acme"));
    WriteFile(dir.file("others/Q_P00001.TXT"), Desc("Acme"));
    WriteFile(dir.file("others/readme.txt"), Desc("Acme"));
    WriteFile(dir.file("plain"), Desc("Acme"));
    for (const char *sub : {"empty", "others", "missing", "plain"}) {
        SCOPED_TRACE(sub);
        char found[kMaxPath];
        EXPECT_EQ(FindDescriptionFile("Acme", dir.file(sub).c_str(), found), 0);
        EXPECT_EQ(FaultOutstandingBlocks(), 0);
        EXPECT_EQ(FaultOpenHandles(), 0);
    }
}

// With no descriptor left the directory cannot be opened: the lookup fails
// rather than report that no file names the driver.
TEST_F(SearchFaults, NoDescriptorLeftFailsTheSearch)
{
    TempDir dir;
    WriteFile(dir.file("Q_P00001.DAT"), Desc("Acme"));
    std::string pattern = dir.str() + "/Q_P?????.DAT";
    char found[kMaxPath];
    int result;
    PlatFind *find;
    unsigned long error;
    {
        qpitest::NoFreeDescriptors limit;
        ASSERT_TRUE(limit.active());
        result = FindDescriptionFile("Acme", dir.str().c_str(), found);
        PlatFindEntry entry;
        find = PlatFindFirst(pattern.c_str(), &entry);
        error = PlatLastError();
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(find, nullptr);
    PlatFindClose(find);
    EXPECT_EQ(error, kErrorTooManyOpenFiles);
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
    EXPECT_EQ(FindDescriptionFile("Acme", dir.str().c_str(), found), 1);
}

// A directory the process may not list gives what an empty one gives.
// Root may list any directory, so the search runs in a child that is not
// root.
TEST_F(SearchFaults, ADirectoryThatMayNotBeListedIsNoMatch)
{
    TempDir dir;
    WriteFile(dir.file("Q_P00001.DAT"), Desc("Acme"));
    ASSERT_EQ(chmod(dir.str().c_str(), 0), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        char found[kMaxPath];
        int r = FindDescriptionFile("Acme", dir.str().c_str(), found);
        _exit(r + 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(dir.str().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0 + 1);
    // Readable again, the file is found.
    char found[kMaxPath];
    EXPECT_EQ(FindDescriptionFile("Acme", dir.str().c_str(), found), 1);
}

TEST_F(SearchFaults, NamesDifferingInCaseAreTakenInByteOrder)
{
    TempDir dir;
    for (const char *name : {"q_p00001.dat", "Q_p00001.Dat", "Q_P00001.DAT"})
        WriteFile(dir.file(name), Desc(std::string("Acme ") + name));
    PlatFindEntry entry;
    std::string pattern = dir.str() + "/Q_P?????.DAT";
    PlatFind *find = PlatFindFirst(pattern.c_str(), &entry);
    ASSERT_NE(find, nullptr);
    std::vector<std::string> names{entry.name};
    while (PlatFindNext(find, &entry))
        names.push_back(entry.name);
    PlatFindClose(find);
    EXPECT_EQ(names, (std::vector<std::string>{"Q_P00001.DAT", "Q_p00001.Dat",
                                               "q_p00001.dat"}));
}
#endif

} // namespace
