/*
 * Turns the library's own path, spooler and file-search calls into strings and optionals for the
 * tool. A spooler query yields a block, copied into a string before the block goes out of scope,
 * or a refusal whose reason is the thread's last error. That number is sorted into a status and
 * can later be put into words.
 */
#include "core.h"

#include "common/path.h"
#include "common/slice.h"
#include "os.h"
#include "platform/owners.h"
#include "spooler/spooler.h"

namespace qpiinfo {

std::string DirectoryOf(std::string_view path)
{
    return std::string(qpi::DirectoryOfPath(path, qpi::PlatPathSeparator()));
}

// Without the test, an empty `dir` would put `name` behind a bare separator, at the root.
std::string InDirectory(const std::string &dir, const std::string &name)
{
    return dir.empty() ? name : dir + qpi::PlatPathSeparator() + name;
}

// A printer with an empty driver name gives an empty string, not nullopt.
std::optional<std::string> SpoolerDriver(const std::string &printer)
{
    qpi::Block driver = qpi::QuerySpoolerDriver(printer.c_str());
    if (!driver)
        return std::nullopt;
    // The block holds the name and its terminator.
    return std::string(qpi::Terminated(driver.get(), driver.size()));
}

SpoolerAnswer AskSpooler(const std::string &printer)
{
    SpoolerAnswer a;
    qpi::Block driver = qpi::QuerySpoolerDriver(printer.c_str());
    if (driver) {
        a.driver = std::string(qpi::Terminated(driver.get(), driver.size()));
        a.status =
            a.driver.empty() ? SpoolerStatus::NoDriver : SpoolerStatus::Driver;
        return a;
    }
    // The spooler's refusal stays the thread's last error.
    a.error =
        printer.empty() ? qpi::kErrorInvalidPrinterName : qpi::PlatLastError();
    // Any other error keeps the initial Failed, and `error` tells which it was.
    if (a.error == qpi::kErrorInvalidPrinterName)
        a.status = SpoolerStatus::UnknownPrinter;
    else if (a.error == qpi::kErrorServerUnavailable)
        a.status = SpoolerStatus::NotRunning;
    return a;
}

// Read this straight after the failed call, before another one replaces the number.
unsigned long LastError()
{
    return qpi::PlatLastError();
}

std::string SpoolerErrorText(unsigned long error)
{
    switch (error) {
    case qpi::kErrorInvalidPrinterName:
        return "the spooler knows no such printer";
    case qpi::kErrorServerUnavailable:
        return SpoolerNotRunning();
    case qpi::kErrorModNotFound:
        return "libcups, the spooler's client library, cannot be loaded";
    case qpi::kErrorAccessDenied:
        return "the scheduler wants credentials, which are never sent";
    case qpi::kErrorNotEnoughMemory:
        return "out of memory";
    default:
        // An unnamed error keeps its number: 1234 ends in "(error 1234)".
        return "the spooler refused to answer (error " + std::to_string(error) +
               ")";
    }
}

std::optional<std::string> FileForDriver(const std::string &driver,
                                         const std::string &dir)
{
    char file[qpi::kMaxPath] = "";
    // Only a result of 1 counts as found; `file` is not read otherwise.
    if (qpi::FindDescriptionFile(driver.c_str(), dir.c_str(), file) != 1)
        return std::nullopt;
    return std::string(file);
}

} // namespace qpiinfo
