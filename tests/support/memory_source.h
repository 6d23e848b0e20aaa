// Bytes in memory as a byte source, for the tests and the fuzzers: the
// readers see block ends wherever a case puts them.
#ifndef QPI_TEST_MEMORY_SOURCE_H
#define QPI_TEST_MEMORY_SOURCE_H

#include <cstddef>
#include <span>
#include <string_view>

#include "common/byte_source.h"

namespace qpi {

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

#endif // QPI_TEST_MEMORY_SOURCE_H
