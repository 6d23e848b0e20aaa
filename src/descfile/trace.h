// What the description file reader and the file search decide, reported
// as they decide it. The library itself passes no trace; the diagnostic
// tool passes one and explains each decision to the person who wrote the
// file.
//
// A traced read or search reaches the same result as an untraced one. It
// only goes on past the point where the untraced one stops (the winning
// entry, the end of the section, the first matching file), so that the
// lines and files the library never gets to can be reported as such.
#ifndef QPI_TRACE_H
#define QPI_TRACE_H

#include <string_view>

#include "descfile/descfile.h"

namespace qpi {

// What the entry reader makes of one line (or one piece of a long line),
// each verdict once as X(name, "identifier", "sentence"): the identifier
// and the sentence are what a diagnostic shows of it. The sentences are
// plain literals, so that a program that shows none of them keeps none.
//
// Section headers.
#define QPI_HEADER_VERDICTS(X)                                                 \
    X(SectionEntered, "section-entered", "opens the section searched")         \
    X(SectionOther, "section-other", "another section, before it")             \
    X(SectionEnd, "section-end", "the first header after it: the end")         \
    X(HeaderAfter, "header-after", "a header after that end")
// Lines that look like entries but are passed over, and why: where they
// stand, their form, their pieces, the size of their fields, or an empty
// value.
#define QPI_PASSED_VERDICTS(X)                                                 \
    X(OutsideSection, "outside-section",                                       \
      "before the [" QPI_SECTION "] section")                                  \
    X(AfterSection, "after-section",                                           \
      "after the end of the first [" QPI_SECTION "] section")                  \
    X(BlankBeforeKey, "blank-before-key", "blank before " QPI_ENTRY_KEY)       \
    X(BlankBeforeEquals, "blank-before-equals",                                \
      "blank between " QPI_ENTRY_KEY " and \"=\"")                             \
    X(NoEquals, "no-equals", QPI_ENTRY_KEY " is not followed by \"=\"")        \
    X(NoKey, "no-key", "no component key in quotes")                           \
    X(NoSeparator, "no-separator",                                             \
      "no separator between the key and the value")                            \
    X(NoValue, "no-value", "no value in quotes after the key")                 \
    X(EmptyQuotes, "empty-quotes",                                             \
      "the value is \"\": the entry has too few pieces")                       \
    X(NoTextAfter, "no-text-after-quote",                                      \
      "nothing follows the value's closing quote")                             \
    X(FieldTooLong, "field-too-long",                                          \
      "key or value longer than " QPI_STRING(QPI_FIELD_MAX) " characters")     \
    X(EmptyValue, "empty-value", "empty value, passed over")
// Well-formed entries that are not passed over for their own sake.
#define QPI_ENTRY_VERDICTS(X)                                                  \
    X(OtherComponent, "other-component", "its key is not the one looked for")  \
    X(Used, "used", "the value found")                                         \
    X(TooBig, "too-big", "the value found, but it does not fit")               \
    X(Shadowed, "shadowed", "a later entry the search never reaches")

#define QPI_LINE_VERDICTS(X)                                                   \
    QPI_HEADER_VERDICTS(X) QPI_PASSED_VERDICTS(X) QPI_ENTRY_VERDICTS(X)

#define QPI_LINE_VERDICT_NAME(name, id, text) name,
enum class LineVerdict { QPI_LINE_VERDICTS(QPI_LINE_VERDICT_NAME) };
#undef QPI_LINE_VERDICT_NAME

// One line the entry reader examined. The views are valid during the
// report only. `text` is terminated behind its characters (it may hold a
// NUL of its own); `key` and `value` lie inside it and are not terminated.
struct LineEvent {
    unsigned long line;    // line number in the file, from 1
    unsigned long piece;   // 0, or which further piece of a long line
    bool complete;         // the piece ends with its line feed
    std::string_view text; // the piece as read, line feed included
    LineVerdict verdict;
    bool shifted;           // adjacent quotes moved the pieces along
    std::string_view key;   // the component key, when the line has one
    std::string_view value; // the value, one leading backslash dropped
};

// One entry that the description file search yielded.
struct FileEvent {
    const char *name;         // name only, terminated
    unsigned long attributes; // kAttr*
    bool regular;             // carries the archive or normal attribute
    bool reached;             // the search looked at it
    bool matched;             // it names the driver: the search's result
};

// Where the events go, in order; either function may be null.
struct Trace {
    void (*line)(void *context, const LineEvent &event) noexcept;
    void (*file)(void *context, const FileEvent &event) noexcept;
    void *context;
};

// The one way a decision is reported; a null trace costs nothing more
// than the test.
void TraceReport(const Trace *trace, const LineEvent &event) noexcept;
void TraceReport(const Trace *trace, const FileEvent &event) noexcept;

} // namespace qpi

#endif // QPI_TRACE_H
