// One pass over a block of a description file: for each 64-byte chunk,
// where its line feeds and Ctrl-Z bytes are. Bit i of a mask stands for
// byte i of the chunk.
//
// Two ways, with the same results: SSE2 where the compiler may use it (it
// may on every x86-64, and on x86 only when told to: the 32-bit builds run
// on any x86), and plain 64-bit arithmetic everywhere.
#ifndef QPI_DESCFILE_BLOCK_SCAN_H
#define QPI_DESCFILE_BLOCK_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(QPI_SCAN_PORTABLE)
#include <emmintrin.h>
#define QPI_SCAN_SSE2 1
#endif

namespace qpi {

inline constexpr std::size_t kScanChunk = 64;

struct ChunkMasks {
    std::uint64_t lf;    // '\n'
    std::uint64_t ctrlZ; // 0x1A
};

namespace scan {

// 0x80 in each byte of `v` that is zero, 0 in every other byte.
constexpr std::uint64_t ZeroBytes(std::uint64_t v) noexcept
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}

constexpr std::uint64_t Spread(unsigned char c) noexcept
{
    return 0x0101010101010101ull * c;
}

// The top bits of the eight bytes of `v` (as ZeroBytes makes them) as
// eight bits, byte 0 in bit 0.
constexpr unsigned Gather(std::uint64_t v) noexcept
{
    return static_cast<unsigned>(((v >> 7) * 0x0102040810204080ull) >> 56);
}

inline std::uint64_t Load8(const unsigned char *p) noexcept
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

} // namespace scan

// The masks of the 64 bytes at `p`, by 64-bit arithmetic.
inline ChunkMasks ScanChunkPortable(const unsigned char *p) noexcept
{
    using namespace scan;
    ChunkMasks m{0, 0};
    std::uint64_t anyZ = 0;
    for (unsigned w = 0; w < kScanChunk / 8; w++) {
        std::uint64_t v = Load8(p + 8 * w);
        m.lf |= std::uint64_t{Gather(ZeroBytes(v ^ Spread('\n')))} << (8 * w);
        anyZ |= ZeroBytes(v ^ Spread(0x1A));
    }
    // A Ctrl-Z is rare: its exact place only once there is one.
    if (anyZ != 0) {
        for (unsigned w = 0; w < kScanChunk / 8; w++)
            m.ctrlZ |= std::uint64_t{Gather(
                           ZeroBytes(Load8(p + 8 * w) ^ Spread(0x1A)))}
                       << (8 * w);
    }
    return m;
}

#ifdef QPI_SCAN_SSE2
// The masks of the 64 bytes at `p`, sixteen at a time.
inline ChunkMasks ScanChunkSse2(const unsigned char *p) noexcept
{
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i ctrlZ = _mm_set1_epi8(0x1A);
    ChunkMasks m{0, 0};
    __m128i anyZ = _mm_setzero_si128();
    for (unsigned i = 0; i < kScanChunk / 16; i++) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p) + i);
        anyZ = _mm_or_si128(anyZ, _mm_cmpeq_epi8(x, ctrlZ));
        m.lf |= std::uint64_t{static_cast<std::uint16_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)))}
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

inline ChunkMasks ScanChunk(const unsigned char *p) noexcept
{
#ifdef QPI_SCAN_SSE2
    return ScanChunkSse2(p);
#else
    return ScanChunkPortable(p);
#endif
}

} // namespace qpi

#endif // QPI_DESCFILE_BLOCK_SCAN_H
