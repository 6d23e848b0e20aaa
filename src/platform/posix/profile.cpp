// The profile-reading service of the POSIX backend: the project's own
// reader, which follows the rules Windows applies (portable/profile.cpp)
// and sees only bytes, over a file read by the one block reader: a regular
// file only (never a FIFO or a device, which could hang the caller),
// opened without blocking.
#include <errno.h>

#include "platform/platform.h"
#include "platform/sys/file.h"
#include "portable/profile.h"

namespace qpi::os {
namespace {

// A file as a byte source. Why it cannot be read goes to error(): the
// errno of its opening or reading, 0 when it read to its end or was left
// before it.
class FileSource {
  public:
    explicit FileSource(const char *path) noexcept
        : open_(OpenBlockFile(&file_, path)), error_(open_ ? 0 : errno)
    {
    }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    ~FileSource()
    {
        if (open_)
            CloseBlockFile(&file_);
    }

    explicit operator bool() const noexcept { return open_; }
    int error() const noexcept { return error_; }
    ByteSource source() noexcept { return {&FileSource::Next, this}; }

  private:
    static long Next(void *context, const char **data) noexcept
    {
        auto *self = static_cast<FileSource *>(context);
        long got = ReadBlock(&self->file_, data);
        if (got < 0)
            self->error_ = errno;
        return got;
    }

    BlockFile file_{};
    bool open_;
    int error_;
};

} // namespace

// Sets errno: 0 when the file was read, to its end or to the key; when it
// could not be, the error of its opening or reading (EMFILE and ENFILE
// when no descriptor was left, EINVAL for an entry that is not a regular
// file), or ENOMEM when there was no memory to read it with.
unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size,
                                    const char *path) noexcept
{
    if (buf == nullptr || size == 0) {
        errno = EINVAL;
        return 0;
    }
    unsigned long n;
    int error;
    {
        FileSource file(path);
        ByteSource source = file.source();
        n = portable::ReadProfileStringFrom(file ? &source : nullptr, section,
                                            key, deflt, buf, size);
        error = file.error();
    }
    // Set once the file is closed, so that nothing can overwrite it.
    errno = error;
    return n;
}

} // namespace qpi::os
