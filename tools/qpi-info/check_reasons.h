// Why `qpi-info check` says a line that looks like an entry is not used:
// every reason once, with the identifier that JSON, --help and the manual
// page show and the sentence of the text report.
#ifndef QPI_TOOL_CHECK_REASONS_H
#define QPI_TOOL_CHECK_REASONS_H

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "library_internals.h"

namespace qpiinfo {

// X(name, "identifier", "sentence"): the library's verdicts for lines
// it passes over, then the tool's own, which come from looking at a line
// across the four reads or beyond what the library reads. BlankBeforeKey
// to NoTextAfter are the faults of a line's form, which a line cut into
// pieces shows because it was cut.
#define QPI_CHECK_REASONS(X)                                                   \
    QPI_PASSED_VERDICTS(X)                                                     \
    X(LineTooLong, "line-too-long",                                            \
      "part of a line longer than " QPI_STRING(QPI_LINE_MAX) " characters")    \
    X(UnknownKey, "unknown-key", "the key is none of the four components")     \
    X(Duplicate, "duplicate", "a later entry for a component already found")   \
    X(BehindCtrlZ, "behind-ctrl-z", "behind the Ctrl-Z that ends the text")

#define QPI_CHECK_REASON_ENUM(name, id, text) name,
enum class Reason { QPI_CHECK_REASONS(QPI_CHECK_REASON_ENUM) };
#undef QPI_CHECK_REASON_ENUM

struct ReasonInfo {
    std::string_view id;
    std::string_view text;
};

// Every reason's identifier and sentence, in the enum's order.
#define QPI_CHECK_REASON_INFO(name, id, text) {id, text},
inline constexpr ReasonInfo kReasons[] = {
    QPI_CHECK_REASONS(QPI_CHECK_REASON_INFO)};
#undef QPI_CHECK_REASON_INFO

inline constexpr int kReasonCount = static_cast<int>(std::size(kReasons));

// The reason of a line the library passed over: the verdict of the same
// name; nullopt for the verdicts of headers and of well-formed entries,
// which pass no line over. Every verdict is named, so that a new one is a
// warning here until it is placed.
constexpr std::optional<Reason> ReasonOf(qpi::LineVerdict verdict)
{
    switch (verdict) {
#define QPI_CHECK_REASON_OF(name, id, text)                                    \
    case qpi::LineVerdict::name:                                               \
        return Reason::name;
        QPI_PASSED_VERDICTS(QPI_CHECK_REASON_OF)
#undef QPI_CHECK_REASON_OF
#define QPI_CHECK_NO_REASON(name, id, text) case qpi::LineVerdict::name:
        QPI_HEADER_VERDICTS(QPI_CHECK_NO_REASON)
        QPI_ENTRY_VERDICTS(QPI_CHECK_NO_REASON)
#undef QPI_CHECK_NO_REASON
        return std::nullopt;
    }
    return std::nullopt;
}

// The identifier of a reason ("blank-before-key"), and its sentence.
std::string_view ReasonId(Reason reason);
std::string ReasonText(Reason reason);

// "[Install]", the header of the section the library reads, and the key of
// its entry lines.
std::string SectionHeader();
std::string EntryKey();

} // namespace qpiinfo

#endif
