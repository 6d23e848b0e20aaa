// The Windows backend's one error translator. The calling thread's last
// error is the system's own (GetLastError), which already holds the
// Windows numbers the library reports, so there is no table to keep: only
// the one way a failure of this backend's own (not the system's) sets it.
#ifndef QPI_WIN32_ERROR_H
#define QPI_WIN32_ERROR_H

namespace qpi::os {

// Sets the calling thread's last error to `error`; returns 0, the failed
// result of every fallible service.
int Fail(unsigned long error) noexcept;

} // namespace qpi::os

#endif // QPI_WIN32_ERROR_H
