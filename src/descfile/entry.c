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
    const char *rest; /* unread part of the current block */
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

/*
 * Examines one entry line. Returns 1 and sets value/valueLen when the line
 * is a usable entry for `component`. A key or value longer than
 * QPI_FIELD_MAX makes the entry unusable, like a malformed one.
 */
static int ParseEntry(const char *line, const char *component,
                      size_t componentLen, const char **value, size_t *valueLen)
{
    const char *cursor = line;
    const char *start[5];
    size_t len[5];
    for (int i = 0; i < 5; i++) {
        if (!NextPiece(&cursor, &start[i], &len[i]))
            return 0;
    }
    const char *key = start[1];
    size_t keyLen = len[1];
    const char *val = start[3];
    size_t valLen = len[3];
    if (val[0] == '\\') {
        val++;
        valLen--;
    }
    if (keyLen > QPI_FIELD_MAX || valLen > QPI_FIELD_MAX)
        return 0;
    /* The key needs only to begin with the component key. */
    if (keyLen < componentLen ||
        CompareCaseBlind(key, component, componentLen) != 0)
        return 0;
    /* An empty value leaves room for a later entry of the same key. */
    if (valLen == 0)
        return 0;
    *value = val;
    *valueLen = valLen;
    return 1;
}

int ReadQuotedEntry(const char *pSection, const char *pEntryKey,
                    const char *pComponentKey, char *pDest, size_t cbDest,
                    const char *pPath)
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

    size_t sectionLen = strlen(pSection);
    size_t entryKeyLen = strlen(pEntryKey);
    size_t componentLen = strlen(pComponentKey);
    char line[QPI_LINE_MAX + 1];
    int inSection = 0;
    int result = 0;

    const char *text;
    long len;
    while ((len = NextLine(&reader, &text)) > 0) {
        /* Only a section header or an entry line can matter: anything else
         * is passed over unread. */
        if (text[0] != '[' && CompareCaseBlind(text, pEntryKey, 1) != 0)
            continue;
        memcpy(line, text, (size_t)len);
        line[len] = '\0';
        if (line[0] == '[') {
            /* Only the first such section counts: any header after it ends
             * the search. */
            if (inSection)
                break;
            inSection = IsSectionHeader(line, pSection, sectionLen);
            continue;
        }
        if (!inSection || !IsEntryLine(line, pEntryKey, entryKeyLen))
            continue;

        const char *value;
        size_t valueLen;
        if (!ParseEntry(line, pComponentKey, componentLen, &value, &valueLen))
            continue;
        /* The first usable entry wins, even when it does not fit. */
        if (valueLen < cbDest) {
            memcpy(pDest, value, valueLen);
            pDest[valueLen] = '\0';
            result = (int)valueLen;
        }
        break;
    }

    PlatTextClose(reader.file);
    return result;
}

int ReadComponentEntry(const char *pComponentKey, char *pDest, size_t cbDest,
                       const char *pDirectory, const char *pFileName)
{
    char path[PLAT_MAX_PATH];
    if (!JoinPath(path, sizeof path, pDirectory, pFileName))
        return 0;
    return ReadQuotedEntry(QPI_SECTION, QPI_ENTRY_KEY, pComponentKey, pDest,
                           cbDest, path);
}
