// The library loaded and called as a program does (shared_library.h), and
// the lookup command, which prints one such call as text or JSON.
#include "shared_library.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "library_internals.h"
#include "output.h"

namespace qpiinfo {

namespace {

// Where the installation puts the library relative to the tool.
const std::string kLibraryDir = QPI_TOOL_LIBRARY_RELDIR;
const std::string kLibraryName = QPI_TOOL_LIBRARY_NAME;

// Larger than any record the library can make: a file name of 259
// characters and four values of 63.
constexpr QPI_DWORD kMaxRecord = 4096;

// What a call finds in *pcbNeeded when it did not write it.
constexpr QPI_DWORD kNotWritten = 0xFFFFFFFFu;

// Looked at, not opened: opening a FIFO would block.
bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The library installed with the tool: where the installation puts it
// relative to the tool, else right beside it.
std::optional<std::string> DefaultLibrary()
{
    std::optional<std::string> program = ProgramPath();
    if (!program)
        return std::nullopt;
    std::string dir = DirectoryOf(*program);
    std::string installed =
        InDirectory(InDirectory(dir, kLibraryDir), kLibraryName);
    if (FileExists(installed))
        return installed;
    return InDirectory(dir, kLibraryName);
}

Call MakeCall(PFN_QPI_GETINFO fn, const std::string &printer,
              const std::optional<std::string> &driver, unsigned char *buf,
              QPI_DWORD size)
{
    QPI_DWORD needed = kNotWritten;
    Call call;
    errno = 0;
    call.result = fn(printer.c_str(), driver ? driver->c_str() : nullptr, 1,
                     buf, size, &needed);
    if (call.result == QPI_FAILED) {
        call.error = LastError(); // before anything else can change it
        call.spoolerProblem = SpoolerLoadProblem();
    }
    if (needed != kNotWritten)
        call.needed = needed;
    return call;
}

// The record's fields, when every pointer lies in the buffer behind the
// header with its terminator before the buffer's end.
std::optional<RecordFields> ReadRecord(const std::vector<unsigned char> &buf)
{
    QPI_INFO_1 info;
    std::memcpy(&info, buf.data(), sizeof info);
    // Compared as addresses: a broken record may point anywhere.
    auto begin = reinterpret_cast<std::uintptr_t>(buf.data());
    auto end = begin + buf.size();
    RecordFields fields;
    for (std::size_t i = 0; i < fields.size(); i++) {
        auto at = reinterpret_cast<std::uintptr_t>(info.*qpi::kRecordFields[i]);
        if (at < begin + sizeof info || at >= end)
            return std::nullopt;
        const char *p =
            reinterpret_cast<const char *>(buf.data()) + (at - begin);
        const void *nul = std::memchr(p, '\0', end - at);
        if (nul == nullptr)
            return std::nullopt;
        fields[i].assign(p, static_cast<const char *>(nul));
    }
    return fields;
}

// What the spooler said, when it was asked (no --driver).
using Spooler = std::optional<SpoolerAnswer>;

std::string Meaning(int result, const std::optional<QPI_DWORD> &needed,
                    const Spooler &spooler)
{
    bool named = !spooler || spooler->status == SpoolerStatus::Driver;
    switch (result) {
    case QPI_OK:
        return "done: the record is complete";
    case QPI_NO_MATCH:
        if (!named)
            return "no driver name: " + SpoolerRefusal(*spooler);
        return "no description file beside the library names the "
               "printer's driver";
    case QPI_FAILED:
        if (!needed)
            return "refused: the printer name is empty";
        if (*needed == QPI_SIZE_UNKNOWN && !named)
            return "failed: " + SpoolerRefusal(*spooler);
        if (*needed == QPI_SIZE_UNKNOWN)
            return "failed before the size was known: the description file "
                   "lacks a component value (run qpi-info check)";
        return "failed: the buffer is smaller than the record";
    default:
        return "not a result the library gives";
    }
}

std::string NeededText(const std::optional<QPI_DWORD> &needed)
{
    return needed ? std::to_string(*needed) + " bytes" : "not written";
}

Json NeededJson(const std::optional<QPI_DWORD> &needed)
{
    return needed ? Json(*needed) : Json(nullptr);
}

Json CallJson(const Call &call)
{
    return Json{{"result", call.result}, {"needed", NeededJson(call.needed)}};
}

void PrintText(Out &out, const Options &o, const Library &library,
               const Lookup &l, const Spooler &spooler)
{
    out << "library    " << Shown(library.path()) << '\n'
        << "printer    " << Shown(*o.operand) << "\ndriver     ";
    if (!spooler)
        out << Shown(*o.driver) << " (given)\n";
    else if (spooler->status == SpoolerStatus::Driver)
        out << Shown(spooler->driver) << " (from the spooler)\n";
    else
        out << "none: " << SpoolerRefusal(*spooler) << '\n';
    out << "probe      " << l.probe.result << ", " << NeededText(l.probe.needed)
        << "  (the size probe, with no buffer";
    // 100 is also what a call reports when it fails before it knows the
    // record's size; a fetch that fails with a buffer of 100 says which.
    if (l.fetch && l.probe.needed == QPI_SIZE_UNKNOWN &&
        l.fetch->result != QPI_OK)
        out << ": " << QPI_SIZE_UNKNOWN
            << " is what the library reports when it fails before it knows "
               "the record's size";
    else if (l.fetch)
        out << ": -1 and the size the record needs are its answer";
    out << ')';
    if (l.fetch)
        out << "\nfetch      " << l.fetch->result << ", "
            << NeededText(l.fetch->needed);
    out << "\nresult     " << l.result << "  "
        << Meaning(l.result, l.needed, spooler) << "\nneeded     "
        << NeededText(l.needed) << '\n';
    if (l.spoolerProblem)
        out << "spooler    " << *l.spoolerProblem << '\n';
    if (l.record) {
        for (std::size_t i = 0; i < qpi::kRecordFieldCount; i++)
            out << Padded(qpi::kRecordFieldNames[i], 10) << ' '
                << Shown((*l.record)[i]) << '\n';
    }
}

void PrintJson(Out &out, const Options &o, const Library &library,
               const Lookup &l, const Spooler &spooler)
{
    Json doc;
    PutText(doc, "library", library.path());
    PutText(doc, "printer", *o.operand);
    // The driver name given, or the one the spooler gave; null for none.
    if (!spooler)
        PutText(doc, "driver", *o.driver);
    else if (spooler->status == SpoolerStatus::Driver)
        PutText(doc, "driver", spooler->driver);
    else
        doc["driver"] = nullptr;
    // What the spooler said; null when it was not asked.
    Json asked = nullptr;
    if (spooler) {
        asked = Json{{"status", SpoolerStatusId(spooler->status)},
                     {"error", spooler->status == SpoolerStatus::Failed
                                   ? Json(spooler->error)
                                   : Json(nullptr)}};
    }
    doc["spooler"] = std::move(asked);
    doc["probe"] = CallJson(l.probe);
    doc["fetch"] = l.fetch ? CallJson(*l.fetch) : Json(nullptr);
    doc["result"] = l.result;
    doc["meaning"] = Meaning(l.result, l.needed, spooler);
    doc["needed"] = NeededJson(l.needed);
    Json record = nullptr;
    if (l.record) {
        record = Json::object();
        for (std::size_t i = 0; i < qpi::kRecordFieldCount; i++)
            PutText(record, qpi::kRecordFieldNames[i], (*l.record)[i]);
    }
    doc["record"] = std::move(record);
    WriteJson(out, doc);
}

} // namespace

Library OpenLibrary(const Options &o)
{
    std::optional<std::string> path = o.library ? o.library : DefaultLibrary();
    if (!path)
        throw Unavailable("cannot tell where the library is");
    try {
        return Library(*path);
    } catch (const Unavailable &e) {
        throw Unavailable("cannot load the library " + *path + ": " + e.what());
    }
}

bool SchedulerUnreachable(const Call &call,
                          const std::optional<std::string> &driver)
{
    bool bySpooler = !driver || driver->empty();
    return bySpooler && call.result == QPI_FAILED && call.needed &&
           *call.needed == QPI_SIZE_UNKNOWN &&
           (call.error == qpi::kErrorServerUnavailable ||
            call.error == qpi::kErrorBadNetPath);
}

Lookup Ask(PFN_QPI_GETINFO fn, const std::string &printer,
           const std::optional<std::string> &driver)
{
    Lookup l;
    l.probe = MakeCall(fn, printer, driver, nullptr, 0);
    l.result = l.probe.result;
    l.needed = l.probe.needed;
    l.spoolerProblem = l.probe.spoolerProblem;
    // A probe that could not reach the scheduler has waited the whole
    // deadline: the fetch would only wait again. The library says so in
    // its last error, which a program reads the same way.
    if (SchedulerUnreachable(l.probe, driver))
        return l;
    // A probe refused for want of room names the size; 100 can be either
    // that or "not known yet", so the sized call settles it.
    if (l.probe.result != QPI_FAILED || !l.probe.needed ||
        *l.probe.needed < sizeof(QPI_INFO_1) || *l.probe.needed > kMaxRecord)
        return l;
    std::vector<unsigned char> buf(*l.probe.needed);
    l.fetch = MakeCall(fn, printer, driver, buf.data(), *l.probe.needed);
    l.result = l.fetch->result;
    l.needed = l.fetch->needed;
    l.spoolerProblem = l.fetch->spoolerProblem;
    if (l.result == QPI_OK)
        l.record = ReadRecord(buf);
    return l;
}

int RunLookup(const Options &o)
{
    Library library = OpenLibrary(o);
    Lookup l = Ask(library.function(), *o.operand, o.driver);
    if (l.result == QPI_OK && !l.record) {
        Complain("the library's record points outside its buffer");
        return kExitSoftware;
    }
    // Without a driver name the library asked the spooler: ask it the same
    // way, to show what it gave, or why it gave nothing.
    // A scheduler the probe could not reach is not asked a third time.
    Spooler spooler;
    if (SchedulerUnreachable(l.probe, o.driver))
        spooler = SpoolerAnswer{SpoolerStatusOf(l.probe.error), {}, 0};
    else if (!o.driver || o.driver->empty())
        spooler = AskSpooler(*o.operand);
    if (o.json)
        PrintJson(StdOut(), o, library, l, spooler);
    else
        PrintText(StdOut(), o, library, l, spooler);
    // A scheduler that is not there is a service unavailable, whatever
    // the library made of it; any other refusal is the lookup's -1.
    if (spooler && (spooler->status == SpoolerStatus::NotRunning ||
                    spooler->status == SpoolerStatus::Unresolved))
        return kExitUnavailable;
    return l.result == QPI_OK         ? kExitOk
           : l.result == QPI_NO_MATCH ? kExitFault
                                      : kExitFailed;
}

} // namespace qpiinfo
