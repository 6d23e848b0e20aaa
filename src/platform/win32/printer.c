/* The Windows print spooler: OpenPrinterA, GetPrinterA level 2,
 * ClosePrinter. */
#include <windows.h>
#include <winspool.h>

#include "platform/platform.h"

/* Carries a spooler handle as an opaque pointer from opening through the level 2 query to closing;
   when a spooler call fails, its reason stays in the thread's last error. */
int PlatOpenPrinter(const char *name, PlatPrinter **printer)
{
    if (printer == NULL)
        return 0;
    *printer = NULL;
    /* OpenPrinterA takes a non-const name; it does not write to it. */
    HANDLE handle = NULL;
    if (!OpenPrinterA((LPSTR)name, &handle, NULL))
        return 0;
    *printer = (PlatPrinter *)handle;
    return 1;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed)
{
    DWORD n = 0;
    BOOL ok = GetPrinterA((HANDLE)printer, 2, (LPBYTE)buf, (DWORD)cb, &n);
    /* Handed over on failure too: a call with too small a buffer learns the bytes to allocate. */
    if (needed != NULL)
        *needed = (unsigned long)n;
    return ok ? 1 : 0;
}

const char *PlatPrinterDriverName(const void *record)
{
    /* The string lies in the buffer GetPrinterA filled, so it lives only as long as that buffer. */
    return record != NULL ? ((const PRINTER_INFO_2A *)record)->pDriverName
                          : NULL;
}

void PlatClosePrinter(PlatPrinter *printer)
{
    if (printer != NULL)
        ClosePrinter((HANDLE)printer);
}

unsigned long PlatLastError(void)
{
    return (unsigned long)GetLastError();
}
