/*
 * Counts the bytes the process holds on the C heap, for the memory
 * benchmark: the program's own malloc family forwards to the C library's
 * allocator and keeps a running total and its peak.
 */
#ifndef QPI_BENCH_HEAP_COUNTER_H
#define QPI_BENCH_HEAP_COUNTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts a new measurement: the peak restarts from the bytes held now. */
void HeapCounterReset(void);
/* The most bytes held at once since the reset, beyond those held then. */
long HeapCounterPeakBytes(void);

#ifdef __cplusplus
}
#endif

#endif
