// The tool's caller of the shared library: the library loaded as a
// program loads it, and QPI_GetInfo called as a program calls it (the
// size probe, then the fetch). lookup, printers and check all go through
// here; lookup.cpp holds it, with the lookup command that prints one call.
#ifndef QPI_TOOL_SHARED_LIBRARY_H
#define QPI_TOOL_SHARED_LIBRARY_H

#include <array>
#include <optional>
#include <string>

#include "cli.h"
#include "library_internals.h"
#include "os.h"
#include "r_ediv32.h"

namespace qpiinfo {

// The library that --library names, else the one installed with the
// tool; throws Unavailable.
Library OpenLibrary(const Options &options);

// The record's strings, in the header's order (qpi::kRecordFieldNames).
using RecordFields = std::array<std::string, qpi::kRecordFieldCount>;

struct Call {
    int result = 0;
    std::optional<QPI_DWORD> needed; // nullopt: the call left it alone
    unsigned long error = 0;         // the library's last error, after a -1
    // Why the spooler could not be asked at all (SpoolerLoadProblem).
    std::optional<std::string> spoolerProblem;
};

struct Lookup {
    Call probe;                // with no buffer
    std::optional<Call> fetch; // with a buffer of the probe's size
    int result = 0;            // of the last call
    std::optional<QPI_DWORD> needed;
    std::optional<std::string> spoolerProblem; // of the last call
    // The record's five fields, when the last call gave 1 and every field
    // lies in the buffer.
    std::optional<RecordFields> record;
};

// Whether `call`, made without a driver name (`driver` none or empty),
// failed because the scheduler could not be reached or did not answer in
// time: the last error the library sets for that.
bool SchedulerUnreachable(const Call &call,
                          const std::optional<std::string> &driver);

// The size probe, then the sized fetch when the probe names a size; no
// fetch after a probe that could not reach the scheduler.
Lookup Ask(PFN_QPI_GETINFO fn, const std::string &printer,
           const std::optional<std::string> &driver);

int RunLookup(const Options &options);

} // namespace qpiinfo

#endif
