// The Linux profile reader against the system's GetPrivateProfileStringA,
// over the same bytes (the system's read from a file, ours from memory):
// the shared table of tricky cases, then many files put together at
// random from the pieces that trip readers up.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "memory_source.h"
#include "portable/profile.h"
#include "profile_cases.h"
#include "temp_dir.h"

namespace {

using qpitest::ProfileCase;
using qpitest::TempDir;
using qpitest::WriteFile;

struct Read {
    unsigned long count;
    std::string text;
};

// The system's reader over the file at `path`.
Read ReadSystem(const std::string &path, unsigned long size)
{
    char buf[8192];
    std::memset(buf, 0x5A, sizeof buf);
    unsigned long n =
        GetPrivateProfileStringA("Install", "DRVNAME", qpitest::kProfileDefault,
                                 buf, size, path.c_str());
    return {n, std::string(buf, n)};
}

// Ours over the same file's `bytes`.
Read ReadOurs(const std::string &bytes, unsigned long size)
{
    char buf[8192];
    std::memset(buf, 0x5A, sizeof buf);
    qpi::MemorySource memory(bytes);
    qpi::ByteSource source = memory.source();
    unsigned long n = qpi::portable::ReadProfileStringFrom(
        &source, "Install", "DRVNAME", qpitest::kProfileDefault, buf, size);
    return {n, std::string(buf, n)};
}

// Wine copies one byte less when a quoted value's inside is exactly
// size - 1 long; Windows copies it whole, and so does the Linux reader.
bool IsWineQuoteCut(const Read &wine, const Read &ours, unsigned long size)
{
    return ours.count == size - 1 && wine.count + 1 == ours.count &&
           ours.text.compare(0, wine.count, wine.text) == 0;
}

class ProfileDiff : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileDiff, SameAsTheSystemReader)
{
    const ProfileCase &c = GetParam();
    TempDir dir;
    std::string path = dir.file("case.ini");
    WriteFile(path, c.bytes);
    Read ours = ReadOurs(c.bytes, c.size);
    Read wine = ReadSystem(path, c.size);
    EXPECT_EQ(ours.text, c.expected);
    if (c.bom_utf8_conversion)
        return; // Windows converts UTF-8 to cp1252; we keep the bytes.
    if (c.wine_off_by_one) {
        EXPECT_TRUE(IsWineQuoteCut(wine, ours, c.size))
            << "wine '" << wine.text << "', ours '" << ours.text << "'";
        return;
    }
    EXPECT_EQ(ours.count, wine.count);
    EXPECT_EQ(ours.text, wine.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileDiff,
                         ::testing::ValuesIn(qpitest::kProfileCases),
                         [](const auto &info) { return info.param.name; });

// Both readers over the file at `path` (holding `bytes`) with a buffer of
// `size`: the same copy, or Wine's quote cut.
void ExpectSameRead(const std::string &path, const std::string &bytes,
                    unsigned long size)
{
    Read ours = ReadOurs(bytes, size);
    Read wine = ReadSystem(path, size);
    if (ours.count == wine.count && ours.text == wine.text)
        return;
    ASSERT_TRUE(IsWineQuoteCut(wine, ours, size))
        << "file " << ::testing::PrintToString(bytes) << ", size " << size
        << ": wine " << ::testing::PrintToString(wine.text) << ", ours "
        << ::testing::PrintToString(ours.text);
}

// Files of 1 to 12 pieces drawn from a fixed seed, read with buffers of a
// few sizes: any difference from the system reader is a bug in ours.
TEST(ProfileDiffRandom, RandomFilesReadTheSame)
{
    const char *const pieces[] = {
        "[Install]",   "[install]",
        "[ Install ]", "[Other]",
        "[Install",    "]",
        "[",           "DRVNAME",
        "drvname",     "DRVNAME2",
        "=",           "==",
        "Acme",        "Ac me",
        "\"",          "'",
        "\"Acme\"",    "'Acme'",
        ";",           "#",
        " ",           "\t",
        "\v",          "\f",
        "\x1a",        "\r",
        "\n",          "\r\n",
        "\n\r",        "" /* a NUL byte, see kNulPiece */,
        "\x01",        "\xa0",
        "x",           "0123456789abcdef",
    };
    const size_t count = sizeof pieces / sizeof pieces[0];
    const size_t kNulPiece = 29;
    const unsigned long sizes[] = {1, 2, 5, 8, 64};
    std::mt19937 rng(20261222);
    TempDir dir;
    std::string path = dir.file("random.ini");
    for (int i = 0; i < 1500; i++) {
        std::string bytes;
        int n = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < n; k++) {
            size_t p = rng() % (count + 3);
            if (p == kNulPiece)
                bytes.push_back('\0');
            else if (p >= count)
                bytes += "\n[Install]\nDRVNAME="; // keep lookups likely to hit
            else
                bytes += pieces[p];
        }
        WriteFile(path, bytes);
        for (unsigned long size : sizes)
            ASSERT_NO_FATAL_FAILURE(ExpectSameRead(path, bytes, size));
    }
}

// Lines that carry several NUL bytes each: a header, a key line or a line
// of the pieces above, with two to four NULs put in at random places, and
// a plain DRVNAME line now and then that an earlier line may hide.
TEST(ProfileDiffRandom, LinesWithSeveralNulsReadTheSame)
{
    const char *const lines[] = {
        "[Install]",         "[ Install ]",     "[Install",
        "[Other]",           "DRVNAME=Drv",     "DRVNAME = Drv ",
        "DRVNAME",           "drvname=\"Drv\"", "DRVNAME2=x",
        "DRVNAME=Drv]",      "x=DRVNAME",       "; DRVNAME=x",
        "[Install]DRVNAME=", "DRVNAME==Drv",    "\x1a DRVNAME\t=\tDrv",
    };
    const size_t count = sizeof lines / sizeof lines[0];
    const unsigned long sizes[] = {2, 4, 64};
    std::mt19937 rng(20261223);
    TempDir dir;
    std::string path = dir.file("nuls.ini");
    for (int i = 0; i < 1500; i++) {
        std::string bytes = rng() % 2 == 0 ? "[Install]\n" : "";
        int n = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < n; k++) {
            std::string line = lines[rng() % count];
            int nuls = 2 + static_cast<int>(rng() % 3);
            for (int j = 0; j < nuls; j++)
                line.insert(rng() % (line.size() + 1), 1, '\0');
            bytes += line + (rng() % 4 == 0 ? "\r\n" : "\n");
        }
        if (rng() % 2 == 0)
            bytes += "DRVNAME=Later\n";
        WriteFile(path, bytes);
        for (unsigned long size : sizes)
            ASSERT_NO_FATAL_FAILURE(ExpectSameRead(path, bytes, size));
    }
}

} // namespace
