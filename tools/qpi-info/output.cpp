#include "output.h"

#include <cstdio>

namespace qpiinfo {

static bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

std::string Shown(std::string_view bytes)
{
    std::string shown;
    shown.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            shown += "\\t";
        } else if (IsControl(c)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += ch;
        }
    }
    return shown;
}

std::size_t ShownWidth(std::string_view bytes)
{
    std::size_t w = 0;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\t')
            w += 2;
        else if (IsControl(c))
            w += 4;
        else if ((c & 0xC0) != 0x80) // a UTF-8 continuation adds nothing
            w++;
    }
    return w;
}

std::string Padded(std::string_view text, std::size_t width)
{
    std::string padded(text);
    if (padded.size() < width)
        padded.append(width - padded.size(), ' ');
    return padded;
}

// Length of the well-formed UTF-8 sequence that `s` begins with, 0 when
// there is none: no overlong forms, no surrogates, nothing past U+10FFFF.
static std::size_t Utf8Length(std::string_view s)
{
    auto c = static_cast<unsigned char>(s[0]);
    std::size_t len;
    unsigned long min;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (len > s.size())
        return 0;
    unsigned long cp = c & (0x3Fu >> (len - 1));
    for (std::size_t i = 1; i < len; i++) {
        auto next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

std::string ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = c < 0x80 ? 1 : Utf8Length(bytes.substr(i));
        if (len > 0) {
            text.append(bytes.substr(i, len));
            i += len;
            continue;
        }
        // U+0080 to U+00FF in two bytes.
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
        i++;
    }
    return text;
}

Json JsonText(std::string_view bytes)
{
    return ToUtf8(bytes);
}

Json JsonOrNull(const std::optional<std::string> &bytes)
{
    return bytes ? JsonText(*bytes) : Json(nullptr);
}

void WriteJson(std::ostream &out, const Json &document)
{
    // The format's version comes first, before the command's own keys.
    Json versioned = {{"version", kJsonVersion}};
    for (const auto &[key, value] : document.items())
        versioned[key] = value;
    out << versioned.dump(2) << '\n';
}

} // namespace qpiinfo
