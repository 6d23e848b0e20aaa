// Files are read in blocks: the text rules and the reader's lines of
// at most 309 characters must hold wherever a block happens to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "desc_files.h"
#include "descfile/descfile.h"
#include "platform/platform.h"
#include "reference_entry.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::TempDir;
using qpitest::WriteFile;

// These offsets put the interesting bytes on both sides of the first two
// block ends.
const size_t kBoundaries[] = {kFileBlockSize, 2 * kFileBlockSize};

// The file's bytes as PlatFileRead hands them out, and the largest block.
std::string ReadAll(const std::string &path, bool *ok, size_t *largest)
{
    std::string bytes;
    *ok = false;
    *largest = 0;
    PlatFile *file = PlatFileOpen(path.c_str());
    if (file == nullptr)
        return bytes;
    const char *data;
    long n;
    while ((n = PlatFileRead(file, &data)) > 0) {
        bytes.append(data, static_cast<size_t>(n));
        *largest = std::max(*largest, static_cast<size_t>(n));
    }
    PlatFileClose(file);
    *ok = n == 0;
    return bytes;
}

// A file comes as it is, in blocks no larger than the file or
// kFileBlockSize: a small file in one block.
TEST(PlatFile, BytesAsTheyAreInBlocksSizedByTheFile)
{
    TempDir dir;
    const std::string path = dir.file("t.txt");
    for (size_t size : {size_t{0}, size_t{1}, size_t{300}, kFileBlockSize - 1,
                        kFileBlockSize, 2 * kFileBlockSize + 7}) {
        std::string raw(size, 'a');
        for (size_t i = 0; i < raw.size(); i += 7)
            raw[i] = "\r\n\x1a\0"[i % 4];
        WriteFile(path, raw);
        bool ok;
        size_t largest;
        ASSERT_EQ(ReadAll(path, &ok, &largest), raw) << size;
        EXPECT_TRUE(ok);
        EXPECT_EQ(largest, std::min(size, kFileBlockSize)) << size;
    }
}

// A file that grows after its open (an empty one among them) is read to
// its new end, in blocks of kFileBlockSize once it has outgrown the block
// its size at the open gave.
TEST(PlatFile, AFileThatGrewAfterItsOpenIsReadInFullBlocks)
{
    TempDir dir;
    const std::string path = dir.file("t.txt");
    for (size_t before : {size_t{0}, size_t{1}, size_t{300}}) {
        SCOPED_TRACE("size at the open " + std::to_string(before));
        std::string raw(before, 'b');
        WriteFile(path, raw);
        PlatFile *file = PlatFileOpen(path.c_str());
        ASSERT_NE(file, nullptr);
        const std::string more(3 * kFileBlockSize + 5, 'm');
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out.write(more.data(), static_cast<std::streamsize>(more.size()));
        }
        raw += more;
        std::string got;
        std::vector<size_t> blocks;
        const char *data;
        long n;
        while ((n = PlatFileRead(file, &data)) > 0) {
            got.append(data, static_cast<size_t>(n));
            blocks.push_back(static_cast<size_t>(n));
        }
        PlatFileClose(file);
        EXPECT_EQ(n, 0);
        ASSERT_EQ(got, raw);
        // At most one block of the size at the open, then full ones.
        size_t small = before > 0 ? 1 : 0;
        ASSERT_GT(blocks.size(), small + 1);
        for (size_t i = small; i + 1 < blocks.size(); i++)
            EXPECT_EQ(blocks[i], kFileBlockSize) << "block " << i;
    }
}

// A sparse file of 2 GiB + 1 byte, its section and entries first: its
// size is learnt as 64 bits, so it is read in full blocks, and its entries
// and (where the profile reader is the project's) its DRVNAME are found.
TEST(PlatFile, AFileOfMoreThan2GiBIsReadLikeAnyOther)
{
    TempDir dir;
    const std::string name = "Q_P00001.DAT";
    const std::string path = dir.file(name);
    const std::string text =
        qpitest::DescFile("Large Driver", "large.exe", "e", "t", "c");
    WriteFile(path, text);
    constexpr std::uintmax_t kSize = (std::uintmax_t{1} << 31) + 1;
    std::error_code ec;
    std::filesystem::resize_file(path, kSize, ec);
    if (ec || std::filesystem::file_size(path, ec) != kSize)
        GTEST_SKIP() << "no sparse file of 2 GiB + 1 here: " << ec.message();
    PlatFile *file = PlatFileOpen(path.c_str());
    ASSERT_NE(file, nullptr);
    const char *data;
    long n = PlatFileRead(file, &data);
    std::string head = n > 0 ? std::string(data, text.size()) : "";
    PlatFileClose(file);
    ASSERT_EQ(n, static_cast<long>(kFileBlockSize));
    EXPECT_EQ(head, text);
    char value[kMaxPath];
    EXPECT_EQ(ReadComponentEntry("Q_PRUN", value, sizeof value,
                                 dir.str().c_str(), name.c_str()),
              9);
    EXPECT_STREQ(value, "large.exe");
#ifndef _WIN32
    EXPECT_EQ(MatchDriverName("Large Driver", dir.str().c_str(), name.c_str()),
              1);
#endif
}

// The entry reader applies the text rules to the file's bytes: a carriage
// return before a line feed and a Ctrl-Z count wherever a block ends,
// as the reference reader, which takes the text with the rules applied,
// says.
TEST(PlatFile, LineEndsAndCtrlZAtEveryPlaceNearABlockEnd)
{
    TempDir dir;
    const std::string name = "Q_P00001.DAT";
    // Each tail is placed so that its first byte lands at the block end
    // plus `shift`, for every shift from -3 to +3; the entry follows it.
    const std::string tails[] = {"\r\n",
                                 "\r\r\n",
                                 "\r",
                                 "\rx",
                                 "\n\r",
                                 "\x1a",
                                 "\r\x1a",
                                 "\r\n\x1a"
                                 "after",
                                 "a\rb\r\nc",
                                 "\"\r\n",
                                 "\"\r\x1a"};
    const std::string entry = "REGENTER=\"Q_PRUN\",\"v\"";
    for (size_t boundary : kBoundaries) {
        for (const std::string &tail : tails) {
            for (int shift = -3; shift <= 3; shift++) {
                std::string raw = "[Install]\n";
                while (raw.size() + 40 < boundary)
                    raw += (raw.size() % 3 ? entry : ";x") + "\n";
                raw += std::string(boundary + shift - raw.size(), 'a');
                raw += tail + entry + "\r\n" + entry + tail;
                WriteFile(dir.file(name), raw);
                char got[kMaxPath], want[kMaxPath];
                int n = ReadComponentEntry("Q_PRUN", got, sizeof got,
                                           dir.str().c_str(), name.c_str());
                int m = qpiref::ReadQuotedEntryRaw(raw, kSection, kEntryKey,
                                                   "Q_PRUN", want, sizeof want);
                ASSERT_EQ(n, m) << "boundary " << boundary << " shift " << shift
                                << " tail #" << (&tail - tails);
                if (n > 0) {
                    ASSERT_STREQ(got, want);
                }
            }
        }
    }
}

TEST(PlatFile, OnlyRegularFilesOpen)
{
    TempDir dir;
    EXPECT_EQ(PlatFileOpen(dir.str().c_str()), nullptr);
    EXPECT_EQ(PlatFileOpen(dir.file("missing").c_str()), nullptr);
}

// The reader's pieces of 309 characters straddle block ends too. A line of
// 309 x's followed by an entry is two pieces, the second one a usable entry
// line; with 308 x's the entry's first letter joins the first piece and
// the rest is no entry.
TEST(EntryPieces, PiecesAcrossBlockEnds)
{
    TempDir dir;
    const std::string entry = "REGENTER=\"Q_PRUN\",\"piece\"\n";
    for (size_t boundary : kBoundaries) {
        for (long shift = -312; shift <= 2; shift++) {
            for (size_t xs : {308u, 309u}) {
                std::string bytes = "[Install]\n";
                while (bytes.size() + 60 < boundary + shift)
                    bytes += ";" + std::string(58, 'c') + "\n";
                // The x line starts at exactly boundary + shift.
                bytes += std::string(boundary + shift - bytes.size() - 1, ';');
                bytes += "\n";
                bytes += std::string(xs, 'x') + entry;
                WriteFile(dir.file("Q_P00001.DAT"), bytes);
                char dest[64];
                int n = ReadComponentEntry("Q_PRUN", dest, sizeof dest,
                                           dir.str().c_str(), "Q_P00001.DAT");
                SCOPED_TRACE("boundary " + std::to_string(boundary) +
                             " shift " + std::to_string(shift) + " x " +
                             std::to_string(xs));
                if (xs == 309) {
                    ASSERT_EQ(n, 5);
                    ASSERT_STREQ(dest, "piece");
                } else {
                    ASSERT_EQ(n, 0);
                }
            }
        }
    }
}

} // namespace
