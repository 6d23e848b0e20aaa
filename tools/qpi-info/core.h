// The few things lookup, printers and main take from the library's own
// code, behind one door. check.cpp reads the traced reader and search
// directly; everything else goes through here.
#ifndef QPI_TOOL_CORE_H
#define QPI_TOOL_CORE_H

#include <optional>
#include <string>
#include <string_view>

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
    Failed          // another refusal: `error`
};

struct SpoolerAnswer {
    SpoolerStatus status = SpoolerStatus::Failed;
    std::string driver;      // for Driver
    unsigned long error = 0; // the platform's error number for Failed
};

SpoolerAnswer AskSpooler(const std::string &printer);

// The description file in `dir` that the library's search picks for
// `driver`; nullopt when none names it.
std::optional<std::string> FileForDriver(const std::string &driver,
                                         const std::string &dir);

} // namespace qpiinfo

#endif
