// ASCII case folding: A-Z and a-z are the only letters. No other byte is
// folded, whatever the system's language or code page.
#ifndef QPI_COMMON_ASCII_H
#define QPI_COMMON_ASCII_H

#include <cstddef>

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

} // namespace qpi

#endif // QPI_COMMON_ASCII_H
