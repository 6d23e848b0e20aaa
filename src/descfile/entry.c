/*
 * Component entries of a description file.
 *
 * In the section [Install], each component entry is one line:
 *
 *     REGENTER="Q_PRUN","C:\PROGRA~1\QPRINT\RUN.EXE"
 *
 * The line is cut at every double quote into the maximal runs that hold no
 * quote (empty runs are skipped): piece 1 is REGENTER, "=" and anything up
 * to the first quote; piece 2 the component key; piece 3 the separator;
 * piece 4 the value; piece 5 whatever follows the value's closing quote,
 * normally the line feed. One leading backslash of the value is dropped.
 */
#include <string.h>

#include "descfile/descfile.h"
#include "descfile/trace.h"

/* The next maximal run of non-quote characters at or after *cursor. */
static int NextPiece(const char **cursor, const char **start, size_t *len)
{
    const char *p = *cursor;
    while (*p == '"')
        p++;
    if (*p == '\0') {
        *cursor = p;
        return 0;
    }
    *start = p;
    while (*p != '\0' && *p != '"')
        p++;
    *len = (size_t)(p - *start);
    *cursor = p;
    return 1;
}

/*
 * Lines of a text file, up to and including their line feed, of at most
 * QPI_LINE_MAX characters each: a longer line comes in pieces of that many
 * characters, each of which counts as a line. A piece is handed out where
 * it lies in the file's block when it can be; one that runs over the end of
 * a block is put together in `joined`.
 */
typedef struct LineReader {
    PlatTextFile *file;
    unsigned long line;  /* number of the line the next piece belongs to */
    unsigned long piece; /* and which piece of it */
    const char *rest;    /* unread part of the current block */
    size_t restLen;
    char joined[QPI_LINE_MAX];
} LineReader;

/* 1 with more text in r->rest, 0 at the end, -1 on a read error. */
static int Refill(LineReader *r)
{
    if (r->restLen > 0)
        return 1;
    long n = PlatTextRead(r->file, &r->rest);
    if (n < 0)
        return -1;
    r->restLen = n > 0 ? (size_t)n : 0;
    return n > 0;
}

/* Takes up to `max` characters, through the first line feed, from the
 * block; returns how many, and whether the line feed was among them. */
static size_t Take(LineReader *r, size_t max, int *complete)
{
    size_t take = r->restLen < max ? r->restLen : max;
    const char *lf = memchr(r->rest, '\n', take);
    *complete = lf != NULL;
    if (lf != NULL)
        take = (size_t)(lf - r->rest) + 1;
    return take;
}

/*
 * The next line: *line points at its characters (not terminated). Returns
 * their number, 0 at the end of the file, or -1 on a read error.
 */
static long NextLine(LineReader *r, const char **line)
{
    int more = Refill(r);
    if (more <= 0)
        return more;
    int complete;
    size_t n = Take(r, QPI_LINE_MAX, &complete);
    if (complete || n == QPI_LINE_MAX) {
        *line = r->rest;
        r->rest += n;
        r->restLen -= n;
        return (long)n;
    }
    /* The line goes on in the next block. */
    size_t have = 0;
    for (;;) {
        memcpy(r->joined + have, r->rest, n);
        have += n;
        r->rest += n;
        r->restLen -= n;
        if (complete || have == QPI_LINE_MAX)
            break;
        more = Refill(r);
        if (more < 0)
            return -1;
        if (more == 0)
            break; /* the last line, without a line feed */
        n = Take(r, QPI_LINE_MAX - have, &complete);
    }
    *line = r->joined;
    return (long)have;
}

/* 1 when `line` starts with `key` (any case) directly followed by '='. */
static int IsEntryLine(const char *line, const char *key, size_t keyLen)
{
    return CompareCaseBlind(line, key, keyLen) == 0 && line[keyLen] == '=';
}

/* 1 when `line` is the header "[section]" (any case, any text after). */
static int IsSectionHeader(const char *line, const char *section,
                           size_t sectionLen)
{
    return CompareCaseBlind(line + 1, section, sectionLen) == 0 &&
           line[1 + sectionLen] == ']';
}

static int IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

/* The pieces of an entry line that matter: the component key and the
 * value, and whether an empty field moved the pieces along. */
typedef struct EntryPieces {
    const char *key;
    size_t keyLen;
    const char *value;
    size_t valueLen;
    int shifted;
} EntryPieces;

/*
 * Cuts an entry line into its pieces. Returns QPI_LINE_USED when all five
 * are there (`e` then holds the key and the value), else the verdict that
 * says which is missing. Two quotes in a row mean an empty field that is no
 * piece: when the line comes up short, the first such place is the reason.
 */
static QpiLineVerdict CutEntry(const char *line, EntryPieces *e)
{
    const char *cursor = line;
    const char *start[5];
    size_t len[5];
    int count = 0;
    int firstRun = 0; /* first piece (index 2 on) behind two or more quotes */
    for (; count < 5; count++) {
        const char *before = cursor;
        int more = NextPiece(&cursor, &start[count], &len[count]);
        size_t run = (size_t)((more ? start[count] : cursor) - before);
        if (firstRun == 0 && count >= 2 && run >= 2)
            firstRun = count;
        if (!more)
            break;
    }
    if (count < 5) {
        static const QpiLineVerdict kMissing[5] = {
            QPI_LINE_NO_KEY, QPI_LINE_NO_KEY, QPI_LINE_NO_SEPARATOR,
            QPI_LINE_NO_VALUE, QPI_LINE_NO_TEXT_AFTER};
        static const QpiLineVerdict kEmptyField[5] = {
            QPI_LINE_NO_KEY, QPI_LINE_NO_KEY, QPI_LINE_NO_SEPARATOR,
            QPI_LINE_EMPTY_QUOTES, QPI_LINE_NO_TEXT_AFTER};
        if (count >= 2) {
            e->key = start[1];
            e->keyLen = len[1];
        }
        return firstRun != 0 ? kEmptyField[firstRun] : kMissing[count];
    }
    e->key = start[1];
    e->keyLen = len[1];
    e->value = start[3];
    e->valueLen = len[3];
    if (e->value[0] == '\\') {
        e->value++;
        e->valueLen--;
    }
    e->shifted = firstRun != 0;
    return QPI_LINE_USED;
}

void QpiTraceReport(const QpiTrace *trace, const QpiTraceEvent *event)
{
    if (trace != NULL && trace->report != NULL)
        trace->report(trace->context, event);
}

/* Where the reader stands: before, inside or after the section. */
typedef enum SectionState {
    SECTION_BEFORE,
    SECTION_IN,
    SECTION_AFTER
} SectionState;

static void ReportLine(const QpiTrace *trace, const LineReader *r,
                       const char *text, size_t len, QpiLineVerdict verdict,
                       const EntryPieces *e)
{
    QpiTraceEvent event;
    memset(&event, 0, sizeof event);
    event.kind = QPI_TRACE_LINE;
    QpiLineEvent *l = &event.u.line;
    l->line = r->line;
    l->piece = r->piece;
    l->complete = text[len - 1] == '\n';
    l->text = text;
    l->textLen = len;
    l->verdict = verdict;
    if (e != NULL) {
        l->shifted = e->shifted;
        l->key = e->key;
        l->keyLen = e->keyLen;
        l->value = e->value;
        l->valueLen = e->valueLen;
    }
    QpiTraceReport(trace, &event);
}

/*
 * For a trace: a line that is not an entry line but looks like one. `line`
 * is terminated. Returns 1 and the verdict when it looks like one.
 */
static int LooksLikeEntry(const char *line, const char *key, size_t keyLen,
                          QpiLineVerdict *verdict)
{
    const char *p = line;
    while (IsBlank(*p))
        p++;
    if (CompareCaseBlind(p, key, keyLen) != 0)
        return 0;
    if (p != line) {
        *verdict = QPI_LINE_BLANK_BEFORE_KEY;
        return 1;
    }
    /* The key directly followed by "=" is an entry line, not this. */
    p += keyLen;
    while (IsBlank(*p))
        p++;
    *verdict = *p == '=' ? QPI_LINE_BLANK_BEFORE_EQUALS : QPI_LINE_NO_EQUALS;
    return 1;
}

int ReadQuotedEntryTraced(const char *pSection, const char *pEntryKey,
                          const char *pComponentKey, char *pDest, size_t cbDest,
                          const char *pPath, const QpiTrace *trace)
{
    if (pSection == NULL || pEntryKey == NULL || pComponentKey == NULL ||
        pDest == NULL || pPath == NULL || *pSection == '\0' ||
        *pEntryKey == '\0' || *pComponentKey == '\0' || *pPath == '\0')
        return 0;

    LineReader reader;
    reader.file = PlatTextOpen(pPath);
    if (reader.file == NULL)
        return 0;
    reader.restLen = 0;
    reader.line = 1;
    reader.piece = 0;

    size_t sectionLen = strlen(pSection);
    size_t entryKeyLen = strlen(pEntryKey);
    size_t componentLen = strlen(pComponentKey);
    char line[QPI_LINE_MAX + 1];
    SectionState state = SECTION_BEFORE;
    int decided = 0; /* the result is known; only a trace reads on */
    int result = 0;

    const char *text;
    long len;
    for (; (len = NextLine(&reader, &text)) > 0;
         text[len - 1] == '\n' ? (reader.line++, reader.piece = 0)
                               : reader.piece++) {
        /* Only a section header or an entry line can matter: anything else
         * is passed over unread. */
        int candidate =
            text[0] == '[' || CompareCaseBlind(text, pEntryKey, 1) == 0;
        if (!candidate && trace == NULL)
            continue;
        memcpy(line, text, (size_t)len);
        line[len] = '\0';
        QpiLineVerdict verdict;

        if (line[0] == '[') {
            /* Only the first such section counts: any header after it ends
             * the search. */
            if (state == SECTION_IN) {
                verdict = QPI_LINE_SECTION_END;
                state = SECTION_AFTER;
                decided = 1;
            } else if (state == SECTION_AFTER) {
                verdict = QPI_LINE_HEADER_AFTER;
            } else if (IsSectionHeader(line, pSection, sectionLen)) {
                verdict = QPI_LINE_SECTION_ENTERED;
                state = SECTION_IN;
            } else {
                verdict = QPI_LINE_SECTION_OTHER;
            }
            if (trace != NULL)
                ReportLine(trace, &reader, line, (size_t)len, verdict, NULL);
            if (decided && trace == NULL)
                break;
            continue;
        }

        /* Outside the section, or not an entry line: only a trace has
         * anything to say, and only of lines that look like entries. */
        int entry = IsEntryLine(line, pEntryKey, entryKeyLen);
        if (state != SECTION_IN || !entry) {
            if (trace != NULL &&
                (entry ||
                 LooksLikeEntry(line, pEntryKey, entryKeyLen, &verdict))) {
                if (state != SECTION_IN)
                    verdict = state == SECTION_BEFORE ? QPI_LINE_OUTSIDE_SECTION
                                                      : QPI_LINE_AFTER_SECTION;
                ReportLine(trace, &reader, line, (size_t)len, verdict, NULL);
            }
            continue;
        }

        EntryPieces e;
        memset(&e, 0, sizeof e);
        verdict = CutEntry(line, &e);
        if (verdict == QPI_LINE_USED) {
            if (e.keyLen > QPI_FIELD_MAX || e.valueLen > QPI_FIELD_MAX)
                verdict = QPI_LINE_FIELD_TOO_LONG;
            /* The key needs only to begin with the component key. */
            else if (e.keyLen < componentLen ||
                     CompareCaseBlind(e.key, pComponentKey, componentLen) != 0)
                verdict = QPI_LINE_OTHER_COMPONENT;
            /* An empty value leaves room for a later entry of the same
             * key. */
            else if (e.valueLen == 0)
                verdict = QPI_LINE_EMPTY_VALUE;
            else if (decided)
                verdict = QPI_LINE_SHADOWED;
            else {
                /* The first usable entry wins, even when it does not
                 * fit. */
                if (e.valueLen < cbDest) {
                    memcpy(pDest, e.value, e.valueLen);
                    pDest[e.valueLen] = '\0';
                    result = (int)e.valueLen;
                } else {
                    verdict = QPI_LINE_TOO_BIG;
                }
                decided = 1;
            }
        }
        if (trace != NULL)
            ReportLine(trace, &reader, line, (size_t)len, verdict, &e);
        if (decided && trace == NULL)
            break;
    }

    PlatTextClose(reader.file);
    return result;
}

int ReadQuotedEntry(const char *pSection, const char *pEntryKey,
                    const char *pComponentKey, char *pDest, size_t cbDest,
                    const char *pPath)
{
    return ReadQuotedEntryTraced(pSection, pEntryKey, pComponentKey, pDest,
                                 cbDest, pPath, NULL);
}

int ReadComponentEntryTraced(const char *pComponentKey, char *pDest,
                             size_t cbDest, const char *pDirectory,
                             const char *pFileName, const QpiTrace *trace)
{
    char path[PLAT_MAX_PATH];
    if (!JoinPath(path, sizeof path, pDirectory, pFileName))
        return 0;
    return ReadQuotedEntryTraced(QPI_SECTION, QPI_ENTRY_KEY, pComponentKey,
                                 pDest, cbDest, path, trace);
}

int ReadComponentEntry(const char *pComponentKey, char *pDest, size_t cbDest,
                       const char *pDirectory, const char *pFileName)
{
    return ReadComponentEntryTraced(pComponentKey, pDest, cbDest, pDirectory,
                                    pFileName, NULL);
}
