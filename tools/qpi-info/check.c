/*
 * `qpi-info check`: see check.h. The report is built from four traced
 * reads per file (one per component key, exactly the library's reads) and
 * one traced search of the directory.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "os.h"
#include "query/query.h"

/* Examines a directory of description files and fills a CheckReport with what a lookup there would
   use, pass over or fail on. CheckDirectory collects the files through the search, and ExamineFile
   scans each regular one for a Ctrl-Z, reads it once per component and merges the events into
   ignored lines. FindWinners needs the driver names found that way, PredictLookup needs the
   winners and their values, and FindNearMisses needs the finished file list, so the order is
   fixed. A component's index in this array is also the number of its read and its place in
   CheckFile.components. The report owns its arrays until CheckFree. */
const char *const kCheckComponentKeys[CHECK_COMPONENT_COUNT] = {
    "Q_PRUN", "Q_PENV", "Q_PTMS", "Q_PRCV"};

/* Indexed by CheckReason, so the rows must stand in the enum's order. A reason added to the enum
   without a row here would leave null pointers in its place. */
static const struct {
    const char *id;
    const char *text;
} kReasons[CHECK_REASON_COUNT] = {
    {"outside-section", "before the [" QPI_SECTION "] section"},
    {"after-section", "after the end of the first [" QPI_SECTION "] section"},
    {"blank-before-key", "blank before " QPI_ENTRY_KEY},
    {"blank-before-equals", "blank between " QPI_ENTRY_KEY " and \"=\""},
    {"no-equals", QPI_ENTRY_KEY " is not followed by \"=\""},
    {"no-key", "no component key in quotes"},
    {"no-separator", "no separator between the key and the value"},
    {"no-value", "no value in quotes after the key"},
    {"empty-quotes", "the value is \"\": the entry has too few pieces"},
    {"no-text-after-quote", "nothing follows the value's closing quote"},
    {"line-too-long", "part of a line longer than 309 characters"},
    {"field-too-long", "key or value longer than 63 characters"},
    {"unknown-key", "the key is none of the four components"},
    {"empty-value", "empty value, passed over"},
    {"duplicate", "a later entry for a component already found"},
    {"behind-ctrl-z", "behind the Ctrl-Z that ends the text"},
};

/* The result is a string literal that the caller must not free; a value past the table gives "?"
   instead of reading beyond it. */
const char *CheckReasonId(CheckReason reason)
{
    return reason < CHECK_REASON_COUNT ? kReasons[reason].id : "?";
}

const char *CheckReasonText(CheckReason reason)
{
    return reason < CHECK_REASON_COUNT ? kReasons[reason].text : "?";
}

/* The component whose key `key` begins with, or -1. */
static int ComponentOfKey(const char *key, size_t keyLen)
{
    /* Only the beginning has to match, without regard to case: "q_penv2" has 7 characters, its
       first 6 equal Q_PENV, and the result is 1. "Q_PEN" is shorter than every key and gives -1. */
    for (int i = 0; i < CHECK_COMPONENT_COUNT; i++) {
        size_t n = strlen(kCheckComponentKeys[i]);
        if (keyLen >= n &&
            CompareCaseBlind(key, kCheckComponentKeys[i], n) == 0)
            return i;
    }
    return -1;
}

/* For a line the reader did not cut into pieces: the component whose key
 * stands first in quotes, so that a missing value can point at it. */
static int ComponentNamedIn(const char *text, size_t len)
{
    const char *quote = memchr(text, '"', len);
    if (quote == NULL)
        return -1;
    /* Counts the bytes behind the opening quote. For x="Q_PRUN" of 10 bytes the quote is at 2, so
       rest is 7; the closing quote then cuts the key to 6 bytes, which is component 0. Without a
       closing quote the whole rest is taken as the key. */
    size_t rest = len - (size_t)(quote + 1 - text);
    const char *key = quote + 1;
    const char *end = memchr(key, '"', rest);
    return ComponentOfKey(key, end != NULL ? (size_t)(end - key) : rest);
}

/* ---- The search ---------------------------------------------------------- */

typedef struct FileCollector {
    /* Grown by CollectFile and then handed to the report, which frees it; the collector itself
       releases nothing. */
    CheckFile *files;
    size_t count, cap;
    int failed;
} FileCollector;

static void CollectFile(void *context, const QpiTraceEvent *event)
{
    FileCollector *c = context;
    /* After one failed allocation the remaining events are dropped, since the callback has no
       return value to stop the search with. CheckDirectory looks at the flag afterwards. */
    if (event->kind != QPI_TRACE_FILE || c->failed)
        return;
    if (!OsGrow((void **)&c->files, &c->cap, c->count, sizeof *c->files)) {
        c->failed = 1;
        return;
    }
    CheckFile *f = &c->files[c->count++];
    /* The zeros matter: line numbers of 0 mean none, and a null `lines` lets CheckFree run over
       files that were never examined. */
    memset(f, 0, sizeof *f);
    snprintf(f->name, sizeof f->name, "%s", event->u.file.name);
    f->attributes = event->u.file.attributes;
    f->regular = event->u.file.regular;
}

/* ---- The entry reads ----------------------------------------------------- */

/* A line event kept from the first read; the other reads keep only their
 * verdicts, which are the same for every line but a well-formed entry. */
typedef struct KeptLine {
    unsigned long line, piece;
    QpiLineVerdict verdict;
    int complete;
    /* Index of the component named by the line's key, or -1 when it names none. */
    int component;
    char text[CHECK_TEXT_MAX + 1];
    /* Length as the reader reported it, line ending included, and possibly more than `text` holds. */
    size_t textLen;
} KeptLine;

/* The state of one read. Entry i of `lines` in run 0 and entry i of `verdicts` in the other runs
   speak of the same line, which is what MergeLines builds on. */
typedef struct LineCollector {
    int run;
    CheckFile *file;
    KeptLine *lines; /* run 0 */
    size_t count, cap;
    unsigned char *verdicts; /* runs 1 to 3 */
    size_t verdictCount, verdictCap;
    int failed;
} LineCollector;

static int IsHeaderVerdict(QpiLineVerdict v)
{
    return v == QPI_LINE_SECTION_ENTERED || v == QPI_LINE_SECTION_OTHER ||
           v == QPI_LINE_SECTION_END || v == QPI_LINE_HEADER_AFTER;
}

static void CollectLine(void *context, const QpiTraceEvent *event)
{
    LineCollector *c = context;
    if (event->kind != QPI_TRACE_LINE || c->failed)
        return;
    const QpiLineEvent *e = &event->u.line;
    CheckFile *f = c->file;
    /* Section headers are recorded and left out of both lists, in every run alike, so that the
       lists stay aligned by index and no header is reported as an ignored line. */
    if (IsHeaderVerdict(e->verdict)) {
        /* Run 0 alone fills in the section's lines, as these facts belong to the file and not to
           one component. */
        if (c->run == 0 && e->verdict == QPI_LINE_SECTION_ENTERED)
            f->sectionLine = e->line;
        if (c->run == 0 && e->verdict == QPI_LINE_SECTION_END) {
            f->sectionEndLine = e->line;
            /* The text is terminated: the comparison stops at its end. */
            size_t n = strlen(QPI_SECTION);
            /* Skips the opening bracket and wants the closing one right after the name, so a
               header whose name merely begins with the section's name does not count as the same
               section. */
            f->sectionEndIsInstall =
                CompareCaseBlind(e->text + 1, QPI_SECTION, n) == 0 &&
                e->text[1 + n] == ']';
        }
        return;
    }
    /* Done in every run, because each run asks for its own component and only that run sees its
       entry as used. A value that is too big still has a line to point at. */
    if (e->verdict == QPI_LINE_USED || e->verdict == QPI_LINE_TOO_BIG) {
        CheckComponent *comp = &f->components[c->run];
        comp->line = e->line;
        comp->shifted = e->shifted;
    }
    if (c->run != 0) {
        if (!OsGrow((void **)&c->verdicts, &c->verdictCap, c->verdictCount,
                    1)) {
            c->failed = 1;
            return;
        }
        /* One byte per line is enough here, as long as the verdict values fit in an unsigned char. */
        c->verdicts[c->verdictCount++] = (unsigned char)e->verdict;
        return;
    }
    if (!OsGrow((void **)&c->lines, &c->cap, c->count, sizeof *c->lines)) {
        c->failed = 1;
        return;
    }
    KeptLine *k = &c->lines[c->count++];
    k->line = e->line;
    k->piece = e->piece;
    k->verdict = e->verdict;
    k->complete = e->complete;
    /* The reader gives a key only when it has cut the line into pieces; otherwise the key is
       looked for in the raw text. */
    k->component = e->key != NULL ? ComponentOfKey(e->key, e->keyLen)
                                  : ComponentNamedIn(e->text, e->textLen);
    k->textLen = e->textLen;
    size_t keep = e->textLen;
    /* Strips the line ending from the kept copy only: "abc\r\n" keeps 3 bytes while textLen stays
       5. MergeLines compares that full length with QPI_LINE_MAX. */
    while (keep > 0 && (e->text[keep - 1] == '\n' || e->text[keep - 1] == '\r'))
        keep--;
    if (keep > CHECK_TEXT_MAX)
        keep = CHECK_TEXT_MAX;
    memcpy(k->text, e->text, keep);
    k->text[keep] = '\0';
}

/* Meant for verdicts that do not depend on the component asked for; MergeLines settles the others
   itself. A verdict without a case of its own comes out as an unknown key. */
static CheckReason ReasonOfVerdict(QpiLineVerdict v)
{
    switch (v) {
    case QPI_LINE_OUTSIDE_SECTION:
        return CHECK_OUTSIDE_SECTION;
    case QPI_LINE_AFTER_SECTION:
        return CHECK_AFTER_SECTION;
    case QPI_LINE_BLANK_BEFORE_KEY:
        return CHECK_BLANK_BEFORE_KEY;
    case QPI_LINE_BLANK_BEFORE_EQUALS:
        return CHECK_BLANK_BEFORE_EQUALS;
    case QPI_LINE_NO_EQUALS:
        return CHECK_NO_EQUALS;
    case QPI_LINE_NO_KEY:
        return CHECK_NO_KEY;
    case QPI_LINE_NO_SEPARATOR:
        return CHECK_NO_SEPARATOR;
    case QPI_LINE_NO_VALUE:
        return CHECK_NO_VALUE;
    case QPI_LINE_EMPTY_QUOTES:
        return CHECK_EMPTY_QUOTES;
    case QPI_LINE_NO_TEXT_AFTER:
        return CHECK_NO_TEXT_AFTER;
    case QPI_LINE_FIELD_TOO_LONG:
        return CHECK_FIELD_TOO_LONG;
    default:
        return CHECK_UNKNOWN_KEY;
    }
}

/* These verdicts change with the component a read asks for, so one read alone cannot tell whether
   the line is ignored. */
static int IsEntryVerdict(QpiLineVerdict v)
{
    return v == QPI_LINE_OTHER_COMPONENT || v == QPI_LINE_EMPTY_VALUE ||
           v == QPI_LINE_USED || v == QPI_LINE_TOO_BIG ||
           v == QPI_LINE_SHADOWED;
}

/* Copies the line to the end of the file's list. `cap` must be the same variable for every
   addition to one file, since it describes the block already allocated. */
static int AddLine(CheckFile *f, size_t *cap, const CheckLine *line)
{
    if (!OsGrow((void **)&f->lines, cap, f->lineCount, sizeof *f->lines))
        return 0;
    f->lines[f->lineCount++] = *line;
    return 1;
}

/* Turns the four reads' events into the file's ignored lines. */
static int MergeLines(CheckFile *f, const LineCollector runs[], size_t *cap)
{
    const LineCollector *first = &runs[0];
    for (int r = 1; r < CHECK_COMPONENT_COUNT; r++) {
        /* Every read reports the same lines; anything else is a fault. */
        if (runs[r].verdictCount != first->count)
            return 0;
    }
    for (size_t i = 0; i < first->count; i++) {
        const KeptLine *k = &first->lines[i];
        CheckLine out;
        memset(&out, 0, sizeof out);
        out.line = k->line;
        out.piece = k->piece;
        out.component = k->component;
        out.textLen = k->textLen;
        /* Copies the full size of the destination, so CheckLine's text must not be larger than
           KeptLine's. */
        memcpy(out.text, k->text, sizeof out.text);
        /* A piece is part of a long line when it continues one, or when it fills the reader's
           limit without reaching the line's end. */
        int longLine =
            k->piece > 0 || (k->textLen == QPI_LINE_MAX && !k->complete);

        if (IsEntryVerdict(k->verdict)) {
            /* Gathers the four opinions on this line. An entry for Q_PENV is another component's
               to read 0 and used to read 1, so it is not ignored; if read 2 calls a line empty, it
               is reported as an empty Q_PTMS. */
            QpiLineVerdict v[CHECK_COMPONENT_COUNT];
            v[0] = k->verdict;
            for (int r = 1; r < CHECK_COMPONENT_COUNT; r++)
                v[r] = (QpiLineVerdict)runs[r].verdicts[i];
            int used = 0, empty = -1, shadowed = -1;
            for (int r = 0; r < CHECK_COMPONENT_COUNT; r++) {
                if (v[r] == QPI_LINE_USED || v[r] == QPI_LINE_TOO_BIG)
                    used = 1;
                else if (v[r] == QPI_LINE_EMPTY_VALUE)
                    empty = r;
                else if (v[r] == QPI_LINE_SHADOWED)
                    shadowed = r;
            }
            /* One read that uses the line is enough to keep it out of the list, even though the
               other three passed it over. */
            if (used)
                continue;
            if (empty >= 0) {
                out.reason = CHECK_EMPTY_VALUE;
                out.component = empty;
            } else if (shadowed >= 0) {
                out.reason = CHECK_DUPLICATE;
                out.component = shadowed;
                /* The read for that component has already stored the line of the entry it used, so
                   the report can point from the duplicate to it. */
                out.usedLine = f->components[shadowed].line;
            } else {
                out.reason = CHECK_UNKNOWN_KEY;
            }
        } else {
            out.reason = ReasonOfVerdict(k->verdict);
            /* A cut line looks malformed only because of where it was cut, so its length is given
               as the reason. Lines outside the section keep their own reason. The range test
               depends on the order of the enum. */
            if (longLine && out.reason >= CHECK_BLANK_BEFORE_KEY &&
                out.reason <= CHECK_NO_TEXT_AFTER)
                out.reason = CHECK_LINE_TOO_LONG;
        }
        if (!k->complete && !longLine) {
            /* Only the text's last line ends without its line feed. */
            out.ctrlZFollows = f->ctrlZLine == k->line;
            out.lastLineWithoutFeed = !out.ctrlZFollows;
        }
        if (!AddLine(f, cap, &out))
            return 0;
    }
    return 1;
}

/* ---- What the library never reads: the text behind a Ctrl-Z -------------- */

/* 1 when `line` (not terminated, `len` bytes) has the entry key after
 * blanks. */
static int MentionsEntryKey(const char *line, size_t len)
{
    size_t keyLen = strlen(QPI_ENTRY_KEY);
    size_t i = 0;
    while (i < len && (line[i] == ' ' || line[i] == '\t'))
        i++;
    /* The length is tested first because the line is not terminated and the comparison would
       otherwise run past its end. */
    return len - i >= keyLen &&
           CompareCaseBlind(line + i, QPI_ENTRY_KEY, keyLen) == 0;
}

/* Records line `line` behind the Ctrl-Z when it would be an entry: `text`
 * holds its first `textLen` bytes of `lineLen`. 1, or 0 when out of
 * memory. */
static int AddBehindCtrlZ(CheckFile *f, size_t *cap, unsigned long line,
                          const char *text, size_t textLen, size_t lineLen)
{
    /* A line that is no entry is not an error: it returns 1 and adds nothing. */
    if (!MentionsEntryKey(text, textLen))
        return 1;
    CheckLine out;
    memset(&out, 0, sizeof out);
    out.line = line;
    out.reason = CHECK_BEHIND_CTRL_Z;
    out.component = ComponentNamedIn(text, textLen);
    while (textLen > 0 && text[textLen - 1] == '\r')
        textLen--;
    /* The caller must keep textLen within CHECK_TEXT_MAX, which leaves room for the terminator;
       lineLen may be larger and is reported as it is. */
    memcpy(out.text, text, textLen);
    out.text[textLen] = '\0';
    out.textLen = lineLen;
    return AddLine(f, cap, &out);
}

/*
 * Reads the file as bytes: where its first Ctrl-Z is, and which lines
 * behind it would be entries. 1; 0 when the file cannot be opened; -1
 * when out of memory.
 */
static int ScanBehindCtrlZ(const char *path, CheckFile *f, size_t *cap)
{
    /* Binary mode matters on Windows, where text mode would end the file at the Ctrl-Z and hide
       what this function looks for. */
    FILE *in = fopen(path, "rb");
    if (in == NULL)
        return 0;
    unsigned long line = 1;
    int behind = 0;
    /* The line's state lives outside the read loop, so a line that crosses from one block to the
       next is still seen whole. */
    char text[CHECK_TEXT_MAX + 1];
    size_t textLen = 0, lineLen = 0;
    unsigned char block[16384];
    size_t n;
    int ok = 1;
    while (ok && (n = fread(block, 1, sizeof block, in)) > 0) {
        for (size_t i = 0; i < n && ok; i++) {
            unsigned char c = block[i];
            if (!behind && c == 0x1A) {
                behind = 1;
                f->ctrlZLine = line;
                /* The rest of the Ctrl-Z's own line is behind it too. */
                textLen = lineLen = 0;
                continue;
            }
            if (c == '\n') {
                if (behind)
                    ok = AddBehindCtrlZ(f, cap, line, text, textLen, lineLen);
                line++;
                textLen = lineLen = 0;
                continue;
            }
            lineLen++;
            /* Bytes beyond the kept text are counted in lineLen but not stored, so a line of any
               length fits the fixed buffer. */
            if (textLen < CHECK_TEXT_MAX)
                text[textLen++] = (char)c;
        }
    }
    /* A last line without a line feed never reaches the test in the loop and is handled here. */
    if (ok && behind && lineLen > 0)
        ok = AddBehindCtrlZ(f, cap, line, text, textLen, lineLen);
    fclose(in);
    return ok ? 1 : -1;
}

static int CompareLines(const void *a, const void *b)
{
    const CheckLine *x = a, *y = b;
    /* Compares instead of subtracting, because the difference of two unsigned values would wrap
       around. */
    if (x->line != y->line)
        return x->line < y->line ? -1 : 1;
    if (x->piece != y->piece)
        return x->piece < y->piece ? -1 : 1;
    return 0;
}

/* Everything about one regular file. 1, or 0 when out of memory. */
static int ExamineFile(const char *dir, CheckFile *f)
{
    char full[4096];
    f->driverLen = ReadDriverName(dir, f->name, f->driver, sizeof f->driver);
    /* The same name is read again into a much larger buffer, so that its length shows whether the
       first copy was cut. */
    f->driverFullLen = ReadDriverName(dir, f->name, full, sizeof full);

    /* Shared by the scan and the merge, which both append to f->lines; starting again from 0 would
       misstate the size of the block. */
    size_t cap = 0;
    char path[PLAT_MAX_PATH];
    int scanned = 0;
    if (JoinPath(path, sizeof path, dir, f->name)) {
        /* Comes before the reads are merged because MergeLines needs ctrlZLine. On failure the
           lines gathered so far stay with the file for CheckFree. */
        scanned = ScanBehindCtrlZ(path, f, &cap);
        if (scanned < 0)
            return 0;
    }
    f->readable = scanned == 1;
    size_t behindCtrlZ = f->lineCount;

    LineCollector runs[CHECK_COMPONENT_COUNT];
    /* Zeroed as a whole so that the clean-up below can free the arrays of runs that never started. */
    memset(runs, 0, sizeof runs);
    int ok = 1;
    for (int r = 0; r < CHECK_COMPONENT_COUNT && ok; r++) {
        runs[r].run = r;
        runs[r].file = f;
        QpiTrace trace = {CollectLine, &runs[r]};
        char value[PLAT_MAX_PATH];
        CheckComponent *comp = &f->components[r];
        int n = ReadComponentEntryTraced(kCheckComponentKeys[r], value,
                                         sizeof value, dir, f->name, &trace);
        if (runs[r].failed)
            ok = 0;
        /* Zero or a negative result leaves the component marked as not found; the copy of n + 1
           bytes takes the terminator along. */
        if (n > 0) {
            comp->found = 1;
            comp->length = (size_t)n;
            memcpy(comp->value, value, (size_t)n + 1);
        }
    }
    if (ok)
        ok = MergeLines(f, runs, &cap);
    for (int r = 0; r < CHECK_COMPONENT_COUNT; r++) {
        free(runs[r].lines);
        free(runs[r].verdicts);
    }
    /* Lines from behind the Ctrl-Z were added first, ahead of earlier lines of the file. Without
       them the merged lines are already in reading order. */
    if (ok && behindCtrlZ > 0)
        qsort(f->lines, f->lineCount, sizeof *f->lines, CompareLines);
    return ok;
}

/* ---- Which file wins for each driver ------------------------------------- */

static int SameDriver(const CheckFile *a, const CheckFile *b)
{
    return a->driverLen == b->driverLen &&
           CompareCaseBlind(a->driver, b->driver, a->driverLen) == 0;
}

static const CheckFile *g_sortFiles; /* qsort has no context argument */

/* By DRVNAME without regard to case, then by the search's order. */
static int CompareByDriver(const void *a, const void *b)
{
    size_t x = *(const size_t *)a, y = *(const size_t *)b;
    const CheckFile *fx = &g_sortFiles[x], *fy = &g_sortFiles[y];
    if (!SameDriver(fx, fy)) {
        /* Shorter names come first, which is not alphabetical; it only has to bring equal names
           together. */
        if (fx->driverLen != fy->driverLen)
            return fx->driverLen < fy->driverLen ? -1 : 1;
        return CompareCaseBlind(fx->driver, fy->driver, fx->driverLen);
    }
    /* The index breaks ties, so within a group the file the search meets first stands first. qsort
       alone does not keep the order of equal elements. */
    return x < y ? -1 : (x > y);
}

/* The search takes the first file, in its order, whose DRVNAME equals the
 * driver name without regard to case: in each group of files that name the
 * same driver, the first wins. */
static int FindWinners(CheckReport *report)
{
    size_t n = 0;
    /* Asks for at least one element, so that a null result means lack of memory and not an empty
       list. */
    size_t *order =
        malloc((report->fileCount ? report->fileCount : 1) * sizeof *order);
    if (order == NULL)
        return 0;
    for (size_t i = 0; i < report->fileCount; i++) {
        /* Files without a driver name take no part and keep winner and shadowedBy at 0. As 0 is
           also a valid index, shadowedBy means something only for a file that has a name and did
           not win. */
        if (report->files[i].regular && report->files[i].driverLen > 0)
            order[n++] = i;
    }
    /* Must be set before the sort, since CompareByDriver looks the files up through it. */
    g_sortFiles = report->files;
    qsort(order, n, sizeof *order, CompareByDriver);
    size_t first = 0;
    for (size_t i = 0; i < n; i++) {
        CheckFile *f = &report->files[order[i]];
        /* `first` is a position in `order`, not a file index. With drivers A, B and a in files 0,
           1 and 2 and lengths equal, the order is 0, 2, 1: file 0 wins, file 2 is shadowed by 0,
           and file 1 starts a new group and wins. */
        if (i == 0 || !SameDriver(&report->files[order[first]], f)) {
            first = i;
            f->winner = 1;
        } else {
            f->shadowedBy = order[first];
        }
    }
    free(order);
    return 1;
}

static void PredictLookup(CheckFile *f)
{
    f->lookupResult = QPI_FAILED;
    f->needed = QPI_SIZE_UNKNOWN;
    /* The size is the header plus one slot for the file's name and one for each component value. A
       single missing component leaves the failure and unknown size set above. */
    unsigned long needed = QPI_HEADER_SIZE + QPI_SLOT_SIZE(strlen(f->name));
    for (int i = 0; i < CHECK_COMPONENT_COUNT; i++) {
        if (!f->components[i].found)
            return;
        needed += QPI_SLOT_SIZE(f->components[i].length);
    }
    f->lookupResult = QPI_OK;
    f->needed = needed;
}

/* ---- Names the search does not list ------------------------------------- */

static int StartsWithCaseBlind(const char *s, const char *prefix)
{
    size_t n = strlen(prefix);
    return strlen(s) >= n && CompareCaseBlind(s, prefix, n) == 0;
}

static int EndsWithCaseBlind(const char *s, const char *suffix)
{
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && CompareCaseBlind(s + n - m, suffix, m) == 0;
}

/* The kind is judged before the name, so a directory with a fitting name is reported as a
   directory would be, as no regular file. The texts are literals and are never freed. */
static const char *WhyNotListed(const OsDirEntry *e)
{
    if (e->kind == OS_ENTRY_BROKEN)
        return "a link that leads nowhere";
    if (e->kind == OS_ENTRY_OTHER)
        return "not a regular file";
    int prefix = StartsWithCaseBlind(e->name, "Q_P");
    int suffix = EndsWithCaseBlind(e->name, ".DAT");
    if (!prefix)
        return "does not begin with Q_P";
    if (!suffix)
        return "does not end in .DAT";
    /* Takes off the 3 characters of Q_P and the 4 of .DAT, which cannot overlap, so the result is
       not negative. "Q_P123456.DAT" has 13 characters and leaves 6, one too many. */
    size_t middle = strlen(e->name) - 7;
    if (memchr(e->name + 3, '.', middle) != NULL)
        return "a dot between Q_P and .DAT";
    if (middle > 5)
        return "more than five characters between Q_P and .DAT";
    return "the wildcard search Q_P?????.DAT does not list it";
}

static int CompareNames(const void *a, const void *b)
{
    return strcmp(*(const char *const *)a, *(const char *const *)b);
}

static int FindNearMisses(CheckReport *report, OsDirEntry *entries,
                          size_t count)
{
    const char **listed =
        malloc((report->fileCount ? report->fileCount : 1) * sizeof *listed);
    if (listed == NULL)
        return 0;
    for (size_t i = 0; i < report->fileCount; i++)
        listed[i] = report->files[i].name;
    qsort(listed, report->fileCount, sizeof *listed, CompareNames);
    size_t cap = 0;
    int ok = 1;
    for (size_t i = 0; i < count && ok; i++) {
        OsDirEntry *e = &entries[i];
        const char *name = e->name;
        /* The key is passed as a pointer to a pointer, the same shape as the elements, because
           CompareNames serves both the sort and the search. The match is exact, case included. */
        if (bsearch(&name, listed, report->fileCount, sizeof *listed,
                    CompareNames) != NULL)
            continue;
        /* Either end of the pattern is enough to count as a near miss; names with neither are left
           out of the report. */
        if (!StartsWithCaseBlind(name, "Q_P") &&
            !EndsWithCaseBlind(name, ".DAT"))
            continue;
        if (!OsGrow((void **)&report->nearMisses, &cap, report->nearMissCount,
                    sizeof *report->nearMisses)) {
            ok = 0;
            break;
        }
        CheckNearMiss *m = &report->nearMisses[report->nearMissCount++];
        m->reason = WhyNotListed(e);
        m->name = e->name;
        e->name = NULL; /* the report owns it now */
    }
    free(listed);
    return ok;
}

static int CompareNearMisses(const void *a, const void *b)
{
    return strcmp(((const CheckNearMiss *)a)->name,
                  ((const CheckNearMiss *)b)->name);
}

/* ---- The whole directory ------------------------------------------------ */

static void SetWhy(char *why, size_t cap, const char *text)
{
    /* Callers that want no explanation may pass a null buffer or a size of 0. */
    if (why != NULL && cap > 0)
        snprintf(why, cap, "%s", text);
}

/* Returns 1 with a report the caller must release with CheckFree, or 0 with the cause in `why` and
   nothing left to free. */
int CheckDirectory(const char *directory, CheckReport *report, char *why,
                   size_t whyCap)
{
    memset(report, 0, sizeof *report);
    size_t dirLen = strlen(directory);
    if (dirLen >= sizeof report->directory) {
        SetWhy(why, whyCap, "the directory's path is too long");
        return 0;
    }
    memcpy(report->directory, directory, dirLen + 1);

    OsDirEntry *entries = NULL;
    size_t entryCount = 0;
    char reason[256];
    if (!OsListDirectory(directory, &entries, &entryCount, reason,
                         sizeof reason)) {
        SetWhy(why, whyCap, reason);
        return 0;
    }

    FileCollector files = {NULL, 0, 0, 0};
    QpiTrace trace = {CollectFile, &files};
    char unused[PLAT_MAX_PATH];
    int searched = FindDescriptionFileTraced(NULL, directory, unused, &trace);
    /* Handed over before any failure is looked at, so that CheckFree releases the array on every
       path. */
    report->files = files.files;
    report->fileCount = files.count;
    int ok = searched >= 0 && !files.failed;
    for (size_t i = 0; i < report->fileCount && ok; i++) {
        /* Entries that are not regular files stay in the list with their attributes but are not
           opened. */
        if (report->files[i].regular)
            ok = ExamineFile(directory, &report->files[i]);
    }
    if (ok)
        ok = FindWinners(report);
    for (size_t i = 0; i < report->fileCount && ok; i++) {
        CheckFile *f = &report->files[i];
        /* Only winners are predicted and counted as failing, because a shadowed file does not
           decide the lookup for its driver. */
        if (f->winner) {
            PredictLookup(f);
            if (f->lookupResult != QPI_OK)
                report->failing++;
        }
    }
    if (ok)
        ok = FindNearMisses(report, entries, entryCount);
    /* Has to wait for FindNearMisses, which reads the entries and takes over some of their names. */
    OsFreeDirectory(entries, entryCount);
    if (!ok) {
        CheckFree(report);
        SetWhy(why, whyCap, "out of memory");
        return 0;
    }
    /* Also keeps qsort away from a null array when there are no near misses. */
    if (report->nearMissCount > 1)
        qsort(report->nearMisses, report->nearMissCount,
              sizeof *report->nearMisses, CompareNearMisses);
    return 1;
}

void CheckFree(CheckReport *report)
{
    for (size_t i = 0; i < report->fileCount; i++)
        free(report->files[i].lines);
    free(report->files);
    for (size_t i = 0; i < report->nearMissCount; i++)
        free(report->nearMisses[i].name);
    free(report->nearMisses);
    /* Clearing the counts and pointers means a second call on the same report finds nothing to
       free. */
    memset(report, 0, sizeof *report);
}
