// Load-time entry of the shared library: the platform's door into the
// query interface's attach notification (query/attach.h), which records
// the library instance. This file is the one place where the POSIX backend
// calls up into the core; every other file of the backend only serves it.
//
// It stands in for the attach notification of a Windows DLL: it resolves
// the library's own file, found from the address of its own code, to an
// absolute path once, so that a later change of the caller's working
// directory does not move it, and hands that path over as the instance
// (module.cpp reads it back).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "query/attach.h"

namespace {

char g_libraryPath[PATH_MAX];

__attribute__((constructor)) void OnLibraryLoad()
{
    Dl_info info;
    qpi::PlatModule module = nullptr;
    if (dladdr(reinterpret_cast<const void *>(&OnLibraryLoad), &info) != 0 &&
        info.dli_fname != nullptr &&
        realpath(info.dli_fname, g_libraryPath) != nullptr)
        module = g_libraryPath;
    qpi::AttachNotify(module, qpi::kProcessAttach);
}

} // namespace
