// Opening libcups on first use, without a lock; see libcups.h.
#include "platform/cups/libcups.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "platform/posix/syscalls.h"

namespace qpi::os {

namespace {

// Where the published table stands. Only the call that moves kEmpty to
// kWriting writes g_published, and every reader reads it only after
// seeing kReady: no two threads ever touch it at once.
enum : int { kEmpty, kWriting, kReady };
std::atomic<int> g_state{kEmpty};
CupsApi g_published;

// The loader's two calls, in one place each.
void *OpenCups() noexcept
{
    return SysDlopen(QPI_LIBCUPS_NAME, RTLD_NOW | RTLD_LOCAL);
}

void *FindSymbol(void *handle, const char *name) noexcept
{
    return SysDlsym(handle, name);
}

// Resolves `name` into *field.
template <typename Fn>
bool Resolve(void *handle, const char *name, Fn *field) noexcept
{
    void *sym = FindSymbol(handle, name);
    if (sym == nullptr)
        return false;
    std::memcpy(field, &sym, sizeof sym);
    return true;
}

// Every function of the table from `handle`; false when one is missing,
// with the loader's message left for dlerror.
bool ResolveAll(void *handle, CupsApi *api) noexcept
{
#define QPI_CUPS_RESOLVE(name)                                                 \
    if (!Resolve(handle, #name, &api->name))                                   \
        return false;
    QPI_CUPS_FUNCTIONS(QPI_CUPS_RESOLVE)
#undef QPI_CUPS_RESOLVE
    return true;
}

} // namespace

bool LoadCups(CupsApi *api) noexcept
{
    int state = g_state.load(std::memory_order_acquire);
    if (state == kReady) {
        *api = g_published;
        return true;
    }
    // Not published yet: this call opens libcups itself. The handle is
    // never closed (see libcups.h); opening it again only counts up. A
    // failure is not kept: it may have been passing (no file descriptor
    // left to open the file with), and the next call tries again.
    void *handle = OpenCups();
    if (handle == nullptr || !ResolveAll(handle, api))
        return false;
    int expected = kEmpty;
    if (g_state.compare_exchange_strong(expected, kWriting,
                                        std::memory_order_acquire)) {
        g_published = *api;
        g_state.store(kReady, std::memory_order_release);
    }
    return true;
}

const char *CupsLoadError() noexcept
{
    CupsApi api;
    dlerror();
    void *handle = OpenCups();
    if (handle != nullptr && ResolveAll(handle, &api))
        return "";
    const char *why = dlerror();
    return why != nullptr ? why : "unknown error";
}

} // namespace qpi::os
