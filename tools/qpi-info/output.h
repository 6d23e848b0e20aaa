// Writing the tool's answers: plain text for people, JSON for scripts.
#ifndef QPI_TOOL_OUTPUT_H
#define QPI_TOOL_OUTPUT_H

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qpiinfo {

// The bytes for a terminal: a tab as \t, other control bytes as \xHH
// (\x1A), everything else as it is.
std::string Shown(std::string_view bytes);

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

// The version of the JSON documents' format, their first key: raised
// whenever a key changes its meaning or goes away.
inline constexpr int kJsonVersion = 1;

// One document (with "version" first) and a line feed.
void WriteJson(std::ostream &out, const Json &document);

} // namespace qpiinfo

#endif
