// The one datum shared between calls: the module handle, written once
// while the loader attaches the library, before any caller can run
// QPI_GetInfo.
#include "query/attach.h"

namespace qpi {
namespace {

PlatModule g_instance = nullptr;

} // namespace

int AttachNotify(PlatModule hModule, unsigned long reason) noexcept
{
    if (reason == kProcessAttach)
        g_instance = hModule;
    return 1;
}

PlatModule LibraryInstance() noexcept
{
    return g_instance;
}

} // namespace qpi
