// The few things lookup, printers and main take from the library's own
// code, behind one door. check.cpp reads the traced reader and search
// directly; everything else goes through here.
#ifndef QPI_TOOL_CORE_H
#define QPI_TOOL_CORE_H

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qpiinfo {

// The four component keys, in the record's order. Shared with the library
// later; until then this is the tool's only copy.
inline constexpr std::array<const char *, 4> kComponentKeys = {
    "Q_PRUN", "Q_PENV", "Q_PTMS", "Q_PRCV"};
inline constexpr std::size_t kComponentCount = kComponentKeys.size();

// The directory of `path` as the library cuts it: everything before the
// last separator, and "" when there is none. The tool's only copy of
// that rule.
std::string DirectoryOf(std::string_view path);

// `name` in `dir`; an empty `dir` stands for the current directory.
std::string InDirectory(const std::string &dir, const std::string &name);

// The printer's driver name, asked of the spooler as the library asks it;
// nullopt when the spooler gives none.
std::optional<std::string> SpoolerDriver(const std::string &printer);

// The description file in `dir` that the library's search picks for
// `driver`; nullopt when none names it.
std::optional<std::string> FileForDriver(const std::string &driver,
                                         const std::string &dir);

} // namespace qpiinfo

#endif
