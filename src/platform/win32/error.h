// The Windows backend's one error translator. The calling thread's last
// error is the system's own (GetLastError), which already holds the
// Windows numbers the library reports, so there is no table to keep: the
// backend's own failures (not the system's) set it here, and
// PlatLastError (error.cpp) reads it.
#ifndef QPI_WIN32_ERROR_H
#define QPI_WIN32_ERROR_H

#include <windows.h>

namespace qpi::os {

// Sets the calling thread's last error to `error`; returns 0, the failed
// result of every fallible service.
inline int Fail(unsigned long error) noexcept
{
    SetLastError(static_cast<DWORD>(error));
    return 0;
}

// Keeps the calling thread's last error as it was across the calls made
// while it lives.
class KeptLastError {
  public:
    KeptLastError() noexcept : saved_(GetLastError()) {}
    KeptLastError(const KeptLastError &) = delete;
    KeptLastError &operator=(const KeptLastError &) = delete;
    ~KeptLastError() { SetLastError(saved_); }

  private:
    DWORD saved_;
};

} // namespace qpi::os

#endif // QPI_WIN32_ERROR_H
