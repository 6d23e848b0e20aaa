// The ways of passing over lines that cannot matter (line_skip.h), each
// held against the reference reader on files made to trip them: lines
// just under, at and over a piece's length, further pieces that begin
// with a header's bracket or the key's letter, carriage returns at a
// piece's end, Ctrl-Z bytes inside long lines, and blocks cut anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "descfile/descfile.h"
#include "descfile/line_skip.h"
#include "descfile/trace.h"
#include "memory_source.h"
#include "reference_entry.h"

namespace {

using namespace qpi;

struct Way {
    const char *name;
    LineSkip skip; // null: the exact scan alone
};

// The ways for untraced reads, or with `blanks` for traced ones.
std::vector<Way> Ways(bool blanks = false)
{
    std::vector<Way> ways = {{"exact", nullptr}};
    const std::pair<const char *, SkipWay> all[] = {{"memchr", SkipWay::Memchr},
                                                    {"sse2", SkipWay::Sse2},
                                                    {"avx2", SkipWay::Avx2}};
    for (const auto &[name, way] : all) {
        if (LineSkip skip = SkipOf(way, blanks))
            ways.push_back({name, skip});
    }
    return ways;
}

struct Query {
    const char *section, *entryKey, *component;
};

// A trace's lines as text, to compare two reads' reports.
void Note(void *context, const LineEvent &e) noexcept
{
    auto &seen = *static_cast<std::vector<std::string> *>(context);
    seen.push_back(std::to_string(e.line) + "." + std::to_string(e.piece) +
                   " " + std::to_string(static_cast<int>(e.verdict)) + " " +
                   std::string(e.text));
}

// Reads `bytes` every way in blocks of each size and checks the answer
// against the reference reader's.
void ExpectEveryWayAgrees(const std::string &bytes, const Query &q,
                          const std::string &what)
{
    char want[kMaxPath];
    int m = qpiref::ReadQuotedEntryRaw(bytes, q.section, q.entryKey,
                                       q.component, want, sizeof want);
    const std::vector<std::vector<size_t>> cuts = {
        {}, {64 * 1024}, {4096}, {1000, 77}, {310}, {33, 1}};
    for (const Way &way : Ways()) {
        for (const std::vector<size_t> &cut : cuts) {
            MemorySource memory(bytes, cut);
            char got[kMaxPath];
            int n =
                ReadQuotedEntrySkipping(memory.source(), q.section, q.entryKey,
                                        q.component, got, sizeof got, way.skip);
            ASSERT_EQ(n, m) << what << ", " << way.name << ", blocks of "
                            << (cut.empty() ? bytes.size() : cut[0]);
            if (n > 0) {
                ASSERT_STREQ(got, want) << what << ", " << way.name;
            }
        }
    }
    // Traced, each way for traced reads reports the reference's lines.
    std::vector<std::string> theirs;
    const Trace theirTrace{Note, nullptr, &theirs};
    qpiref::ReadQuotedEntryRaw(bytes, q.section, q.entryKey, q.component, want,
                               sizeof want, &theirTrace);
    for (const Way &way : Ways(true)) {
        for (const std::vector<size_t> &cut : cuts) {
            MemorySource memory(bytes, cut);
            std::vector<std::string> ours;
            const Trace trace{Note, nullptr, &ours};
            char got[kMaxPath];
            int n = ReadQuotedEntrySkipping(memory.source(), q.section,
                                            q.entryKey, q.component, got,
                                            sizeof got, way.skip, &trace);
            ASSERT_EQ(n, m) << what << ", traced " << way.name;
            ASSERT_EQ(ours, theirs)
                << what << ", traced " << way.name << ", blocks of "
                << (cut.empty() ? bytes.size() : cut[0]);
        }
    }
}

const Query kInstall{"Install", "REGENTER", "Q_PRUN"};
const std::string kEntry = "REGENTER=\"Q_PRUN\",\"run.exe\"\n";

// A line of `n` filler bytes, with `at` put at each piece start after
// the first.
std::string LongLine(size_t n, const std::string &at)
{
    std::string line(n, 'x');
    for (size_t i = kLineMax; i + at.size() <= n; i += kLineMax)
        line.replace(i, at.size(), at);
    return line;
}

// Long lines before and inside the section, and what their pieces hold.
TEST(LineSkip, LongLinesAndTheirPieces)
{
    struct Case {
        const char *name;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (size_t n :
         {kLineMax - 40, kLineMax - 1, kLineMax, kLineMax + 1, 2 * kLineMax,
          2 * kLineMax + 1, size_t{700}, size_t{5000}}) {
        const std::string tag = std::to_string(n);
        cases.push_back({"plain", LongLine(n, "") + "\n[Install]\n" + kEntry});
        cases.push_back(
            {"header piece",
             "[Install]\n" + LongLine(n, "[Other]") + "\n" + kEntry});
        cases.push_back({"entry piece", "[Install]\n" +
                                            LongLine(n, kEntry.substr(0, 27)) +
                                            "\n" + kEntry});
        cases.push_back(
            {"lower-case piece",
             "[Install]\n" + LongLine(n, "regenter=\"Q_PRUN\",\"b\"") + "\n"});
        cases.push_back(
            {"cr lf", "[Install]\r\n" + LongLine(n, "") + "\r\n" + kEntry});
        cases.push_back({"cr at a piece end",
                         "[Install]\n" + LongLine(n, "\r") + "\n" + kEntry});
        cases.push_back({"ctrl-z inside",
                         "[Install]\n" + LongLine(n, "\x1a") + "\n" + kEntry});
        cases.push_back({"last line", "[Install]\n" + kEntry.substr(0, 27) +
                                          LongLine(n, "")});
        // Short lines after the long one, so that a skip runs on past it
        // before anything stops it.
        std::string after;
        for (int i = 0; i < 8; i++)
            after += "; after the long line\n";
        for (const Case &c : cases) {
            ExpectEveryWayAgrees(c.bytes, kInstall, c.name + (" " + tag));
            std::string spaced = c.bytes;
            size_t lf = spaced.find('\n', 12);
            if (lf != std::string::npos)
                spaced.insert(lf + 1, after);
            ExpectEveryWayAgrees(spaced, kInstall, c.name + (" spaced " + tag));
        }
        cases.clear();
    }
}

// A Ctrl-Z, a header and an entry at every place of a step: short lines
// shifted byte by byte, and a Ctrl-Z put at each byte in turn.
TEST(LineSkip, EveryPlaceInAStep)
{
    std::string lines;
    for (int i = 0; i < 12; i++)
        lines += ";" + std::string(static_cast<size_t>(i * 5), 'x') + "\n";
    for (size_t shift = 0; shift < 140; shift++) {
        const std::string head = ";" + std::string(shift, 'x') + "\n" + lines;
        const std::string bytes = head + "[Install]\n" + lines + kEntry;
        ExpectEveryWayAgrees(bytes, kInstall, "shift " + std::to_string(shift));
        std::string hidden = bytes;
        hidden.insert(bytes.size() - kEntry.size() - shift, "\x1a");
        ExpectEveryWayAgrees(hidden, kInstall,
                             "Ctrl-Z at " + std::to_string(shift));
    }
}

// One random description file: lines of every length that matter or not,
// CR LF and lone CR, a Ctrl-Z now and then.
std::string RandomFile(std::mt19937 &random)
{
    const char *const starts[] = {"[Install]",
                                  "[install]x",
                                  "[Other]",
                                  "REGENTER=\"Q_PRUN\",\"a\"",
                                  "regenter=\"Q_PRUN\",\"\\\\b\"",
                                  "REGENTER =",
                                  "R",
                                  "r",
                                  "[",
                                  ";",
                                  " REGENTER=\"Q_PRUN\",\"c\"",
                                  "{",
                                  "Z"};
    std::string out;
    int lines = static_cast<int>(random() % 60);
    for (int i = 0; i < lines; i++) {
        out += starts[random() % std::size(starts)];
        size_t fill = random() % 4 == 0 ? random() % 1400 : random() % 120;
        for (size_t k = 0; k < fill; k++) {
            unsigned r = random() % 400;
            out += r == 0 ? '\r' : r == 1 ? '[' : r == 2 ? 'R' : 'x';
        }
        if (random() % 300 == 0)
            out += '\x1a';
        out += random() % 5 == 0 ? "\r\n" : "\n";
    }
    return out;
}

TEST(LineSkip, EveryWayAgreesOnRandomFiles)
{
    std::mt19937 random(32);
    const Query queries[] = {kInstall,
                             {"install", "regenter", "q_p"},
                             {"Other", "R", "x"},
                             {"Install", "{", "Q"}};
    for (int round = 0; round < 400; round++) {
        std::string bytes = RandomFile(random);
        ExpectEveryWayAgrees(bytes, queries[round % std::size(queries)],
                             "round " + std::to_string(round));
    }
}

#ifdef QPI_SCAN_PORTABLE
// The word-scan build (unit_words_tests) runs these tables against the
// reader of an x86 without SSE2: its core must have no vector way, or
// the tables would hold the vector reader a second time.
TEST(LineSkip, WordScanBuildHasNoVectorWay)
{
    for (bool blanks : {false, true}) {
        EXPECT_EQ(SkipOf(SkipWay::Sse2, blanks), nullptr) << blanks;
        EXPECT_EQ(SkipOf(SkipWay::Avx2, blanks), nullptr) << blanks;
    }
}
#endif

} // namespace
