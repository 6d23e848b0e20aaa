// The few operating-system services the lookup core needs, and the
// constants the core, the backends and the tools share.
//
// The core (query, spooler, descfile) includes this header and the
// standard library only. Each backend (posix/, win32/) defines every
// service of QPI_PLATFORM_SERVICES in namespace qpi::os; the build links
// exactly one of them.
//
// Every name is made by pasting "Plat" in front, so that no service can
// be renamed by a macro of a system header (<windows.h> has one for
// GetModuleFileName and one for OpenPrinter).
//
// The core never calls a backend directly: it calls the Plat* functions
// below, which go through the table that kActivePlatform points at. The
// library's table (services.cpp) holds the backend's functions; the tests
// put a table of their own in front of it, built from the same list, so
// that no service can escape them.
#ifndef QPI_PLATFORM_H
#define QPI_PLATFORM_H

#include <cstddef>

#include "common/byte_source.h"

namespace qpi {

// Longest path the library handles, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// kFileBlockSize and kReadError, the block size and the failed result of
// a file read, come from common/byte_source.h.

// The longest one QPI_GetInfo call may spend asking the print spooler,
// in milliseconds: every request the call makes shares one deadline this
// far from the call's start.
inline constexpr unsigned long long kSpoolerBoundMs = 5000;

// Error numbers of the calling thread's last error: the Windows ones, so
// that callers see one set on every platform.
inline constexpr unsigned long kErrorFileNotFound = 2;
inline constexpr unsigned long kErrorTooManyOpenFiles = 4;
inline constexpr unsigned long kErrorAccessDenied = 5;
inline constexpr unsigned long kErrorNotEnoughMemory = 8;
inline constexpr unsigned long kErrorOutOfMemory = 14;
inline constexpr unsigned long kErrorNoMoreFiles = 18;
inline constexpr unsigned long kErrorGenFailure = 31;
inline constexpr unsigned long kErrorBadNetPath = 53;
inline constexpr unsigned long kErrorInvalidParameter = 87;
inline constexpr unsigned long kErrorInsufficientBuffer = 122;
inline constexpr unsigned long kErrorFilenameTooLong = 206;
inline constexpr unsigned long kErrorTimeout = 1460;
inline constexpr unsigned long kErrorServerUnavailable = 1722;
inline constexpr unsigned long kErrorInvalidPrinterName = 1801;

// True for the last errors that mean the system ran out of memory or of
// file handles: a search or read that failed with one of them says nothing
// about what the directory or file holds.
constexpr bool IsResourceExhaustion(unsigned long error) noexcept
{
    return error == kErrorNotEnoughMemory || error == kErrorOutOfMemory ||
           error == kErrorTooManyOpenFiles;
}

// Attribute bits of a directory entry.
inline constexpr unsigned long kAttrReadOnly = 0x01;
inline constexpr unsigned long kAttrDirectory = 0x10;
inline constexpr unsigned long kAttrArchive = 0x20;
inline constexpr unsigned long kAttrNormal = 0x80;

// Bytes a call's spooler scope keeps for the backend.
inline constexpr std::size_t kSpoolerCallRoom = 512;

// The questions one QPI_GetInfo call asks the spooler: the deadline they
// share (on the clock of ClockMs), and room where the backend keeps, for
// this call alone, what its first question learned, so that the second
// does not learn it again (the POSIX backend keeps the scheduler's
// address there: a host name is resolved once per call). The call makes
// it on its own stack with SpoolerCall; it holds nothing that needs
// releasing, and nothing of it outlives the call.
struct PlatSpoolerCall {
    unsigned long long deadline;
    alignas(8) unsigned char backend[kSpoolerCallRoom];
};

// A fresh scope whose questions end at `deadline`.
inline PlatSpoolerCall SpoolerCall(unsigned long long deadline) noexcept
{
    PlatSpoolerCall call{};
    call.deadline = deadline;
    return call;
}

// Opaque module handle: the instance handed to the attach notification.
using PlatModule = void *;

struct PlatFind;
struct PlatFile;
struct PlatPrinter;

struct PlatFindEntry {
    char name[kMaxPath];      // name only, no directory
    unsigned long attributes; // kAttr* bits
};

// The services that can fail, each as
//   X(result, name, (parameters), (arguments))
//
// Every one of them, on every backend, treats a null pointer where it
// needs one (and a capacity of 0) as Windows' own functions do: it fails
// at once, with the last error kErrorInvalidParameter.
//
// GetModuleFileName: copies the full path of `module` into `buf` (capacity
//   `cap`); returns the characters copied without terminator, 0 on
//   failure. A result equal to `cap` means the path was cut.
// Alloc: a zero-filled block of `size` bytes, or null. Which blocks come
//   from here and which from the C heap: see the note in owners.h.
// FindFirst: starts a search for `pattern` (a directory, the separator and
//   a name pattern in which '?' stands for one character, none before a
//   '.' or at the end) and fills `entry` with the first entry; null when
//   nothing matches or the search cannot start, with the last error set:
//   one that IsResourceExhaustion accepts when memory or file handles ran
//   out, another one otherwise.
// FindNext: fills `entry` with the next entry; 1, or 0 at the end or when
//   the listing cannot go on, with the last error set as for FindFirst.
// ReadProfileString: the value of `key` in the first section `section` of
//   the profile file `path`, with the platform's rules for blanks, quotes
//   and comments; at most `size` - 1 characters and a terminator go to
//   `buf`, `deflt` instead when the key, section or file is missing.
//   Returns the characters copied, without terminator. Every call sets the
//   last error: 0 when the file was read, one that IsResourceExhaustion
//   accepts when it could not be read for want of memory or file handles,
//   another one when it is missing or unreadable for any other reason.
// FileOpen: opens an existing regular file for reading, shared with other
//   readers and writers; null on failure. Its bytes come as they are in the
//   file: the entry reader applies the text rules (a carriage return
//   directly before a line feed is dropped, a Ctrl-Z byte ends the
//   contents) on every platform alike.
// FileRead: the next block of the file in *data (valid until the next read
//   or the close), at most one byte more than the file's size at the open
//   or, once the file yielded more than that, kFileBlockSize;
//   its length (at least 1), 0 at the end, kReadError.
// OpenPrinter: opens the spooler's printer `name` as one question of the
//   call `call`, giving up once the clock of ClockMs reaches its
//   deadline; 1, or 0 with the last error set. A spooler whose calls
//   cannot be bounded may not heed the deadline.
// GetPrinterLevel2: the printer's level-2 record into `buf` (capacity
//   `cb`); 1, or 0 with the last error set, kErrorInsufficientBuffer
//   meaning that *needed holds the size the record takes.
#define QPI_PLATFORM_FALLIBLE(X)                                               \
    X(unsigned long, GetModuleFileName,                                        \
      (PlatModule module, char *buf, unsigned long cap), (module, buf, cap))   \
    X(void *, Alloc, (std::size_t size), (size))                               \
    X(PlatFind *, FindFirst, (const char *pattern, PlatFindEntry *entry),      \
      (pattern, entry))                                                        \
    X(int, FindNext, (PlatFind * find, PlatFindEntry * entry), (find, entry))  \
    X(unsigned long, ReadProfileString,                                        \
      (const char *section, const char *key, const char *deflt, char *buf,     \
       unsigned long size, const char *path),                                  \
      (section, key, deflt, buf, size, path))                                  \
    X(PlatFile *, FileOpen, (const char *path), (path))                        \
    X(long, FileRead, (PlatFile * file, const char **data), (file, data))      \
    X(int, OpenPrinter,                                                        \
      (const char *name, PlatSpoolerCall *call, PlatPrinter **printer),        \
      (name, call, printer))                                                   \
    X(int, GetPrinterLevel2,                                                   \
      (PlatPrinter * printer, void *buf, unsigned long cb,                     \
       unsigned long *needed),                                                 \
      (printer, buf, cb, needed))

// The services that release what the fallible ones gave, or only look at
// it; each accepts null where it takes a handle or block.
//
// PrinterDriverName: the driver name in a record from GetPrinterLevel2;
//   may be null when the spooler has none.
// LastError: the calling thread's last error from a platform call, as a
//   Windows error number. Each backend sets and reads it in one file, its
//   error translator (sys/error.cpp, the errno table; win32/error.cpp).
// ClockMs: milliseconds on a clock that never goes back (not the time of
//   day), for deadlines.
#define QPI_PLATFORM_INFALLIBLE(X)                                             \
    X(void, Free, (void *block), (block))                                      \
    X(void, FindClose, (PlatFind * find), (find))                              \
    X(void, FileClose, (PlatFile * file), (file))                              \
    X(const char *, PrinterDriverName, (const void *record), (record))         \
    X(void, ClosePrinter, (PlatPrinter * printer), (printer))                  \
    X(unsigned long, LastError, (), ())                                        \
    X(unsigned long long, ClockMs, (), ())

#define QPI_PLATFORM_SERVICES(X)                                               \
    QPI_PLATFORM_FALLIBLE(X)                                                   \
    QPI_PLATFORM_INFALLIBLE(X)

// One entry per service.
struct Platform {
#define QPI_PLATFORM_FIELD(result, name, params, args)                         \
    result(*Plat##name) params noexcept;
    QPI_PLATFORM_SERVICES(QPI_PLATFORM_FIELD)
#undef QPI_PLATFORM_FIELD
};

// The backend's own services.
namespace os {
#define QPI_PLATFORM_DECLARE(result, name, params, args)                       \
    result Plat##name params noexcept;
QPI_PLATFORM_SERVICES(QPI_PLATFORM_DECLARE)
#undef QPI_PLATFORM_DECLARE

// The separator between a directory and a name in a path.
char PlatPathSeparator() noexcept;
} // namespace os

// The table every Plat* call goes through.
extern const Platform *const kActivePlatform;

#define QPI_PLATFORM_CALL(result, name, params, args)                          \
    inline result Plat##name params noexcept                                   \
    {                                                                          \
        return kActivePlatform->Plat##name args;                               \
    }
QPI_PLATFORM_SERVICES(QPI_PLATFORM_CALL)
#undef QPI_PLATFORM_CALL

inline char PlatPathSeparator() noexcept
{
    return os::PlatPathSeparator();
}

} // namespace qpi

#endif // QPI_PLATFORM_H
