// The reasons of `qpi-info check`, and the names in their sentences.
#include "check_reasons.h"

#include "library_internals.h"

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
    return kReasons[static_cast<int>(reason)].id;
}

std::string ReasonText(Reason reason)
{
    return std::string(kReasons[static_cast<int>(reason)].text);
}

} // namespace qpiinfo
