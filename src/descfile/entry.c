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
 * Reads one line, up to and including its line feed, of at most
 * QPI_LINE_MAX characters; a longer line comes back in pieces. Returns the
 * number of characters read (0 at the end of the file), or -1 on a read
 * error. `line` holds QPI_LINE_MAX + 1 bytes and is always terminated.
 */
static int ReadLine(PlatTextFile *file, char *line)
{
    int n = 0;
    while (n < QPI_LINE_MAX) {
        int c = PlatTextGetc(file);
        if (c == PLAT_TEXT_ERROR)
            return -1;
        if (c == PLAT_TEXT_EOF)
            break;
        line[n++] = (char)c;
        if (c == '\n')
            break;
    }
    line[n] = '\0';
    return n;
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
                      size_t componentLen, const char **value,
                      size_t *valueLen)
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

    PlatTextFile *file = PlatTextOpen(pPath);
    if (file == NULL)
        return 0;

    size_t sectionLen = strlen(pSection);
    size_t entryKeyLen = strlen(pEntryKey);
    size_t componentLen = strlen(pComponentKey);
    char line[QPI_LINE_MAX + 1];
    int inSection = 0;
    int result = 0;

    while (ReadLine(file, line) > 0) {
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

    PlatTextClose(file);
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
