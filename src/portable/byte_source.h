// Where the readers take their bytes from: a callback that hands out the
// next block, in the manner of a stream reader's refill function. A file
// is one source; memory cut into blocks of chosen sizes is another (the tests'
// and fuzzers' MemorySource), so that a block end can be put anywhere.
#ifndef QPI_PORTABLE_BYTE_SOURCE_H
#define QPI_PORTABLE_BYTE_SOURCE_H

#include <cstddef>

namespace qpi {

// Bytes a text or profile file is read in at a time.
inline constexpr std::size_t kTextBlockSize = 64 * 1024;

// A read that failed, from a text file or a byte source.
inline constexpr long kReadError = -2;

struct ByteSource {
    // Sets *data to the next block and returns its length (at least 1);
    // returns 0 at the end and kReadError when a read fails. The block
    // stays valid until the next call.
    long (*next)(void *context, const char **data) noexcept;
    void *context;

    long Next(const char **data) const noexcept { return next(context, data); }
};

} // namespace qpi

#endif // QPI_PORTABLE_BYTE_SOURCE_H
