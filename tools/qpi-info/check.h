// `qpi-info check`: what the library makes of every description file in a
// directory. Everything here is learnt through the library's own reader
// and search (descfile/trace.h), so the report and the library cannot
// disagree; only what the library never reads (text behind a Ctrl-Z, names
// the search does not list) is looked at by the tool itself.
#ifndef QPI_TOOL_CHECK_H
#define QPI_TOOL_CHECK_H

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_reasons.h"
#include "cli.h"
#include "os.h"
#include "library_internals.h"

namespace qpiinfo {

inline constexpr std::size_t kKeptText = 72; // bytes of a line kept

// Ignored lines listed per file and reason; the rest are only counted, so
// that a report stays small however large the file is.
inline constexpr std::size_t kListedPerReason = 20;

struct IgnoredLine {
    unsigned long line = 0;  // from 1
    unsigned long piece = 0; // 0, or the further piece of a long line
    Reason reason = Reason::UnknownKey;
    std::optional<std::size_t> component; // the one its key names
    unsigned long usedLine = 0; // Reason::Duplicate: the line that is used
    bool lastLineWithoutFeed = false; // the last line, with no line feed
    bool ctrlZFollows = false;        // a Ctrl-Z right after the text
    std::string text;                 // at most kKeptText bytes of it
    std::size_t textLength = 0; // of the whole piece, maybe more than kept
};

struct ComponentValue {
    bool found = false;
    std::string value;
    unsigned long line = 0; // where the value stands
    bool shifted = false;   // adjacent quotes moved the pieces along
};

struct FileReport {
    std::string name;
    // A symbolic link's own text (Linux): where an administrator's file
    // kept elsewhere, such as under /etc, is found from here.
    std::optional<std::string> linkTarget;
    unsigned long attributes = 0;
    bool regular = false;         // the search examines it
    std::optional<Access> access; // regular files, where bits tell
    bool readable = false;        // opened, all reads saw the same lines
    // When it is not: why, in words ("permission denied (EACCES) ...").
    std::string readError;
    std::string driver;               // DRVNAME as the search reads it
    std::size_t driverFullLength = 0; // longer than driver: cut
    // How Windows' own search sees the name otherwise than the Linux
    // library's, in one sentence (windows_names.h).
    std::optional<std::string> windows;
    bool winner = false;        // the search's answer for its driver
    std::size_t shadowedBy = 0; // otherwise: index of the file that is
    std::string shadowedByName; // and its name
    bool readOnce = false;      // read once through a window, all reads over it
    unsigned long sectionLine = 0;    // the [Install] header; 0: none
    unsigned long sectionEndLine = 0; // the header that ends it; 0: none
    bool sectionEndIsInstall = false; // that header is [Install] again
    unsigned long ctrlZLine = 0;      // the Ctrl-Z that ends the text; 0
    std::array<ComponentValue, qpi::kComponentCount> components;
    bool byteOrderMark = false;    // the file begins with EF BB BF
    bool markHidesSection = false; // ... and line 1 is the header
    int lookupResult = 0;          // for its driver: 1 or -1 (winners only)
    unsigned long needed = 0;      // and the size the lookup reports
    // In file order: the first kListedPerReason lines of each reason.
    std::vector<IgnoredLine> lines;
    // Every ignored line, listed or not: by reason, and by the component
    // each names.
    std::array<unsigned long, kReasonCount> ignoredByReason{};
    std::array<unsigned long, qpi::kComponentCount> ignoredByComponent{};
    // Of each reason, the lines counted but not listed in `lines`.
    std::array<unsigned long, kReasonCount> notListed{};
};

struct NearMiss {
    std::string name;
    std::string reason;
    std::optional<std::string> windows; // as FileReport::windows
};

struct Report {
    std::string directory;
    // The library's own file: the one loaded, or where the library would
    // lie in `directory`; too long: the library cannot tell its directory.
    std::string libraryPath;
    bool libraryPathTooLong = false;
    // Who may read the directory; programs of other users find no file in
    // one they cannot read, and pass over each file they cannot read.
    std::optional<Access> directoryAccess;
    std::size_t unreadableByOthers = 0; // files other users cannot read
    std::size_t fileCount = 0;          // entries the search listed
    // In the library's search order; empty when they were handed on one
    // by one.
    std::vector<FileReport> files;
    std::vector<NearMiss> notSearched; // by name
    std::size_t failing = 0;           // files that make a lookup fail
};

// Where a window comes from: a block of the size asked, or null when there
// is none to be had.
using CopyAllocator = std::function<std::unique_ptr<char[]>(std::size_t)>;

struct CheckSettings {
    // The library file; by default the library's file name in the
    // directory.
    std::optional<std::string> library;
    // Each file is read through one window of at most 1 MiB, every read
    // of the check passing over it. With this, each is read by each of the
    // library's own reads of the file instead, as it is when no window can
    // be had.
    bool libraryReads = false;
    // By default the C++ heap's, without throwing.
    CopyAllocator allocateCopy;
};

// Examines `directory`, for the library file `library` (by default the
// library's file name in `directory`); throws Unavailable when it cannot
// be examined.
Report CheckDirectory(const std::string &directory,
                      const std::optional<std::string> &library = {});
Report CheckDirectory(const std::string &directory,
                      const CheckSettings &settings);

// The same, as it goes: `begin` gets the report once the directory is
// listed (its files named, not yet examined), then `each` gets every file
// once it is examined. With `each`, the report keeps no file: what is held
// grows with the files' names alone; the report's totals are complete at
// the end.
void CheckDirectory(const std::string &directory, const CheckSettings &settings,
                    Report &report,
                    const std::function<void(const Report &)> &begin,
                    const std::function<void(const FileReport &)> &each = {});

// Whether a file would make a lookup fail or surprise its writer: it is
// not read, is passed over, names no driver or a cut one, loses a value,
// or has a line that looks like an entry but is not used.
bool HasProblem(const FileReport &file);

// Whether the report finds fault: a file that makes a lookup fail, the
// library's path too long for it, no description file at all, or a file
// or the directory other users cannot read.
bool FindsFault(const Report &report);

// The words of the text report that the line report shares: "mode 0600,
// owner root"; "a directory"; why a line is ignored.
std::string AccessWords(const Access &a);
std::string AttributeWords(unsigned long attributes);
void PrintLineReason(Out &out, const FileReport &f, const IgnoredLine &l);

// --format=line (check_problems.cpp): one line per problem, as compilers
// and linters write them, "FILE:LINE: error: what [id]" (or "FILE:" for
// the whole file), "error" for what makes check fail and "warning" for
// the rest; what is known once the directory is listed, then each file's.
void PrintProblemsHead(Out &out, const Report &r);
void PrintProblems(Out &out, const Report &r, const FileReport &f);

// The check command: the report as text, JSON or lines; 0, or 1 when it
// finds fault.
int RunCheck(const Options &options);

} // namespace qpiinfo

#endif
