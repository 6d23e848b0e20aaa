// Writing the tool's answers: plain text for people, JSON for scripts.
#ifndef QPI_TOOL_OUTPUT_H
#define QPI_TOOL_OUTPUT_H

#include <cstddef>
#include <concepts>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qpiinfo {

// Where the tool's text goes: a C stream (standard output or error), or a
// string that collects it. Takes strings, characters and integers, and
// nothing else; the tool has no use for the locale machinery of streams.
class Out {
  public:
    Out() = default; // into str()
    explicit Out(std::FILE *file) : file_(file) {}
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;

    Out &operator<<(std::string_view text);
    Out &operator<<(const char *text)
    {
        return *this << std::string_view(text);
    }
    Out &operator<<(const std::string &text)
    {
        return *this << std::string_view(text);
    }
    Out &operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>) Out &
    operator<<(T n)
    {
        return *this << std::to_string(n);
    }

    // What was written, for an Out without a stream.
    const std::string &str() const { return text_; }
    // Whether a write to the stream failed.
    bool failed() const { return failed_; }

  private:
    std::FILE *file_ = nullptr;
    std::string text_;
    bool failed_ = false;
};

// The program's standard output and standard error.
Out &StdOut();
Out &StdErr();

// The bytes for a terminal, as every text the tool writes shows what it
// did not make itself (names, paths, values, lines, messages): a tab as
// \t, other control bytes and DEL as \xHH (\x1B), a byte that is not part
// of well-formed UTF-8 as \xHH (\xE9), the C1 controls U+0080 to U+009F
// as \uHHHH (\u009B), and everything else, backslashes included, as it
// is. What it writes holds no control byte and is valid UTF-8.
std::string Shown(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

// The characters Shown() takes for the same bytes: for aligning columns.
std::size_t ShownWidth(std::string_view bytes);

// `text` followed by blanks to `width` bytes (and no fewer than `text`).
std::string Padded(std::string_view text, std::size_t width);

// The library's bytes as valid UTF-8: well-formed UTF-8 sequences as they
// are, and every other byte of 0x80 and above as the character of the
// same number (as in Latin-1, U+0080 to U+00FF).
std::string ToUtf8(std::string_view bytes);

// Keys keep the order they are added in.
using Json = nlohmann::ordered_json;

// A JSON string of the library's bytes (ToUtf8), or null.
Json JsonText(std::string_view bytes);
Json JsonOrNull(const std::optional<std::string> &bytes);

// Bytes that are not valid UTF-8 as JSON cannot carry them: every byte as
// two lower-case hex digits ("4361 66e9" without the blank).
std::string HexBytes(std::string_view bytes);

// obj[key] = JsonText(bytes) and, when the bytes are not valid UTF-8 (so
// that the string shows some of them as U+0080 to U+00FF), obj[key +
// "Hex"] = HexBytes(bytes): the exact bytes, which the string alone does
// not tell apart from UTF-8 that says the same. Null for no bytes.
void PutText(Json &obj, const std::string &key, std::string_view bytes);
void PutTextOrNull(Json &obj, const std::string &key,
                   const std::optional<std::string> &bytes);

// The version of the JSON documents' format, their first key: raised
// whenever a key changes its meaning or goes away.
inline constexpr int kJsonVersion = 1;

// One document (with "version" first) and a line feed.
void WriteJson(Out &out, const Json &document);

// One document written as it goes, laid out as WriteJson lays it out:
// "version" first, then each key in turn, and one array whose elements
// come one at a time, so that none of it is held.
class JsonWriter {
  public:
    explicit JsonWriter(Out &out);
    void Key(std::string_view key, const Json &value);
    // Key() for bytes, as PutText writes them.
    void Text(std::string_view key, std::string_view bytes);
    void BeginArray(std::string_view key);
    void Element(const Json &value);
    void EndArray();
    // The closing brace and a line feed.
    void End();

  private:
    void Name(std::string_view key);

    Out &out_;
    bool firstKey_ = true;
    bool firstElement_ = true;
};

} // namespace qpiinfo

#endif
