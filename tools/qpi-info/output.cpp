// The tool's output: the sink of every text it writes, what a terminal is
// shown of bytes the tool did not make, and the JSON documents.
#include "output.h"

#include <cstdio>

namespace qpiinfo {

Out &Out::operator<<(std::string_view text)
{
    if (file_ == nullptr) {
        text_.append(text);
    } else if (!text.empty() &&
               std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        failed_ = true;
    }
    return *this;
}

Out &StdOut()
{
    static Out out(stdout);
    return out;
}

Out &StdErr()
{
    static Out err(stderr);
    return err;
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

std::string Shown(std::string_view bytes)
{
    std::string shown;
    shown.reserve(bytes.size());
    char hex[8];
    for (std::size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\t') {
            shown += "\\t";
            i++;
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
            i++;
        } else if (c < 0x80) {
            shown += static_cast<char>(c);
            i++;
        } else if (std::size_t len = Utf8Length(bytes.substr(i)); len == 0) {
            // Not UTF-8: a terminal would take it for part of a character
            // of its own choosing, or for a C1 control.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
            i++;
        } else if (c == 0xC2 &&
                   static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
            // U+0080 to U+009F, the C1 controls (U+009B is CSI).
            std::snprintf(hex, sizeof hex, "\\u%04X",
                          static_cast<unsigned char>(bytes[i + 1]));
            shown += hex;
            i += 2;
        } else {
            shown.append(bytes.substr(i, len));
            i += len;
        }
    }
    return shown;
}

bool IsUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = static_cast<unsigned char>(bytes[i]) < 0x80
                              ? 1
                              : Utf8Length(bytes.substr(i));
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::size_t ShownWidth(std::string_view bytes)
{
    // Shown() writes ASCII for everything it escapes and well-formed UTF-8
    // for the rest: one column for each byte that begins a character.
    std::size_t w = 0;
    for (char ch : Shown(bytes)) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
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

std::string HexBytes(std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xF];
    }
    return hex;
}

void PutText(Json &obj, const std::string &key, std::string_view bytes)
{
    obj[key] = JsonText(bytes);
    if (!IsUtf8(bytes))
        obj[key + "Hex"] = HexBytes(bytes);
}

void PutTextOrNull(Json &obj, const std::string &key,
                   const std::optional<std::string> &bytes)
{
    if (bytes)
        PutText(obj, key, *bytes);
    else
        obj[key] = nullptr;
}

Json JsonOrNull(const std::optional<std::string> &bytes)
{
    return bytes ? JsonText(*bytes) : Json(nullptr);
}

namespace {

// `text` (a dump(2)) with every line after the first indented by `by`.
std::string Indented(const std::string &text, std::size_t by)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\n')
            out.append(by, ' ');
    }
    return out;
}

} // namespace

JsonWriter::JsonWriter(Out &out) : out_(out)
{
    out_ << '{';
    Key("version", kJsonVersion);
}

void JsonWriter::Name(std::string_view key)
{
    out_ << (firstKey_ ? "\n  " : ",\n  ") << Json(std::string(key)).dump()
         << ": ";
    firstKey_ = false;
}

void JsonWriter::Key(std::string_view key, const Json &value)
{
    Name(key);
    out_ << Indented(value.dump(2), 2);
}

void JsonWriter::Text(std::string_view key, std::string_view bytes)
{
    Key(key, JsonText(bytes));
    if (!IsUtf8(bytes))
        Key(std::string(key) + "Hex", HexBytes(bytes));
}

void JsonWriter::BeginArray(std::string_view key)
{
    Name(key);
    out_ << '[';
    firstElement_ = true;
}

void JsonWriter::Element(const Json &value)
{
    out_ << (firstElement_ ? "\n    " : ",\n    ")
         << Indented(value.dump(2), 4);
    firstElement_ = false;
}

void JsonWriter::EndArray()
{
    out_ << (firstElement_ ? "]" : "\n  ]");
}

void JsonWriter::End()
{
    out_ << "\n}\n";
}

void WriteJson(Out &out, const Json &document)
{
    // The format's version comes first, before the command's own keys.
    Json versioned = {{"version", kJsonVersion}};
    for (const auto &[key, value] : document.items())
        versioned[key] = value;
    out << versioned.dump(2) << '\n';
}

} // namespace qpiinfo
