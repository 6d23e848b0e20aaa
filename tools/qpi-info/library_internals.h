// The tool's one door into the library's own code. qpi-info links the
// library's core and backend (qpi_internal) so that `check` reads with the
// library's reader and search and cannot disagree with a lookup; the rest
// of the tool only needs the library's rules. The tool's files include the
// library's headers through here and nowhere else:
//
//   descfile/descfile.h   the file format: section, keys, name pattern,
//                         limits, the reader, the search, who wins
//   descfile/trace.h      the reader's and the search's verdicts (check)
//   query/components.h    the four component keys
//   query/record.h        the record's fields and size
//   query/query.h         the lookup in a given directory, and the record
//                         of a found file (check's prediction)
//   platform/platform.h   the platform's path rules, file attributes and
//                         error numbers (the library's last errors)
//   portable/profile.h    the POSIX library's DRVNAME reader, over bytes
//   portable/wildcard.h   the POSIX library's name match, beside which
//                         check tells how Windows' search sees a name
//   common/ascii.h        the library's ASCII case folding
//   common/path.h         a path's directory, and a directory and a name
//                         joined as the library joins them (check's reads)
//
// library_internals.cpp, behind the door, also takes the slice helpers,
// the block owner and the spooler query for the functions below;
// os_posix.cpp alone takes the POSIX backend's CUPS client (the settings,
// the scheduler request and the reading of its answer) and its file
// reader through library_internals_posix.h. Calling the library as a program
// does, by its one export, is shared_library.h's.
#ifndef QPI_TOOL_LIBRARY_INTERNALS_H
#define QPI_TOOL_LIBRARY_INTERNALS_H

#include <optional>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/path.h"
#include "descfile/descfile.h"
#include "descfile/line_skip.h"
#include "descfile/trace.h"
#include "platform/platform.h"
#include "portable/profile.h"
#include "portable/wildcard.h"
#include "query/components.h"
#include "query/query.h"
#include "query/record.h"

namespace qpiinfo {

// The directory of `path` as the library cuts it (DirectoryOfPath with
// the platform's separator): everything before the last separator, and
// "" when there is none.
std::string DirectoryOf(std::string_view path);

// `name` in `dir`; an empty `dir` stands for the current directory.
std::string InDirectory(const std::string &dir, const std::string &name);

// The printer's driver name, asked of the spooler as the library asks it;
// nullopt when the spooler gives none.
std::optional<std::string> SpoolerDriver(const std::string &printer);

// What the spooler answers for a printer, as the library asks it.
enum class SpoolerStatus {
    Driver,         // a driver name
    NoDriver,       // the printer has none
    UnknownPrinter, // the spooler knows no such printer
    NotRunning,     // the spooler cannot be reached
    Unresolved,     // the scheduler's host name cannot be resolved
    Failed          // another refusal: `error`
};

struct SpoolerAnswer {
    SpoolerStatus status = SpoolerStatus::Failed;
    std::string driver;      // for Driver
    unsigned long error = 0; // the platform's error number for Failed
};

SpoolerAnswer AskSpooler(const std::string &printer);

// The status a refusal with the library's last error `error` is; Failed
// for one that has no status of its own.
SpoolerStatus SpoolerStatusOf(unsigned long error);

// The status's identifier in JSON ("not-running").
const char *SpoolerStatusId(SpoolerStatus status);

// The calling thread's last error as the library reports it: the Windows
// number on every platform (errno translated on Linux).
unsigned long LastError();

// What went wrong when the spooler was asked, by the library's last error,
// in one sentence: every message of the tool about the spooler's refusals
// comes from here.
std::string SpoolerErrorText(unsigned long error);

// Why the spooler gave no driver name, in one sentence: the status's own,
// or for a refusal without one, SpoolerErrorText of its error.
std::string SpoolerRefusal(const SpoolerAnswer &answer);

// The pointer width (32 or 64) of the library file at `path`, an ELF or
// PE file; nullopt when it is neither or cannot be read.
std::optional<unsigned> LibraryBits(const std::string &path);

// When the library file at `path` is of another pointer width than the
// tool (which then cannot load it): one sentence that names its class and
// what to do; nullopt otherwise.
std::optional<std::string> OtherWidthAdvice(const std::string &path);

// The description file in `dir` that the library's search picks for
// `driver`; nullopt when none names it.
std::optional<std::string> FileForDriver(const std::string &driver,
                                         const std::string &dir);

} // namespace qpiinfo

#endif
