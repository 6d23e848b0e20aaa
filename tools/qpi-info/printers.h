// `qpi-info printers`: every printer the spooler knows, its driver, the
// file that names that driver, and what a lookup for it gives and why.
#ifndef QPI_TOOL_PRINTERS_H
#define QPI_TOOL_PRINTERS_H

#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "shared_library.h"
#include "output.h"

namespace qpiinfo {

struct PrinterRow {
    std::string name;
    std::optional<std::string> driver; // nullopt: the spooler gave none
    std::optional<std::string> file;
    Lookup lookup;
};

// Why the row's lookup did not give 1: an identifier for JSON
// ("missing-value") and its words for the text; nullopt for a 1.
struct RowReason {
    const char *id;
    std::string words;
};
std::optional<RowReason> ReasonOf(const PrinterRow &row);

// The widest a name, driver or file column grows in text; a longer one is
// cut there and ends in "...". JSON keeps every byte.
inline constexpr std::size_t kColumnMax = 32;

// The table of `rows` as text.
void PrintPrinters(Out &out, const std::vector<PrinterRow> &rows);

int RunPrinters(const Options &options);

} // namespace qpiinfo

#endif
