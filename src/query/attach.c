/*
 * The one datum shared between calls: the module handle, written once while
 * the loader attaches the library, before any caller can run QPI_GetInfo.
 */
#include "query/attach.h"

static PlatModule g_instance;

int QpiAttachNotify(PlatModule hModule, unsigned long reason)
{
    if (reason == QPI_PROCESS_ATTACH)
        g_instance = hModule;
    return 1;
}

PlatModule QpiLibraryInstance(void)
{
    return g_instance;
}
