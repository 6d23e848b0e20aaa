// `qpi-info printers`: every printer the spooler knows, its driver, the
// file that names that driver, and what a lookup for it gives.
#include "printers.h"

#include <algorithm>
#include <vector>

#include "core.h"
#include "lookup.h"
#include "output.h"

namespace qpiinfo {

namespace {

struct Row {
    std::string name;
    std::optional<std::string> driver; // nullopt: the spooler gave none
    std::optional<std::string> file;
    Lookup lookup;
};

// `text` (or "-") and blanks to two past `width` characters.
std::string Cell(const std::optional<std::string> &text, std::size_t width)
{
    std::string_view s = text ? std::string_view(*text) : "-";
    return Shown(s) +
           std::string(width + 2 - std::min(width + 2, ShownWidth(s)), ' ');
}

std::size_t Width(const std::optional<std::string> &text)
{
    return text ? ShownWidth(*text) : 1;
}

void PrintText(Out &out, const std::vector<Row> &rows)
{
    std::size_t wName = 7, wDriver = 6, wFile = 4; // the headings
    for (const auto &row : rows) {
        wName = std::max(wName, Width(row.name));
        wDriver = std::max(wDriver, Width(row.driver));
        wFile = std::max(wFile, Width(row.file));
    }
    out << Cell("PRINTER", wName) << Cell("DRIVER", wDriver)
        << Cell("FILE", wFile) << "RESULT\n";
    for (const auto &row : rows)
        out << Cell(row.name, wName) << Cell(row.driver, wDriver)
            << Cell(row.file, wFile) << row.lookup.result << '\n';
    if (rows.empty())
        out << "(the spooler knows no printers)\n";
}

void PrintJson(Out &out, const Library &library, const std::vector<Row> &rows)
{
    Json printers = Json::array();
    for (const auto &row : rows) {
        Json printer;
        printer["name"] = JsonText(row.name);
        printer["driver"] = JsonOrNull(row.driver);
        printer["file"] = JsonOrNull(row.file);
        printer["result"] = row.lookup.result;
        printer["needed"] =
            row.lookup.needed ? Json(*row.lookup.needed) : Json(nullptr);
        printers.push_back(std::move(printer));
    }
    Json doc;
    doc["library"] = JsonText(library.path());
    doc["printers"] = std::move(printers);
    WriteJson(out, doc);
}

// The document when the spooler cannot be asked: "printers" is null and
// "error" says why, in the words of the one-line complaint.
void PrintJsonFailure(Out &out, const Library &library, std::string_view why)
{
    Json doc;
    doc["library"] = JsonText(library.path());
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
    std::vector<Row> rows;
    for (std::string &name : names) {
        Row row;
        row.driver = SpoolerDriver(name); // as the library asks
        if (row.driver && row.driver->empty())
            row.driver.reset(); // no value: "-", and null in JSON
        if (row.driver)
            row.file = FileForDriver(*row.driver, dir);
        row.lookup = Ask(library.function(), name, std::nullopt);
        row.name = std::move(name);
        rows.push_back(std::move(row));
    }
    if (o.json)
        PrintJson(StdOut(), library, rows);
    else
        PrintText(StdOut(), rows);
    return 0;
}

} // namespace qpiinfo
