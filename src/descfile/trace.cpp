// Reporting the reader's and the search's decisions to a trace.
#include "descfile/trace.h"

namespace qpi {

void TraceReport(const Trace *trace, const LineEvent &event) noexcept
{
    if (trace != nullptr && trace->line != nullptr)
        trace->line(trace->context, event);
}

void TraceReport(const Trace *trace, const FileEvent &event) noexcept
{
    if (trace != nullptr && trace->file != nullptr)
        trace->file(trace->context, event);
}

} // namespace qpi
