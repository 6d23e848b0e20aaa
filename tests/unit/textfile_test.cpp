// Text files are read in blocks: the text rules and the reader's lines of
// at most 309 characters must hold wherever a block happens to end.
#include <gtest/gtest.h>

#include <string>

#include "desc_files.h"
#include "descfile/descfile.h"
#include "platform/platform.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::AsText;
using qpitest::TempDir;
using qpitest::WriteFile;

// These offsets put the interesting bytes on both sides of the first two
// block ends.
const size_t kBoundaries[] = {kTextBlockSize, 2 * kTextBlockSize};

std::string ReadAll(const std::string &path, bool *ok)
{
    std::string text;
    *ok = false;
    PlatTextFile *file = PlatTextOpen(path.c_str());
    if (file == nullptr)
        return text;
    const char *data;
    long n;
    while ((n = PlatTextRead(file, &data)) > 0)
        text.append(data, static_cast<size_t>(n));
    PlatTextClose(file);
    *ok = n == 0;
    return text;
}

TEST(TextFile, LineEndsAndCtrlZAtEveryPlaceNearABlockEnd)
{
    TempDir dir;
    const std::string path = dir.file("t.txt");
    // Each tail is placed so that its first byte lands at the block end
    // plus `shift`, for every shift from -3 to +3.
    const std::string tails[] = {"\r\n",
                                 "\r\r\n",
                                 "\r",
                                 "\rx",
                                 "\n\r",
                                 "\x1a",
                                 "\r\x1a",
                                 "\r\n\x1a"
                                 "after",
                                 "a\rb\r\nc"};
    for (size_t boundary : kBoundaries) {
        for (const std::string &tail : tails) {
            for (int shift = -3; shift <= 3; shift++) {
                std::string raw(boundary + shift, 'a');
                for (size_t i = 100; i < raw.size(); i += 101)
                    raw[i] = '\n';
                raw += tail + "end\r\n";
                WriteFile(path, raw);
                bool ok;
                std::string got = ReadAll(path, &ok);
                ASSERT_TRUE(ok);
                ASSERT_EQ(got, AsText(raw))
                    << "boundary " << boundary << " shift " << shift
                    << " tail #" << (&tail - tails);
            }
        }
    }
}

TEST(TextFile, OnlyRegularFilesOpen)
{
    TempDir dir;
    EXPECT_EQ(PlatTextOpen(dir.str().c_str()), nullptr);
    EXPECT_EQ(PlatTextOpen(dir.file("missing").c_str()), nullptr);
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
