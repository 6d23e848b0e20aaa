// The POSIX backend's CUPS client and file reader, for os_posix.cpp alone
// (see library_internals.h): the settings as the library reads them, a
// request sent to the scheduler and its answer read as the library sends
// and reads its own, within the same deadline, so that `printers` asks
// exactly as a lookup does, and files opened as the library opens them.
#ifndef QPI_TOOL_LIBRARY_INTERNALS_POSIX_H
#define QPI_TOOL_LIBRARY_INTERNALS_POSIX_H

#include "platform/cups/exchange.h"
#include "platform/cups/ipp.h"
#include "platform/cups/settings.h"
#include "platform/sys/file.h"

#endif
