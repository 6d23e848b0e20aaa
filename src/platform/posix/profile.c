/*
 * Profile (INI) files on POSIX systems, read with the rules Windows applies
 * when it looks up one key in one section.
 *
 * How a file is read:
 *  - A UTF-8 byte order mark (EF BB BF) at the very start is skipped; the
 *    same bytes anywhere else are ordinary characters. All bytes are handed
 *    back as they are. (Windows reads a file that starts with the mark as
 *    UTF-8 and converts values to the ANSI code page; this reader does not.)
 *  - Any run of CR and LF bytes ends a line, and empty lines mean nothing.
 *    Ctrl-Z is an ordinary byte, not an end-of-file mark.
 *  - A NUL byte does not end its line: the line is still split at its
 *    first '=' and a header still ends at its last ']', wherever they lie.
 *    It ends the piece it falls in (section name, key or value) instead,
 *    and that piece keeps any blanks before the NUL: trimming works on the
 *    whole line and stops at a NUL, which is no blank.
 *  - Blanks are space, TAB, VT, FF and Ctrl-Z; text is trimmed of blanks at
 *    both ends, never inside.
 *  - A line whose first non-blank byte is ';' is a comment.
 *  - A line whose first non-blank byte is '[' and which holds a ']' is a
 *    section header; its name is the trimmed text between that '[' and the
 *    last ']'. A '[' line without ']' is ignored and changes no section.
 *  - Any other line is split at its first '=' into a trimmed key and a
 *    trimmed value. A line without '=' is a key without a value.
 *  - Section names and keys compare case-blind over ASCII letters only.
 *
 * Only the first section with the wanted name is looked at, and in it the
 * first line that names the key decides. A value that is one pair of equal
 * quotes around its text loses that pair.
 *
 * The file goes through a fixed chunk, and each line is judged by small
 * matchers while it streams past, so neither long lines nor long files
 * cost memory; lines that cannot matter are skipped with memchr. Only the value
 * is kept, and only as much of it as the caller's buffer holds. Everything
 * lives on the caller's stack: calls on many threads at once share nothing.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../platform.h"

/* The reader is also built for Windows, to be compared with the system's
 * own reader there; that C runtime needs binary mode and lacks the rest. */
#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif

#define CTRL_Z 0x1A
#define END_OF_DATA (-1) /* end of the file, or a read error */

typedef struct Reader {
    int fd;
    int failed; /* a read failed */
    size_t pos;
    size_t len;
    unsigned char chunk[4096];
} Reader;

/* Fills the chunk; 0 at the end of the file or on a read error. */
static int Fill(Reader *r)
{
    ssize_t got;
    do
        got = read(r->fd, r->chunk, sizeof r->chunk);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        r->failed = 1;
    r->pos = 0;
    r->len = got > 0 ? (size_t)got : 0;
    return r->len > 0;
}

static int ReadByte(Reader *r)
{
    if (r->pos == r->len && !Fill(r))
        return END_OF_DATA;
    return r->chunk[r->pos++];
}

static int IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == CTRL_Z;
}

static int IsLineEnd(int c)
{
    return c == '\r' || c == '\n' || c == END_OF_DATA;
}

static int FoldAscii(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

/* Consumes the rest of the current line, its line end included. */
static void SkipLine(Reader *r)
{
    for (;;) {
        if (r->pos == r->len && !Fill(r))
            return;
        const unsigned char *p = r->chunk + r->pos;
        size_t n = r->len - r->pos;
        /* The line ends at the first CR or LF: look for a LF, then for a CR
         * in front of it only. */
        const unsigned char *lf = memchr(p, '\n', n);
        size_t upto = lf != NULL ? (size_t)(lf - p) : n;
        const unsigned char *cr = memchr(p, '\r', upto);
        if (cr != NULL) {
            r->pos += (size_t)(cr - p) + 1;
            return;
        }
        if (lf != NULL) {
            r->pos += upto + 1;
            return;
        }
        r->pos = r->len;
    }
}

/* The first non-blank byte of the line. */
static int SkipBlanks(Reader *r)
{
    int c;
    while (IsBlank(c = ReadByte(r)))
        ;
    return c;
}

/*
 * Decides, one byte at a time, whether the text seen so far is the name
 * with blanks around it: "blanks* name blanks*", case-blind. The name
 * itself is trimmed, so every step has exactly one way to go on.
 */
enum { MATCH_LEAD, MATCH_NAME, MATCH_TRAIL, MATCH_CLOSED, MATCH_FAILED };

typedef struct Matcher {
    const char *name;
    size_t len;
    size_t matched; /* bytes of name matched so far */
    int state;
} Matcher;

static void MatchStart(Matcher *m, const char *name, size_t len)
{
    m->name = name;
    m->len = len;
    m->matched = 0;
    m->state = MATCH_LEAD;
}

static void MatchByte(Matcher *m, int c)
{
    if (m->state == MATCH_CLOSED || m->state == MATCH_FAILED)
        return;
    if (m->state == MATCH_LEAD) {
        if (IsBlank(c))
            return;
        m->state = MATCH_NAME;
    }
    if (m->state == MATCH_NAME) {
        if (m->matched < m->len &&
            FoldAscii(c) == FoldAscii((unsigned char)m->name[m->matched]))
            m->matched++;
        else if (m->matched == m->len && IsBlank(c))
            m->state = MATCH_TRAIL;
        else
            m->state = MATCH_FAILED;
    } else if (m->state == MATCH_TRAIL && !IsBlank(c)) {
        m->state = MATCH_FAILED;
    }
}

/*
 * A NUL ends the text being matched. Blanks before it are part of that text,
 * so only the bare name matches; later bytes no longer count.
 */
static void MatchNul(Matcher *m)
{
    int bare = m->state == MATCH_LEAD || m->state == MATCH_NAME;
    m->state = bare && m->matched == m->len ? MATCH_CLOSED : MATCH_FAILED;
}

static int MatchComplete(const Matcher *m)
{
    return m->state != MATCH_FAILED && m->matched == m->len;
}

enum { HEADER_NONE, HEADER_OTHER, HEADER_WANTED };

/*
 * Reads a line after its leading '['. The name ends at the last ']', which
 * is only known at the end of the line, so the verdict is taken at every
 * ']' and the last one taken stands.
 */
static int ReadHeader(Reader *r, const char *section, size_t len)
{
    Matcher m;
    MatchStart(&m, section, len);
    int closed = 0;
    int wanted = 0;
    for (;;) {
        int c = ReadByte(r);
        if (IsLineEnd(c))
            break;
        if (c == '\0') {
            MatchNul(&m);
            continue;
        }
        if (c == ']') {
            closed = 1;
            wanted = MatchComplete(&m);
        }
        MatchByte(&m, c); /* a ']' may yet turn out to be part of the name */
    }
    if (!closed)
        return HEADER_NONE;
    return wanted ? HEADER_WANTED : HEADER_OTHER;
}

enum { KEY_OTHER, KEY_WITHOUT_VALUE, KEY_WITH_VALUE };

/*
 * Reads a key line from its first non-blank byte `c`. With KEY_WITH_VALUE
 * the reader stands just after the '='; otherwise the line is consumed.
 */
static int ReadKey(Reader *r, int c, const char *key, size_t len)
{
    Matcher m;
    MatchStart(&m, key, len);
    for (;; c = ReadByte(r)) {
        if (c == '=') {
            if (MatchComplete(&m))
                return KEY_WITH_VALUE;
            SkipLine(r);
            return KEY_OTHER;
        }
        if (IsLineEnd(c))
            return MatchComplete(&m) ? KEY_WITHOUT_VALUE : KEY_OTHER;
        if (c == '\0')
            MatchNul(&m);
        else
            MatchByte(&m, c);
    }
}

/*
 * Reads the value after the '=' into buf (size >= 1): trimmed, without one
 * pair of enclosing quotes, cut to size - 1 bytes and terminated. Returns
 * the bytes copied.
 *
 * Byte p of the trimmed value is stored at buf[p] while p < size. That is
 * enough either way: the plain value needs bytes 0 .. size-2 and a quoted
 * one bytes 1 .. size-1. Trailing blanks are stored too, because whether a
 * blank is trailing shows only at the end of the line; `end` marks where
 * the last non-blank byte ended.
 */
static unsigned long ReadValue(Reader *r, char *buf, unsigned long size)
{
    unsigned long long p = 0;
    unsigned long long end = 0;
    int first = 0;
    int last = 0;
    int prev = 0; /* the value's latest byte, blank or not */
    for (;;) {
        int c = ReadByte(r);
        if (IsLineEnd(c))
            break;
        if (c == '\0') {
            /* The value ends here, blanks before the NUL included. */
            if (p > 0) {
                end = p;
                last = prev;
            }
            SkipLine(r);
            break;
        }
        if (p == 0 && IsBlank(c))
            continue;
        if (p == 0)
            first = c;
        if (p < size)
            buf[p] = (char)c;
        p++;
        prev = c;
        if (!IsBlank(c)) {
            end = p;
            last = c;
        }
    }

    unsigned long from = 0;
    unsigned long long len = end;
    if (end >= 2 && (first == '"' || first == '\'') && last == first) {
        from = 1;
        len = end - 2;
    }
    unsigned long n = len < size - 1 ? (unsigned long)len : size - 1;
    memmove(buf, buf + from, n);
    buf[n] = '\0';
    return n;
}

/* Walks the file; 1 with *count set when the key has a value. */
static int ScanFile(Reader *r, const char *section, size_t sectionLen,
                    const char *key, size_t keyLen, char *buf,
                    unsigned long size, unsigned long *count)
{
    int inside = 0; /* in the first section with the wanted name */
    for (;;) {
        int c = SkipBlanks(r);
        if (c == END_OF_DATA)
            return 0;
        if (c == '\r' || c == '\n')
            continue; /* an empty line, or the rest of a line end */
        if (c == ';' || c == '\0') {
            SkipLine(r);
            continue;
        }
        if (c == '[') {
            int header = ReadHeader(r, section, sectionLen);
            if (header == HEADER_NONE)
                continue;
            if (inside)
                return 0; /* later sections are never merged in */
            inside = header == HEADER_WANTED;
            continue;
        }
        if (!inside) {
            SkipLine(r);
            continue;
        }
        int kind = ReadKey(r, c, key, keyLen);
        if (kind == KEY_WITHOUT_VALUE)
            return 0; /* a key without a value hides any later one */
        if (kind == KEY_WITH_VALUE) {
            *count = ReadValue(r, buf, size);
            return 1;
        }
    }
}

static int Lookup(const char *path, const char *section, size_t sectionLen,
                  const char *key, size_t keyLen, char *buf, unsigned long size,
                  unsigned long *count)
{
    Reader r;
    /* Not blocking in open, so that a FIFO cannot hang the caller; only a
     * regular file is read. */
    r.fd = open(path, O_RDONLY | O_BINARY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (r.fd < 0)
        return 0;
    struct stat st;
    if (fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(r.fd);
        return 0;
    }
    r.failed = 0;
    Fill(&r);
    /* A mark at the start of a file is whole in the first chunk unless the
     * file is shorter than the mark. */
    if (r.len >= 3 && memcmp(r.chunk, "\xEF\xBB\xBF", 3) == 0)
        r.pos = 3;
    int found =
        ScanFile(&r, section, sectionLen, key, keyLen, buf, size, count);
    /* A file that could not be read to the end counts as missing, even if a
     * value was already seen. */
    if (r.failed)
        found = 0;
    close(r.fd);
    return found;
}

/* Start of s without blanks at either end; its length goes to *len. */
static const char *Trim(const char *s, size_t *len)
{
    while (IsBlank((unsigned char)*s))
        s++;
    size_t n = strlen(s);
    while (n > 0 && IsBlank((unsigned char)s[n - 1]))
        n--;
    *len = n;
    return s;
}

/* Copies text, cut to size - 1 bytes, and a terminator (size >= 1). */
static unsigned long CopyCut(char *buf, unsigned long size, const char *text)
{
    size_t len = strlen(text);
    unsigned long n = len < size - 1 ? (unsigned long)len : size - 1;
    memmove(buf, text, n);
    buf[n] = '\0';
    return n;
}

/*
 * A NULL section or key would ask Windows to list sections or keys; this
 * library never asks for that, so such a call just copies the default and
 * returns 0. The section and key are trimmed like the file's text.
 */
unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size, const char *path)
{
    if (buf == NULL || size == 0)
        return 0;
    if (deflt == NULL)
        deflt = "";
    if (section == NULL || key == NULL) {
        CopyCut(buf, size, deflt);
        return 0;
    }
    size_t sectionLen;
    size_t keyLen;
    section = Trim(section, &sectionLen);
    key = Trim(key, &keyLen);
    unsigned long count = 0;
    if (path != NULL &&
        Lookup(path, section, sectionLen, key, keyLen, buf, size, &count))
        return count;
    return CopyCut(buf, size, deflt);
}
