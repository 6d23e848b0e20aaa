// Opening libcups on first use; see cups.h.
#include "platform/posix/cups.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstring>

namespace qpi::os {

namespace {

pthread_once_t g_once = PTHREAD_ONCE_INIT;
CupsApi g_api;
bool g_loaded = false;
char g_error[512];

void SetError(const char *text) noexcept
{
    if (text == nullptr)
        text = "unknown error";
    std::size_t n = std::strlen(text);
    if (n >= sizeof g_error)
        n = sizeof g_error - 1;
    std::memcpy(g_error, text, n);
    g_error[n] = '\0';
}

// Resolves `name` into *field; false with the loader's message kept.
template <typename Fn> bool Resolve(void *handle, const char *name, Fn *field)
{
    dlerror();
    void *sym = dlsym(handle, name);
    if (sym == nullptr) {
        SetError(dlerror());
        return false;
    }
    std::memcpy(field, &sym, sizeof sym);
    return true;
}

void Load() noexcept
{
    // RTLD_NODELETE: the handle is never closed, and the flag keeps
    // libcups mapped even if a program's own dlclose of it balances
    // another dlopen.
    void *handle =
        dlopen(QPI_LIBCUPS_NAME, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        SetError(dlerror());
        return;
    }
    CupsApi api;
#define QPI_CUPS_RESOLVE(name)                                                 \
    if (!Resolve(handle, #name, &api.name))                                    \
        return;
    QPI_CUPS_FUNCTIONS(QPI_CUPS_RESOLVE)
#undef QPI_CUPS_RESOLVE
    g_api = api;
    g_loaded = true;
}

} // namespace

const CupsApi *Cups() noexcept
{
    pthread_once(&g_once, Load);
    return g_loaded ? &g_api : nullptr;
}

const char *CupsLoadError() noexcept
{
    return g_error;
}

} // namespace qpi::os
