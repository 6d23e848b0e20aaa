/*
 * The print spooler on POSIX systems: CUPS, through libcups.
 *
 * A CUPS printer's driver name is its "printer-make-and-model" attribute,
 * the name the driver (its PPD) gives itself. Opening a printer asks the
 * scheduler for that one attribute with an IPP Get-Printer-Attributes
 * request. The scheduler answers it from its own state, and answers "not
 * found" for a printer it does not know. The user's lpoptions and the
 * destination lists of cupsGetDests and friends are never consulted: they
 * can be changed by any user, and they cannot tell an unknown printer from
 * an unreachable scheduler.
 *
 * Which scheduler is asked is libcups' own setting (CUPS_SERVER,
 * client.conf). libcups keeps that setting, its last error and its default
 * connection per thread, so calls on many threads share nothing here.
 *
 * The level-2 record is this backend's own: PlatPrinterRecord followed by
 * the driver name's bytes. It is handed out with the same two-call size
 * protocol as the Windows spooler's: a call with too small a buffer fails
 * with PLAT_ERROR_INSUFFICIENT_BUFFER and reports the size needed.
 */
#define _POSIX_C_SOURCE 200809L /* strdup */

#include <cups/cups.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

/* Windows error numbers, so that callers see one set on every platform. */
#define ERROR_ACCESS_DENIED 5ul
#define ERROR_INVALID_PARAMETER 87ul
#define ERROR_NOT_ENOUGH_MEMORY 8ul
#define ERROR_GEN_FAILURE 31ul
#define ERROR_INVALID_PRINTER_NAME 1801ul
#define RPC_S_SERVER_UNAVAILABLE 1722ul

/* CUPS refuses printer names longer than this when they are added. */
#define MAX_PRINTER_NAME 127

struct PlatPrinter {
    char *driver; /* NULL when the scheduler gave no make-and-model */
};

typedef struct PlatPrinterRecord {
    const char *pDriverName;
} PlatPrinterRecord;

static _Thread_local unsigned long t_lastError;

/*
 * A name CUPS could have given a printer: 1 to 127 bytes, none of them a
 * control byte, blank, DEL, '/', '\\', '?', '\'', '"' or '#'. Anything else
 * is unknown without asking, so no name can reach another resource of the
 * scheduler.
 */
static int IsPrinterName(const char *name)
{
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++, n++) {
        if (n == MAX_PRINTER_NAME || *p <= ' ' || *p == 0x7F ||
            strchr("/\\?'\"#", *p) != NULL)
            return 0;
    }
    return n > 0;
}

/* "ipp://localhost/printers/" and the name, every byte outside the
 * unreserved set percent-encoded. `uri` holds at least URI_SIZE bytes. */
#define URI_PREFIX "ipp://localhost/printers/"
#define URI_SIZE (sizeof URI_PREFIX + 3 * MAX_PRINTER_NAME)

static void PrinterUri(const char *name, char *uri)
{
    static const char hex[] = "0123456789ABCDEF";
    memcpy(uri, URI_PREFIX, sizeof URI_PREFIX - 1);
    char *out = uri + sizeof URI_PREFIX - 1;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
        unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            *out++ = (char)c;
        } else {
            *out++ = '%';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 15];
        }
    }
    *out = '\0';
}

static unsigned long ErrorFromIpp(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return ERROR_INVALID_PRINTER_NAME;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return ERROR_ACCESS_DENIED;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return RPC_S_SERVER_UNAVAILABLE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

/*
 * Asks the scheduler for the printer's make-and-model. Returns 1 with
 * *driver set (a malloc'd copy, or NULL when the printer has none), or 0
 * with t_lastError set.
 */
static int AskScheduler(const char *name, char **driver)
{
    char uri[URI_SIZE];
    PrinterUri(name, uri);

    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (request == NULL) {
        t_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", NULL,
                 uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME,
                 "requesting-user-name", NULL, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                 "requested-attributes", NULL, "printer-make-and-model");

    /* cupsDoRequest frees the request; the response is ours. */
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ipp_status_t status = cupsLastError();
    if (response == NULL || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(response);
        t_lastError =
            response == NULL && (status == IPP_STATUS_ERROR_INTERNAL ||
                                 status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
                ? RPC_S_SERVER_UNAVAILABLE
                : ErrorFromIpp(status);
        return 0;
    }

    int ok = 1;
    *driver = NULL;
    ipp_attribute_t *attr =
        ippFindAttribute(response, "printer-make-and-model", IPP_TAG_ZERO);
    ipp_tag_t tag = attr != NULL ? ippGetValueTag(attr) : IPP_TAG_ZERO;
    if (tag == IPP_TAG_TEXT || tag == IPP_TAG_TEXTLANG || tag == IPP_TAG_NAME ||
        tag == IPP_TAG_NAMELANG) {
        const char *value = ippGetString(attr, 0, NULL);
        if (value != NULL) {
            *driver = strdup(value);
            if (*driver == NULL) {
                t_lastError = ERROR_NOT_ENOUGH_MEMORY;
                ok = 0;
            }
        }
    }
    ippDelete(response);
    return ok;
}

int PlatOpenPrinter(const char *name, PlatPrinter **printer)
{
    if (printer == NULL) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    *printer = NULL;
    if (name == NULL || *name == '\0') {
        t_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    if (!IsPrinterName(name)) {
        t_lastError = ERROR_INVALID_PRINTER_NAME;
        return 0;
    }

    PlatPrinter *p = calloc(1, sizeof *p);
    if (p == NULL) {
        t_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
    if (!AskScheduler(name, &p->driver)) {
        free(p);
        return 0;
    }
    *printer = p;
    return 1;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed)
{
    if (printer == NULL || needed == NULL) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    size_t textSize = printer->driver != NULL ? strlen(printer->driver) + 1 : 0;
    size_t size = sizeof(PlatPrinterRecord) + textSize;
    *needed = (unsigned long)size;
    if (buf == NULL || cb < size) {
        t_lastError = PLAT_ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    PlatPrinterRecord record = {NULL};
    if (printer->driver != NULL) {
        char *text = (char *)buf + sizeof record;
        memcpy(text, printer->driver, textSize);
        record.pDriverName = text;
    }
    memcpy(buf, &record, sizeof record);
    return 1;
}

const char *PlatPrinterDriverName(const void *record)
{
    if (record == NULL)
        return NULL;
    PlatPrinterRecord r;
    memcpy(&r, record, sizeof r);
    return r.pDriverName;
}

void PlatClosePrinter(PlatPrinter *printer)
{
    if (printer == NULL)
        return;
    free(printer->driver);
    free(printer);
}

unsigned long PlatLastError(void)
{
    return t_lastError;
}
