// Regular files, opened and read as every POSIX reader of the library
// reads one: the description files (PlatFileOpen), the profile reader's
// files and the CUPS client's settings.
#ifndef QPI_SYS_FILE_H
#define QPI_SYS_FILE_H

#include <cstddef>

#include "common/byte_source.h"
#include "common/unique.h"

namespace qpi::os {

// Opens `path` read-only, without blocking and without becoming the
// caller's terminal, and keeps it only when it is a regular file: a FIFO
// or device put in a file's place can neither hang nor feed the reader.
// Returns the descriptor, or -1 with errno set: open's error (EMFILE and
// ENFILE when no descriptor is left), or EINVAL for an entry that is not a
// regular file. With `size`, the file's size as it was opened goes there.
int OpenRegularFile(const char *path, long long *size = nullptr) noexcept;

// read(), taken up again when a signal interrupts it. The bytes read, 0 at
// the end, or -1 with errno set.
long ReadFile(int fd, void *buf, std::size_t size) noexcept;

void CloseFile(int fd) noexcept;

// A descriptor from OpenRegularFile, closed when the owner goes.
using File = Unique<int, CloseFile, -1>;

// A regular file read a block at a time, into a block of the C heap (why
// not PlatAlloc's: see the memory note in owners.h). The first block is
// one byte larger than the file was at the open (ReadBlockSize); a file
// that yields more than that goes on in blocks of kFileBlockSize. A plain
// aggregate, so that a block from malloc can hold it as it is.
struct BlockFile {
    int fd;
    bool failed; // a read failed
    bool grow;   // the last read filled a block smaller than kFileBlockSize
    std::size_t cap;
    char *block; // cap bytes
};

// Opens `path` as OpenRegularFile does and takes its first block; false
// with errno set (ENOMEM when there is no block), and nothing to close.
bool OpenBlockFile(BlockFile *file, const char *path) noexcept;

// The next block of the file in *data, valid until the next read or the
// close: its length (at least 1), 0 at the end, or kReadError with errno
// set, and kReadError from then on.
long ReadBlock(BlockFile *file, const char **data) noexcept;

// Closes a file that OpenBlockFile opened, and frees its block.
void CloseBlockFile(BlockFile *file) noexcept;

} // namespace qpi::os

#endif // QPI_SYS_FILE_H
