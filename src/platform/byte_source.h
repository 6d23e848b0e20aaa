// Where the readers take their bytes from: a callback that hands out the
// next block, in the manner of a stream reader's refill function. A file
// is one source; memory cut into blocks of chosen sizes is another, so that
// tests and fuzzers can put a block end anywhere.
#ifndef QPI_PLATFORM_BYTE_SOURCE_H
#define QPI_PLATFORM_BYTE_SOURCE_H

#include <cstddef>
#include <span>
#include <string_view>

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

// Bytes in memory, handed out in blocks whose sizes are taken from `cuts`
// in turn, over and over; without cuts, in one block.
class MemorySource {
  public:
    explicit MemorySource(std::string_view bytes,
                          std::span<const std::size_t> cuts = {}) noexcept
        : bytes_(bytes), cuts_(cuts)
    {
    }

    ByteSource source() noexcept { return {&MemorySource::Next, this}; }

  private:
    static long Next(void *context, const char **data) noexcept
    {
        auto *self = static_cast<MemorySource *>(context);
        if (self->bytes_.empty())
            return 0;
        std::size_t n = self->bytes_.size();
        if (!self->cuts_.empty()) {
            std::size_t cut = self->cuts_[self->cut_++ % self->cuts_.size()];
            if (cut != 0 && cut < n)
                n = cut;
        }
        *data = self->bytes_.data();
        self->bytes_.remove_prefix(n);
        return static_cast<long>(n);
    }

    std::string_view bytes_;
    std::span<const std::size_t> cuts_;
    std::size_t cut_ = 0;
};

} // namespace qpi

#endif // QPI_PLATFORM_BYTE_SOURCE_H
