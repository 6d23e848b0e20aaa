// `qpi-info printers`: every printer the spooler knows, its driver, the
// file that names that driver, and what a lookup for it gives and why.
#include "printers.h"

#include <algorithm>
#include <vector>

#include "library_internals.h"
#include "output.h"

namespace qpiinfo {

std::optional<RowReason> ReasonOf(const PrinterRow &row)
{
    const Lookup &l = row.lookup;
    if (l.result == QPI_OK)
        return std::nullopt;
    if (!row.driver) {
        if (l.spoolerProblem)
            return RowReason{"spooler", *l.spoolerProblem};
        return RowReason{"no-driver", "the spooler gives no driver name"};
    }
    if (l.result == QPI_NO_MATCH)
        return RowReason{"no-file", "no description file names the driver"};
    if (l.needed && *l.needed == QPI_SIZE_UNKNOWN && row.file)
        return RowReason{"missing-value",
                         "a component value is missing: qpi-info check"};
    if (l.needed && *l.needed == QPI_SIZE_UNKNOWN)
        return RowReason{"spooler", SpoolerErrorText(l.probe.error)};
    return RowReason{"size-changed",
                     "the record's size changed between the two calls"};
}

namespace {

// How a cell shows `text` (or "-"): as Shown(), in quotes when a blank
// begins or ends it (a driver name's trailing blanks are part of it), cut
// to kColumnMax characters.
std::string CellText(const std::optional<std::string> &text)
{
    if (!text)
        return "-";
    std::string shown = Shown(*text);
    if (!shown.empty() && (shown.front() == ' ' || shown.back() == ' '))
        shown = '"' + shown + '"';
    if (ShownWidth(shown) <= kColumnMax)
        return shown;
    // Cut at a character's first byte, so that what is left is UTF-8.
    std::string cut;
    std::size_t chars = 0;
    for (char c : shown) {
        bool lead = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (lead && ++chars > kColumnMax - 3)
            break;
        cut += c;
    }
    return cut + "...";
}

// `cell` and blanks to two past `width` characters.
std::string Cell(const std::string &cell, std::size_t width)
{
    return cell +
           std::string(width + 2 - std::min(width + 2, ShownWidth(cell)), ' ');
}

} // namespace

void PrintPrinters(Out &out, const std::vector<PrinterRow> &rows)
{
    std::size_t wName = 7, wDriver = 6, wFile = 4; // the headings
    for (const auto &row : rows) {
        wName = std::max(wName, ShownWidth(CellText(row.name)));
        wDriver = std::max(wDriver, ShownWidth(CellText(row.driver)));
        wFile = std::max(wFile, ShownWidth(CellText(row.file)));
    }
    out << Cell("PRINTER", wName) << Cell("DRIVER", wDriver)
        << Cell("FILE", wFile) << "RESULT  REASON\n";
    for (const auto &row : rows) {
        std::optional<RowReason> why = ReasonOf(row);
        out << Cell(CellText(row.name), wName)
            << Cell(CellText(row.driver), wDriver)
            << Cell(CellText(row.file), wFile)
            << Cell(std::to_string(row.lookup.result), 6)
            << (why ? Shown(why->words) : "") << '\n';
    }
    if (rows.empty())
        out << "(the spooler knows no printers)\n";
}

namespace {

void PrintJson(Out &out, const Library &library,
               const std::vector<PrinterRow> &rows)
{
    Json printers = Json::array();
    for (const auto &row : rows) {
        Json printer;
        PutText(printer, "name", row.name);
        PutTextOrNull(printer, "driver", row.driver);
        PutTextOrNull(printer, "file", row.file);
        printer["result"] = row.lookup.result;
        printer["needed"] =
            row.lookup.needed ? Json(*row.lookup.needed) : Json(nullptr);
        std::optional<RowReason> why = ReasonOf(row);
        printer["reason"] = why ? Json(why->id) : Json(nullptr);
        printer["reasonText"] = why ? JsonText(why->words) : Json(nullptr);
        printers.push_back(std::move(printer));
    }
    Json doc;
    PutText(doc, "library", library.path());
    doc["printers"] = std::move(printers);
    WriteJson(out, doc);
}

// The document when the spooler cannot be asked: "printers" is null and
// "error" says why, in the words of the one-line complaint.
void PrintJsonFailure(Out &out, const Library &library, std::string_view why)
{
    Json doc;
    PutText(doc, "library", library.path());
    doc["printers"] = nullptr;
    doc["error"] = JsonText(why);
    WriteJson(out, doc);
}

} // namespace

int RunPrinters(const Options &o)
{
    Library library = OpenLibrary(o);
    std::string dir = DirectoryOf(library.path());
    std::vector<std::string> names;
    try {
        names = ListPrinters();
    } catch (const Unavailable &e) {
        // A script still gets its document: no list, and why.
        if (!o.json)
            throw;
        PrintJsonFailure(StdOut(), library, e.what());
        return kExitUnavailable;
    }
    std::vector<PrinterRow> rows;
    bool failed = false;
    for (std::string &name : names) {
        PrinterRow row;
        row.driver = SpoolerDriver(name); // as the library asks
        if (row.driver && row.driver->empty())
            row.driver.reset(); // no value: "-", and null in JSON
        if (row.driver)
            row.file = FileForDriver(*row.driver, dir);
        row.lookup = Ask(library.function(), name, std::nullopt);
        failed = failed || row.lookup.result == QPI_FAILED;
        row.name = std::move(name);
        rows.push_back(std::move(row));
    }
    if (o.json)
        PrintJson(StdOut(), library, rows);
    else
        PrintPrinters(StdOut(), rows);
    // As check for the same file: a lookup that fails is a fault, one
    // that finds no file is an answer.
    return failed ? kExitFault : kExitOk;
}

} // namespace qpiinfo
