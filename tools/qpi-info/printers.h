// `qpi-info printers`.
#ifndef QPI_TOOL_PRINTERS_H
#define QPI_TOOL_PRINTERS_H

#include "cli.h"

namespace qpiinfo {

int RunPrinters(const Options &options);

} // namespace qpiinfo

#endif
