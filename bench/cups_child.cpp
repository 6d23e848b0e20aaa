// The first_lookup scenario's libcups peer: a whole process that asks the
// scheduler what a lookup without a driver name asks, two
// Get-Printer-Attributes requests for the printer's make-and-model,
// through libcups as a minimal client does (cupsDoRequest on libcups' own
// connection), and ends.
//
//   qpi_bench_cups_child PRINTER DRIVER
//
// Exits 0 when both answers named DRIVER.
#include <cups/cups.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    char uri[512];
    std::snprintf(uri, sizeof uri, "ipp://localhost/printers/%s", argv[1]);
    for (int i = 0; i < 2; i++) {
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri",
                     nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME,
                     "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                     "requested-attributes", nullptr, "printer-make-and-model");
        ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        ipp_attribute_t *a =
            response != nullptr
                ? ippFindAttribute(response, "printer-make-and-model",
                                   IPP_TAG_ZERO)
                : nullptr;
        const char *model = a != nullptr ? ippGetString(a, 0, nullptr) : "";
        bool ok = model != nullptr && std::strcmp(model, argv[2]) == 0;
        ippDelete(response);
        if (!ok)
            return 3;
    }
    return 0;
}
