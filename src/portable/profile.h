// The project's own profile (INI) reader, with the rules Windows applies
// when it looks up one key in one section (see profile.cpp).
#ifndef QPI_PORTABLE_PROFILE_H
#define QPI_PORTABLE_PROFILE_H

#include "portable/byte_source.h"

namespace qpi::portable {

// GetPrivateProfileString for one key of one section of the file `path`.
// Sets errno: 0 when the file was read, to its end or to the key; when it
// could not be, the error of its opening or reading (EMFILE and ENFILE
// when no descriptor was left, EINVAL for an entry that is not a regular
// file), or ENOMEM when there was no memory to read it with.
unsigned long ReadProfileString(const char *section, const char *key,
                                const char *deflt, char *buf,
                                unsigned long size, const char *path) noexcept;

// The same over the bytes of `source`, or `deflt` when it is null; a
// source whose read fails counts as a missing file.
unsigned long ReadProfileStringFrom(const ByteSource *source,
                                    const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size) noexcept;

} // namespace qpi::portable

#endif // QPI_PORTABLE_PROFILE_H
