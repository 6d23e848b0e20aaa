// qpi-info's command line: the options as getopt_long reads them, the
// checks of which command takes what, --help and --version, and the
// one-line complaints on standard error.
#include "cli.h"

#include <getopt.h>

#include <cstdio>
#include <string_view>

#include "library_internals.h"
#include "output.h"

namespace qpiinfo {

// What Windows takes leaves out the CUPS scheduler option: Windows asks
// its own spooler. Its manual page is a text file beside the tool.
#ifdef _WIN32
#define QPI_SERVER_USAGE ""
#define QPI_SERVER_OPTION ""
#define QPI_MANUAL "qpi-info.txt"
#else
#define QPI_SERVER_USAGE " [-h SERVER]"
#define QPI_SERVER_OPTION                                                      \
    "  -h, --server S   ask the CUPS scheduler S: HOST, HOST:PORT or a "       \
    "socket\n"
#define QPI_MANUAL "qpi-info(1)"
#endif

// The whole of --help: what each command does and takes, in a screen.
// The reasons check gives and the JSON fields are in the manual page.
static const char kHelp[] =
    "usage: qpi-info lookup PRINTER [--driver NAME]" QPI_SERVER_USAGE "\n"
    "                       [--library PATH] [--json]\n"
    "       qpi-info check [DIR] [--problems] [--layout 32|64|both]\n"
    "                      [--library PATH] [--json | --format=line]\n"
    "       qpi-info printers" QPI_SERVER_USAGE " [--library PATH] [--json]\n"
    "       qpi-info --help | -V | --version\n"
    "\n"
    "Asks the printer description library what it answers for a printer,\n"
    "and explains what it makes of the description files beside it.\n"
    "\n"
    "  lookup PRINTER   call QPI_GetInfo as a program does: the size, then\n"
    "                   the record; exit 0, 1 or 2 for the results 1, 0, -1\n"
    "  check [DIR]      every description file in DIR (default: the\n"
    "                   library's) as the library reads it; exit 1 when one\n"
    "                   would make a lookup fail\n"
    "  printers         every printer, its driver and file, and the result\n"
    "                   of a lookup with why; exit 1 when one gives -1\n"
    "\n"
    "  --driver NAME    pass NAME as the driver name: the spooler is not "
    "asked\n" QPI_SERVER_OPTION "  --library PATH   the library file to use\n"
    "  --problems       check: only what would make a lookup fail or surprise\n"
    "  --layout L       check: record sizes for 32-bit or 64-bit programs\n"
    "  --json           one JSON document instead of text (--format=json)\n"
    "  --format=line    check: FILE:LINE: error|warning: what, per problem\n"
    "\n";

// `text` in lines of at most `width` characters, each after `indent`
// blanks but the first, which follows what is already written.
static void Wrapped(Out &out, std::string_view text, std::size_t indent,
                    std::size_t width)
{
    std::size_t column = indent;
    bool first = true;
    while (!text.empty()) {
        std::size_t end = text.find(' ');
        std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? "" : text.substr(end + 1);
        if (!first && column + 1 + word.size() > width) {
            out << '\n' << std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out << ' ';
            column++;
        }
        out << word;
        column += word.size();
        first = false;
    }
    out << '\n';
}

void PrintHelp(Out &out)
{
    out << kHelp;
    std::string statuses = "Exit status";
    const char *between = " ";
    for (const ExitStatusInfo &e : kExitStatuses) {
        statuses += between + std::to_string(e.status) + ": " + e.brief;
        between = "; ";
    }
    Wrapped(out, statuses + ". See " QPI_MANUAL ".", 0, 76);
}

void PrintVersion(Out &out)
{
    // As GNU tools give it: the version, then the copyright and licence
    // lines, both taken from the LICENSE file by the build.
    out << "qpi-info " << QPI_TOOL_VERSION << '\n'
        << QPI_TOOL_COPYRIGHT << "\n"
        << "License: " << QPI_TOOL_LICENSE << ".\n"
        << "This is free software: you are free to change and redistribute "
           "it.\n"
        << "There is NO WARRANTY, to the extent permitted by law.\n";
}

void Complain(std::string_view what)
{
    StdErr() << "qpi-info: " << Shown(what) << '\n';
}

void ComplainAboutUsage(std::string_view what)
{
    Complain(what);
    StdErr() << "Try 'qpi-info --help' for more information.\n";
}

namespace {

enum OptionId {
    kDriver = 256,
    kLibrary,
    kJson,
    kServer,
    kHelpOption,
    kProblems,
    kLayout,
    kFormat
};

const option kLongOptions[] = {
    {"driver", required_argument, nullptr, kDriver},
    {"library", required_argument, nullptr, kLibrary},
    {"server", required_argument, nullptr, kServer},
    {"json", no_argument, nullptr, kJson},
    {"problems", no_argument, nullptr, kProblems},
    {"layout", required_argument, nullptr, kLayout},
    {"format", required_argument, nullptr, kFormat},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The long options that `arg` ("--l", "--l=x") is a beginning of, when
// it is more than one's and none's whole name: "--library, --layout".
std::string Candidates(const std::string &arg)
{
    std::string_view name = std::string_view(arg).substr(2);
    name = name.substr(0, name.find('='));
    std::string names;
    if (name.empty())
        return names;
    int count = 0;
    for (const option *o = kLongOptions; o->name != nullptr; o++) {
        std::string_view full = o->name;
        if (full == name)
            return "";
        if (full.substr(0, name.size()) == name) {
            names += (count++ > 0 ? ", --" : "--") + std::string(full);
        }
    }
    return count > 1 ? names : "";
}

// The complaint for what getopt_long refused: the argument it stopped at
// is the one before optind, but an unknown letter in a group of short
// options is only known as optopt.
std::string Refused(int c, int argc, char **argv)
{
    std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    bool longOption = arg.rfind("--", 0) == 0;
    if (!longOption && c == ':')
        return std::string("missing value after: -") +
               static_cast<char>(optopt);
    if (!longOption)
        return std::string("unknown option: -") + static_cast<char>(optopt);
    if (std::string candidates = Candidates(arg); !candidates.empty())
        return "ambiguous option: " + arg + " (" + candidates + ")";
    if (optopt == kDriver || optopt == kLibrary || optopt == kServer ||
        optopt == kLayout || optopt == kFormat) {
        if (arg.find('=') == std::string::npos)
            return "missing value after: " + arg;
    } else if (optopt != 0) {
        return "takes no value: " + arg;
    }
    return "unknown option: " + arg;
}

// --format: text, json (as --json) or line; throws UsageError.
void SetFormat(Options &o, const std::string &format)
{
    if (format == "json") {
        o.json = true;
    } else if (format == "line") {
        if (o.json)
            throw UsageError("--format=line and --json exclude each other");
        o.lines = true;
    } else if (format == "text") {
        if (o.json)
            throw UsageError("--format=text and --json exclude each other");
    } else {
        throw UsageError("--format takes text, json or line: " + format);
    }
}

Command CommandNamed(const std::string &name)
{
    if (name == "lookup")
        return Command::Lookup;
    if (name == "check")
        return Command::Check;
    if (name == "printers")
        return Command::Printers;
    throw UsageError("unknown command: " + name);
}

// The command, and whether it takes what it was given; throws UsageError.
void Validate(Options &o, const std::optional<std::string> &command,
              const std::string &serverOption,
              const std::optional<std::string> &layout)
{
    if (!command)
        throw UsageError("no command");
    o.command = CommandNamed(*command);
    if (o.command == Command::Lookup && !o.operand)
        throw UsageError("lookup needs a printer name");
    if (o.command == Command::Printers && o.operand)
        throw UsageError("printers takes no operand: " + *o.operand);
    if (o.driver && o.command != Command::Lookup)
        throw UsageError("--driver belongs to lookup");
    if (o.lines && o.command != Command::Check)
        throw UsageError("--format=line belongs to check");
    if ((o.problems || layout) && o.command != Command::Check)
        throw UsageError(std::string(o.problems ? "--problems" : "--layout") +
                         " belongs to check");
    if (layout) {
        if (*layout == "32")
            o.layout = Layout::Bits32;
        else if (*layout == "64")
            o.layout = Layout::Bits64;
        else if (*layout == "both")
            o.layout = Layout::Both;
        else
            throw UsageError("--layout takes 32, 64 or both: " + *layout);
    }
    if (o.server) {
#ifdef _WIN32
        throw UsageError(serverOption +
                         " names a CUPS scheduler; Windows asks its own "
                         "spooler");
#endif
        if (o.command == Command::Check)
            throw UsageError(serverOption + " belongs to lookup and printers");
        if (o.server->empty())
            throw UsageError(serverOption + " needs a host or a socket");
    }
}

} // namespace

Options ParseArguments(int argc, char **argv)
{
    Options o;
    std::optional<std::string> command;
    auto operand = [&](const char *arg) {
        if (!command)
            command = arg;
        else if (!o.operand)
            o.operand = arg;
        else
            throw UsageError(std::string("too many arguments at: ") + arg);
    };
    auto value = [&](std::optional<std::string> &slot, const char *name) {
        if (slot)
            throw UsageError(std::string("given twice: ") + name);
        slot = optarg;
    };
    // "-" keeps the operands in their places among the options, and ":"
    // makes a missing value tell itself from an unknown option.
    opterr = 0;
    optind = 1;
    int c;
    // -h names the scheduler, as in the CUPS tools; help is --help alone.
    std::string serverOption;
    std::optional<std::string> layout;
    std::optional<std::string> format;
    while ((c = getopt_long(argc, argv, "-:h:V", kLongOptions, nullptr)) !=
           -1) {
        switch (c) {
        case 1:
            operand(optarg);
            break;
        case kDriver:
            value(o.driver, "--driver");
            break;
        case kLibrary:
            value(o.library, "--library");
            break;
        case kServer:
        case 'h':
            serverOption = c == 'h' ? "-h" : "--server";
            value(o.server, serverOption.c_str());
            break;
        case kJson:
            o.json = true;
            break;
        case kProblems:
            o.problems = true;
            break;
        case kLayout:
            value(layout, "--layout");
            break;
        case kFormat:
            value(format, "--format");
            break;
        case kHelpOption:
            o.command = Command::Help;
            return o;
        case 'V':
            o.command = Command::Version;
            return o;
        default:
            throw UsageError(Refused(c, argc, argv));
        }
    }
    for (int i = optind; i < argc; i++) // behind a "--"
        operand(argv[i]);

    if (format)
        SetFormat(o, *format);
    Validate(o, command, serverOption, layout);
    return o;
}

} // namespace qpiinfo
