// qpi-info's exit statuses: one table for every command, which --help
// prints and the manual page's EXIT STATUS holds (tool_tests compares
// them). Beyond 2 they are those of sysexits.h.
#ifndef QPI_TOOL_EXIT_STATUS_H
#define QPI_TOOL_EXIT_STATUS_H

#include <iterator>

namespace qpiinfo {

// X(constant, status, "its few words in --help", "what it means, command
// by command", as the manual page says it).
#define QPI_EXIT_STATUSES(X)                                                   \
    X(kExitOk, 0, "success",                                                   \
      "lookup: result 1; check: no file makes a lookup fail; printers: no "    \
      "printer's lookup gives -1")                                             \
    X(kExitFault, 1, "lookup's 0, or a fault found",                           \
      "lookup: result 0; check: a file makes a lookup fail, the library's "    \
      "path is too long, there is no description file, or other users "        \
      "cannot read a file or the directory; printers: a printer's lookup "     \
      "gives -1")                                                              \
    X(kExitFailed, 2, "lookup's -1", "lookup: result -1")                      \
    X(kExitUsage, 64, "bad arguments", "bad arguments")                        \
    X(kExitNoInput, 66, "no such directory", "check: no such directory")       \
    X(kExitUnavailable, 69, "library, directory or spooler unreachable",       \
      "the library, the directory or the spooler cannot be reached")           \
    X(kExitSoftware, 70, "broken record",                                      \
      "lookup: the library broke its record's layout")                         \
    X(kExitIoError, 74, "output not written",                                  \
      "the output cannot be written (on Linux a closed pipe ends the tool "    \
      "by SIGPIPE, as other tools: 141)")

#define QPI_EXIT_CONSTANT(name, status, brief, text)                           \
    inline constexpr int name = status;
QPI_EXIT_STATUSES(QPI_EXIT_CONSTANT)
#undef QPI_EXIT_CONSTANT

struct ExitStatusInfo {
    int status;
    const char *brief;
    const char *text;
};

#define QPI_EXIT_INFO(name, status, brief, text) {status, brief, text},
inline constexpr ExitStatusInfo kExitStatuses[] = {
    QPI_EXIT_STATUSES(QPI_EXIT_INFO)};
#undef QPI_EXIT_INFO

inline constexpr int kExitStatusCount =
    static_cast<int>(std::size(kExitStatuses));

} // namespace qpiinfo

#endif
