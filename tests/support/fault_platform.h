/*
 * Fault layer in front of the platform backend, for the unit tests: counts
 * and fails allocations, stands in for the module path, and lets a test act
 * on every text file open.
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

#ifdef __cplusplus
}
#endif

#endif /* QPI_FAULT_PLATFORM_H */
