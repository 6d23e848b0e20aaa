// The errno <-> Windows error number table of the POSIX backend, and its
// two directions; see error.h.
#include "platform/sys/error.h"

#include <errno.h>

#include "platform/platform.h"

namespace qpi::os {
namespace {

// The errno each Windows error number travels as, both ways; the first
// pair of a Windows number is the errno it is set as. The errnos the
// system calls leave (the search's, the profile reader's) are read back
// through it too: a file or directory that is not there is 2, as
// Windows' own file calls report it, and a printer the spooler does not
// know travels as an errno no file call leaves.
struct ErrorPair {
    int posix;
    unsigned long windows;
};
constexpr ErrorPair kErrors[] = {
    {EACCES, kErrorAccessDenied},
    {ENOMEM, kErrorNotEnoughMemory},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EIO, kErrorGenFailure},
    {EINVAL, kErrorInvalidParameter},
    {ERANGE, kErrorInsufficientBuffer},
    {ECONNREFUSED, kErrorServerUnavailable},
    {ENOENT, kErrorFileNotFound},
    {ENXIO, kErrorInvalidPrinterName},
    {ENAMETOOLONG, kErrorFilenameTooLong},
    {EHOSTUNREACH, kErrorBadNetPath},
    {ETIMEDOUT, kErrorTimeout},
};

int ErrnoOfError(unsigned long error) noexcept
{
    for (const ErrorPair &pair : kErrors)
        if (pair.windows == error)
            return pair.posix;
    return EIO;
}

} // namespace

unsigned long ErrorOfErrno(int code) noexcept
{
    if (code == 0)
        return 0;
    for (const ErrorPair &pair : kErrors)
        if (pair.posix == code)
            return pair.windows;
    return kErrorGenFailure;
}

int Fail(unsigned long error) noexcept
{
    errno = ErrnoOfError(error);
    return 0;
}

bool IsExhaustionErrno(int code) noexcept
{
    return IsResourceExhaustion(ErrorOfErrno(code));
}

unsigned long PlatLastError() noexcept
{
    return ErrorOfErrno(errno);
}

} // namespace qpi::os
