// Fuzz target: the block reader of component entries against the reference
// reader (tests/support/reference_entry.cpp), which applies the text rules
// to the whole file first and then reads one line at a time.
//
// Input layout:
//   byte 0      capacity of the destination, 0 .. 255
//   byte 1      bit 0 set: a section and an entry key taken from the
//               input, else Install and REGENTER; bit 1 set: traced
//   byte 2      n, how many block sizes follow (n % 8 of them; none: the
//               bytes in one block)
//   n bytes     block sizes, used in turn over and over: b + 1, or with
//               bit 7 of byte 1 set (b + 1) * 257, for blocks that span
//               many scan chunks
//   field       component key (bytes up to a NUL)
//   field       section       (only with bit 0 of byte 1)
//   field       entry key     (only with bit 0 of byte 1)
//   the rest    the description file's bytes, as they are in the file
//
// Checks, on every input: both readers give the same result and write the
// same bytes into the destination, guard included; traced, they report the
// same lines with the same numbers, texts, verdicts, keys and values. So
// does every way of passing over lines that this build and processor have
// (memchr, SSE2, AVX2; line_skip.h), and the exact scan alone, untraced.
// And the two ways of scanning a chunk agree on every 64 bytes of the
// input. A build with QPI_SCAN_PORTABLE (fuzz_entry_diff_words) scans its
// chunks by word arithmetic and passes over lines with memchr alone.
// Traced, the reads of that component and of another one at once in one
// pass each give what the reference gives for it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "descfile/block_scan.h"
#include "descfile/descfile.h"
#include "descfile/line_skip.h"
#include "descfile/trace.h"
#include "fuzz_common.h"
#include "memory_source.h"
#include "reference_entry.h"

namespace {

using qpifuzz::Field;
using qpifuzz::Guarded;

// One reported line, with its key and value as places in its text.
struct Seen {
    unsigned long line, piece;
    bool complete, shifted;
    std::string text;
    qpi::LineVerdict verdict;
    long keyAt, keySize, valueAt, valueSize;
    bool operator==(const Seen &) const = default;
};

long Offset(std::string_view part, std::string_view text)
{
    return part.data() == nullptr ? -1 : part.data() - text.data();
}

void Collect(void *context, const qpi::LineEvent &e) noexcept
{
    auto &seen = *static_cast<std::vector<Seen> *>(context);
    FUZZ_CHECK(e.text.data()[e.text.size()] == '\0');
    seen.push_back({e.line, e.piece, e.complete, e.shifted, std::string(e.text),
                    e.verdict, Offset(e.key, e.text),
                    static_cast<long>(e.key.size()), Offset(e.value, e.text),
                    static_cast<long>(e.value.size())});
}

void NoFiles(void *, const qpi::FileEvent &) noexcept
{
    FUZZ_CHECK(false);
}

void Print(const char *who, const Seen &s)
{
    std::fprintf(stderr,
                 "%s: line %lu piece %lu complete %d verdict %d shifted %d "
                 "key %ld+%ld value %ld+%ld text %zu bytes\n",
                 who, s.line, s.piece, s.complete, static_cast<int>(s.verdict),
                 s.shifted, s.keyAt, s.keySize, s.valueAt, s.valueSize,
                 s.text.size());
}

// The first report in which the readers part, for the log.
void ReportDifference(const std::vector<Seen> &ours,
                      const std::vector<Seen> &theirs)
{
    std::fprintf(stderr, "%zu lines reported, the reference %zu\n", ours.size(),
                 theirs.size());
    for (std::size_t i = 0; i < ours.size() || i < theirs.size(); i++) {
        if (i < ours.size() && i < theirs.size() && ours[i] == theirs[i])
            continue;
        std::fprintf(stderr, "report %zu:\n", i);
        if (i < ours.size())
            Print("ours", ours[i]);
        if (i < theirs.size())
            Print("reference", theirs[i]);
        return;
    }
}

void CheckScanners(std::string_view bytes)
{
#ifdef QPI_SCAN_SSE2
    auto p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (unsigned key : {0x20u | 'r', 0x20u, 0x7Bu, 0xFFu}) {
        for (bool blanks : {false, true}) {
            const qpi::ScanBytes set{static_cast<unsigned char>(key), blanks};
            for (std::size_t at = 0; at + qpi::kScanChunk <= bytes.size();
                 at += 17) {
                qpi::ChunkMasks a = qpi::ScanChunkSse2(p + at, set);
                qpi::ChunkMasks b = qpi::ScanChunkPortable(p + at, set);
                FUZZ_CHECK(a.lf == b.lf && a.ctrlZ == b.ctrlZ &&
                           a.first == b.first);
            }
        }
    }
#else
    (void)bytes;
#endif
}

// Each way of passing over lines, and none, against the reference
// reader's result and bytes; traced (`seen`: the reference's lines), the
// ways for traced reads, and the same lines reported.
void CheckSkips(std::string_view bytes, const std::vector<std::size_t> &cuts,
                const char *section, const char *entryKey,
                const char *component, std::size_t cap, int want,
                const Guarded &wanted, const std::vector<Seen> *seen)
{
    const bool traced = seen != nullptr;
    const qpi::LineSkip ways[] = {nullptr,
                                  qpi::SkipOf(qpi::SkipWay::Memchr, traced),
                                  qpi::SkipOf(qpi::SkipWay::Sse2, traced),
                                  qpi::SkipOf(qpi::SkipWay::Avx2, traced)};
    for (std::size_t i = 0; i < std::size(ways); i++) {
        if (i > 0 && ways[i] == nullptr)
            continue;
        Guarded got(cap);
        qpi::MemorySource memory(bytes, cuts);
        std::vector<Seen> lines;
        const qpi::Trace trace{Collect, NoFiles, &lines};
        int n = qpi::ReadQuotedEntrySkipping(
            memory.source(), section, entryKey, component, got.chars(), cap,
            ways[i], traced ? &trace : nullptr);
        if (n != want || !qpifuzz::SameBytes(got, wanted))
            std::fprintf(stderr, "way %zu: %d, the reference %d\n", i, n, want);
        FUZZ_CHECK(n == want);
        FUZZ_CHECK(qpifuzz::SameBytes(got, wanted));
        if (traced && lines != *seen)
            ReportDifference(lines, *seen);
        FUZZ_CHECK(!traced || lines == *seen);
    }
}

// The traced reads of `component` and of Q_PRUN in one pass, each against
// the reference's read of it.
void CheckSeveralAtOnce(std::string_view bytes,
                        const std::vector<std::size_t> &cuts, std::size_t cap,
                        const Field &section, const Field &entryKey,
                        const Field &component)
{
    const char *keys[] = {component.c_str(), "Q_PRUN"};
    constexpr std::size_t n = sizeof keys / sizeof keys[0];
    std::vector<Seen> ours[n];
    qpi::Trace traces[n];
    std::vector<Guarded> dests;
    qpi::EntryQuery queries[n];
    for (std::size_t i = 0; i < n; i++) {
        traces[i] = {Collect, NoFiles, &ours[i]};
        dests.emplace_back(cap);
    }
    for (std::size_t i = 0; i < n; i++)
        queries[i] = {keys[i], dests[i].chars(), cap, &traces[i], -7};
    qpi::MemorySource memory(bytes, cuts);
    int read = qpi::ReadQuotedEntriesFrom(memory.source(), section.c_str(),
                                          entryKey.c_str(), queries, n);
    if (*keys[0] == '\0' || *section.c_str() == '\0' ||
        *entryKey.c_str() == '\0') {
        FUZZ_CHECK(read == 0);
        return;
    }
    FUZZ_CHECK(read == 1);
    for (std::size_t i = 0; i < n; i++) {
        std::vector<Seen> theirs;
        const qpi::Trace theirsTrace{Collect, NoFiles, &theirs};
        Guarded b(cap);
        int want =
            qpiref::ReadQuotedEntryRaw(bytes, section.c_str(), entryKey.c_str(),
                                       keys[i], b.chars(), cap, &theirsTrace);
        FUZZ_CHECK(queries[i].result == want);
        FUZZ_CHECK(qpifuzz::SameBytes(dests[i], b));
        if (ours[i] != theirs)
            ReportDifference(ours[i], theirs);
        FUZZ_CHECK(ours[i] == theirs);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    qpifuzz::Input in(data, size);
    std::size_t cap = in.Byte(0);
    unsigned mode = in.Byte(0);
    bool quoted = (mode & 1u) != 0;
    bool traced = (mode & 2u) != 0;
    std::size_t scale = (mode & 0x80u) ? 257 : 1;
    std::vector<std::size_t> cuts;
    for (unsigned n = in.Byte(0) % 8; n > 0; n--)
        cuts.push_back((in.Byte(0) + 1) * scale);
    Field component = in.Next();
    Field section = quoted ? in.Next() : Field(qpi::kSection);
    Field entryKey = quoted ? in.Next() : Field(qpi::kEntryKey);
    qpifuzz::Bytes rest = in.Rest();
    std::string_view bytes = qpifuzz::AsText(rest);

    std::vector<Seen> ours, theirs;
    const qpi::Trace oursTrace{Collect, NoFiles, &ours};
    const qpi::Trace theirsTrace{Collect, NoFiles, &theirs};

    Guarded a(cap), b(cap);
    qpi::MemorySource memory(bytes, cuts);
    int got = qpi::ReadQuotedEntryFrom(
        memory.source(), section.c_str(), entryKey.c_str(), component.c_str(),
        a.chars(), cap, traced ? &oursTrace : nullptr);
    int want = qpiref::ReadQuotedEntryRaw(
        bytes, section.c_str(), entryKey.c_str(), component.c_str(), b.chars(),
        cap, traced ? &theirsTrace : nullptr);
    FUZZ_CHECK(got == want);
    FUZZ_CHECK(qpifuzz::SameBytes(a, b));
    if (ours != theirs)
        ReportDifference(ours, theirs);
    FUZZ_CHECK(ours == theirs);

    CheckSkips(bytes, cuts, section.c_str(), entryKey.c_str(),
               component.c_str(), cap, want, b, traced ? &theirs : nullptr);
    CheckScanners(bytes);
    if (traced)
        CheckSeveralAtOnce(bytes, cuts, cap, section, entryKey, component);
    return 0;
}
