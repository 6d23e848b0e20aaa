// libcups, the CUPS client library, opened the first time a call has to
// ask the scheduler, and never before.
//
// The library does not link libcups: a program that always passes the
// driver name, or never looks a printer up, does not map it, nor the dozens
// of libraries it brings along (TLS, Kerberos, DNS-SD, D-Bus). The CUPS
// headers give the types and constants; the functions come from the table
// below, resolved once per process.
//
// libcups stays loaded for the life of the process, also after this
// library is unloaded: it keeps per-process and per-thread state (its
// settings, its language cache, the TLS library's set-up), and unloading
// it would orphan that state on every load and unload of this library.
// Nothing of this library is ever registered with libcups, so the pinned
// copy holds no pointer into code that may go away.
#ifndef QPI_POSIX_CUPS_H
#define QPI_POSIX_CUPS_H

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

// libcups' functions, loading it on the first call from any thread; null
// when it cannot be loaded (not installed, or without one of them), and
// then on every later call too.
const CupsApi *Cups() noexcept;

// Why Cups() gave null: the loader's message. Empty while it has not.
const char *CupsLoadError() noexcept;

} // namespace qpi::os

#endif // QPI_POSIX_CUPS_H
