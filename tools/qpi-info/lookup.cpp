#include "lookup.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <cstring>
#include <memory>
#include <iostream>
#include <vector>

#include "core.h"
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

const std::array<const char *, 5> kFieldNames = {
    "pFileName", "pRunEntry", "pEnvEntry", "pTmsEntry", "pRcvEntry"};

// Looked at, not opened: opening a FIFO would block.
bool FileExists(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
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
    if (call.result == QPI_FAILED)
        call.spoolerProblem = SpoolerLoadProblem();
    if (needed != kNotWritten)
        call.needed = needed;
    return call;
}

// The record's fields, when every pointer lies in the buffer behind the
// header with its terminator before the buffer's end.
std::optional<std::array<std::string, 5>>
ReadRecord(const std::vector<unsigned char> &buf)
{
    QPI_INFO_1 info;
    std::memcpy(&info, buf.data(), sizeof info);
    const char *ptrs[5] = {info.pFileName, info.pRunEntry, info.pEnvEntry,
                           info.pTmsEntry, info.pRcvEntry};
    // Compared as addresses: a broken record may point anywhere.
    auto begin = reinterpret_cast<std::uintptr_t>(buf.data());
    auto end = begin + buf.size();
    std::array<std::string, 5> fields;
    for (std::size_t i = 0; i < fields.size(); i++) {
        auto at = reinterpret_cast<std::uintptr_t>(ptrs[i]);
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

const char *Meaning(int result, const std::optional<QPI_DWORD> &needed)
{
    switch (result) {
    case QPI_OK:
        return "done: the record is complete";
    case QPI_NO_MATCH:
        return "no description file beside the library names the "
               "printer's driver";
    case QPI_FAILED:
        if (!needed)
            return "refused: the printer name is empty";
        if (*needed == QPI_SIZE_UNKNOWN)
            return "failed before the size was known: no driver name from "
                   "the spooler, or the description file lacks a component "
                   "value (run qpi-info check)";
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

void PrintText(std::ostream &out, const Options &o, const Library &library,
               const Lookup &l)
{
    out << "library    " << Shown(library.path()) << '\n'
        << "printer    " << Shown(*o.operand) << "\ndriver     ";
    if (o.driver && !o.driver->empty())
        out << Shown(*o.driver) << " (given)\n";
    else
        out << "(asked of the spooler)\n";
    out << "probe      " << l.probe.result << ", "
        << NeededText(l.probe.needed);
    if (l.fetch)
        out << "\nfetch      " << l.fetch->result << ", "
            << NeededText(l.fetch->needed);
    out << "\nresult     " << l.result << "  " << Meaning(l.result, l.needed)
        << "\nneeded     " << NeededText(l.needed) << '\n';
    if (l.spoolerProblem)
        out << "spooler    " << *l.spoolerProblem << '\n';
    if (l.record) {
        for (std::size_t i = 0; i < kFieldNames.size(); i++)
            out << Padded(kFieldNames[i], 10) << ' ' << Shown((*l.record)[i])
                << '\n';
    }
}

void PrintJson(std::ostream &out, const Options &o, const Library &library,
               const Lookup &l)
{
    Json doc;
    doc["library"] = JsonText(library.path());
    doc["printer"] = JsonText(*o.operand);
    doc["driver"] = JsonOrNull(o.driver);
    doc["probe"] = CallJson(l.probe);
    doc["fetch"] = l.fetch ? CallJson(*l.fetch) : Json(nullptr);
    doc["result"] = l.result;
    doc["meaning"] = Meaning(l.result, l.needed);
    doc["needed"] = NeededJson(l.needed);
    Json record = nullptr;
    if (l.record) {
        record = Json::object();
        for (std::size_t i = 0; i < kFieldNames.size(); i++)
            record[kFieldNames[i]] = JsonText((*l.record)[i]);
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

Lookup Ask(PFN_QPI_GETINFO fn, const std::string &printer,
           const std::optional<std::string> &driver)
{
    Lookup l;
    l.probe = MakeCall(fn, printer, driver, nullptr, 0);
    l.result = l.probe.result;
    l.needed = l.probe.needed;
    l.spoolerProblem = l.probe.spoolerProblem;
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
    if (o.json)
        PrintJson(std::cout, o, library, l);
    else
        PrintText(std::cout, o, library, l);
    return l.result == QPI_OK ? 0 : l.result == QPI_NO_MATCH ? 1 : 2;
}

} // namespace qpiinfo
