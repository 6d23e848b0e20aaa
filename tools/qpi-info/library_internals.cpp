// The tool's side of its door into the library's internals
// (library_internals.h): paths cut as the library cuts them, the spooler
// asked as the library asks it, its answers and the last error in words,
// the search for one driver's file, and the pointer width of a library
// file.
#include "library_internals.h"

#include <cstring>

#include "common/slice.h"
#include "os.h"
#include "platform/owners.h"
#include "spooler/spooler.h"

namespace qpiinfo {

std::string DirectoryOf(std::string_view path)
{
    return std::string(qpi::DirectoryOfPath(path, qpi::PlatPathSeparator()));
}

std::string InDirectory(const std::string &dir, const std::string &name)
{
    return dir.empty() ? name : dir + qpi::PlatPathSeparator() + name;
}

std::optional<std::string> SpoolerDriver(const std::string &printer)
{
    qpi::Block driver = qpi::QuerySpoolerDriver(printer.c_str());
    if (!driver)
        return std::nullopt;
    // The block holds the name and its terminator.
    return std::string(qpi::Terminated(driver.get(), driver.size()));
}

namespace {

// What the spooler's answers and refusals are called: the status, its
// identifier in JSON, the last error that means it (0: none does), and
// its sentence (nullptr: the sentence of the last error). A Failed row
// names a refusal the tool has words for; any other last error is a
// Failed of its own.
struct SpoolerRow {
    SpoolerStatus status;
    const char *id;
    unsigned long error;
    std::string (*sentence)();
};

const SpoolerRow kSpoolerRows[] = {
    {SpoolerStatus::Driver, "driver", 0, nullptr},
    {SpoolerStatus::NoDriver, "no-driver", 0,
     [] {
         return std::string("the spooler gives the printer no driver name");
     }},
    {SpoolerStatus::UnknownPrinter, "unknown-printer",
     qpi::kErrorInvalidPrinterName,
     [] { return std::string("the spooler knows no such printer"); }},
    {SpoolerStatus::NotRunning, "not-running", qpi::kErrorServerUnavailable,
     SpoolerNotRunning},
    {SpoolerStatus::Unresolved, "unresolved", qpi::kErrorBadNetPath,
     SchedulerNameUnresolved},
    {SpoolerStatus::Failed, "failed", qpi::kErrorAccessDenied,
     [] {
         return std::string(
             "the scheduler wants credentials, which are never sent");
     }},
    {SpoolerStatus::Failed, "failed", qpi::kErrorNotEnoughMemory,
     [] { return std::string("out of memory"); }},
};

// The row of `error`; nullptr for a last error no row names.
const SpoolerRow *RowOfError(unsigned long error)
{
    for (const SpoolerRow &row : kSpoolerRows)
        if (row.error != 0 && row.error == error)
            return &row;
    return nullptr;
}

// The first row of `status`; every status has one.
const SpoolerRow &RowOfStatus(SpoolerStatus status)
{
    for (const SpoolerRow &row : kSpoolerRows)
        if (row.status == status)
            return row;
    return kSpoolerRows[0];
}

} // namespace

SpoolerStatus SpoolerStatusOf(unsigned long error)
{
    const SpoolerRow *row = RowOfError(error);
    return row ? row->status : SpoolerStatus::Failed;
}

const char *SpoolerStatusId(SpoolerStatus status)
{
    return RowOfStatus(status).id;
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
    a.status = SpoolerStatusOf(a.error);
    return a;
}

unsigned long LastError()
{
    return qpi::PlatLastError();
}

std::string SpoolerErrorText(unsigned long error)
{
    const SpoolerRow *row = RowOfError(error);
    if (row)
        return row->sentence();
    return "the spooler refused to answer (error " + std::to_string(error) +
           ")";
}

std::string SpoolerRefusal(const SpoolerAnswer &answer)
{
    const SpoolerRow &row = RowOfStatus(answer.status);
    // A Failed answer is told by its own last error.
    if (answer.status == SpoolerStatus::Failed || row.sentence == nullptr)
        return SpoolerErrorText(answer.error);
    return row.sentence();
}

std::optional<std::string> FileForDriver(const std::string &driver,
                                         const std::string &dir)
{
    char file[qpi::kMaxPath] = "";
    if (qpi::FindDescriptionFile(driver.c_str(), dir.c_str(), file) != 1)
        return std::nullopt;
    return std::string(file);
}

std::optional<unsigned> LibraryBits(const std::string &path)
{
    File file(OpenRegularFile(path.c_str()));
    unsigned char head[512];
    long got = file ? ReadFile(file.get(), head, sizeof head) : -1;
    if (got < 64)
        return std::nullopt;
    auto n = static_cast<std::size_t>(got);
    // ELF: the class in the identification bytes.
    if (std::memcmp(head,
                    "\x7F"
                    "ELF",
                    4) == 0)
        return head[4] == 1   ? std::optional<unsigned>(32)
               : head[4] == 2 ? std::optional<unsigned>(64)
                              : std::nullopt;
    // PE: the machine of the file header behind the "PE\0\0" signature.
    if (head[0] != 'M' || head[1] != 'Z')
        return std::nullopt;
    std::size_t pe = head[0x3C] | head[0x3D] << 8;
    if (pe + 6 > n || std::memcmp(head + pe, "PE\0\0", 4) != 0)
        return std::nullopt;
    unsigned machine = head[pe + 4] | head[pe + 5] << 8;
    if (machine == 0x14C) // i386
        return 32;
    if (machine == 0x8664) // x86-64
        return 64;
    return std::nullopt;
}

std::optional<std::string> OtherWidthAdvice(const std::string &path)
{
    constexpr unsigned own = sizeof(void *) * 8;
    std::optional<unsigned> bits = LibraryBits(path);
    if (!bits || *bits == own)
        return std::nullopt;
    std::string width = std::to_string(*bits);
    // What exists to run: on Windows each package has its qpi-info.exe; on
    // Linux the i386 library package has no qpi-info (its build leaves the
    // tool out), and check needs no loaded library.
#ifdef _WIN32
    std::string kind = "a " + width + "-bit DLL";
    std::string run = "run the qpi-info.exe of the " + width +
                      "-bit package, or examine its directory with "
                      "qpi-info check DIR --layout " +
                      width;
#else
    std::string kind = "a " + width + "-bit library (ELFCLASS" + width + ")";
    std::string run =
        (*bits == 32 ? std::string("it is the i386 library package's "
                                   "(libr-ediv32-1:i386), which has no "
                                   "qpi-info: ")
                     : std::string()) +
        "examine its directory with qpi-info check DIR --layout " + width;
#endif
    return "it is " + kind + ", and this qpi-info is a " + std::to_string(own) +
           "-bit program, which cannot load it: " + run +
           ", which gives the sizes its programs get";
}

} // namespace qpiinfo
