// What the process holds of the system: descriptors, mappings and heap
// bytes, for tests that must see a call give back all it took.
#ifndef QPI_PROCESS_RESOURCES_H
#define QPI_PROCESS_RESOURCES_H

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace qpitest {

struct ProcessResources {
    long descriptors;
    long mappings;
    std::size_t heapBytes; // in use, as the C library's allocator counts them

    bool operator==(const ProcessResources &) const = default;
};

// Whether the C library's allocator serves this process. A sanitizer
// brings its own, and Valgrind puts its own in with LD_PRELOAD (its
// vgpreload_* libraries); both map memory as they go.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerAllocator = true;
#else
inline constexpr bool kSanitizerAllocator = false;
#endif
#else
inline constexpr bool kSanitizerAllocator = false;
#endif

inline bool CLibraryAllocator()
{
    const char *preload = std::getenv("LD_PRELOAD");
    return !kSanitizerAllocator &&
           (preload == nullptr || std::strstr(preload, "vgpreload") == nullptr);
}

// The C library counts the bytes of its cache of freed blocks (tcache) as
// in use, so the heap bytes tell only when the cache is off: the tests set
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0 for that. Under a sanitizer
// or Valgrind, whose allocators the C library does not see, they are not
// counted; their own leak checks stand in.
inline bool HeapBytesCounted()
{
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    return CLibraryAllocator() && tunables != nullptr &&
           std::strstr(tunables, "glibc.malloc.tcache_count=0") != nullptr;
}

// Counted without allocating anything that outlives the count; the heap
// bytes are 0 unless HeapBytesCounted, the mappings 0 unless
// CLibraryAllocator.
inline ProcessResources CurrentResources()
{
    ProcessResources r = {0, 0, 0};
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (const dirent *de = readdir(dir))
            if (de->d_name[0] != '.')
                r.descriptors++;
        closedir(dir);
    }
    int fd = CLibraryAllocator() ? open("/proc/self/maps", O_RDONLY | O_CLOEXEC)
                                 : -1;
    if (fd >= 0) {
        char buf[4096];
        ssize_t got;
        while ((got = read(fd, buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < got; i++)
                r.mappings += buf[i] == '\n';
        close(fd);
    }
    if (HeapBytesCounted())
        r.heapBytes = mallinfo2().uordblks;
    return r;
}

} // namespace qpitest

#endif // QPI_PROCESS_RESOURCES_H
