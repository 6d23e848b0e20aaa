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
int RealPlatOpenPrinter(const char *name, PlatPrinter **printer);
int RealPlatGetPrinterLevel2(PlatPrinter *printer, void *buf,
                             unsigned long cb, unsigned long *needed);
const char *RealPlatPrinterDriverName(const void *record);
void RealPlatClosePrinter(PlatPrinter *printer);
unsigned long RealPlatLastError(void);

static atomic_long g_allocations;
static atomic_long g_outstanding;
static atomic_long g_failAt;
static atomic_long g_textOpens;
static const char *volatile g_modulePath;
static FaultTextOpenHook g_hook;
static void *g_hookContext;
static const FaultPrinter *volatile g_printer;
static atomic_long g_openPrinters;
static atomic_long g_printerOpens;
static _Thread_local unsigned long t_fakeError;

void FaultReset(void)
{
    g_allocations = 0;
    g_outstanding = 0;
    g_failAt = 0;
    g_textOpens = 0;
    g_modulePath = NULL;
    g_hook = NULL;
    g_hookContext = NULL;
    g_printer = NULL;
    g_openPrinters = 0;
    g_printerOpens = 0;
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

void FaultSetPrinter(const FaultPrinter *printer)
{
    g_printer = printer;
}

long FaultOpenPrinters(void)
{
    return g_openPrinters;
}

long FaultPrinterOpenCount(void)
{
    return g_printerOpens;
}

/* The stand-in's record: a driver name pointer and the name's bytes. */
typedef struct FakeRecord {
    const char *driver;
} FakeRecord;

/* The stand-in's handles point here; the real ones never do. */
static char g_fakeHandle;

int PlatOpenPrinter(const char *name, PlatPrinter **printer)
{
    ++g_printerOpens;
    const FaultPrinter *fake = g_printer;
    if (fake == NULL) {
        int ok = RealPlatOpenPrinter(name, printer);
        if (ok)
            ++g_openPrinters;
        return ok;
    }
    *printer = NULL;
    if (fake->openError != 0) {
        t_fakeError = fake->openError;
        return 0;
    }
    *printer = (PlatPrinter *)&g_fakeHandle;
    ++g_openPrinters;
    return 1;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed)
{
    const FaultPrinter *fake = g_printer;
    if (printer != (PlatPrinter *)&g_fakeHandle)
        return RealPlatGetPrinterLevel2(printer, buf, cb, needed);
    size_t text = fake->driver != NULL ? strlen(fake->driver) + 1 : 0;
    unsigned long size = (unsigned long)(sizeof(FakeRecord) + text);
    if (buf == NULL && cb == 0) {
        *needed = fake->probeNoSize ? 0 : size;
        if (fake->probeSucceeds)
            return 1;
        t_fakeError = fake->probeError != 0 ? fake->probeError
                                            : PLAT_ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    *needed = size;
    if (fake->fetchError != 0) {
        t_fakeError = fake->fetchError;
        return 0;
    }
    if (buf == NULL || cb < size) {
        t_fakeError = PLAT_ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    FakeRecord record = {NULL};
    if (fake->driver != NULL) {
        memcpy((char *)buf + sizeof record, fake->driver, text);
        record.driver = (const char *)buf + sizeof record;
    }
    memcpy(buf, &record, sizeof record);
    return 1;
}

const char *PlatPrinterDriverName(const void *record)
{
    if (g_printer == NULL)
        return RealPlatPrinterDriverName(record);
    FakeRecord r;
    memcpy(&r, record, sizeof r);
    return r.driver;
}

void PlatClosePrinter(PlatPrinter *printer)
{
    if (printer == NULL)
        return;
    --g_openPrinters;
    if (printer != (PlatPrinter *)&g_fakeHandle)
        RealPlatClosePrinter(printer);
}

unsigned long PlatLastError(void)
{
    return g_printer != NULL ? t_fakeError : RealPlatLastError();
}
