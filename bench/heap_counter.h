// Counts the bytes the process holds on the C heap, for the memory
// benchmark: the program's own malloc family (heap_counter.cpp) forwards to
// the C library's allocator and keeps a running total and its peak.
#ifndef QPI_BENCH_HEAP_COUNTER_H
#define QPI_BENCH_HEAP_COUNTER_H

namespace qpibench {

// Starts a new measurement: the peak restarts from the bytes held now.
void HeapCounterReset() noexcept;
// The most bytes held at once since the reset, beyond those held then.
long HeapCounterPeakBytes() noexcept;

} // namespace qpibench

#endif
