// The attach notification and the library instance it records: part of
// the query interface. Each backend's entry file (posix/entry.cpp,
// win32/entry.cpp) is only the platform's door into it, and the one call
// from a backend up to the core.
#ifndef QPI_ATTACH_H
#define QPI_ATTACH_H

#include "platform/platform.h"

namespace qpi {

inline constexpr unsigned long kProcessAttach = 1;

// The platform's entry calls this with the module handle and the reason
// for every attach and detach. The handle of a process attach becomes the
// library instance. Always returns 1 (success).
int AttachNotify(PlatModule hModule, unsigned long reason) noexcept;

// The module handle recorded at process attach; null before.
PlatModule LibraryInstance() noexcept;

} // namespace qpi

#endif // QPI_ATTACH_H
