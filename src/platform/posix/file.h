// Plain files on POSIX systems, as every reader of the library opens and
// reads them.
#ifndef QPI_POSIX_FILE_H
#define QPI_POSIX_FILE_H

#include <cstddef>

namespace qpi::posix {

// Opens `path` read-only, without blocking and without becoming the
// caller's terminal, and keeps it only when it is a regular file: a FIFO
// or device put in a file's place can neither hang nor feed the reader.
// Returns the descriptor, or -1 with errno set: open's error (EMFILE and
// ENFILE when no descriptor is left), or EINVAL for an entry that is not a
// regular file.
int OpenRegularFile(const char *path) noexcept;

// read(), taken up again when a signal interrupts it. The bytes read, 0 at
// the end, or -1 on an error.
long ReadFile(int fd, void *buf, std::size_t size) noexcept;

void CloseFile(int fd) noexcept;

// A descriptor from OpenRegularFile, closed when the owner goes.
class File {
  public:
    explicit File(const char *path) noexcept : fd_(OpenRegularFile(path)) {}
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File()
    {
        if (fd_ >= 0)
            CloseFile(fd_);
    }
    int fd() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Hands the descriptor over; the owner no longer closes it.
    int release() noexcept
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

} // namespace qpi::posix

#endif // QPI_POSIX_FILE_H
