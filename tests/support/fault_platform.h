/*
 * Fault layer in front of the platform backend, for the unit tests: counts
 * and fails allocations, stands in for the module path and the spooler,
 * and lets a test act on every text file open.
 */
#ifndef QPI_FAULT_PLATFORM_H
#define QPI_FAULT_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Back to plain forwarding, with all counters at zero. */
void FaultReset(void);

/* The `n`th allocation from now (1 = the next) fails; 0 = none fails. */
void FaultFailAllocation(long n);
/* Allocations made and blocks still not released since FaultReset. */
long FaultAllocationCount(void);
long FaultOutstandingBlocks(void);

/* The path the module query reports for any module; NULL forwards. */
void FaultSetModulePath(const char *path);

/* Called before each text file is opened, with the open's number (1 =
 * first since FaultReset). */
typedef void (*FaultTextOpenHook)(const char *path, long openNumber,
                                  void *context);
void FaultSetTextOpenHook(FaultTextOpenHook hook, void *context);
long FaultTextOpenCount(void);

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
/* Printers opened and not yet closed since FaultReset (both spoolers). */
long FaultOpenPrinters(void);
/* Printer opens since FaultReset. */
long FaultPrinterOpenCount(void);

#ifdef __cplusplus
}
#endif

#endif /* QPI_FAULT_PLATFORM_H */
