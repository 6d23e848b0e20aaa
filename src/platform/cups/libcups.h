// libcups, the CUPS client library, opened the first time a call has to
// ask the scheduler, and never before.
//
// The library does not link libcups: a program that always passes the
// driver name, or never looks a printer up, does not map it, nor the dozens
// of libraries it brings along (TLS, Kerberos, DNS-SD, D-Bus). The CUPS
// headers give the types and constants; the functions come from the table
// below.
//
// No lock of this library's own guards the first load: the loader's lock
// is the system's. Calls that race to be first each open libcups (dlopen
// counts references, so every one gets the same copy) and resolve its
// functions into a table of their own; one of them publishes its table
// through an atomic, and every later call copies the published table.
//
// libcups stays loaded for the life of the process, also after this
// library is unloaded: its handle is never closed, because libcups keeps
// per-process and per-thread state (its settings, its language cache, the
// TLS library's set-up) that unloading it would orphan. Nothing of this
// library is ever registered with libcups, so libcups holds no pointer
// into code that may go away, and this library itself stays free to be
// unloaded.
#ifndef QPI_CUPS_LIBCUPS_H
#define QPI_CUPS_LIBCUPS_H

#include <cups/cups.h>

// The file opened; the test build replaces it with a name that is never
// installed, to see the library answer without libcups.
#ifndef QPI_LIBCUPS_NAME
#define QPI_LIBCUPS_NAME "libcups.so.2"
#endif

namespace qpi::os {

#define QPI_CUPS_FUNCTIONS(X)                                                  \
    X(cupsServer)                                                              \
    X(ippPort)                                                                 \
    X(cupsEncryption)                                                          \
    X(cupsUser)                                                                \
    X(ippNew)                                                                  \
    X(ippNewRequest)                                                           \
    X(ippAddString)                                                            \
    X(ippWriteIO)                                                              \
    X(ippReadIO)                                                               \
    X(ippDelete)                                                               \
    X(ippGetStatusCode)                                                        \
    X(ippGetRequestId)                                                         \
    X(ippFindAttribute)                                                        \
    X(ippFindNextAttribute)                                                    \
    X(ippGetValueTag)                                                          \
    X(ippGetString)

// The functions of libcups the backend and qpi-info use.
struct CupsApi {
#define QPI_CUPS_FIELD(name) decltype(&::name) name;
    QPI_CUPS_FUNCTIONS(QPI_CUPS_FIELD)
#undef QPI_CUPS_FIELD
};

// Fills *api with libcups' functions, opening libcups when no call has
// yet; false when it cannot be opened (not installed, without one of
// them, or no file descriptor left), and each later call tries again.
bool LoadCups(CupsApi *api) noexcept;

// Why LoadCups failed, in the loader's words, for the calling thread:
// valid until the thread's next call to the loader. Empty when libcups
// can be opened.
const char *CupsLoadError() noexcept;

} // namespace qpi::os

#endif // QPI_CUPS_LIBCUPS_H
