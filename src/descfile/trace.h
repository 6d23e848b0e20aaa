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

namespace qpi {

// What the entry reader made of one line (or one piece of a long line).
enum class LineVerdict {
    // Section headers.
    SectionEntered, // opens the section searched
    SectionOther,   // another section, before it
    SectionEnd,     // the first header after it: the end
    HeaderAfter,    // a header after that end
    // Lines that look like entries but are not read as one.
    OutsideSection,    // before the section is entered
    AfterSection,      // after the section has ended
    BlankBeforeKey,    // blanks, then the entry key
    BlankBeforeEquals, // the entry key, blanks, then "="
    NoEquals,          // the entry key, then neither blank nor "="
    // Entry lines whose pieces do not make an entry.
    NoKey,        // no quoted component key
    NoSeparator,  // nothing between the key and the value
    NoValue,      // no quoted value
    EmptyQuotes,  // the value is "": the entry falls apart
    NoTextAfter,  // nothing after the value's closing quote
    FieldTooLong, // key or value over kFieldMax
    // Well-formed entries.
    OtherComponent, // its key is not the one looked for
    EmptyValue,     // the value is empty: passed over
    Used,           // the value found
    TooBig,         // the value found, but it does not fit
    Shadowed        // a later entry the search never reaches
};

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
