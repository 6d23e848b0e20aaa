// The component entry reader over small fixture files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include <ostream>
#include <string>

#include "desc_files.h"
#include "descfile/block_scan.h"
#include "descfile/descfile.h"
#include "memory_source.h"
#include "reference_entry.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::TempDir;
using qpitest::WriteFile;

// Checks the reader that picks one quoted value for a component key out of the Install section of
// a description file. One table of file contents feeds three tests: through a real file, from
// memory in blocks cut at different places, and against a reference reader with altered line ends
// and Ctrl-Z bytes added. Separate tests cover destination and path limits, path joining, and the
// chunk scan that marks interesting bytes as bits. A new table row is therefore picked up by all
// three table tests, and its expected value must hold for each way of reading.
struct EntryCase {
    const char *name;
    // A std::string because one row holds a NUL in the middle of a line, which a char pointer
    // would end at.
    std::string bytes;
    const char *key;
    const char *expected; // nullptr: no usable entry
};

// gtest finds this overload through the argument's namespace, so it has to stay in the same one as
// EntryCase.
void PrintTo(const EntryCase &c, std::ostream *os)
{
    *os << c.name;
}

// Must stay above the table: these strings are built at run time in the order they are written,
// and the rows are put together from them.
const std::string kHead = "[Install]\n";
const std::string kRun = "REGENTER=\"Q_PRUN\",\"run.exe\"\n";

// Builds the rows that sit right on a limit. Q_PRUN and 58 more letters make a key of 64, one too
// many. In the row cut by the line limit, the text up to the comma is 18 characters, and 291
// blanks bring it to 309, so the value falls into the next piece, where no entry key stands before
// it.
std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// clang-format off
const EntryCase kEntryCases[] = {
    {"plain", kHead + kRun, "Q_PRUN", "run.exe"},
    {"other_key_absent", kHead + kRun, "Q_PENV", nullptr},
    {"component_key_any_case", kHead + kRun, "q_prun", "run.exe"},
    {"section_lower_case", "[install]\n" + kRun, "Q_PRUN", "run.exe"},
    {"section_longer_name", "[Installer]\n" + kRun, "Q_PRUN", nullptr},
    {"text_after_bracket", "[Install] ; note\n" + kRun, "Q_PRUN", "run.exe"},
    {"blank_inside_bracket", "[ Install]\n" + kRun, "Q_PRUN", nullptr},
    {"entry_before_any_section", kRun + kHead, "Q_PRUN", nullptr},
    {"other_section_first",
     "[Other]\nREGENTER=\"Q_PRUN\",\"other\"\n" + kHead + kRun, "Q_PRUN",
     "run.exe"},
    {"second_install_ends_search", kHead + "[Install]\n" + kRun, "Q_PRUN",
     nullptr},
    {"other_header_ends_search", kHead + "[Extra]\n" + kRun, "Q_PRUN",
     nullptr},
    {"entry_key_lower_case", kHead + "regenter=\"Q_PRUN\",\"run.exe\"\n",
     "Q_PRUN", "run.exe"},
    {"blank_before_equals", kHead + "REGENTER =\"Q_PRUN\",\"run.exe\"\n",
     "Q_PRUN", nullptr},
    {"blank_before_entry_key", kHead + " REGENTER=\"Q_PRUN\",\"run.exe\"\n",
     "Q_PRUN", nullptr},
    {"two_backslashes_keep_one",
     kHead + "REGENTER=\"Q_PRUN\",\"\\\\srv\\share\"\n", "Q_PRUN",
     "\\srv\\share"},
    {"one_backslash_dropped", kHead + "REGENTER=\"Q_PRUN\",\"\\run.exe\"\n",
     "Q_PRUN", "run.exe"},
    {"empty_value_then_later",
     kHead + "REGENTER=\"Q_PRUN\",\"\"\nREGENTER=\"Q_PRUN\",\"later\"\n",
     "Q_PRUN", "later"},
    {"lone_backslash_then_later",
     kHead + "REGENTER=\"Q_PRUN\",\"\\\"\nREGENTER=\"Q_PRUN\",\"later\"\n",
     "Q_PRUN", "later"},
    {"empty_value_next_piece_moves_up",
     kHead + "REGENTER=\"Q_PRUN\",\"\",\"next\"\n", "Q_PRUN", ","},
    {"first_entry_wins",
     kHead + kRun + "REGENTER=\"Q_PRUN\",\"second\"\n", "Q_PRUN", "run.exe"},
    {"last_line_without_line_feed",
     kHead + "REGENTER=\"Q_PRUN\",\"run.exe\"", "Q_PRUN", nullptr},
    {"last_line_blank_after_quote",
     kHead + "REGENTER=\"Q_PRUN\",\"run.exe\" ", "Q_PRUN", "run.exe"},
    {"crlf_line_ends", "[Install]\r\nREGENTER=\"Q_PRUN\",\"run.exe\"\r\n",
     "Q_PRUN", "run.exe"},
    {"lone_cr_is_a_character",
     kHead + "REGENTER=\"Q_PRUN\",\"a\rb\"\n", "Q_PRUN", "a\rb"},
    {"ctrl_z_hides_the_rest", kHead + "\x1a" + kRun, "Q_PRUN", nullptr},
    {"ctrl_z_after_closing_quote",
     kHead + "REGENTER=\"Q_PRUN\",\"run.exe\"\x1a\n", "Q_PRUN", nullptr},
    {"separator_of_quotes_only",
     kHead + "REGENTER=\"Q_PRUN\"\"run.exe\"\n", "Q_PRUN", nullptr},
    {"blanks_outside_quotes",
     kHead + "REGENTER=  \"Q_PRUN\" ,\t\"run.exe\"  \n", "Q_PRUN", "run.exe"},
    {"blanks_inside_quotes_kept",
     kHead + "REGENTER=\"Q_PRUN\",\" run me \"\n", "Q_PRUN", " run me "},
    {"longer_key_field_matches",
     kHead + "REGENTER=\"Q_PRUNX\",\"run.exe\"\n", "Q_PRUN", "run.exe"},
    {"shorter_key_field_never_matches",
     kHead + "REGENTER=\"Q_PRU\",\"run.exe\"\n", "Q_PRUN", nullptr},
    {"missing_value", kHead + "REGENTER=\"Q_PRUN\",\n", "Q_PRUN", nullptr},
    {"nul_ends_the_line_text",
     kHead + "REGENTER=\"Q_PRUN\",\"ru" + std::string(1, '\0') + "n\"\n",
     "Q_PRUN", nullptr},
    // Fields hold 63 characters: a longer key or value makes the entry
    // unusable, and a later one is used.
    {"value_of_63_characters",
     kHead + "REGENTER=\"Q_PRUN\",\"" + Repeat('v', 63) + "\"\n", "Q_PRUN",
     "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
    {"value_of_64_characters_passed_over",
     kHead + "REGENTER=\"Q_PRUN\",\"" + Repeat('v', 64) + "\"\n" + kRun,
     "Q_PRUN", "run.exe"},
    {"value_of_63_after_backslash",
     kHead + "REGENTER=\"Q_PRUN\",\"\\" + Repeat('v', 63) + "\"\n", "Q_PRUN",
     "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
    {"key_of_64_characters_passed_over",
     kHead + "REGENTER=\"Q_PRUN" + Repeat('k', 58) + "\",\"long\"\n" + kRun,
     "Q_PRUN", "run.exe"},
    // A line longer than 309 characters is read in pieces, each examined
    // as a line of its own.
    {"long_line_pieces_are_lines",
     kHead + Repeat('x', 309) + kRun, "Q_PRUN", "run.exe"},
    {"entry_cut_by_line_limit",
     kHead + "REGENTER=\"Q_PRUN\"," + Repeat(' ', 291) + "\"run.exe\"\n",
     "Q_PRUN", nullptr},
    {"empty_file", "", "Q_PRUN", nullptr},
};
// clang-format on

class EntryReader : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryReader, FindsTheFirstUsableEntry)
{
    const EntryCase &c = GetParam();
    TempDir dir;
    WriteFile(dir.file("Q_P00001.DAT"), c.bytes);

    // Eight bytes larger than the size passed to the reader, so that a write past the limit lands
    // in marked bytes and is seen.
    char dest[kMaxPath + 8];
    std::memset(dest, 0xAB, sizeof dest);
    int n = ReadComponentEntry(c.key, dest, kMaxPath, dir.str().c_str(),
                               "Q_P00001.DAT");
    // With no usable entry the reader returns 0 and must not touch the destination, not even to
    // write an empty string.
    if (c.expected == nullptr) {
        EXPECT_EQ(n, 0);
        EXPECT_EQ(static_cast<unsigned char>(dest[0]), 0xAB);
        return;
    }
    size_t len = std::strlen(c.expected);
    // Stops the test on a wrong length, since the checks below read dest by the expected length.
    ASSERT_EQ(n, static_cast<int>(len));
    EXPECT_EQ(std::string(dest, len), c.expected);
    EXPECT_EQ(dest[len], '\0');
    // Nothing behind the terminator is written.
    for (size_t i = len + 1; i < sizeof dest; i++)
        ASSERT_EQ(static_cast<unsigned char>(dest[i]), 0xAB) << "byte " << i;
}

// The same bytes from memory, in blocks that end anywhere, a line split
// between two blocks, a carriage return apart from its line feed or a long
// line's pieces among them: the same answer.
TEST_P(EntryReader, SameAnswerWhereverABlockEnds)
{
    const EntryCase &c = GetParam();
    const std::string &text = c.bytes;
    // Each list gives block sizes for the same bytes. The answer may not change with them, so what
    // the reader remembers of an unfinished line has to survive the move to the next block.
    for (const std::vector<size_t> &cuts : qpitest::BlockCuts()) {
        SCOPED_TRACE("first block of " + std::to_string(cuts[0]));
        // Built anew for each list so that reading starts at the first byte. It is a named object
        // because the source is taken from it and used afterwards.
        MemorySource memory(text, cuts);
        ByteSource source = memory.source();
        char dest[kMaxPath];
        int n = ReadQuotedEntryFrom(source, kSection, kEntryKey, c.key, dest,
                                    sizeof dest);
        if (c.expected == nullptr) {
            EXPECT_EQ(n, 0);
            // Goes on to the next list of cuts; a return would leave the others untried.
            continue;
        }
        ASSERT_EQ(n, static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(dest, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryReader, ::testing::ValuesIn(kEntryCases),
                         [](const auto &info) { return info.param.name; });

TEST(EntryReaderLimits, ValueThatDoesNotFitTheDestinationIsNotCopied)
{
    TempDir dir;
    WriteFile(dir.file("Q_P00001.DAT"), kHead + kRun);
    char dest[16];
    std::memset(dest, 0xAB, sizeof dest);
    // "run.exe" needs 8 bytes with its terminator.
    EXPECT_EQ(ReadComponentEntry("Q_PRUN", dest, 7, dir.str().c_str(),
                                 "Q_P00001.DAT"),
              0);
    // A value that is too long is refused outright and never copied in part.
    EXPECT_EQ(static_cast<unsigned char>(dest[0]), 0xAB);
    // The size counts the terminator but the returned length does not: 8 bytes are enough for a
    // result of 7.
    EXPECT_EQ(ReadComponentEntry("Q_PRUN", dest, 8, dir.str().c_str(),
                                 "Q_P00001.DAT"),
              7);
    EXPECT_STREQ(dest, "run.exe");
}

TEST(EntryReaderLimits, MissingFileAndBadArgumentsGiveNothing)
{
    // The directory is real but empty, so the first call fails at opening the file. The others
    // each pass one null argument and must return 0 without using it.
    TempDir dir;
    char dest[kMaxPath];
    const std::string d = dir.str();
    EXPECT_EQ(ReadComponentEntry("Q_PRUN", dest, sizeof dest, d.c_str(),
                                 "Q_P00009.DAT"),
              0);
    EXPECT_EQ(ReadComponentEntry(nullptr, dest, sizeof dest, d.c_str(), "x"),
              0);
    EXPECT_EQ(ReadComponentEntry("Q_PRUN", nullptr, 1, d.c_str(), "x"), 0);
    EXPECT_EQ(ReadComponentEntry("Q_PRUN", dest, sizeof dest, nullptr, "x"), 0);
}

TEST(EntryReaderLimits, PathThatDoesNotFitIsNotRead)
{
    // The joined path needs 260 characters: one more than the buffer holds.
    TempDir dir;
    std::string d = dir.str();
    // Directory, separator and name add up to kMaxPath, leaving no room for the terminator: a
    // directory of 20 characters gets a name of 239, and 20 + 1 + 239 = 260. The temporary
    // directory's path must be shorter than the limit, or this unsigned subtraction wraps round.
    std::string name(kMaxPath - d.size() - 1, 'n');
    char dest[kMaxPath];
    EXPECT_EQ(ReadComponentEntry("Q_PRUN", dest, sizeof dest, d.c_str(),
                                 name.c_str()),
              0);
}

TEST(JoinPathTest, JoinsWithOneSeparatorAndRefusesWhatDoesNotFit)
{
    // Exactly enough for the first join: 3 + 1 + 3 characters and the terminator. "defg" needs a
    // ninth byte.
    char buf[8];
    const char sep = PlatPathSeparator();
    ASSERT_EQ(JoinPath(buf, sizeof buf, "abc", "def", sep), 1);
    EXPECT_EQ(std::string(buf), std::string("abc") + sep + "def");
    std::memset(buf, 0xAB, sizeof buf);
    EXPECT_EQ(JoinPath(buf, sizeof buf, "abc", "defg", sep), 0);
    // On refusal the buffer becomes an empty string, so a caller that misses the 0 does not go on
    // with half a path.
    EXPECT_EQ(buf[0], '\0');
    // An empty directory still gets its separator, so the result is a path from the root and not a
    // bare name.
    EXPECT_EQ(JoinPath(buf, sizeof buf, "", "x", sep), 1);
    EXPECT_EQ(std::string(buf), std::string(1, sep) + "x");
}

// The chunk scan finds every line feed, Ctrl-Z and byte that can begin a
// line that matters, whichever way it is done (the 32-bit builds scan with
// 64-bit arithmetic), bytes with the high bit set and NULs among them.
TEST(BlockScan, EveryLineFeedAndCtrlZOfAChunk)
{
    // A fixed seed gives the same chunks on each run, so the round number printed on failure is
    // enough to find the bytes again.
    std::mt19937 random(24);
    unsigned char chunk[kScanChunk];
    // Odd rounds draw from this list, because a purely random byte is a line feed only once in
    // 256. 0x8A and 0x9A are the line feed and Ctrl-Z with the high bit set, which must not be
    // taken for them.
    const unsigned char often[] = {'\n', 0x1A, '\r', 0,   0x8A, 0x9A,
                                   0xFF, 'a',  'R',  '[', ' ',  '\t'};
    for (int round = 0; round < 2000; round++) {
        // The key byte must have bit 0x20 set, since the scan sets that bit in each byte before
        // comparing. For the key letter R it is 'r', and both 'R' and 'r' then match. Blanks count
        // as possible line starts in every third round only.
        const ScanBytes bytes{static_cast<unsigned char>(0x20 | random()),
                              round % 3 == 0};
        // The expected masks, built one byte at a time: bit i stands for chunk[i], so a line feed
        // at index 40 sets bit 40 of lf. The value is widened to 64 bits before the shift, because
        // shifting a plain int that far is undefined.
        std::uint64_t lf = 0, ctrlZ = 0, first = 0;
        for (std::size_t i = 0; i < kScanChunk; i++) {
            unsigned char c = round % 2 ? often[random() % sizeof often]
                                        : static_cast<unsigned char>(random());
            chunk[i] = c;
            lf |= std::uint64_t{c == '\n'} << i;
            ctrlZ |= std::uint64_t{c == 0x1A} << i;
            bool may = c == '[' || (c | 0x20) == bytes.keyFolded ||
                       (bytes.blanks && (c == ' ' || c == '\t'));
            first |= std::uint64_t{may} << i;
        }
        ChunkMasks m = ScanChunkPortable(chunk, bytes);
        ASSERT_EQ(m.lf, lf) << round;
        ASSERT_EQ(m.ctrlZ, ctrlZ) << round;
        ASSERT_EQ(m.first, first) << round;
#ifdef QPI_SCAN_SSE2
        // Where the build has the SSE2 scan, it must give the same masks for the same chunk as the
        // portable one.
        m = ScanChunkSse2(chunk, bytes);
        ASSERT_EQ(m.lf, lf) << round;
        ASSERT_EQ(m.ctrlZ, ctrlZ) << round;
        ASSERT_EQ(m.first, first) << round;
#endif
    }
}

// The reader agrees with the reference reader (the line-at-a-time one it
// replaced) on each case's bytes with CR LF line ends, a Ctrl-Z placed
// behind every line in turn, and blocks cut anywhere.
TEST_P(EntryReader, AgreesWithTheReferenceReader)
{
    const EntryCase &c = GetParam();
    // The unchanged bytes come first, then the CR LF copy, then one copy per line feed. A row of
    // three lines thus gives five variants, and the empty file two.
    std::vector<std::string> variants = {c.bytes};
    std::string crlf;
    // A row that already ends its lines in CR LF becomes CR CR LF here, so a carriage return that
    // belongs to the text is compared as well.
    for (char ch : c.bytes)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    variants.push_back(crlf);
    // Searches the original bytes, so each variant has a single added Ctrl-Z, right before one
    // line feed: "[Install]\n" becomes "[Install]", 0x1A, "\n". The line's text ends at that byte,
    // and what follows must stay hidden.
    for (std::size_t at = c.bytes.find('\n'); at != std::string::npos;
         at = c.bytes.find('\n', at + 1))
        variants.push_back(c.bytes.substr(0, at) + "\x1a" + c.bytes.substr(at));
    for (const std::string &bytes : variants) {
        char want[kMaxPath];
        // Run once per variant on the undivided bytes; the block cuts concern only the reader
        // under test.
        int m = qpiref::ReadQuotedEntryRaw(bytes, kSection, kEntryKey, c.key,
                                           want, sizeof want);
        for (const std::vector<size_t> &cuts : qpitest::BlockCuts()) {
            MemorySource memory(bytes, cuts);
            char got[kMaxPath];
            int n = ReadQuotedEntryFrom(memory.source(), kSection, kEntryKey,
                                        c.key, got, sizeof got);
            // Compares results of 0 too, so an entry found by only one of the readers fails here.
            ASSERT_EQ(n, m) << "first block of " << cuts[0];
            // The buffers are not initialised, so their text may be compared only after a
            // successful read has filled both.
            if (n > 0) {
                ASSERT_STREQ(got, want);
            }
        }
    }
}

} // namespace
