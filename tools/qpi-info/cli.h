// qpi-info's command line: the options, the help, and how errors end the
// program.
#ifndef QPI_TOOL_CLI_H
#define QPI_TOOL_CLI_H

#include <optional>

#include "exit_status.h"
#include "output.h"
#include <stdexcept>
#include <string>
#include <string_view>

namespace qpiinfo {

enum class Command { Lookup, Check, Printers, Help, Version };

// Which programs' record sizes check gives: those of programs built like
// the tool (Own; both when the directory's library is of the other
// width), of 32-bit or 64-bit programs, or of both.
enum class Layout { Own, Bits32, Bits64, Both };

struct Options {
    Command command = Command::Help;
    std::optional<std::string> operand; // PRINTER or DIR
    std::optional<std::string> driver;
    std::optional<std::string> library;
    std::optional<std::string> server; // the CUPS scheduler to ask
    bool json = false;
    bool lines = false;    // check: FILE:LINE: per problem (--format=line)
    bool problems = false; // check: only what fails or surprises
    Layout layout = Layout::Own;
};

// Bad arguments; what() is the one-line complaint.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// GNU conventions: options anywhere, "--opt value" and "--opt=value",
// "--" ends them. Throws UsageError.
Options ParseArguments(int argc, char **argv);

void PrintHelp(Out &out);
void PrintVersion(Out &out);

// "qpi-info: what" on standard error, `what` shown as Shown() shows it.
void Complain(std::string_view what);
// The complaint of a usage error and the pointer to --help.
void ComplainAboutUsage(std::string_view what);

} // namespace qpiinfo

#endif
