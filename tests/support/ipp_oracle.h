// libcups' reading of an IPP answer, the oracle that the library's own
// reader (src/platform/cups/ipp.h) is held against: ippReadIO over the
// bytes, then the make-and-model as ippFindAttribute and
// ippFindNextAttribute pick it within the printer attributes group, its
// tag as ippGetValueTag gives it, and its text as ippGetString does.
// For tests and fuzzers, which link libcups; the library does not.
#ifndef QPI_TEST_IPP_ORACLE_H
#define QPI_TEST_IPP_ORACLE_H

#include <cups/cups.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace qpiipp {

struct OracleAnswer {
    bool ok = false;
    int major = 0, minor = 0, status = 0;
    std::int32_t id = 0;
    bool hasMakeAndModel = false;
    std::string makeAndModel;
};

struct OracleSource {
    std::span<const unsigned char> data;
    std::size_t at = 0;
};

inline ssize_t OracleRead(void *context, ipp_uchar_t *buffer, size_t bytes)
{
    auto *s = static_cast<OracleSource *>(context);
    std::size_t left = s->data.size() - s->at;
    if (bytes > left)
        bytes = left;
    if (bytes != 0)
        std::memcpy(buffer, s->data.data() + s->at, bytes);
    s->at += bytes;
    return static_cast<ssize_t>(bytes);
}

inline OracleAnswer ReadWithLibcups(std::span<const unsigned char> message)
{
    OracleAnswer a;
    ipp_t *ipp = ippNew();
    if (ipp == nullptr)
        return a;
    OracleSource source{message};
    a.ok = ippReadIO(&source, OracleRead, 1, nullptr, ipp) == IPP_STATE_DATA;
    if (a.ok) {
        int minor = 0;
        a.major = ippGetVersion(ipp, &minor);
        a.minor = minor;
        a.status = ippGetStatusCode(ipp);
        a.id = ippGetRequestId(ipp);
        const char *name = "printer-make-and-model";
        ipp_attribute_t *attr = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
        while (attr != nullptr && ippGetGroupTag(attr) != IPP_TAG_PRINTER)
            attr = ippFindNextAttribute(ipp, name, IPP_TAG_ZERO);
        ipp_tag_t tag = attr != nullptr ? ippGetValueTag(attr) : IPP_TAG_ZERO;
        // A first value without a string (libcups keeps none for an
        // out-of-band value without bytes) is no driver name.
        const char *text = tag == IPP_TAG_TEXT || tag == IPP_TAG_TEXTLANG ||
                                   tag == IPP_TAG_NAME ||
                                   tag == IPP_TAG_NAMELANG
                               ? ippGetString(attr, 0, nullptr)
                               : nullptr;
        if (text != nullptr) {
            a.hasMakeAndModel = true;
            a.makeAndModel = text;
        }
    }
    ippDelete(ipp);
    return a;
}

} // namespace qpiipp

#endif // QPI_TEST_IPP_ORACLE_H
