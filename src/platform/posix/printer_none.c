/*
 * Print spooler stand-in for builds without one: no printer is known, so
 * every printer must be looked up by a driver name that the caller gives.
 */
#include "platform/platform.h"

#define ERROR_INVALID_PRINTER_NAME 1801ul

static _Thread_local unsigned long t_lastError;

int PlatOpenPrinter(const char *name, PlatPrinter **printer)
{
    (void)name;
    if (printer != NULL)
        *printer = NULL;
    t_lastError = ERROR_INVALID_PRINTER_NAME;
    return 0;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed)
{
    (void)printer;
    (void)buf;
    (void)cb;
    (void)needed;
    t_lastError = ERROR_INVALID_PRINTER_NAME;
    return 0;
}

const char *PlatPrinterDriverName(const void *record)
{
    (void)record;
    return NULL;
}

void PlatClosePrinter(PlatPrinter *printer)
{
    (void)printer;
}

unsigned long PlatLastError(void)
{
    return t_lastError;
}
