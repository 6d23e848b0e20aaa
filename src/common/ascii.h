// ASCII case folding: A-Z and a-z are the only letters. No other byte is
// folded, whatever the system's language or code page.
#ifndef QPI_COMMON_ASCII_H
#define QPI_COMMON_ASCII_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qpi {

// The byte with A-Z taken as a-z.
constexpr unsigned char FoldAscii(unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a')
                                  : c;
}

// The byte with a-z taken as A-Z. Orders of names go by the upper-cased
// form, as the Windows file system's do: '_' sorts after the letters.
constexpr unsigned char UpperAscii(unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A')
                                  : c;
}

constexpr bool EqualCaseBlind(unsigned char a, unsigned char b) noexcept
{
    return FoldAscii(a) == FoldAscii(b);
}

// Compares `n` bytes of `a` and `b` folded; a terminator ends the
// comparison early. 0 when equal, else the difference of the first
// unequal folded bytes.
constexpr int CompareCaseBlind(const char *a, const char *b,
                               std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i++) {
        unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
        unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == '\0')
            break;
    }
    return 0;
}

namespace ascii_words {

template <typename W> constexpr W Repeat(unsigned char b) noexcept
{
    return static_cast<W>(static_cast<W>(~W{0}) / 0xFFu * b);
}

template <typename W> inline W Load(const char *p) noexcept
{
    W w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Each byte of `w` with A-Z taken as a-z: bit 7 of a byte ends up set in
// `upper` when its low seven bits lie in 'A'..'Z' and it is below 0x80;
// that bit, moved to bit 5, is the difference to the small letter.
template <typename W> inline W Fold(W w) noexcept
{
    const W low = w & Repeat<W>(0x7F);
    const W fromA = low + Repeat<W>(0x80 - 'A');
    const W pastZ = low + Repeat<W>(0x80 - 'Z' - 1);
    const W upper = (fromA ^ pastZ) & ~w & Repeat<W>(0x80);
    return w | (upper >> 2);
}

// The n bytes at a and b, n at least sizeof(W), compared a word at a
// time; the last word may overlap the one before it.
template <typename W>
inline bool SameWords(const char *a, const char *b, std::size_t n) noexcept
{
    std::size_t i = 0;
    for (; i + sizeof(W) < n; i += sizeof(W)) {
        if (Fold(Load<W>(a + i)) != Fold(Load<W>(b + i)))
            return false;
    }
    i = n - sizeof(W);
    return Fold(Load<W>(a + i)) == Fold(Load<W>(b + i));
}

} // namespace ascii_words

// True when the n bytes at `a` and at `b` are equal with A-Z taken as
// a-z: CompareCaseBlind(a, b, n) == 0 where neither holds a terminator
// among them. Reads exactly those bytes, a word at a time.
inline bool SameCaseBlind(const char *a, const char *b, std::size_t n) noexcept
{
    if (n >= 8)
        return ascii_words::SameWords<std::uint64_t>(a, b, n);
    if (n >= 4)
        return ascii_words::SameWords<std::uint32_t>(a, b, n);
    for (std::size_t i = 0; i < n; i++) {
        if (!EqualCaseBlind(static_cast<unsigned char>(a[i]),
                            static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace qpi

#endif // QPI_COMMON_ASCII_H
