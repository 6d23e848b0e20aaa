// How Windows' own file search for Q_P?????.DAT sees a name, beside the
// Linux library's search: for `check`'s warning about a directory that is
// filled on one system and searched on the other. Pure functions of the
// name's bytes.
//
// Windows takes the long name as the Linux library does (Q_P, up to five
// characters other than '.', then .DAT), but counts characters where the
// Linux library counts bytes, and it also matches the 8.3 short name it
// makes for a name that is not one itself (Q_P123456.DAT is also
// Q_P123~1.DAT), on volumes that make short names. Wine differs from
// both: its '?' takes exactly one character, '.' too.
#ifndef QPI_TOOL_WINDOWS_NAMES_H
#define QPI_TOOL_WINDOWS_NAMES_H

#include <optional>
#include <string>
#include <string_view>

namespace qpiinfo {

// The first short name Windows makes for `name` ("Q_P123~1.DAT"), when
// the name is not a valid 8.3 name itself; nullopt when it is one, when
// it is not UTF-8 (Windows would see other characters), or when nothing
// of it is left for a short name.
std::optional<std::string> WindowsShortName(std::string_view name);

// Whether Windows' search takes the long name `name` for `pattern` (a
// name of literal characters and '?'): the Linux library's rule, over the
// name's characters. False for a name that is not UTF-8.
bool WindowsLongNameMatches(std::string_view pattern, std::string_view name);

// The first character of `name` that no Windows file name may hold (one
// of \ : * ? " < > | or a control character); nullopt when there is none.
std::optional<char> ForbiddenOnWindows(std::string_view name);

// What Windows' search does with `name` when the Linux library's search
// lists it (`linuxLists`) or does not, in one sentence; nullopt when the
// two see it alike.
std::optional<std::string> WindowsDifference(std::string_view pattern,
                                             std::string_view name,
                                             bool linuxLists);

} // namespace qpiinfo

#endif
