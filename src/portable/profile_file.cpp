// The profile reader over a file: the file is opened as a regular file
// (never a FIFO or a device, which could hang the caller) and read a
// block at a time into a block sized by the file (kTextBlockSize once the
// file yields more than its size said), and the lookup itself is
// ReadProfileStringFrom's (profile.cpp), which sees only bytes.
#include <cerrno>
#include <stdlib.h>

#include "portable/file.h"
#include "portable/profile.h"

namespace qpi::portable {
namespace {

// A file as a source, read into a block of the C heap (not PlatAlloc's:
// see the memory note in owners.h).
class FileSource {
  public:
    explicit FileSource(const char *path) noexcept
    {
        long long size = 0;
        file_.reset(OpenRegularFile(path, &size));
        if (!file_) {
            error_ = errno;
            return;
        }
        blockSize_ = ReadBlockSize(size);
        block_ = static_cast<char *>(malloc(blockSize_));
        if (block_ == nullptr)
            error_ = ENOMEM;
    }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    ~FileSource() { free(block_); }

    explicit operator bool() const noexcept { return block_ != nullptr; }
    // Why the file cannot be read (an errno), 0 when it can.
    int error() const noexcept { return error_; }
    ByteSource source() noexcept { return {&FileSource::Next, this}; }

  private:
    static long Next(void *context, const char **data) noexcept
    {
        auto *self = static_cast<FileSource *>(context);
        if (self->grow_) {
            // Without the larger block the small one still reads the
            // file, only in more reads.
            self->grow_ = false;
            if (auto *large = static_cast<char *>(malloc(kTextBlockSize))) {
                free(self->block_);
                self->block_ = large;
                self->blockSize_ = kTextBlockSize;
            }
        }
        long got = ReadFile(self->file_.get(), self->block_, self->blockSize_);
        if (got < 0) {
            self->error_ = errno != 0 ? errno : EIO;
            return kReadError;
        }
        self->grow_ = OutgrewBlock(got, self->blockSize_);
        *data = self->block_;
        return got;
    }

    File file_;
    char *block_ = nullptr;
    std::size_t blockSize_ = 0;
    bool grow_ = false; // the last read filled a block below kTextBlockSize
    int error_ = 0;
};

} // namespace

unsigned long ReadProfileString(const char *section, const char *key,
                                const char *deflt, char *buf,
                                unsigned long size, const char *path) noexcept
{
    if (buf == nullptr || size == 0) {
        errno = EINVAL;
        return 0;
    }
    // Only a regular file is read, opened without blocking, so that a FIFO
    // cannot hang the caller.
    unsigned long n;
    int error;
    {
        FileSource file(path);
        ByteSource source = file.source();
        n = ReadProfileStringFrom(file ? &source : nullptr, section, key, deflt,
                                  buf, size);
        error = file.error();
    }
    // Set once the file is closed, so that nothing can overwrite it.
    errno = error;
    return n;
}

} // namespace qpi::portable
