// A spooler scope of its own for a test's one question, as a call makes
// one: PlatOpenPrinter(name, qpitest::OneCall(), &printer).
#ifndef QPI_TEST_SPOOLER_CALL_H
#define QPI_TEST_SPOOLER_CALL_H

#include "platform/platform.h"

namespace qpitest {

class OneCall {
  public:
    // Ends `ms` from now.
    explicit OneCall(unsigned long long ms = qpi::kSpoolerBoundMs) noexcept
        : call_(qpi::SpoolerCall(qpi::PlatClockMs() + ms))
    {
    }
    operator qpi::PlatSpoolerCall *() noexcept { return &call_; }

  private:
    qpi::PlatSpoolerCall call_;
};

} // namespace qpitest

#endif
