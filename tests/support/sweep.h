// The loop of every fault sweep: one attempt for each call a reference run
// made, failed in turn.
#ifndef QPI_SWEEP_H
#define QPI_SWEEP_H

#include <gtest/gtest.h>

namespace qpitest {

// For each kind of `kinds`, each n from 1 to calls(kind) and each error of
// errorsOf(kind), calls attempt(kind, n, error), which fails the n-th call
// of that kind with that error and checks what came of it. Stops at the
// first fatal failure, so that one fault does not report itself a hundred
// times.
template <typename Kinds, typename Calls, typename Errors, typename Attempt>
void SweepEachCall(const Kinds &kinds, Calls calls, Errors errorsOf,
                   Attempt attempt)
{
    for (auto kind : kinds)
        for (long n = 1; n <= calls(kind); n++)
            for (auto error : errorsOf(kind)) {
                attempt(kind, n, error);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
}

} // namespace qpitest

#endif // QPI_SWEEP_H
