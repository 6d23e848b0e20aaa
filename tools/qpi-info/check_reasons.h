// Why `qpi-info check` says a line that looks like an entry is not used:
// every reason once, with the identifier that JSON, --help and the manual
// page show and the sentence of the text report.
#ifndef QPI_TOOL_CHECK_REASONS_H
#define QPI_TOOL_CHECK_REASONS_H

#include <string>
#include <string_view>

namespace qpiinfo {

// X(name, "identifier", sentence): the sentence is an expression of
// std::string, built from the library's own constants where it names one
// (SectionHeader(), kEntryKey, kLineMax, kFieldMax). The order is the
// enum's; BlankBeforeKey to NoTextAfter are the faults of a line's form,
// which a line cut into pieces shows because it was cut.
#define QPI_CHECK_REASONS(X)                                                   \
    X(OutsideSection, "outside-section",                                       \
      "before the " + SectionHeader() + " section")                            \
    X(AfterSection, "after-section",                                           \
      "after the end of the first " + SectionHeader() + " section")            \
    X(BlankBeforeKey, "blank-before-key", "blank before " + EntryKey())        \
    X(BlankBeforeEquals, "blank-before-equals",                                \
      "blank between " + EntryKey() + " and \"=\"")                            \
    X(NoEquals, "no-equals", EntryKey() + " is not followed by \"=\"")         \
    X(NoKey, "no-key", std::string("no component key in quotes"))              \
    X(NoSeparator, "no-separator",                                             \
      std::string("no separator between the key and the value"))               \
    X(NoValue, "no-value", std::string("no value in quotes after the key"))    \
    X(EmptyQuotes, "empty-quotes",                                             \
      std::string("the value is \"\": the entry has too few pieces"))          \
    X(NoTextAfter, "no-text-after-quote",                                      \
      std::string("nothing follows the value's closing quote"))                \
    X(LineTooLong, "line-too-long",                                            \
      "part of a line longer than " + std::to_string(qpi::kLineMax) +          \
          " characters")                                                       \
    X(FieldTooLong, "field-too-long",                                          \
      "key or value longer than " + std::to_string(qpi::kFieldMax) +           \
          " characters")                                                       \
    X(UnknownKey, "unknown-key",                                               \
      std::string("the key is none of the four components"))                   \
    X(EmptyValue, "empty-value", std::string("empty value, passed over"))      \
    X(Duplicate, "duplicate",                                                  \
      std::string("a later entry for a component already found"))              \
    X(BehindCtrlZ, "behind-ctrl-z",                                            \
      std::string("behind the Ctrl-Z that ends the text"))

#define QPI_CHECK_REASON_ENUM(name, id, text) name,
enum class Reason { QPI_CHECK_REASONS(QPI_CHECK_REASON_ENUM) };
#undef QPI_CHECK_REASON_ENUM

#define QPI_CHECK_REASON_ONE(name, id, text) +1
inline constexpr int kReasonCount = 0 QPI_CHECK_REASONS(QPI_CHECK_REASON_ONE);
#undef QPI_CHECK_REASON_ONE

// The identifier of a reason ("blank-before-key"), and its sentence.
std::string_view ReasonId(Reason reason);
std::string ReasonText(Reason reason);

// "[Install]", the header of the section the library reads, and the key of
// its entry lines.
std::string SectionHeader();
std::string EntryKey();

} // namespace qpiinfo

#endif
