// The POSIX backend's CUPS client, for os_posix.cpp alone (see core.h):
// libcups opened as the library opens it, and a request sent to the
// scheduler as the library sends its own, within the same deadline, so
// that `printers` asks exactly as a lookup does.
#ifndef QPI_TOOL_CORE_POSIX_H
#define QPI_TOOL_CORE_POSIX_H

#include "platform/cups/libcups.h"
#include "platform/cups/exchange.h"
#include "platform/cups/ipp.h"

#endif
