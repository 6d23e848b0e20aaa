/*
 * What the description file reader and the file search decide, reported as
 * they decide it. The library itself passes no trace; the diagnostic tool
 * passes one and explains each decision to the person who wrote the file.
 *
 * A traced read or search reaches the same result as an untraced one. It
 * only goes on past the point where the untraced one stops (the winning
 * entry, the end of the section, the first matching file), so that the
 * lines and files the library never gets to can be reported as such.
 */
#ifndef QPI_TRACE_H
#define QPI_TRACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the entry reader made of one line (or one piece of a long line). */
typedef enum QpiLineVerdict {
    /* Section headers. */
    QPI_LINE_SECTION_ENTERED, /* opens the section searched */
    QPI_LINE_SECTION_OTHER,   /* another section, before it */
    QPI_LINE_SECTION_END,     /* the first header after it: the end */
    QPI_LINE_HEADER_AFTER,    /* a header after that end */
    /* Lines that look like entries but are not read as one. */
    QPI_LINE_OUTSIDE_SECTION,     /* before the section is entered */
    QPI_LINE_AFTER_SECTION,       /* after the section has ended */
    QPI_LINE_BLANK_BEFORE_KEY,    /* blanks, then the entry key */
    QPI_LINE_BLANK_BEFORE_EQUALS, /* the entry key, blanks, then "=" */
    QPI_LINE_NO_EQUALS, /* the entry key, then neither blank nor "=" */
    /* Entry lines whose pieces do not make an entry. */
    QPI_LINE_NO_KEY,         /* no quoted component key */
    QPI_LINE_NO_SEPARATOR,   /* nothing between the key and the value */
    QPI_LINE_NO_VALUE,       /* no quoted value */
    QPI_LINE_EMPTY_QUOTES,   /* the value is "": the entry falls apart */
    QPI_LINE_NO_TEXT_AFTER,  /* nothing after the value's closing quote */
    QPI_LINE_FIELD_TOO_LONG, /* key or value over QPI_FIELD_MAX */
    /* Well-formed entries. */
    QPI_LINE_OTHER_COMPONENT, /* its key is not the one looked for */
    QPI_LINE_EMPTY_VALUE,     /* the value is empty: passed over */
    QPI_LINE_USED,            /* the value found */
    QPI_LINE_TOO_BIG,         /* the value found, but it does not fit */
    QPI_LINE_SHADOWED         /* a later entry the search never reaches */
} QpiLineVerdict;

/* One line the entry reader examined. Pointers are valid during the
 * report only. `text` is terminated behind its `textLen` characters (it
 * may hold a NUL of its own); `key` and `value` are not terminated. */
typedef struct QpiLineEvent {
    unsigned long line;  /* line number in the file, from 1 */
    unsigned long piece; /* 0, or which further piece of a long line */
    int complete;        /* the piece ends with its line feed */
    const char *text;    /* the piece as read, line feed included */
    size_t textLen;
    QpiLineVerdict verdict;
    int shifted;     /* adjacent quotes moved the pieces along */
    const char *key; /* the component key, when the line has one */
    size_t keyLen;
    const char *value; /* the value, one leading backslash dropped */
    size_t valueLen;
} QpiLineEvent;

/* One entry that the description file search yielded. */
typedef struct QpiFileEvent {
    const char *name;         /* name only */
    unsigned long attributes; /* PLAT_ATTR_* */
    int regular;              /* carries the archive or normal attribute */
    int reached;              /* the search looked at it */
    int matched;              /* it names the driver: the search's result */
} QpiFileEvent;

typedef enum QpiTraceKind { QPI_TRACE_LINE, QPI_TRACE_FILE } QpiTraceKind;

typedef struct QpiTraceEvent {
    QpiTraceKind kind;
    union {
        QpiLineEvent line;
        QpiFileEvent file;
    } u;
} QpiTraceEvent;

/* Where the events go: `report` is called once for each, in order. */
typedef struct QpiTrace {
    void (*report)(void *context, const QpiTraceEvent *event);
    void *context;
} QpiTrace;

/* The one place a decision is reported through; a NULL trace costs
 * nothing more than the test. */
void QpiTraceReport(const QpiTrace *trace, const QpiTraceEvent *event);

/*
 * ReadQuotedEntry with a trace: the same result, and every header and
 * every line that looks like an entry reported with its verdict, to the
 * end of the file.
 */
int ReadQuotedEntryTraced(const char *pSection, const char *pEntryKey,
                          const char *pComponentKey, char *pDest, size_t cbDest,
                          const char *pPath, const QpiTrace *trace);

/* ReadComponentEntry with a trace. */
int ReadComponentEntryTraced(const char *pComponentKey, char *pDest,
                             size_t cbDest, const char *pDirectory,
                             const char *pFileName, const QpiTrace *trace);

/*
 * FindDescriptionFile with a trace: the same result, and every entry the
 * wildcard search yields reported in the search's order, those after the
 * winner too. A NULL pDriverName matches no file, so that the whole
 * directory is listed.
 */
int FindDescriptionFileTraced(const char *pDriverName, const char *pDirectory,
                              char *pFileName, const QpiTrace *trace);

/*
 * The DRVNAME of the file pDirectory/pFileName, read as the search reads
 * it, into `buf` (capacity `cap`). Returns its length, 0 when there is
 * none. The search reads it into QPI_FIELD_MAX + 1 bytes; a larger buffer
 * shows whether the value is longer than that.
 */
unsigned long ReadDriverName(const char *pDirectory, const char *pFileName,
                             char *buf, unsigned long cap);

#ifdef __cplusplus
}
#endif

#endif /* QPI_TRACE_H */
