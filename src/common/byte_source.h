// Where the readers take their bytes from: a callback that hands out the
// next block, in the manner of a stream reader's refill function. A file
// is one source; memory cut into blocks of chosen sizes is another (the tests'
// and fuzzers' MemorySource), so that a block end can be put anywhere.
// Also the block sizes a file is read in, one rule for every file reader.
#ifndef QPI_COMMON_BYTE_SOURCE_H
#define QPI_COMMON_BYTE_SOURCE_H

#include <cstddef>

namespace qpi {

// Bytes a description or profile file is read in at a time, at most.
inline constexpr std::size_t kFileBlockSize = 64 * 1024;

// A read that failed, from a file or a byte source.
inline constexpr long kReadError = -2;

struct ByteSource {
    // Sets *data to the next block and returns its length (at least 1);
    // returns 0 at the end and kReadError when a read fails. The block
    // stays valid until the next call.
    long (*next)(void *context, const char **data) noexcept;
    void *context;

    long Next(const char **data) const noexcept { return next(context, data); }
};

// The block to read a file of `size` bytes (as its open found it) in: one
// byte more than the file, so that a read that fills it shows that the
// file holds more than its size said, up to kFileBlockSize. A size of 0
// (procfs, some FUSE and network file systems) says nothing about the
// contents: such a file gets kFileBlockSize.
constexpr std::size_t ReadBlockSize(long long size) noexcept
{
    if (size <= 0)
        return kFileBlockSize;
    return static_cast<unsigned long long>(size) < kFileBlockSize
               ? static_cast<std::size_t>(size) + 1
               : kFileBlockSize;
}

// True when a read of `got` bytes filled a block of `cap` smaller than
// kFileBlockSize: the file yields more than its size at the open said
// (it grew, or its size was not its length), and the rest is read in
// blocks of kFileBlockSize.
constexpr bool OutgrewBlock(long got, std::size_t cap) noexcept
{
    return got > 0 && static_cast<std::size_t>(got) == cap &&
           cap < kFileBlockSize;
}

} // namespace qpi

#endif // QPI_COMMON_BYTE_SOURCE_H
