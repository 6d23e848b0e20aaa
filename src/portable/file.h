// Plain files, opened and read as every reader of the project does. Built
// on every platform: the C run-time's open/read/fstat serve both.
#ifndef QPI_PORTABLE_FILE_H
#define QPI_PORTABLE_FILE_H

#include <cstddef>

#include "common/unique.h"
#include "platform/platform.h"

namespace qpi::portable {

// Opens `path` read-only, without blocking and without becoming the
// caller's terminal, and keeps it only when it is a regular file: a FIFO
// or device put in a file's place can neither hang nor feed the reader.
// Returns the descriptor, or -1 with errno set: open's error (EMFILE and
// ENFILE when no descriptor is left), or EINVAL for an entry that is not a
// regular file. With `size`, the file's size as it was opened goes there.
int OpenRegularFile(const char *path, long long *size = nullptr) noexcept;

// read(), taken up again when a signal interrupts it. The bytes read, 0 at
// the end, or -1 on an error.
long ReadFile(int fd, void *buf, std::size_t size) noexcept;

void CloseFile(int fd) noexcept;

// The block to read a file of `size` bytes (as its open found it) in: one
// byte more than the file, so that a read that fills it shows that the
// file holds more than its size said, up to kTextBlockSize. A size of 0
// (procfs, some FUSE and network file systems) says nothing about the
// contents: such a file gets kTextBlockSize.
constexpr std::size_t ReadBlockSize(long long size) noexcept
{
    if (size <= 0)
        return kTextBlockSize;
    return static_cast<unsigned long long>(size) < kTextBlockSize
               ? static_cast<std::size_t>(size) + 1
               : kTextBlockSize;
}

// True when a read of `got` bytes filled a block of `cap` smaller than
// kTextBlockSize: the file yields more than its size at the open said
// (it grew, or its size was not its length), and the rest is read in
// blocks of kTextBlockSize.
constexpr bool OutgrewBlock(long got, std::size_t cap) noexcept
{
    return got > 0 && static_cast<std::size_t>(got) == cap &&
           cap < kTextBlockSize;
}

// A descriptor from OpenRegularFile, closed when the owner goes.
using File = Unique<int, CloseFile, -1>;

} // namespace qpi::portable

#endif // QPI_PORTABLE_FILE_H
