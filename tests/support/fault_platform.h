/*
 * Fault layer in front of the platform backend, for the tests: counts every
 * call of each kind, fails the n-th call of a kind on request, counts the
 * blocks and handles still held, stands in for the module path and the
 * spooler, and lets a test act on every text file open.
 */
#ifndef QPI_FAULT_PLATFORM_H
#define QPI_FAULT_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

/* The kinds of platform call that can be made to fail. A failed call
 * behaves as the platform's own failure does: no block, no file, no
 * search, the end of a listing, a read error, the default profile value,
 * an unknown printer, a failed fetch. */
typedef enum FaultKind {
    FAULT_ALLOC,
    FAULT_MODULE_PATH,
    FAULT_FIND_FIRST,
    FAULT_FIND_NEXT,
    FAULT_PROFILE_READ,
    FAULT_TEXT_OPEN,
    FAULT_TEXT_READ,
    FAULT_PRINTER_OPEN,
    FAULT_PRINTER_GET,
    FAULT_KIND_COUNT
} FaultKind;

/* Back to plain forwarding, with all counters at zero. */
void FaultReset(void);

/* The `n`th call of `kind` from now (1 = the next) fails; 0 = none does. */
void FaultFail(FaultKind kind, long n);
/* Calls of `kind` since FaultReset, failed ones included. */
long FaultCalls(FaultKind kind);
const char *FaultKindName(FaultKind kind);

/* Blocks, and text files, searches and printers, still held. */
long FaultOutstandingBlocks(void);
long FaultOpenHandles(void);
/* The most bytes held in blocks at once since FaultReset. */
long FaultPeakBytes(void);
long FaultOpenPrinters(void);

/* Shorthands. */
void FaultFailAllocation(long n);
long FaultAllocationCount(void);
long FaultTextOpenCount(void);
long FaultPrinterOpenCount(void);

/* The path the module query reports for any module; NULL forwards. */
void FaultSetModulePath(const char *path);

/* Called before each text file is opened, with the open's number (1 =
 * first since FaultReset). */
typedef void (*FaultTextOpenHook)(const char *path, long openNumber,
                                  void *context);
void FaultSetTextOpenHook(FaultTextOpenHook hook, void *context);

/*
 * A stand-in spooler. While one is set, every printer call goes to it
 * instead of the real spooler; each field says how one step behaves.
 */
typedef struct FaultPrinter {
    unsigned long openError;  /* nonzero: opening fails with this error */
    int probeSucceeds;        /* the size probe succeeds (it should not) */
    unsigned long probeError; /* nonzero: the probe fails with this error
                                 instead of the insufficient-buffer one */
    int probeNoSize;          /* the probe reports a size of 0 */
    unsigned long fetchError; /* nonzero: the fetch fails with this error */
    const char *driver;       /* the record's driver name; may be NULL */
} FaultPrinter;
void FaultSetPrinter(const FaultPrinter *printer);

#ifdef __cplusplus
}
#endif

#endif /* QPI_FAULT_PLATFORM_H */
