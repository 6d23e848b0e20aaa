/*
 * Load-time entry of the shared library: stands in for the attach
 * notification of a Windows DLL. It resolves the library's own file, found
 * from the address of its own code, to an absolute path once, so that a
 * later change of the caller's working directory does not move it.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>

#include "query/attach.h"

static char g_libraryPath[PATH_MAX];

__attribute__((constructor)) static void OnLibraryLoad(void)
{
    Dl_info info;
    PlatModule module = NULL;
    const void *code = (const void *)(uintptr_t)&OnLibraryLoad;
    if (dladdr(code, &info) != 0 && info.dli_fname != NULL &&
        realpath(info.dli_fname, g_libraryPath) != NULL)
        module = g_libraryPath;
    QpiAttachNotify(module, QPI_PROCESS_ATTACH);
}
