#include "cli.h"

#include <getopt.h>

#include <cstdio>

#include "check.h"
#include "core.h"
#include "output.h"

namespace qpiinfo {

static const char kUsage[] =
    "usage: qpi-info lookup PRINTER [--driver NAME] [-h SERVER] "
    "[--library PATH] [--json]\n"
    "       qpi-info check [DIR] [--library PATH] [--json]\n"
    "       qpi-info printers [-h SERVER] [--library PATH] [--json]\n"
    "       qpi-info --help | --version\n";

// Before and after the description files' name pattern.
static const char kIntro[] =
    "\n"
    "qpi-info asks the printer description library what it answers for a\n"
    "printer, and explains what the library makes of the description files\n"
    "(";
static const char kHelp[] =
    ") that lie beside it.\n"
    "\n"
    "Commands\n"
    "  lookup PRINTER   Load the library as a program does and call\n"
    "                   QPI_GetInfo for PRINTER: first with no buffer, to\n"
    "                   learn the size, then with a buffer of that size.\n"
    "                   Prints both results, the meaning of the last one,\n"
    "                   the size, and the record's five fields.\n"
    "                   Without --driver the library asks the spooler;\n"
    "                   the driver name it gave is shown, or why there is\n"
    "                   none: an unknown printer (result -1, status 2), a\n"
    "                   scheduler that is not running (status 69), or a\n"
    "                   printer without a driver name (result 0).\n"
    "                   Exit status 0 for result 1, 1 for 0, 2 for -1.\n"
    "  check [DIR]      Examine every description file in DIR (default: the\n"
    "                   library's directory) in the library's search order,\n"
    "                   with the library's own reader: the DRVNAME of each\n"
    "                   (and whether it is cut at 63 characters), the four\n"
    "                   component values and the lines they stand on, every\n"
    "                   line that looks like an entry but is ignored and\n"
    "                   why, files that name the same driver and which one\n"
    "                   wins, names that look like description files but\n"
    "                   are not searched, and entries that are not files.\n"
    "                   Lists the first 20 ignored lines of each reason and\n"
    "                   counts the rest. Warns when the library's own path\n"
    "                   is too long for it (260 characters or more), when\n"
    "                   the directory holds no description file, and when\n"
    "                   a file or the directory is not readable by other\n"
    "                   users (whose programs then cannot use it).\n"
    "                   Exit status 1 when a file, the library's path, an\n"
    "                   empty directory or one of those modes would make a\n"
    "                   lookup fail.\n"
    "  printers         List every printer the print spooler knows, its\n"
    "                   driver, the description file that names that driver,\n"
    "                   and the result of a lookup for the printer.\n"
    "\n"
    "Options (anywhere on the line; a value as --driver NAME or\n"
    "--driver=NAME; -- ends the options)\n"
    "  --driver NAME    Pass NAME as the driver name; the spooler is not\n"
    "                   asked, and the printer need not exist.\n"
    "  -h SERVER, --server SERVER\n"
    "                   Ask the CUPS scheduler SERVER: HOST, HOST:PORT or\n"
    "                   the path of its socket, as the CUPS tools' -h.\n"
    "  --library PATH   Use the library file PATH instead of the one\n"
    "                   installed with qpi-info.\n"
    "  --json           Write one JSON document instead of text. Bytes that\n"
    "                   are not UTF-8 stand for U+0080 to U+00FF.\n"
    "                   Text shows names, paths, values and messages with\n"
    "                   a tab as \\t, control bytes, DEL and bytes that\n"
    "                   are not UTF-8 as \\xHH, C1 controls as \\u00HH.\n"
    "  --help           Show this text.\n"
    "  -V, --version    Show the version.\n"
    "\n"
    "Exit status\n"
    "  0, 1, 2          as above\n"
    "  64               bad arguments\n"
    "  66               the directory is not there\n"
    "  69               the library, the directory or the spooler cannot be\n"
    "                   reached\n"
    "  70               the library wrote a record that breaks its layout\n"
    "  74               the output cannot be written\n"
    "\n"
    "Why a line is ignored (check)\n";

void PrintHelp(Out &out)
{
    out << kUsage << kIntro << qpi::kDescPattern << kHelp;
    for (int r = 0; r < kReasonCount; r++) {
        auto reason = static_cast<Reason>(r);
        out << "  " << Padded(ReasonId(reason), 20) << ' ' << ReasonText(reason)
            << '\n';
    }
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

enum OptionId { kDriver = 256, kLibrary, kJson, kServer, kHelpOption };

const option kLongOptions[] = {
    {"driver", required_argument, nullptr, kDriver},
    {"library", required_argument, nullptr, kLibrary},
    {"server", required_argument, nullptr, kServer},
    {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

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
    if (optopt == kDriver || optopt == kLibrary || optopt == kServer) {
        if (arg.find('=') == std::string::npos)
            return "missing value after: " + arg;
    } else if (optopt != 0) {
        return "takes no value: " + arg;
    }
    return "unknown option: " + arg;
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

    if (!command)
        throw UsageError("no command");
    o.command = CommandNamed(*command);
    if (o.command == Command::Lookup && !o.operand)
        throw UsageError("lookup needs a printer name");
    if (o.command == Command::Printers && o.operand)
        throw UsageError("printers takes no operand: " + *o.operand);
    if (o.driver && o.command != Command::Lookup)
        throw UsageError("--driver belongs to lookup");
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
    return o;
}

} // namespace qpiinfo
