// `qpi-info check`: the names around the library's search, where a reader
// may expect it to find a file: entries it does not list but that look
// like description files, and how Windows' own search sees a name.
#ifndef QPI_TOOL_CHECK_NAMES_H
#define QPI_TOOL_CHECK_NAMES_H

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "os.h"

namespace qpiinfo {

// How Windows' own search sees a name that this system's search lists
// (`listed`) or does not, where the two differ, in one sentence. On Linux
// that is Windows beside the Linux library (windows_names.h); on Windows
// (and Wine), the Linux library beside this system's search.
std::optional<std::string> OnWindows(std::string_view name, bool listed);

// The entries the search did not list (`listed`) that look like
// description files, each with why it was not listed; sorted by name.
std::vector<NearMiss> FindNearMisses(const std::set<std::string_view> &listed,
                                     const std::vector<DirEntry> &entries);

} // namespace qpiinfo

#endif
