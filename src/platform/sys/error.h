// The one error translator of the POSIX backend and its CUPS client.
// Callers of the library see Windows error numbers on every platform; on
// POSIX the calling thread's last error is errno, as for any system call,
// and one table (error.cpp) turns each into the other.
//
// Every failure of the backend sets errno through Fail (a Windows number
// in, its errno out), or leaves the errno of the system call that failed,
// or sets one of the table's errnos itself (the search: ENOENT when
// nothing matched, ENAMETOOLONG for a directory too long to hold, ENOMEM);
// PlatLastError reads each back as a Windows number. Code that
// has to judge an errno itself asks the table too (IsExhaustionErrno,
// ErrorOfErrno) rather than naming errnos of its own.
#ifndef QPI_SYS_ERROR_H
#define QPI_SYS_ERROR_H

namespace qpi::os {

// The Windows error number an errno reads back as: 0 for 0,
// kErrorGenFailure for one the table does not hold.
unsigned long ErrorOfErrno(int code) noexcept;

// Sets the calling thread's last error to `error` (as the errno it travels
// as; EIO for a number the table does not hold). Returns 0, the failed
// result of every fallible service.
int Fail(unsigned long error) noexcept;

// True for an errno that means the system ran out of memory or of file
// descriptors: IsResourceExhaustion of its Windows number.
bool IsExhaustionErrno(int code) noexcept;

} // namespace qpi::os

#endif // QPI_SYS_ERROR_H
