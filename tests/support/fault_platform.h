// Fault layer in front of the platform backend, for the tests: counts every
// call of each service, fails the n-th call of a service on request, counts
// the blocks and handles still held, stands in for the module path and the
// spooler, and lets a test act on every file open.
//
// Its table of services is built from the platform's own list, so every
// service the core can call passes through here, and every service that
// can fail has a FaultKind.
#ifndef QPI_FAULT_PLATFORM_H
#define QPI_FAULT_PLATFORM_H

#include "platform/platform.h"

// The services that can be made to fail. A failed call behaves as the
// platform's own failure does: no path, no block, no search, the end of a
// listing, the default profile value, no file, a read error, an unknown
// printer, a failed fetch. A failed search or profile read leaves a last
// error that says nothing was found, unless FaultSetFailError chose another.
enum class FaultKind {
#define QPI_FAULT_KIND(result, name, params, args) k##name,
    QPI_PLATFORM_FALLIBLE(QPI_FAULT_KIND)
#undef QPI_FAULT_KIND
};

#define QPI_FAULT_COUNT(result, name, params, args) +1
inline constexpr int kFaultKindCount = 0 QPI_PLATFORM_FALLIBLE(QPI_FAULT_COUNT);
#undef QPI_FAULT_COUNT

// Every kind, for sweeps.
inline constexpr FaultKind kFaultKinds[] = {
#define QPI_FAULT_ALL(result, name, params, args) FaultKind::k##name,
    QPI_PLATFORM_FALLIBLE(QPI_FAULT_ALL)
#undef QPI_FAULT_ALL
};

// Back to plain forwarding, with all counters at zero.
void FaultReset();

// The `n`th call of `kind` from now (1 = the next) fails; 0 = none does.
void FaultFail(FaultKind kind, long n);
// The last error a failed search or profile call of `kind` (FindFirst,
// FindNext, ReadProfileString) leaves, such as kErrorNotEnoughMemory; 0,
// the default, leaves the one the platform gives when there is nothing to
// find (kErrorFileNotFound, or kErrorNoMoreFiles for FindNext).
void FaultSetFailError(FaultKind kind, unsigned long error);
// Calls of `kind` since FaultReset, failed ones included.
long FaultCalls(FaultKind kind);
const char *FaultKindName(FaultKind kind);
// The fallible service the calling thread is in, innermost first, and its
// call number as FaultCalls counts it; false outside every one. For the
// fault layers below the services, to say where a call was made.
bool FaultServiceInProgress(FaultKind *kind, long *call);

// Blocks, and files, searches and printers, still held.
long FaultOutstandingBlocks();
long FaultOpenHandles();
// The most bytes held in blocks at once since FaultReset.
long FaultPeakBytes();
long FaultOpenPrinters();

// Shorthands.
void FaultFailAllocation(long n);
long FaultAllocationCount();
long FaultFileOpenCount();
long FaultPrinterOpenCount();

// The path the module query reports for any module; null forwards.
void FaultSetModulePath(const char *path);

// Called before each file is opened, with the open's number (1 =
// first since FaultReset).
using FaultFileOpenHook = void (*)(const char *path, long openNumber,
                                   void *context);
void FaultSetFileOpenHook(FaultFileOpenHook hook, void *context);

// A stand-in spooler. While one is set, every printer call goes to it
// instead of the real spooler; each field says how one step behaves.
struct FaultPrinter {
    unsigned long openError;  // nonzero: opening fails with this error
    int probeSucceeds;        // the size probe succeeds (it should not)
    unsigned long probeError; // nonzero: the probe fails with this error
                              // instead of the insufficient-buffer one
    int probeNoSize;          // the probe reports a size of 0
    unsigned long fetchError; // nonzero: the fetch fails with this error
    const char *driver;       // the record's driver name; may be null
};
void FaultSetPrinter(const FaultPrinter *printer);

#endif // QPI_FAULT_PLATFORM_H
