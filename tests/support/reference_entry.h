// The reference entry reader, which the library's block reader must agree
// with on every input: the same result, the same bytes, the same trace.
#ifndef QPI_TEST_REFERENCE_ENTRY_H
#define QPI_TEST_REFERENCE_ENTRY_H

#include <cstddef>
#include <string_view>

#include "descfile/descfile.h"
#include "descfile/trace.h"
#include "common/byte_source.h"

namespace qpiref {

// ReadQuotedEntryFrom over text: carriage returns before line feeds
// already dropped, nothing from a Ctrl-Z on.
int ReadQuotedEntryFrom(const qpi::ByteSource &text, const char *pSection,
                        const char *pEntryKey, const char *pComponentKey,
                        char *pDest, std::size_t cbDest,
                        const qpi::Trace *trace = nullptr) noexcept;

// The same over a file's bytes as they are, the text rules applied first.
int ReadQuotedEntryRaw(std::string_view raw, const char *pSection,
                       const char *pEntryKey, const char *pComponentKey,
                       char *pDest, std::size_t cbDest,
                       const qpi::Trace *trace = nullptr) noexcept;

} // namespace qpiref

#endif // QPI_TEST_REFERENCE_ENTRY_H
