// The project's own profile (INI) reader, with the rules Windows applies
// when it looks up one key in one section (see profile.cpp): a pure
// function of the bytes it is handed.
#ifndef QPI_PORTABLE_PROFILE_H
#define QPI_PORTABLE_PROFILE_H

#include "common/byte_source.h"

namespace qpi::portable {

// GetPrivateProfileString for one key of one section, over the bytes of
// `source`, or `deflt` when it is null; a source whose read fails counts
// as a missing file. The POSIX backend's PlatReadProfileString reads a
// file through it.
unsigned long ReadProfileStringFrom(const ByteSource *source,
                                    const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size) noexcept;

} // namespace qpi::portable

#endif // QPI_PORTABLE_PROFILE_H
