// How Windows' own file search sees a name (windows_names.h).
#include "windows_names.h"

#include <cstring>
#include <vector>

#include "library_internals.h"

namespace qpiinfo {

namespace {

// The characters of `name`, each as its bytes, with the UTF-16 units it
// takes (2 beyond U+FFFF); nullopt when `name` is not well-formed UTF-8.
struct Char {
    std::string_view bytes;
    int units;
};

std::optional<std::vector<Char>> CharsOf(std::string_view name)
{
    std::vector<Char> chars;
    for (std::size_t i = 0; i < name.size();) {
        auto at = [&](std::size_t k) {
            return i + k < name.size() ? static_cast<unsigned char>(name[i + k])
                                       : 0u;
        };
        unsigned lead = at(0);
        // The bytes the character takes, and the range of its second.
        std::size_t n = 1;
        unsigned low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            n = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            n = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            n = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF; // up to U+10FFFF
        } else if (lead >= 0x80) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < n; k++) {
            unsigned c = at(k);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return std::nullopt;
        }
        chars.push_back({name.substr(i, n), n == 4 ? 2 : 1});
        i += n;
    }
    return chars;
}

// What 8.3 names may hold besides letters and digits.
constexpr const char kShortPunctuation[] = "!#$%&'()-@^_`{}~";

bool ValidInShortName(const Char &c)
{
    if (c.bytes.size() != 1)
        return false;
    auto b = static_cast<unsigned char>(c.bytes[0]);
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
           (b >= 'a' && b <= 'z') ||
           (b != 0 && std::strchr(kShortPunctuation, b) != nullptr);
}

// Whether the characters make a valid 8.3 name: a base of one to eight
// valid characters, and at most one dot with up to three after it.
bool IsShortName(const std::vector<Char> &chars)
{
    std::size_t base = 0, ext = 0;
    bool dot = false;
    for (const Char &c : chars) {
        if (c.bytes == ".") {
            if (dot || base == 0)
                return false;
            dot = true;
        } else if (!ValidInShortName(c)) {
            return false;
        } else if (dot) {
            ext++;
        } else {
            base++;
        }
    }
    return base >= 1 && base <= 8 && ext <= 3;
}

// Up to `max` characters of `chars` as a short name takes them: blanks and
// dots left out, letters upper-cased, any other character that an 8.3
// name cannot hold as '_'.
std::string ShortPart(const std::vector<Char> &chars, std::size_t max)
{
    std::string part;
    for (const Char &c : chars) {
        if (part.size() == max)
            break;
        if (c.bytes == " " || c.bytes == ".")
            continue;
        part += ValidInShortName(c)
                    ? static_cast<char>(qpi::UpperAscii(
                          static_cast<unsigned char>(c.bytes[0])))
                    : '_';
    }
    return part;
}

} // namespace

std::optional<std::string> WindowsShortName(std::string_view name)
{
    std::optional<std::vector<Char>> decoded = CharsOf(name);
    if (name.empty() || !decoded)
        return std::nullopt;
    const std::vector<Char> &chars = *decoded;
    if (IsShortName(chars))
        return std::nullopt;
    // The extension is what follows the last dot; a name that begins with
    // its only dot has none.
    std::size_t dot = chars.size();
    for (std::size_t i = chars.size(); i-- > 1;) {
        if (chars[i].bytes == ".") {
            dot = i;
            break;
        }
    }
    std::vector<Char> base(chars.begin(), chars.begin() + dot);
    std::vector<Char> ext;
    if (dot < chars.size())
        ext.assign(chars.begin() + dot + 1, chars.end());
    std::string shortBase = ShortPart(base, 6);
    if (shortBase.empty())
        return std::nullopt;
    std::string shortExt = ShortPart(ext, 3);
    return shortBase + "~1" + (shortExt.empty() ? "" : "." + shortExt);
}

bool WindowsLongNameMatches(std::string_view pattern, std::string_view name)
{
    std::optional<std::vector<Char>> chars = CharsOf(name);
    if (!chars)
        return false;
    // The Linux rule over a name in which each character stands as one
    // byte: '?' for a character beyond ASCII, which only a '?' matches.
    std::string narrow;
    for (const Char &c : *chars)
        narrow += c.bytes.size() == 1 ? std::string(c.bytes)
                                      : std::string(c.units, '?');
    return qpi::portable::MatchesPattern(pattern, narrow);
}

std::optional<char> ForbiddenOnWindows(std::string_view name)
{
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::strchr("\\:*?\"<>|", c) != nullptr)
            return c;
    }
    return std::nullopt;
}

std::optional<std::string> WindowsDifference(std::string_view pattern,
                                             std::string_view name,
                                             bool linuxLists)
{
    if (std::optional<char> c = ForbiddenOnWindows(name)) {
        if (!linuxLists)
            return std::nullopt;
        std::string shown = static_cast<unsigned char>(*c) < 0x20
                                ? "a control character"
                                : std::string("'") + *c + "'";
        return "no Windows file name may hold " + shown +
               ": copied to Windows, the file is refused or renamed";
    }
    if (linuxLists)
        return std::nullopt;
    if (WindowsLongNameMatches(pattern, name))
        return "Windows lists it: it counts the characters between the "
               "name's fixed parts, and the Linux library counts their bytes";
    std::optional<std::string> shortName = WindowsShortName(name);
    if (shortName && qpi::portable::MatchesPattern(pattern, *shortName))
        return "Windows may list it through its 8.3 short name (such as " +
               *shortName +
               "), on a volume that makes short names; the Linux library "
               "never looks at short names";
    return std::nullopt;
}

} // namespace qpiinfo
