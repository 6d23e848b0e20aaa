// Passing over the lines that cannot matter (line_skip.h).
//
// A step tests, for each of its bytes, "a line feed right before it and
// the byte one that can begin a line that matters" and "a Ctrl-Z", in
// one mask, and stops at the first step where either holds; the exact
// scan reads on from there. The byte before a step is loaded with it, so
// no step carries anything over to the next but where the current line
// began and where its next piece would begin, which the piece rule
// needs.
#include "descfile/line_skip.h"

#include "descfile/descfile.h"

#include <cstring>

#if !defined(QPI_SCAN_PORTABLE) && (defined(__x86_64__) || defined(__i386__))
#if defined(QPI_SCAN_LOADER_CHOICE)
#define QPI_SKIP_SSE2 1
#define QPI_SKIP_AVX2 1
#elif defined(QPI_SCAN_SSE2)
#define QPI_SKIP_SSE2 1
#endif
#endif

#if defined(QPI_SKIP_SSE2) || defined(QPI_SKIP_AVX2)
#include <immintrin.h>
#endif
#ifdef QPI_SKIP_AVX2
#include <cpuid.h>
#endif

namespace qpi {
namespace {

inline bool MayBegin(char b, const ScanBytes &bytes) noexcept
{
    return MayBeginLine(static_cast<unsigned char>(b), bytes);
}

// The line from `s` to its line feed at `lf`, longer than a piece: it
// may be passed over whole when no further piece of it (each kLineMax
// characters on: a carriage return before a line feed is dropped, so
// characters are bytes here) can begin a line that matters.
bool PiecesPass(const char *s, const char *lf, const ScanBytes &bytes) noexcept
{
    for (const char *b = s + kLineMax; b < lf; b += kLineMax) {
        if (MayBegin(*b, bytes))
            return false;
    }
    return true;
}

// From line feed to line feed, up to `end`; the caller looks for a Ctrl-Z
// in what was passed.
const char *SkipLinesTo(const char *c, const char *end, const char **lineStart,
                        const ScanBytes &bytes) noexcept
{
    const char *s = *lineStart;
    if (s == c && MayBegin(*c, bytes))
        return c;
    const char *p = c;
    const char *stop = end;
    for (;;) {
        auto lf = static_cast<const char *>(
            std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr)
            break;
        if (static_cast<std::size_t>(lf - s) >= kLineMax &&
            !PiecesPass(s, lf, bytes)) {
            // Far enough on that the chunk there sees a long line.
            const char *far = s + (kLineMax - kScanChunk + 1);
            stop = far > p ? far : p;
            break;
        }
        s = lf + 1;
        if (s == end || MayBegin(*s, bytes)) {
            stop = s;
            break;
        }
        p = s;
    }
    *lineStart = s;
    return stop;
}

const char *SkipByMemchr(const char *c, const char *end, const char **lineStart,
                         const ScanBytes &bytes) noexcept
{
    const char *start = *lineStart;
    const char *stop = SkipLinesTo(c, end, lineStart, bytes);
    // A Ctrl-Z is rare: looked for once over what was passed, and the
    // lines passed again up to it when there is one.
    auto z = static_cast<const char *>(
        std::memchr(c, kCtrlZ, static_cast<std::size_t>(stop - c)));
    if (z == nullptr)
        return stop;
    *lineStart = start;
    return SkipLinesTo(c, z, lineStart, bytes);
}

#if defined(QPI_SKIP_SSE2) || defined(QPI_SKIP_AVX2)
inline unsigned Highest32(std::uint32_t m) noexcept
{
    return 31u - static_cast<unsigned>(__builtin_clz(m));
}

// Where the line at `s` would have its next piece, and whether a step
// of the vector skips may pass over it: the step from `p` holds the line
// feeds `lines` (bit i for byte p + i, `step` bytes). When the line runs
// on to the piece's first byte, that byte must not be one that can begin
// a line that matters; the piece after it is then the next to watch.
// False when the exact scan must read the line.
inline bool PiecePasses(const char *p, std::uint64_t lines, unsigned step,
                        const char **piece, const ScanBytes &bytes) noexcept
{
    if (*piece >= p + step)
        return true;
    if (*piece < p)
        return false;
    auto k = static_cast<unsigned>(*piece - p);
    if ((lines & ((std::uint64_t{1} << k) - 1)) != 0)
        return true; // the line ends first
    if (MayBegin(**piece, bytes))
        return false;
    *piece += kLineMax;
    return true;
}
#endif

#ifdef QPI_SKIP_SSE2
// With Blanks, a line that begins with a blank can matter too, as it does
// to a traced read, which reports it.
template <bool Blanks>
__attribute__((target("sse2"))) const char *
SkipSse2(const char *c, const char *end, const char **lineStart,
         const ScanBytes &bytes) noexcept
{
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i ctrlZ = _mm_set1_epi8(kCtrlZ);
    const __m128i open = _mm_set1_epi8('[');
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i key = _mm_set1_epi8(static_cast<char>(bytes.keyFolded));
    const char *s = *lineStart;
    const char *piece = s + kLineMax;
    const char *p = c;
    for (; end - p >= 32; p += 32) {
        auto at = reinterpret_cast<const __m128i *>(p);
        auto before = reinterpret_cast<const __m128i *>(p - 1);
        __m128i x0 = _mm_loadu_si128(at), x1 = _mm_loadu_si128(at + 1);
        __m128i b0 = _mm_loadu_si128(before), b1 = _mm_loadu_si128(before + 1);
        __m128i f0 = _mm_or_si128(_mm_cmpeq_epi8(x0, open),
                                  _mm_cmpeq_epi8(_mm_or_si128(x0, bit5), key));
        __m128i f1 = _mm_or_si128(_mm_cmpeq_epi8(x1, open),
                                  _mm_cmpeq_epi8(_mm_or_si128(x1, bit5), key));
        if constexpr (Blanks) {
            f0 = _mm_or_si128(f0, _mm_or_si128(_mm_cmpeq_epi8(x0, space),
                                               _mm_cmpeq_epi8(x0, tab)));
            f1 = _mm_or_si128(f1, _mm_or_si128(_mm_cmpeq_epi8(x1, space),
                                               _mm_cmpeq_epi8(x1, tab)));
        }
        __m128i hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b0, lf), f0),
                                   _mm_and_si128(_mm_cmpeq_epi8(b1, lf), f1));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x0, ctrlZ),
                                             _mm_cmpeq_epi8(x1, ctrlZ)));
        if (_mm_movemask_epi8(hit) != 0)
            break;
        auto low = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(x0, lf)));
        auto high = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(x1, lf)));
        std::uint32_t lines = low | high << 16;
        if (!PiecePasses(p, lines, 32, &piece, bytes))
            break;
        if (lines != 0) {
            s = p + Highest32(lines) + 1;
            piece = s + kLineMax;
        }
    }
    *lineStart = s;
    return p;
}
#endif

#ifdef QPI_SKIP_AVX2
template <bool Blanks>
__attribute__((target("avx2"))) const char *
SkipAvx2(const char *c, const char *end, const char **lineStart,
         const ScanBytes &bytes) noexcept
{
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i ctrlZ = _mm256_set1_epi8(kCtrlZ);
    const __m256i open = _mm256_set1_epi8('[');
    const __m256i bit5 = _mm256_set1_epi8(0x20);
    const __m256i key = _mm256_set1_epi8(static_cast<char>(bytes.keyFolded));
    const char *s = *lineStart;
    const char *piece = s + kLineMax;
    const char *p = c;
    for (; end - p >= 64; p += 64) {
        auto at = reinterpret_cast<const __m256i *>(p);
        auto before = reinterpret_cast<const __m256i *>(p - 1);
        __m256i x0 = _mm256_loadu_si256(at), x1 = _mm256_loadu_si256(at + 1);
        __m256i b0 = _mm256_loadu_si256(before);
        __m256i b1 = _mm256_loadu_si256(before + 1);
        __m256i f0 =
            _mm256_or_si256(_mm256_cmpeq_epi8(x0, open),
                            _mm256_cmpeq_epi8(_mm256_or_si256(x0, bit5), key));
        __m256i f1 =
            _mm256_or_si256(_mm256_cmpeq_epi8(x1, open),
                            _mm256_cmpeq_epi8(_mm256_or_si256(x1, bit5), key));
        if constexpr (Blanks) {
            f0 = _mm256_or_si256(f0,
                                 _mm256_or_si256(_mm256_cmpeq_epi8(x0, space),
                                                 _mm256_cmpeq_epi8(x0, tab)));
            f1 = _mm256_or_si256(f1,
                                 _mm256_or_si256(_mm256_cmpeq_epi8(x1, space),
                                                 _mm256_cmpeq_epi8(x1, tab)));
        }
        __m256i hit =
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(b0, lf), f0),
                            _mm256_and_si256(_mm256_cmpeq_epi8(b1, lf), f1));
        hit =
            _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi8(x0, ctrlZ),
                                                 _mm256_cmpeq_epi8(x1, ctrlZ)));
        if (_mm256_movemask_epi8(hit) != 0)
            break;
        auto low = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, lf)));
        auto high = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, lf)));
        std::uint64_t lines = low | std::uint64_t{high} << 32;
        if (!PiecePasses(p, lines, 64, &piece, bytes))
            break;
        if (high != 0)
            s = p + 32 + Highest32(high) + 1;
        else if (low != 0)
            s = p + Highest32(low) + 1;
        else
            continue;
        piece = s + kLineMax;
    }
    *lineStart = s;
    return p;
}
#endif

#ifdef QPI_SKIP_AVX2
// What the processor and the system offer. Run by the loader before the
// process has set anything up, so no sanitizer may look in: only the
// instruction and registers.
__attribute__((no_sanitize("address", "thread", "undefined"))) inline bool
HasSse2() noexcept
{
    unsigned a, b, c, d;
    __cpuid(1, a, b, c, d);
    return (d & bit_SSE2) != 0;
}

__attribute__((no_sanitize("address", "thread", "undefined"))) inline bool
HasAvx2() noexcept
{
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    if (a < 7)
        return false;
    __cpuid(1, a, b, c, d);
    // The system saves the vector registers' upper halves (XCR0 bits 1
    // and 2) only when it says so through OSXSAVE.
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    unsigned xcr0, xcr0High;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 6u) != 6u)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & bit_AVX2) != 0;
}

} // namespace

// The loader's choice, made once as it loads the library and kept in the
// loader's own table of the library's addresses.
extern "C" __attribute__((no_sanitize("address", "thread", "undefined")))
LineSkip
qpi_choose_line_skip() noexcept
{
    if (HasAvx2())
        return SkipAvx2<false>;
    if (HasSse2())
        return SkipSse2<false>;
    return SkipByMemchr;
}

extern "C" __attribute__((no_sanitize("address", "thread", "undefined")))
LineSkip
qpi_choose_line_skip_blanks() noexcept
{
    if (HasAvx2())
        return SkipAvx2<true>;
    if (HasSse2())
        return SkipSse2<true>;
    return SkipByMemchr;
}

const char *SkipLines(const char *c, const char *end, const char **lineStart,
                      const ScanBytes &bytes) noexcept
    __attribute__((ifunc("qpi_choose_line_skip")));

const char *SkipTracedLines(const char *c, const char *end,
                            const char **lineStart,
                            const ScanBytes &bytes) noexcept
    __attribute__((ifunc("qpi_choose_line_skip_blanks")));

LineSkip SkipOf(SkipWay way, bool blanks) noexcept
{
    switch (way) {
    case SkipWay::Memchr:
        return SkipByMemchr;
    case SkipWay::Sse2:
        return !HasSse2() ? nullptr : blanks ? SkipSse2<true> : SkipSse2<false>;
    case SkipWay::Avx2:
        return !HasAvx2() ? nullptr : blanks ? SkipAvx2<true> : SkipAvx2<false>;
    }
    return nullptr;
}
#else
} // namespace

const char *SkipLines(const char *c, const char *end, const char **lineStart,
                      const ScanBytes &bytes) noexcept
{
#ifdef QPI_SKIP_SSE2
    return SkipSse2<false>(c, end, lineStart, bytes);
#else
    return SkipByMemchr(c, end, lineStart, bytes);
#endif
}

const char *SkipTracedLines(const char *c, const char *end,
                            const char **lineStart,
                            const ScanBytes &bytes) noexcept
{
#ifdef QPI_SKIP_SSE2
    return SkipSse2<true>(c, end, lineStart, bytes);
#else
    return SkipByMemchr(c, end, lineStart, bytes);
#endif
}

LineSkip SkipOf(SkipWay way, [[maybe_unused]] bool blanks) noexcept
{
    switch (way) {
    case SkipWay::Memchr:
        return SkipByMemchr;
    case SkipWay::Sse2:
#ifdef QPI_SKIP_SSE2
        return blanks ? SkipSse2<true> : SkipSse2<false>;
#else
        return nullptr;
#endif
    case SkipWay::Avx2:
        return nullptr;
    }
    return nullptr;
}
#endif

unsigned long CountLineFeeds(const char *from, const char *to) noexcept
{
    auto n = static_cast<std::size_t>(to - from);
    unsigned long count = 0;
#ifdef QPI_SCAN_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    while (n >= 16) {
        // Each byte of `sums` counts the line feeds of its lane, at most
        // 255 steps at a time.
        std::size_t steps = n / 16 < 255 ? n / 16 : 255;
        __m128i sums = _mm_setzero_si128();
        for (std::size_t i = 0; i < steps; i++, from += 16) {
            __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(v, lf));
        }
        __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<unsigned long>(_mm_cvtsi128_si32(total)) +
                 static_cast<unsigned long>(
                     _mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
        n -= steps * 16;
    }
#endif
    constexpr std::uint32_t kOnes = 0x01010101u;
    constexpr std::uint32_t kLow7 = 0x7F7F7F7Fu;
    for (; n >= 4; from += 4, n -= 4) {
        std::uint32_t w;
        std::memcpy(&w, from, 4);
        std::uint32_t x = w ^ (kOnes * '\n');
        // The high bit of each byte of x that is zero, of no other; one
        // per such byte, summed by the multiply into the top byte.
        std::uint32_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
        count += ((zero >> 7) * kOnes) >> 24;
    }
    for (; n > 0; from++, n--)
        count += *from == '\n';
    return count;
}

} // namespace qpi
