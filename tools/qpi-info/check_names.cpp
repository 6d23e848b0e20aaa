// `qpi-info check`: the names around the search (check_names.h).
#include "check_names.h"

#include <algorithm>

#include "check_lines.h"
#include "library_internals.h"
#include "windows_names.h"

namespace qpiinfo {

// An empty result means that the two searches agree on the name. `listed` must be what this
// system's own search did with it: the same name can give a sentence for one value and none for
// the other.
std::optional<std::string> OnWindows(std::string_view name, bool listed)
{
#ifdef _WIN32
    // This is Windows' search, or Wine's; the Linux library takes names
    // as Windows takes long names.
    bool linuxLists = qpi::portable::MatchesPattern(qpi::kDescPattern, name);
    if (listed && !linuxLists)
        return std::string("listed through its 8.3 short name alone: the "
                           "Linux library never lists it, nor does Windows "
                           "on a volume that makes no short names");
    if (!listed && linuxLists)
        return std::string("Windows' own search and the Linux library list "
                           "this name; this system's does not (Wine takes "
                           "each ? for exactly one character)");
    return std::nullopt;
#else
    return WindowsDifference(qpi::kDescPattern, name, listed);
#endif
}

namespace {

// The library's file name pattern, cut at its wildcards.
constexpr const qpi::NamePattern &kNamePattern = qpi::kDescName;

// A name that the search might be expected to list: it has the pattern's
// beginning or its end, or Windows' search lists it.
bool LooksLikeDescriptionFile(std::string_view name)
{
    // The prefix and suffix tests ignore case and need only one end to fit. The last test adds
    // names that fit neither but that the other search would list.
    return StartsWithCaseBlind(name, kNamePattern.prefix) ||
           EndsWithCaseBlind(name, kNamePattern.suffix) ||
           OnWindows(name, false).has_value();
}

// The order of the tests matters: the entry's kind comes first, because a name that fits the
// pattern can still belong to a broken link, and each later name test relies on the earlier ones
// having passed.
std::string WhyNotListed(const DirEntry &e)
{
    const std::string prefix(kNamePattern.prefix);
    const std::string suffix(kNamePattern.suffix);
    if (e.kind == EntryKind::Broken)
        return "a link that leads nowhere";
    if (e.kind == EntryKind::Other)
        return "not a regular file";
    if (!StartsWithCaseBlind(e.name, prefix))
        return "does not begin with " + prefix;
    // The size test catches a prefix and suffix that overlap: with "AB" and "BC", the name "ABC"
    // begins and ends as it should but has 3 characters, not 4. Without it, remove_suffix below
    // could cut more than `middle` holds.
    if (!EndsWithCaseBlind(e.name, suffix) ||
        e.name.size() < prefix.size() + suffix.size())
        return "does not end in " + suffix;
    std::string_view middle = std::string_view(e.name).substr(prefix.size());
    middle.remove_suffix(suffix.size());
    if (middle.find('.') != std::string_view::npos)
        return "a dot between " + prefix + " and " + suffix;
    // Only too many characters are reported here; a shorter middle part falls through to the
    // general answer below.
    if (middle.size() > kNamePattern.wildcards)
        return "more than " + std::to_string(kNamePattern.wildcards) +
               " characters between " + prefix + " and " + suffix;
    return "the wildcard search " + std::string(qpi::kDescPattern) +
           " does not list it";
}

} // namespace

std::vector<NearMiss> FindNearMisses(const std::set<std::string_view> &listed,
                                     const std::vector<DirEntry> &entries)
{
    std::vector<NearMiss> misses;
    for (const auto &e : entries) {
        // The lookup in `listed` is exact, so a name that differs from a listed one only in case
        // still counts as not listed.
        if (listed.count(e.name) != 0 || !LooksLikeDescriptionFile(e.name))
            continue;
        // For a broken link or another special entry the kind is the reason, so no sentence about
        // the other search is added.
        bool file = e.kind == EntryKind::File || e.kind == EntryKind::Directory;
        misses.push_back({e.name, WhyNotListed(e),
                          file ? OnWindows(e.name, false) : std::nullopt});
    }
    std::sort(
        misses.begin(), misses.end(),
        [](const NearMiss &a, const NearMiss &b) { return a.name < b.name; });
    return misses;
}

} // namespace qpiinfo
