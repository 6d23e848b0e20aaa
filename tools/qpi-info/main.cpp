// qpi-info: asks the library what it answers for a printer, and explains
// what it makes of the description files beside it.
//
//   qpi-info lookup PRINTER [--driver NAME] [--server S] [--library PATH]
//                   [--json]
//   qpi-info check [DIR] [--library PATH] [--json]
//   qpi-info printers [--server S] [--library PATH] [--json]
//
// The exit statuses are one table for every command: exit_status.h.
#include <cstdio>
#include <new>

#include "check.h"
#include "cli.h"
#include "shared_library.h"
#include "os.h"
#include "output.h"
#include "printers.h"

namespace {

int Run(const qpiinfo::Options &o)
{
    using qpiinfo::Command;
    if (o.server)
        qpiinfo::UseScheduler(*o.server);
    switch (o.command) {
    case Command::Lookup:
        return qpiinfo::RunLookup(o);
    case Command::Check:
        return qpiinfo::RunCheck(o);
    case Command::Printers:
        return qpiinfo::RunPrinters(o);
    case Command::Help:
        qpiinfo::PrintHelp(qpiinfo::StdOut());
        return qpiinfo::kExitOk;
    case Command::Version:
        qpiinfo::PrintVersion(qpiinfo::StdOut());
        return qpiinfo::kExitOk;
    }
    return qpiinfo::kExitSoftware;
}

} // namespace

int main(int argc, char **argv)
{
    int status;
    try {
        status = Run(qpiinfo::ParseArguments(argc, argv));
    } catch (const qpiinfo::UsageError &e) {
        qpiinfo::ComplainAboutUsage(e.what());
        return qpiinfo::kExitUsage;
    } catch (const qpiinfo::NoInput &e) {
        qpiinfo::Complain(e.what());
        return qpiinfo::kExitNoInput;
    } catch (const qpiinfo::Unavailable &e) {
        qpiinfo::Complain(e.what());
        return qpiinfo::kExitUnavailable;
    } catch (const std::bad_alloc &) {
        qpiinfo::Complain("out of memory");
        return qpiinfo::kExitUnavailable;
    }
    if (qpiinfo::StdOut().failed() || std::fflush(stdout) != 0 ||
        std::ferror(stdout)) {
        qpiinfo::Complain("cannot write the output");
        return qpiinfo::kExitIoError;
    }
    return status;
}
