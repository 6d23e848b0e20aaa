// The malloc family of the memory benchmark, in front of the C library's
// own allocator (glibc exports it as __libc_*). A program's definitions
// take the place of the C library's for every caller in the process, the C
// library's own strdup and opendir and the C++ run-time's operator new
// included, so the total covers the blocks the platform backend takes
// straight from the C heap as well as those it takes through PlatAlloc.
// Sizes are counted as usable sizes, which is what a free can count off
// again.
//
// These functions run before any constructor and inside the C library, so
// they touch nothing but constant-initialised atomics and never allocate.
#include "heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// The C library's names: the replacements must be C functions with the
// C library's own signatures (glibc's headers declare them noexcept).
extern "C" {
void *__libc_malloc(std::size_t size) noexcept;
void *__libc_calloc(std::size_t count, std::size_t size) noexcept;
void *__libc_realloc(void *block, std::size_t size) noexcept;
void *__libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void *__libc_valloc(std::size_t size) noexcept;
void *__libc_pvalloc(std::size_t size) noexcept;
void __libc_free(void *block) noexcept;
}

namespace {

constinit std::atomic<long> g_live{0};
constinit std::atomic<long> g_base{0};
constinit std::atomic<long> g_peak{0};

long UsableSize(void *block) noexcept
{
    return static_cast<long>(malloc_usable_size(block));
}

void *Taken(void *block) noexcept
{
    if (block == nullptr)
        return nullptr;
    long now = g_live += UsableSize(block);
    long peak = g_peak;
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void Given(void *block) noexcept
{
    if (block != nullptr)
        g_live -= UsableSize(block);
}

} // namespace

namespace qpibench {

void HeapCounterReset() noexcept
{
    long now = g_live;
    g_base = now;
    g_peak = now;
}

long HeapCounterPeakBytes() noexcept
{
    return g_peak - g_base;
}

} // namespace qpibench

extern "C" {

void *malloc(std::size_t size) noexcept
{
    return Taken(__libc_malloc(size));
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    return Taken(__libc_calloc(count, size));
}

void free(void *block) noexcept
{
    Given(block);
    __libc_free(block);
}

void *realloc(void *block, std::size_t size) noexcept
{
    if (block == nullptr)
        return malloc(size);
    if (size == 0) {
        // glibc's realloc frees the block and returns NULL.
        free(block);
        return nullptr;
    }
    long before = UsableSize(block);
    void *moved = __libc_realloc(block, size);
    if (moved == nullptr)
        return nullptr; // the old block stays
    g_live -= before;
    return Taken(moved);
}

void *memalign(std::size_t alignment, std::size_t size) noexcept
{
    return Taken(__libc_memalign(alignment, size));
}

void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return Taken(__libc_memalign(alignment, size));
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *out = Taken(block);
    return 0;
}

void *valloc(std::size_t size) noexcept
{
    return Taken(__libc_valloc(size));
}

void *pvalloc(std::size_t size) noexcept
{
    return Taken(__libc_pvalloc(size));
}

} // extern "C"
