#include "check_reasons.h"

#include "core.h"

namespace qpiinfo {

std::string SectionHeader()
{
    return std::string("[") + qpi::kSection + "]";
}

std::string EntryKey()
{
    return qpi::kEntryKey;
}

std::string_view ReasonId(Reason reason)
{
    switch (reason) {
#define QPI_CHECK_REASON_ID(name, id, text)                                    \
    case Reason::name:                                                         \
        return id;
        QPI_CHECK_REASONS(QPI_CHECK_REASON_ID)
#undef QPI_CHECK_REASON_ID
    }
    return "?";
}

std::string ReasonText(Reason reason)
{
    switch (reason) {
#define QPI_CHECK_REASON_TEXT(name, id, text)                                  \
    case Reason::name:                                                         \
        return text;
        QPI_CHECK_REASONS(QPI_CHECK_REASON_TEXT)
#undef QPI_CHECK_REASON_TEXT
    }
    return "?";
}

} // namespace qpiinfo
