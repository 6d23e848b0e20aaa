/* Fault layer in front of the platform backend; see fault_platform.h. */
#include "fault_platform.h"

#include <stdatomic.h>
#include <string.h>

#include "platform/platform.h"

void *RealPlatAlloc(size_t size);
void RealPlatFree(void *block);
unsigned long RealPlatGetModuleFileName(PlatModule module, char *buf,
                                        unsigned long cap);
PlatTextFile *RealPlatTextOpen(const char *path);

static atomic_long g_allocations;
static atomic_long g_outstanding;
static atomic_long g_failAt;
static atomic_long g_textOpens;
static const char *volatile g_modulePath;
static FaultTextOpenHook g_hook;
static void *g_hookContext;

void FaultReset(void)
{
    g_allocations = 0;
    g_outstanding = 0;
    g_failAt = 0;
    g_textOpens = 0;
    g_modulePath = NULL;
    g_hook = NULL;
    g_hookContext = NULL;
}

void FaultFailAllocation(long n)
{
    g_failAt = n == 0 ? 0 : g_allocations + n;
}

long FaultAllocationCount(void)
{
    return g_allocations;
}

long FaultOutstandingBlocks(void)
{
    return g_outstanding;
}

void FaultSetModulePath(const char *path)
{
    g_modulePath = path;
}

void FaultSetTextOpenHook(FaultTextOpenHook hook, void *context)
{
    g_hook = hook;
    g_hookContext = context;
}

long FaultTextOpenCount(void)
{
    return g_textOpens;
}

void *PlatAlloc(size_t size)
{
    long n = ++g_allocations;
    if (g_failAt != 0 && n == g_failAt)
        return NULL;
    void *block = RealPlatAlloc(size);
    if (block != NULL)
        ++g_outstanding;
    return block;
}

void PlatFree(void *block)
{
    if (block != NULL)
        --g_outstanding;
    RealPlatFree(block);
}

unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap)
{
    const char *path = g_modulePath;
    if (path == NULL)
        return RealPlatGetModuleFileName(module, buf, cap);
    /* The Windows contract: a result equal to `cap` means cut. */
    size_t len = strlen(path);
    if (buf == NULL || cap == 0)
        return 0;
    if (len >= cap) {
        memcpy(buf, path, cap);
        return cap;
    }
    memcpy(buf, path, len + 1);
    return (unsigned long)len;
}

PlatTextFile *PlatTextOpen(const char *path)
{
    long n = ++g_textOpens;
    if (g_hook != NULL)
        g_hook(path, n, g_hookContext);
    return RealPlatTextOpen(path);
}
