/*
 * Fuzz target: the component entry reader (ReadComponentEntry and
 * ReadQuotedEntry) over arbitrary file contents and keys.
 *
 * Input layout:
 *   byte 0      capacity of the destination, 0 .. 255
 *   byte 1      bit 0 set: call ReadQuotedEntry with a section and an
 *               entry key taken from the input; clear: ReadComponentEntry
 *               (section Install, entry key REGENTER);
 *               bit 1 set: the file's bytes start `s` bytes before the
 *               16 KiB mark (where the POSIX text reader's first block
 *               ends), behind one comment line of filler
 *   byte        s, 1 .. 256 (only with bit 1 of byte 1)
 *   field       component key (bytes up to a NUL)
 *   field       section       (only with bit 0 of byte 1)
 *   field       entry key     (only with bit 0 of byte 1)
 *   the rest    the description file's bytes
 *
 * Checks, on every input:
 *  - with a destination of PLAT_MAX_PATH bytes the value found, if any, is
 *    at most QPI_FIELD_MAX characters, terminated right behind them, holds
 *    no quote, line feed or NUL, and occurs in the file as it is; when
 *    nothing is found the destination is untouched;
 *  - with the input's capacity the reader gives that same value when it
 *    fits and 0 when it does not (the first usable entry wins even then),
 *    never writes behind the capacity, and leaves the destination
 *    untouched when it returns 0;
 *  - ReadComponentEntry agrees with ReadQuotedEntry on the joined path;
 *  - with a trace the reader gives the same result, and its events are
 *    sound: each line's text is the piece as read, terminated, with its
 *    key and value inside it; lines come in file order; one entry is used
 *    exactly when a value is found, nothing is shadowed before it, and
 *    after the section's end only headers and lines after it follow;
 *  - an empty component key, section or entry key finds nothing.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "descfile/descfile.h"
#include "descfile/trace.h"
#include "fuzz_common.h"

/* Where the POSIX text reader's first block of a file ends. */
#define BLOCK_MARK 16384

static const char *g_path;
static char g_dir[PLAT_MAX_PATH];
static const char *g_name;

/* The scratch file, and its directory and name apart. */
static void MakeTempFile(void)
{
    if (g_path != NULL)
        return;
    g_path = FuzzScratchFile("entry");
    const char *slash = strrchr(g_path, '/');
    FUZZ_CHECK(slash != NULL);
    memcpy(g_dir, g_path, (size_t)(slash - g_path));
    g_dir[slash - g_path] = '\0';
    g_name = slash + 1;
}

/* Runs the reader chosen by the input into a guarded block of `cap`
 * bytes; returns the block, the result goes to *result. */
static unsigned char *Read(int quoted, const char *section,
                           const char *entryKey, const char *component,
                           size_t cap, int *result)
{
    unsigned char *buf = FuzzGuarded(cap);
    if (quoted)
        *result = ReadQuotedEntry(section, entryKey, component, (char *)buf,
                                  cap, g_path);
    else
        *result =
            ReadComponentEntry(component, (char *)buf, cap, g_dir, g_name);
    FUZZ_CHECK(FuzzUntouched(buf, cap, cap + FUZZ_GUARD));
    return buf;
}

typedef struct TraceState {
    unsigned long line, piece;
    int events, used, ended;
} TraceState;

static int Inside(const char *p, size_t n, const QpiLineEvent *e)
{
    return p >= e->text && p + n <= e->text + e->textLen;
}

static void CheckEvent(void *context, const QpiTraceEvent *event)
{
    TraceState *t = context;
    FUZZ_CHECK(event->kind == QPI_TRACE_LINE);
    const QpiLineEvent *e = &event->u.line;
    FUZZ_CHECK(e->textLen >= 1 && e->textLen <= QPI_LINE_MAX);
    FUZZ_CHECK(e->text[e->textLen] == '\0');
    FUZZ_CHECK(e->complete == (e->text[e->textLen - 1] == '\n'));
    FUZZ_CHECK(e->line > t->line ||
               (e->line == t->line && e->piece > t->piece));
    t->line = e->line;
    t->piece = e->piece;
    t->events++;
    FUZZ_CHECK(e->verdict >= QPI_LINE_SECTION_ENTERED &&
               e->verdict <= QPI_LINE_SHADOWED);
    if (e->key != NULL)
        FUZZ_CHECK(Inside(e->key, e->keyLen, e));
    if (e->value != NULL)
        FUZZ_CHECK(Inside(e->value, e->valueLen, e));
    if (t->ended)
        FUZZ_CHECK(e->verdict == QPI_LINE_HEADER_AFTER ||
                   e->verdict == QPI_LINE_AFTER_SECTION);
    if (e->verdict == QPI_LINE_SECTION_END)
        t->ended = 1;
    if (e->verdict == QPI_LINE_SHADOWED)
        FUZZ_CHECK(t->used == 1);
    if (e->verdict == QPI_LINE_USED || e->verdict == QPI_LINE_TOO_BIG)
        t->used++;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MakeTempFile();
    FuzzInput in = {data, size};
    size_t cap = FuzzByte(&in, 0);
    unsigned mode = FuzzByte(&in, 0);
    int quoted = (int)(mode & 1u);
    size_t pad = (mode & 2u) ? BLOCK_MARK - (FuzzByte(&in, 0) + 1) : 0;
    char *component = FuzzField(&in);
    char *section = quoted ? FuzzField(&in) : NULL;
    char *entryKey = quoted ? FuzzField(&in) : NULL;

    /* The file: the filler line, if any, then the input's bytes. */
    size_t fileSize = pad + in.size;
    uint8_t *file = malloc(fileSize + 1);
    FUZZ_CHECK(file != NULL);
    if (pad > 0) {
        memset(file, ';', pad - 1);
        file[pad - 1] = '\n';
    }
    if (in.size > 0)
        memcpy(file + pad, in.data, in.size);
    FuzzWriteFile(g_path, file, fileSize);

    /* Room for any value: what the file holds for the key. */
    int full;
    unsigned char *big =
        Read(quoted, section, entryKey, component, PLAT_MAX_PATH, &full);
    FUZZ_CHECK(full >= 0 && full <= QPI_FIELD_MAX);
    if (full > 0) {
        FUZZ_CHECK(big[full] == '\0');
        FUZZ_CHECK(strlen((const char *)big) == (size_t)full);
        FUZZ_CHECK(memchr(big, '"', (size_t)full) == NULL);
        FUZZ_CHECK(memchr(big, '\n', (size_t)full) == NULL);
        FUZZ_CHECK(
            FuzzContains(file, fileSize, (const char *)big, (size_t)full));
        FUZZ_CHECK(FuzzUntouched(big, (size_t)full + 1, PLAT_MAX_PATH));
    } else {
        FUZZ_CHECK(FuzzUntouched(big, 0, PLAT_MAX_PATH));
    }
    if (*component == '\0' ||
        (quoted && (*section == '\0' || *entryKey == '\0')))
        FUZZ_CHECK(full == 0);

    /* The input's capacity: the same value when it fits, else nothing. */
    int got;
    unsigned char *small =
        Read(quoted, section, entryKey, component, cap, &got);
    if (full > 0 && (size_t)full < cap) {
        FUZZ_CHECK(got == full);
        FUZZ_CHECK(memcmp(small, big, (size_t)full + 1) == 0);
        FUZZ_CHECK(FuzzUntouched(small, (size_t)full + 1, cap));
    } else {
        FUZZ_CHECK(got == 0);
        FUZZ_CHECK(FuzzUntouched(small, 0, cap));
    }

    /* The component reader is the quoted reader on the joined path. */
    if (!quoted) {
        char path[PLAT_MAX_PATH];
        FUZZ_CHECK(JoinPath(path, sizeof path, g_dir, g_name));
        unsigned char *same = FuzzGuarded(PLAT_MAX_PATH);
        int again = ReadQuotedEntry(QPI_SECTION, QPI_ENTRY_KEY, component,
                                    (char *)same, PLAT_MAX_PATH, path);
        FUZZ_CHECK(again == full);
        FUZZ_CHECK(memcmp(same, big, PLAT_MAX_PATH + FUZZ_GUARD) == 0);
        free(same);
    }

    /* Traced: the same answer, and sound events. */
    TraceState state = {0, 0, 0, 0, 0};
    QpiTrace trace = {CheckEvent, &state};
    unsigned char *traced = FuzzGuarded(PLAT_MAX_PATH);
    int tracedResult =
        quoted ? ReadQuotedEntryTraced(section, entryKey, component,
                                       (char *)traced, PLAT_MAX_PATH, g_path,
                                       &trace)
               : ReadComponentEntryTraced(component, (char *)traced,
                                          PLAT_MAX_PATH, g_dir, g_name, &trace);
    FUZZ_CHECK(tracedResult == full);
    FUZZ_CHECK(memcmp(traced, big, PLAT_MAX_PATH + FUZZ_GUARD) == 0);
    FUZZ_CHECK(state.used == (full > 0));
    free(traced);

    free(small);
    free(big);
    free(file);
    free(entryKey);
    free(section);
    free(component);
    return 0;
}
