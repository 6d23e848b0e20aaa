// One pass over a block of a description file: for each 64-byte chunk,
// where its line feeds and Ctrl-Z bytes are, and which of its bytes could
// begin a line that matters to the entry reader. Bit i of a mask stands
// for byte i of the chunk.
//
// Two ways, with the same results: SSE2 where the compiler may use it (it
// may on every x86-64, and on x86 only when told to: the 32-bit Windows
// DLL is built for SSE2, the i386 Linux library runs on any x86), and
// plain word arithmetic everywhere.
#ifndef QPI_DESCFILE_BLOCK_SCAN_H
#define QPI_DESCFILE_BLOCK_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) && !defined(QPI_SCAN_PORTABLE)
#include <emmintrin.h>
#define QPI_SCAN_SSE2 1
#endif

namespace qpi {

inline constexpr std::size_t kScanChunk = 64;

// The byte that ends a text.
inline constexpr char kCtrlZ = 0x1A;

// The bytes that can begin a line that matters: '[' (a header), the entry
// key's first letter in either case, and with `blanks` a blank too (a
// line that only looks like an entry). The key's letter is compared with
// 0x20 set on both sides, which lets a few other bytes through when it is
// no letter: the line's judgement is exact, this only picks the lines to
// judge.
struct ScanBytes {
    unsigned char keyFolded; // the entry key's first byte | 0x20
    bool blanks;
};

// Whether byte `b` is one of `bytes`, as the chunk masks take it.
constexpr bool MayBeginLine(unsigned char b, const ScanBytes &bytes) noexcept
{
    return b == '[' || (b | 0x20u) == bytes.keyFolded ||
           (bytes.blanks && (b == ' ' || b == '\t'));
}

struct ChunkMasks {
    std::uint64_t lf;    // '\n'
    std::uint64_t ctrlZ; // 0x1A
    std::uint64_t first; // a byte of ScanBytes
};

// The bits of a chunk's masks: which byte a bit stands for, how many are
// set, which lie below a byte. `m` is not 0 where a bit is looked for.
inline unsigned LowestBit(std::uint64_t m) noexcept
{
    return static_cast<unsigned>(__builtin_ctzll(m));
}

inline unsigned HighestBit(std::uint64_t m) noexcept
{
    return 63u - static_cast<unsigned>(__builtin_clzll(m));
}

// Set bits, without the run-time library's helper that 32-bit x86 would
// call.
inline unsigned long CountBits(std::uint64_t m) noexcept
{
    m = m - ((m >> 1) & 0x5555555555555555ull);
    m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned long>((m * 0x0101010101010101ull) >> 56);
}

// The bits of the bytes below byte `n` (all 64 from n = 64 on).
inline std::uint64_t BitsBelow(unsigned n) noexcept
{
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

namespace scan {

// A machine word's worth of bytes: 8 on 64-bit targets, 4 on 32-bit ones.
using Word =
    std::conditional_t<sizeof(void *) >= 8, std::uint64_t, std::uint32_t>;
inline constexpr unsigned kWordBytes = sizeof(Word);

// 0x80 in each byte of `v` that is zero, 0 in every other byte.
constexpr Word ZeroBytes(Word v) noexcept
{
    constexpr Word kLow7 = static_cast<Word>(0x7F7F7F7F7F7F7F7Full);
    return static_cast<Word>(~(((v & kLow7) + kLow7) | v | kLow7));
}

constexpr Word Spread(unsigned char c) noexcept
{
    return static_cast<Word>(0x0101010101010101ull) * c;
}

// The top bits of the bytes of `v` (as ZeroBytes makes them) as one bit
// each, byte 0 in bit 0.
constexpr unsigned Gather(Word v) noexcept
{
    // Byte i's bit moves to bit 8 * kWordBytes - kWordBytes + i.
    constexpr Word kMagic = static_cast<Word>(
        kWordBytes == 8 ? 0x0102040810204080ull : 0x10204080ull);
    return static_cast<unsigned>(((v >> 7) * kMagic) >>
                                 (8 * kWordBytes - kWordBytes));
}

inline Word LoadWord(const unsigned char *p) noexcept
{
    Word v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (kWordBytes == 8)
        v = __builtin_bswap64(v);
    else
        v = __builtin_bswap32(v);
#endif
    return v;
}

} // namespace scan

// The masks of the 64 bytes at `p`, by word arithmetic.
inline ChunkMasks ScanChunkPortable(const unsigned char *p,
                                    const ScanBytes &bytes) noexcept
{
    using namespace scan;
    ChunkMasks m{0, 0, 0};
    Word anyZ = 0;
    for (unsigned w = 0; w < kScanChunk / kWordBytes; w++) {
        Word v = LoadWord(p + kWordBytes * w);
        Word first = ZeroBytes(v ^ Spread('[')) |
                     ZeroBytes((v | Spread(0x20)) ^ Spread(bytes.keyFolded));
        if (bytes.blanks)
            first |= ZeroBytes(v ^ Spread(' ')) | ZeroBytes(v ^ Spread('\t'));
        m.lf |= std::uint64_t{Gather(ZeroBytes(v ^ Spread('\n')))}
                << (kWordBytes * w);
        m.first |= std::uint64_t{Gather(first)} << (kWordBytes * w);
        anyZ |= ZeroBytes(v ^ Spread(0x1A));
    }
    // A Ctrl-Z is rare: its exact place only once there is one.
    if (anyZ != 0) {
        for (unsigned w = 0; w < kScanChunk / kWordBytes; w++)
            m.ctrlZ |= std::uint64_t{Gather(ZeroBytes(
                           LoadWord(p + kWordBytes * w) ^ Spread(0x1A)))}
                       << (kWordBytes * w);
    }
    return m;
}

#ifdef QPI_SCAN_SSE2
// The masks of the 64 bytes at `p`, sixteen at a time.
inline ChunkMasks ScanChunkSse2(const unsigned char *p,
                                const ScanBytes &bytes) noexcept
{
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i ctrlZ = _mm_set1_epi8(0x1A);
    const __m128i open = _mm_set1_epi8('[');
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i key = _mm_set1_epi8(static_cast<char>(bytes.keyFolded));
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    ChunkMasks m{0, 0, 0};
    __m128i anyZ = _mm_setzero_si128();
    for (unsigned i = 0; i < kScanChunk / 16; i++) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p) + i);
        __m128i first =
            _mm_or_si128(_mm_cmpeq_epi8(x, open),
                         _mm_cmpeq_epi8(_mm_or_si128(x, bit5), key));
        if (bytes.blanks)
            first = _mm_or_si128(first, _mm_or_si128(_mm_cmpeq_epi8(x, blank),
                                                     _mm_cmpeq_epi8(x, tab)));
        anyZ = _mm_or_si128(anyZ, _mm_cmpeq_epi8(x, ctrlZ));
        m.lf |= std::uint64_t{static_cast<std::uint16_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)))}
                << (16 * i);
        m.first |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(first))}
            << (16 * i);
    }
    // A Ctrl-Z is rare: its exact place only once there is one.
    if (_mm_movemask_epi8(anyZ) != 0) {
        for (unsigned i = 0; i < kScanChunk / 16; i++) {
            __m128i x =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p) + i);
            m.ctrlZ |= std::uint64_t{static_cast<std::uint16_t>(
                           _mm_movemask_epi8(_mm_cmpeq_epi8(x, ctrlZ)))}
                       << (16 * i);
        }
    }
    return m;
}
#endif

inline ChunkMasks ScanChunk(const unsigned char *p,
                            const ScanBytes &bytes) noexcept
{
#ifdef QPI_SCAN_SSE2
    return ScanChunkSse2(p, bytes);
#else
    return ScanChunkPortable(p, bytes);
#endif
}

} // namespace qpi

#endif // QPI_DESCFILE_BLOCK_SCAN_H
