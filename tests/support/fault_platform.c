/* Fault layer in front of the platform backend; see fault_platform.h. */
#include "fault_platform.h"

#include <stdatomic.h>
#include <string.h>

#include "platform/platform.h"

void *RealPlatAlloc(size_t size);
void RealPlatFree(void *block);
unsigned long RealPlatGetModuleFileName(PlatModule module, char *buf,
                                        unsigned long cap);
PlatFind *RealPlatFindFirst(const char *pattern, PlatFindEntry *entry);
int RealPlatFindNext(PlatFind *find, PlatFindEntry *entry);
void RealPlatFindClose(PlatFind *find);
unsigned long RealPlatReadProfileString(const char *section, const char *key,
                                        const char *deflt, char *buf,
                                        unsigned long size, const char *path);
PlatTextFile *RealPlatTextOpen(const char *path);
long RealPlatTextRead(PlatTextFile *file, const char **data);
void RealPlatTextClose(PlatTextFile *file);
int RealPlatOpenPrinter(const char *name, PlatPrinter **printer);
int RealPlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                             unsigned long *needed);
const char *RealPlatPrinterDriverName(const void *record);
void RealPlatClosePrinter(PlatPrinter *printer);
unsigned long RealPlatLastError(void);

#define ERROR_GEN_FAILURE 31ul
#define ERROR_INVALID_PRINTER_NAME 1801ul

static atomic_long g_calls[FAULT_KIND_COUNT];
/* The absolute call number that is to fail, on the same scale as g_calls; 0 can mean none because
   the first call is number 1. */
static atomic_long g_failAt[FAULT_KIND_COUNT];
static atomic_long g_outstanding;
static atomic_long g_bytes;
static atomic_long g_peakBytes;
static atomic_long g_openHandles;
static atomic_long g_openPrinters;
static const char *volatile g_modulePath;
static FaultTextOpenHook volatile g_hook;
static void *volatile g_hookContext;
static const FaultPrinter *volatile g_printer;

/* The last error of this thread's latest printer call, when the call was
 * answered here rather than by the real spooler. */
static _Thread_local int t_ownError;
static _Thread_local unsigned long t_error;

void FaultReset(void)
{
    for (int k = 0; k < FAULT_KIND_COUNT; k++) {
        g_calls[k] = 0;
        g_failAt[k] = 0;
    }
    /* Blocks and handles taken before a reset and released after it would push these counts below
       zero, so reset only when nothing is held. */
    g_outstanding = 0;
    g_bytes = 0;
    g_peakBytes = 0;
    g_openHandles = 0;
    g_openPrinters = 0;
    g_modulePath = NULL;
    g_hook = NULL;
    g_hookContext = NULL;
    g_printer = NULL;
}

void FaultFail(FaultKind kind, long n)
{
    /* Turns a relative number into an absolute one: after 5 calls, n = 1 stores 6, and the next
       call counts itself as 6 and fails. Call 7 no longer matches, so a failure fires once. */
    g_failAt[kind] = n == 0 ? 0 : g_calls[kind] + n;
}

long FaultCalls(FaultKind kind)
{
    return g_calls[kind];
}

const char *FaultKindName(FaultKind kind)
{
    static const char *const names[FAULT_KIND_COUNT] = {
        "allocation",  "module path",  "search start",
        "search step", "profile read", "text open",
        "text read",   "printer open", "printer fetch",
    };
    return kind < FAULT_KIND_COUNT ? names[kind] : "?";
}

/* Counts a call of `kind`; 1 when this one is to fail. */
static int Fails(FaultKind kind)
{
    long n = ++g_calls[kind];
    long at = g_failAt[kind];
    return at != 0 && n == at;
}

long FaultOutstandingBlocks(void)
{
    return g_outstanding;
}

long FaultPeakBytes(void)
{
    return g_peakBytes;
}

long FaultOpenHandles(void)
{
    return g_openHandles;
}

long FaultOpenPrinters(void)
{
    return g_openPrinters;
}

void FaultFailAllocation(long n)
{
    FaultFail(FAULT_ALLOC, n);
}

long FaultAllocationCount(void)
{
    return FaultCalls(FAULT_ALLOC);
}

long FaultTextOpenCount(void)
{
    return FaultCalls(FAULT_TEXT_OPEN);
}

long FaultPrinterOpenCount(void)
{
    return FaultCalls(FAULT_PRINTER_OPEN);
}

void FaultSetModulePath(const char *path)
{
    g_modulePath = path;
}

void FaultSetTextOpenHook(FaultTextOpenHook hook, void *context)
{
    g_hookContext = context;
    g_hook = hook;
}

void FaultSetPrinter(const FaultPrinter *printer)
{
    g_printer = printer;
}

/* ---- Memory and the module path ------------------------------------------ */

/* Each block carries its size in front, so that a free can count it off. */
#define BLOCK_HEADER 16

void *PlatAlloc(size_t size)
{
    /* The call is counted before the size is looked at, so an oversized request counts too. The
       second test keeps size + BLOCK_HEADER from wrapping round to a small allocation. */
    if (Fails(FAULT_ALLOC) || size > (size_t)-1 - BLOCK_HEADER)
        return NULL;
    char *block = RealPlatAlloc(size + BLOCK_HEADER);
    if (block == NULL)
        return NULL;
    memcpy(block, &size, sizeof size);
    ++g_outstanding;
    long now = atomic_fetch_add(&g_bytes, (long)size) + (long)size;
    long peak = g_peakBytes;
    /* Raises the peak without a lock. A failed exchange reloads peak with the current value, so
       the loop ends once this thread has stored now or another has stored at least as much. */
    while (now > peak &&
           !atomic_compare_exchange_weak(&g_peakBytes, &peak, now))
        ;
    return block + BLOCK_HEADER;
}

void PlatFree(void *block)
{
    if (block == NULL)
        return;
    /* The caller's pointer lies BLOCK_HEADER bytes into the real block, so only pointers from
       PlatAlloc may come here, and the backend must get the start back. */
    char *start = (char *)block - BLOCK_HEADER;
    size_t size;
    memcpy(&size, start, sizeof size);
    --g_outstanding;
    g_bytes -= (long)size;
    RealPlatFree(start);
}

unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap)
{
    if (Fails(FAULT_MODULE_PATH))
        return 0;
    const char *path = g_modulePath;
    if (path == NULL)
        return RealPlatGetModuleFileName(module, buf, cap);
    /* The Windows contract: a result equal to `cap` means cut. */
    size_t len = strlen(path);
    if (buf == NULL || cap == 0)
        return 0;
    /* A cut path fills the whole buffer and gets no terminator: 10 characters with cap 10 return
       10 unterminated, while cap 11 leaves room for the terminator and also returns 10. */
    if (len >= cap) {
        memcpy(buf, path, cap);
        return cap;
    }
    memcpy(buf, path, len + 1);
    return (unsigned long)len;
}

/* ---- The directory search and the profile reader ------------------------- */

PlatFind *PlatFindFirst(const char *pattern, PlatFindEntry *entry)
{
    if (Fails(FAULT_FIND_FIRST))
        return NULL;
    PlatFind *find = RealPlatFindFirst(pattern, entry);
    if (find != NULL)
        ++g_openHandles;
    return find;
}

int PlatFindNext(PlatFind *find, PlatFindEntry *entry)
{
    if (Fails(FAULT_FIND_NEXT))
        return 0;
    return RealPlatFindNext(find, entry);
}

void PlatFindClose(PlatFind *find)
{
    if (find != NULL)
        --g_openHandles;
    RealPlatFindClose(find);
}

unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size, const char *path)
{
    if (Fails(FAULT_PROFILE_READ)) {
        /* As for a file that cannot be read: the default. */
        if (buf == NULL || size == 0)
            return 0;
        size_t len = deflt != NULL ? strlen(deflt) : 0;
        /* One byte is kept for the terminator: a default of abcdef with size 4 gives abc and
           returns 3. A size of 0 was turned away above, so size - 1 cannot wrap. */
        if (len > size - 1)
            len = size - 1;
        if (len > 0)
            memcpy(buf, deflt, len);
        buf[len] = '\0';
        return (unsigned long)len;
    }
    return RealPlatReadProfileString(section, key, deflt, buf, size, path);
}

/* ---- Text files ------------------------------------------------------------
 */

PlatTextFile *PlatTextOpen(const char *path)
{
    /* The number this open is about to get. The hook runs before Fails counts it, so a hook that
       calls FaultFail(FAULT_TEXT_OPEN, 1) fails this very open. */
    long n = g_calls[FAULT_TEXT_OPEN] + 1;
    FaultTextOpenHook hook = g_hook;
    if (hook != NULL)
        hook(path, n, g_hookContext);
    if (Fails(FAULT_TEXT_OPEN))
        return NULL;
    PlatTextFile *file = RealPlatTextOpen(path);
    if (file != NULL)
        ++g_openHandles;
    return file;
}

long PlatTextRead(PlatTextFile *file, const char **data)
{
    if (Fails(FAULT_TEXT_READ))
        return PLAT_TEXT_ERROR;
    return RealPlatTextRead(file, data);
}

void PlatTextClose(PlatTextFile *file)
{
    if (file != NULL)
        --g_openHandles;
    RealPlatTextClose(file);
}

/* ---- The spooler ------------------------------------------------------------
 */

/* The stand-in's record: a driver name pointer and the name's bytes. */
typedef struct FakeRecord {
    const char *driver;
} FakeRecord;

/* The stand-in's handles point here; the real ones never do. */
static char g_fakeHandle;

/* Records the error for PlatLastError on this thread and returns 0, so that a printer call can
   fail in one return statement. */
static int OwnFailure(unsigned long error)
{
    t_ownError = 1;
    t_error = error;
    return 0;
}

int PlatOpenPrinter(const char *name, PlatPrinter **printer)
{
    *printer = NULL;
    if (Fails(FAULT_PRINTER_OPEN))
        return OwnFailure(ERROR_INVALID_PRINTER_NAME);
    const FaultPrinter *fake = g_printer;
    if (fake == NULL) {
        /* Cleared before the real call, so that PlatLastError asks the backend and does not repeat
           an older injected error. */
        t_ownError = 0;
        if (!RealPlatOpenPrinter(name, printer))
            return 0;
    } else {
        if (fake->openError != 0)
            return OwnFailure(fake->openError);
        *printer = (PlatPrinter *)&g_fakeHandle;
    }
    ++g_openPrinters;
    ++g_openHandles;
    return 1;
}

static int FakeGetPrinter(const FaultPrinter *fake, void *buf, unsigned long cb,
                          unsigned long *needed)
{
    size_t text = fake->driver != NULL ? strlen(fake->driver) + 1 : 0;
    unsigned long size = (unsigned long)(sizeof(FakeRecord) + text);
    /* A null buffer of size 0 is the size probe. By default it fails with the insufficient-buffer
       error while still giving the needed size, so that the caller can allocate and call again. */
    if (buf == NULL && cb == 0) {
        *needed = fake->probeNoSize ? 0 : size;
        if (fake->probeSucceeds)
            return 1;
        return OwnFailure(fake->probeError != 0
                              ? fake->probeError
                              : PLAT_ERROR_INSUFFICIENT_BUFFER);
    }
    *needed = size;
    if (fake->fetchError != 0)
        return OwnFailure(fake->fetchError);
    if (buf == NULL || cb < size)
        return OwnFailure(PLAT_ERROR_INSUFFICIENT_BUFFER);
    /* Built in a local and copied in, so buf needs no alignment. Its pointer refers to the name
       inside buf, so the name lasts only as long as the caller's buffer stays in place. */
    FakeRecord record = {NULL};
    if (fake->driver != NULL) {
        memcpy((char *)buf + sizeof record, fake->driver, text);
        record.driver = (const char *)buf + sizeof record;
    }
    memcpy(buf, &record, sizeof record);
    return 1;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed)
{
    if (Fails(FAULT_PRINTER_GET))
        return OwnFailure(ERROR_GEN_FAILURE);
    if (printer == (PlatPrinter *)&g_fakeHandle)
        return FakeGetPrinter(g_printer, buf, cb, needed);
    t_ownError = 0;
    return RealPlatGetPrinterLevel2(printer, buf, cb, needed);
}

const char *PlatPrinterDriverName(const void *record)
{
    /* A record does not tell who wrote it; the choice rests on g_printer, so read a record under
       the same setting that filled it. */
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
    --g_openHandles;
    if (printer != (PlatPrinter *)&g_fakeHandle)
        RealPlatClosePrinter(printer);
}

unsigned long PlatLastError(void)
{
    return t_ownError ? t_error : RealPlatLastError();
}
