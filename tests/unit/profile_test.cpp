// The project's profile reader over files whose every byte is given.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "desc_files.h"
#include "fd_limit.h"
#include "memory_source.h"
#include "platform/platform.h"
#include "portable/profile.h"
#include "profile_cases.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::kProfileDefault;
using qpitest::ProfileCase;
using qpitest::TempDir;
using qpitest::WriteFile;

// Outside plain ASCII, so it is negative where char is signed. The checks therefore cast each
// buffer byte back to unsigned char before comparing it with this.
constexpr unsigned char kMarker = 0xAB;
constexpr size_t kSlack = 16; // marker bytes behind the buffer

// The returned count is kept beside the raw buffer, so a check can compare the two and also look
// past the size the reader was told.
struct Result {
    unsigned long count;
    std::vector<char> buf; // size + kSlack bytes, marker-filled before
};

Result Read(const char *path, unsigned long size,
            const char *deflt = kProfileDefault,
            const char *section = "Install", const char *key = "DRVNAME")
{
    // The reader is told size, not the real length: for 64 the vector has 80 bytes, and 64 to 79
    // must keep the marker. With size 0 there are still 16 bytes behind a non-null pointer, so a
    // zero size is tested apart from a null buffer.
    Result r{0, std::vector<char>(size + kSlack, static_cast<char>(kMarker))};
    r.count =
        PlatReadProfileString(section, key, deflt, r.buf.data(), size, path);
    return r;
}

// The text and count, the terminator, and no byte touched from buf[size].
void ExpectCopied(const Result &r, unsigned long size,
                  const std::string &expected)
{
    // ASSERT rather than EXPECT: the lines below index the buffer by count, so a wrong count must
    // stop here. It leaves only this helper; the calling test goes on.
    ASSERT_EQ(r.count, expected.size());
    EXPECT_EQ(std::string(r.buf.data(), r.count), expected);
    EXPECT_EQ(r.buf[r.count], '\0');
    // Starts at size, not behind the terminator: for "Acme" in 64 bytes, what the reader leaves in
    // bytes 5 to 63 is not checked.
    for (size_t i = size; i < r.buf.size(); i++)
        ASSERT_EQ(static_cast<unsigned char>(r.buf[i]), kMarker)
            << "byte " << i;
}

// Scans from byte 0, so even a lone terminator counts as a write.
void ExpectUntouched(const Result &r)
{
    EXPECT_EQ(r.count, 0u);
    for (size_t i = 0; i < r.buf.size(); i++)
        ASSERT_EQ(static_cast<unsigned char>(r.buf[i]), kMarker)
            << "byte " << i;
}

class ProfileFile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileFile, CopiesWhatWindowsCopies)
{
    const ProfileCase &c = GetParam();
    TempDir dir("profile");
    const std::string path = dir.file("case.ini");
    // The bytes go through a real file here, so this covers opening by path as well as the lookup.
    WriteFile(path, c.bytes);
    ExpectCopied(Read(path.c_str(), c.size), c.size, c.expected);
}

// The same bytes from memory, in blocks that end anywhere (a byte order
// mark split between blocks among them): the same copy.
TEST_P(ProfileFile, SameCopyWhereverABlockEnds)
{
    const ProfileCase &c = GetParam();
    // Source and buffer are made anew for each set of cuts, so text left by an earlier round
    // cannot make a later one pass.
    for (const std::vector<size_t> &cuts : qpitest::BlockCuts()) {
        SCOPED_TRACE("first block of " + std::to_string(cuts[0]));
        MemorySource memory(c.bytes, cuts);
        ByteSource source = memory.source();
        Result r{
            0, std::vector<char>(c.size + kSlack, static_cast<char>(kMarker))};
        r.count = portable::ReadProfileStringFrom(&source, "Install", "DRVNAME",
                                                  kProfileDefault, r.buf.data(),
                                                  c.size);
        ExpectCopied(r, c.size, c.expected);
    }
}

// The case's name becomes the last part of the test name, as in
// Cases/ProfileFile.CopiesWhatWindowsCopies/plain. GoogleTest requires these names to be unique
// and free of other punctuation than '_', so a new case needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileFile,
                         ::testing::ValuesIn(qpitest::kProfileCases),
                         [](const auto &info) { return info.param.name; });

TEST(ProfileDefault, UsedWhenTheFileCannotBeRead)
{
    TempDir dir("profile");
    const std::string paths[] = {
        dir.file("missing.ini"),
        dir.file("missing") + "/x.ini",
        dir.str(), // a directory opens but does not read
        "",
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        ExpectCopied(Read(path.c_str(), 64), 64, kProfileDefault);
    }
    ExpectCopied(Read(nullptr, 64), 64, kProfileDefault);
}

// The last error each read leaves, whatever the thread's last error was
// before: none for a file that was read, key or no key; a reason that is
// not running out for a file that is missing or no regular file; "no file
// handles" when no descriptor was left to open it with.
TEST(ProfileLastError, SaysWhetherTheFileWasRead)
{
    TempDir dir("profile");
    WriteFile(dir.file("a.ini"), "[Install]\nDRVNAME=Acme\n");
    WriteFile(dir.file("b.ini"), "[Other]\n");
    // Nothing ever opens the other end of this FIFO. A plain blocking open for reading would wait
    // forever, so a reader that does that hangs the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char *copied;
        bool read;
    } cases[] = {
        {dir.file("a.ini"), "Acme", true},
        {dir.file("b.ini"), kProfileDefault, true},
        {dir.file("missing.ini"), kProfileDefault, false},
        {dir.str(), kProfileDefault, false},
        {dir.file("fifo"), kProfileDefault, false},
    };
    for (const auto &c : cases) {
        // ENOMEM and EMFILE would show up as running out if a stale errno leaked into the result;
        // starting from 0 shows that a failed read sets a reason itself.
        for (int stale : {0, ENOMEM, EMFILE}) {
            SCOPED_TRACE(c.path + ", errno before " + std::to_string(stale));
            errno = stale;
            ExpectCopied(Read(c.path.c_str(), 64), 64, c.copied);
            unsigned long error = PlatLastError();
            if (c.read) {
                EXPECT_EQ(error, 0u);
            } else {
                EXPECT_NE(error, 0u);
                EXPECT_FALSE(IsResourceExhaustion(error)) << error;
            }
        }
    }
    unsigned long error;
    Result r;
    {
        // a.ini was read successfully above, so only the lack of a descriptor can bring the
        // default here. The error is fetched before the limit's destructor runs, as cleanup could
        // change it, and the checks wait until descriptors can be opened again.
        qpitest::NoFreeDescriptors limit;
        ASSERT_TRUE(limit.active());
        r = Read(dir.file("a.ini").c_str(), 64);
        error = PlatLastError();
    }
    ExpectCopied(r, 64, kProfileDefault);
    EXPECT_EQ(error, kErrorTooManyOpenFiles);
}

TEST(ProfileDefault, IsCutToTheBuffer)
{
    TempDir dir("profile");
    const std::string path = dir.file("empty.ini");
    WriteFile(path, "[Install]\nOTHER=1\n");
    // At most size - 1 characters fit before the terminator: "Default" has 7, so size 7 cuts it to
    // "Defaul" and 8 is the first that holds it whole.
    const struct {
        unsigned long size;
        const char *expected;
    } cases[] = {
        {1, ""},       {2, "D"},       {6, "Defau"},
        {7, "Defaul"}, {8, "Default"}, {64, "Default"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        ExpectCopied(Read(path.c_str(), c.size, "Default"), c.size, c.expected);
    }
    // A null default acts as an empty one: count 0 and just a terminator.
    ExpectCopied(Read(path.c_str(), 64, nullptr), 64, "");
}

TEST(ProfileSize, ZeroWritesNothing)
{
    TempDir dir("profile");
    const std::string found = dir.file("found.ini");
    const std::string other = dir.file("other.ini");
    WriteFile(found, "[Install]\nDRVNAME=Acme\n");
    WriteFile(other, "[Install]\nOTHER=1\n");
    const std::string missing = dir.file("missing.ini");
    // One path each for a value found, a key not found and a file not found, since a copy of
    // either the value or the default could write to the buffer.
    for (const std::string *path : {&found, &other, &missing}) {
        SCOPED_TRACE(*path);
        ExpectUntouched(Read(path->c_str(), 0));
    }
}

TEST(ProfileArguments, NullOnesAreHarmless)
{
    TempDir dir("profile");
    const std::string path = dir.file("found.ini");
    WriteFile(path, "[Install]\nDRVNAME=Acme\n");

    EXPECT_EQ(PlatReadProfileString("Install", "DRVNAME", "x", nullptr, 64,
                                    path.c_str()),
              0u);
    // Without a section or key the default is copied, but 0 returned.
    Result r = Read(path.c_str(), 4, "Default", nullptr, "DRVNAME");
    EXPECT_EQ(r.count, 0u);
    EXPECT_STREQ(r.buf.data(), "Def");
    r = Read(path.c_str(), 64, "Default", "Install", nullptr);
    EXPECT_EQ(r.count, 0u);
    EXPECT_STREQ(r.buf.data(), "Default");
}

TEST(ProfileArguments, CompareLikeTheFileText)
{
    TempDir dir("profile");
    const std::string path = dir.file("found.ini");
    WriteFile(path, "[Install \x1a]\nDRVNAME \t=Acme\n;DRVNAME=Semi\n"
                    "#DRVNAME=Hash\nDRV_NAME=Underscore\n\xc9T\xc9=High\n"
                    "[Inst all]\nDRV NAME=Spaced\n");
    // Blanks around the section and key arguments are trimmed as in the file, but inner ones must
    // match exactly, so "Inst  all" with two blanks finds nothing. "DRV" must not match DRV_NAME
    // by its prefix. 0xE9 and 0xC9 also differ only in bit 0x20, so folding by that bit alone
    // would wrongly return "High" for the lower-case key.
    const struct {
        const char *section;
        const char *key;
        const char *expected;
    } cases[] = {
        {"install", "drvname", "Acme"},
        {" \tInstall\x1a", " DRVNAME ", "Acme"},
        {"Inst all", "DRV NAME", "Spaced"},
        {"Inst  all", "DRV NAME", kProfileDefault},
        {"Install", "DRV", kProfileDefault},
        {"Install", "#DRVNAME", "Hash"}, // '#' starts no comment
        {"Install", ";DRVNAME", kProfileDefault},
        // 0x7F differs from '_' (0x5F) only in bit 0x20.
        {"Install", "DRV\x7fNAME", kProfileDefault},
        {"Install", "\xe9t\xe9", kProfileDefault}, // only ASCII letters fold
        {"Install", "\xc9t\xc9", "High"},
        {"Installer", "DRVNAME", kProfileDefault},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        ExpectCopied(Read(path.c_str(), 64, kProfileDefault, c.section, c.key),
                     64, c.expected);
    }
}

} // namespace
