// The POSIX backend's CUPS client, for os_posix.cpp alone (see
// library_internals.h): the settings as the library reads them, and a
// request sent to the scheduler and its answer read as the library sends
// and reads its own, within the same deadline, so that `printers` asks
// exactly as a lookup does.
#ifndef QPI_TOOL_LIBRARY_INTERNALS_POSIX_H
#define QPI_TOOL_LIBRARY_INTERNALS_POSIX_H

#include "platform/cups/exchange.h"
#include "platform/cups/ipp.h"
#include "platform/cups/settings.h"

#endif
