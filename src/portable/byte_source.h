// Where the readers take their bytes from: a callback that hands out the
// next block, in the manner of a stream reader's refill function. A file
// is one source; memory cut into blocks of chosen sizes is another (the tests'
// and fuzzers' MemorySource), so that a block end can be put anywhere.
#ifndef QPI_PORTABLE_BYTE_SOURCE_H
#define QPI_PORTABLE_BYTE_SOURCE_H

#include <cstddef>

#include "platform/platform.h"

namespace qpi {

struct ByteSource {
    // Sets *data to the next block and returns its length (at least 1);
    // returns 0 at the end and kReadError when a read fails. The block
    // stays valid until the next call.
    long (*next)(void *context, const char **data) noexcept;
    void *context;

    long Next(const char **data) const noexcept { return next(context, data); }
};

// A text file of the platform as a source.
inline ByteSource TextFileSource(PlatTextFile *file) noexcept
{
    return {[](void *context, const char **data) noexcept {
                return PlatTextRead(static_cast<PlatTextFile *>(context), data);
            },
            file};
}

} // namespace qpi

#endif // QPI_PORTABLE_BYTE_SOURCE_H
