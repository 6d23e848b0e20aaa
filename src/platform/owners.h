// Owners of what the platform hands out: each releases its block or handle
// when it goes out of scope, on every path.
//
// Memory. The core's blocks and the backends' own (a search's names, a
// printer's handle and driver name) come from PlatAlloc, so that a fault
// layer in front of the platform counts and can fail every one of them.
// One kind comes from the C heap instead: the blocks an open file is read
// into (a description file's, and on POSIX a profile file's, both by the
// block reader of sys/file.h). Not getting one is a failed FileOpen or
// ReadProfileString, which a fault layer fails as such, whereas a failed
// Alloc must reach its caller as running out of memory.
#ifndef QPI_PLATFORM_OWNERS_H
#define QPI_PLATFORM_OWNERS_H

#include <cstddef>
#include <utility>

#include "common/unique.h"
#include "platform/platform.h"

namespace qpi {

// A zero-filled block from the platform's allocator.
class Block {
  public:
    Block() noexcept = default;
    explicit Block(std::size_t size) noexcept
        : data_(static_cast<char *>(PlatAlloc(size))),
          size_(data_ != nullptr ? size : 0)
    {
    }
    Block(Block &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0))
    {
    }
    Block &operator=(Block &&other) noexcept
    {
        if (this != &other) {
            PlatFree(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    ~Block() { PlatFree(data_); }

    char *get() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }

  private:
    char *data_ = nullptr;
    std::size_t size_ = 0;
};

// A platform handle of type T that `Close` releases.
template <typename T, void (*Close)(T *) noexcept>
using Handle = Unique<T *, Close, nullptr>;

using Search = Handle<PlatFind, PlatFindClose>;
using FileHandle = Handle<PlatFile, PlatFileClose>;
using Printer = Handle<PlatPrinter, PlatClosePrinter>;

} // namespace qpi

#endif // QPI_PLATFORM_OWNERS_H
