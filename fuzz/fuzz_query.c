/*
 * Fuzz target: a whole lookup. The program fills a scratch directory with
 * one or two description files, points the library's module path at it
 * through the fault layer, and calls CollectInfo.
 *
 * Input layout:
 *   byte 0      name of the first file: an index into kNames
 *   byte 1      name of the second file; an index past kNames: none
 *   byte 2      the buffer: 0 no buffer and size 0, 1 no buffer and size
 *               4096, 255 a buffer of 4096 bytes, else 2 * (b - 2) bytes
 *   byte 3      bit 0: no driver name given, the stand-in spooler reports
 *               it; bit 1: the spooler has no driver name for the printer;
 *               bits 4-7: n, the nth platform call of one kind fails
 *               (0: none)
 *   byte 4      that kind: a FaultKind, modulo FAULT_KIND_COUNT
 *   field       driver name (bytes up to a NUL)
 *   2 bytes     (with a second file) length of the first file's bytes,
 *               little-endian, cut to what is left
 *   the rest    the first file's bytes, then the second file's
 *
 * The spooler is always the fault layer's stand-in: no call ever leaves
 * the process.
 *
 * Checks, on every input:
 *  - the result is -1, 0 or 1, no block, file, search or printer is left
 *    open, and nothing behind cbBuf is written;
 *  - a call that does not succeed writes nothing into the buffer, with one
 *    exception: when a platform call fails during the copy pass, the record
 *    may be left half made, but never past the size it reported;
 *  - a failed allocation gives -1 with 100; a record made while another
 *    kind of call failed is still whole and true to the file it names;
 *  - with no failure the result is what the files say, worked out here from the
 *    pieces: the candidates are the regular files whose names have the
 *    form Q_P + up to five characters other than '.' + .DAT, and whose
 *    DRVNAME matches; the first of them in the order of ASCII upper-cased
 *    names, then bytes, is the one. No candidate gives 0 with 100; a
 *    missing component value gives -1 with 100; otherwise the size is
 *    header plus slots, and the record is written when it fits, else -1
 *    with the size and an untouched buffer;
 *  - a record's pointers lie inside the buffer, each slot right behind the
 *    last, each string terminated inside its slot, with the file's name
 *    and the four values, and the bytes of a slot behind its terminator
 *    untouched;
 *  - a call that was refused for want of room succeeds with a buffer of
 *    the size it asked for, and a record that fits fails one byte shorter.
 */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descfile/descfile.h"
#include "fault_platform.h"
#include "fuzz_common.h"
#include "query/query.h"

/* Names for the scratch files: valid ones first, then odd ones. */
enum { KIND_FILE, KIND_DIRECTORY, KIND_LINK };
typedef struct NameChoice {
    const char *name;
    int kind;
} NameChoice;

static const NameChoice kNames[] = {
    {"Q_P00001.DAT", KIND_FILE},
    {"q_p00001.dat", KIND_FILE}, /* the same name in lower case */
    {"Q_P00002.DAT", KIND_FILE},
    {"Q_P.DAT", KIND_FILE},
    {"Q_PABCDE.DAT", KIND_FILE},
    {"Q_P_\xE9.DAT", KIND_FILE},  /* a byte above ASCII */
    {"Q_P123456.DAT", KIND_FILE}, /* six characters: no match */
    {"Q_P1.DAT.BAK", KIND_FILE},
    {"QP00001.DAT", KIND_FILE},
    {"Q_P0.1.DAT", KIND_FILE},
    {"Q_P00003.DAT", KIND_DIRECTORY},
    {"Q_PLINK.DAT", KIND_LINK}, /* to LINK_TARGET; dangling when empty */
};
#define NAME_COUNT (sizeof kNames / sizeof kNames[0])
#define LINK_TARGET "target.txt"

static const char *const kKeys[4] = {"Q_PRUN", "Q_PENV", "Q_PTMS", "Q_PRCV"};

static char g_dir[PLAT_MAX_PATH];
static char g_module[PLAT_MAX_PATH];

/* Removes every entry of the scratch directory (it holds no subtrees). */
static void ClearDirectory(void)
{
    DIR *dir = opendir(g_dir);
    FUZZ_CHECK(dir != NULL);
    struct dirent *de;
    while ((de = readdir(dir)) != NULL) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        char path[PLAT_MAX_PATH * 2];
        snprintf(path, sizeof path, "%s/%s", g_dir, de->d_name);
        if (unlink(path) != 0)
            FUZZ_CHECK(rmdir(path) == 0);
    }
    closedir(dir);
}

static void RemoveDirectory(void)
{
    if (g_dir[0] == '\0')
        return;
    ClearDirectory();
    rmdir(g_dir);
}

/* One scratch directory per process, made on first use and reused. */
static void MakeDirectory(void)
{
    if (g_dir[0] != '\0')
        return;
    snprintf(g_dir, sizeof g_dir, "%s/qpi-fuzz-query-XXXXXX", FuzzTempBase());
    FUZZ_CHECK(mkdtemp(g_dir) != NULL);
    atexit(RemoveDirectory);
    snprintf(g_module, sizeof g_module, "%s/libr_ediv32.so", g_dir);
}

static void Place(const NameChoice *choice, const uint8_t *bytes, size_t size)
{
    char path[PLAT_MAX_PATH * 2];
    snprintf(path, sizeof path, "%s/%s", g_dir, choice->name);
    switch (choice->kind) {
    case KIND_FILE:
        FuzzWriteFile(path, bytes, size);
        break;
    case KIND_DIRECTORY:
        mkdir(path, 0700);
        break;
    case KIND_LINK: {
        char target[PLAT_MAX_PATH * 2];
        snprintf(target, sizeof target, "%s/%s", g_dir, LINK_TARGET);
        if (size > 0)
            FuzzWriteFile(target, bytes, size);
        unlink(path);
        FUZZ_CHECK(symlink(LINK_TARGET, path) == 0);
        break;
    }
    }
}

/* "Q_P" + 0..5 characters other than '.' + ".DAT", any ASCII case. */
static int IsDescriptionName(const char *name)
{
    size_t len = strlen(name);
    if (len < 7 || len > 12)
        return 0;
    if (CompareCaseBlind(name, "Q_P", 3) != 0 ||
        CompareCaseBlind(name + len - 4, ".DAT", 4) != 0)
        return 0;
    return memchr(name + 3, '.', len - 7) == NULL;
}

static unsigned char Upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : c;
}

/* The search's order: ASCII upper-cased bytes, then the bytes. */
static int Before(const char *a, const char *b)
{
    for (size_t i = 0;; i++) {
        unsigned char x = Upper((unsigned char)a[i]);
        unsigned char y = Upper((unsigned char)b[i]);
        if (x != y)
            return x < y;
        if (x == '\0')
            break;
    }
    return strcmp(a, b) < 0;
}

/* The file the lookup must pick for `driver`, or NULL. */
static const char *ExpectedFile(const char *driver, const int *placed)
{
    const char *best = NULL;
    for (size_t i = 0; i < NAME_COUNT; i++) {
        if (!placed[i] || !IsDescriptionName(kNames[i].name))
            continue;
        char path[PLAT_MAX_PATH * 2];
        snprintf(path, sizeof path, "%s/%s", g_dir, kNames[i].name);
        struct stat st;
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!MatchDriverName(driver, g_dir, kNames[i].name))
            continue;
        if (best == NULL || Before(kNames[i].name, best))
            best = kNames[i].name;
    }
    return best;
}

/* What a lookup must give. */
typedef struct Expected {
    int found;    /* a file names the driver */
    int complete; /* it has all four values */
    const char *file;
    char values[4][PLAT_MAX_PATH];
    size_t lengths[4];
    QPI_DWORD size; /* the record's size, when complete */
} Expected;

/* The values of `file` (NULL: none found) and the size of its record. */
static void ExpectFile(const char *file, Expected *e)
{
    memset(e, 0, sizeof *e);
    if (file == NULL)
        return;
    e->found = 1;
    e->file = file;
    e->size = QPI_HEADER_SIZE + QPI_SLOT_SIZE((QPI_DWORD)strlen(e->file));
    for (int i = 0; i < 4; i++) {
        int n = ReadComponentEntry(kKeys[i], e->values[i], PLAT_MAX_PATH, g_dir,
                                   e->file);
        if (n <= 0)
            return;
        e->lengths[i] = (size_t)n;
        e->size += QPI_SLOT_SIZE((QPI_DWORD)n);
    }
    e->complete = 1;
}

/* One call, with the checks that hold whatever the files say. */
typedef struct Call {
    int result;
    QPI_DWORD needed;
    unsigned char *buf; /* NULL when no buffer was given */
    QPI_DWORD cb;
} Call;

static void Collect(const char *driver, const FaultPrinter *spooler,
                    FaultKind kind, long failAt, int withBuffer, QPI_DWORD cb,
                    Call *call)
{
    FaultReset();
    FaultSetModulePath(g_module);
    FaultSetPrinter(spooler);
    FaultFail(kind, failAt);
    call->cb = cb;
    call->buf = withBuffer ? FuzzGuarded(cb) : NULL;
    call->needed = 0xDEADBEEFu;
    call->result = CollectInfo("Printer", driver, call->buf, cb, &call->needed);
    FUZZ_CHECK(call->result >= -1 && call->result <= 1);
    FUZZ_CHECK(FaultOutstandingBlocks() == 0);
    FUZZ_CHECK(FaultOpenPrinters() == 0);
    FUZZ_CHECK(FaultOpenHandles() == 0);
    if (call->buf != NULL)
        FUZZ_CHECK(FuzzUntouched(call->buf, cb, (size_t)cb + FUZZ_GUARD));
    if (call->result == 0)
        FUZZ_CHECK(call->needed == QPI_SIZE_UNKNOWN);
}

/* What a call that did not succeed may have written: nothing, or, when a
 * platform call failed in the copy pass, a part of the record. */
static void CheckFailedCall(const Call *call, int faulted)
{
    if (call->result == 1 || call->buf == NULL)
        return;
    /* The record is laid out only once the buffer is known to hold it. */
    size_t from = faulted && call->needed <= call->cb ? call->needed : 0;
    FUZZ_CHECK(FuzzUntouched(call->buf, from, call->cb));
}

/* A pointer from the record's header. */
static char *HeaderPointer(const unsigned char *buf, int index)
{
    char *p;
    memcpy(&p, buf + (size_t)index * sizeof p, sizeof p);
    return p;
}

static void CheckRecord(const Call *call, const Expected *e)
{
    const unsigned char *buf = call->buf;
    const unsigned char *end = buf + call->cb;
    const char *want[5] = {e->file, e->values[0], e->values[1], e->values[2],
                           e->values[3]};
    const unsigned char *slot = buf + QPI_HEADER_SIZE;
    for (int i = 0; i < 5; i++) {
        const unsigned char *p = (const unsigned char *)HeaderPointer(buf, i);
        FUZZ_CHECK(p >= buf + QPI_HEADER_SIZE && p < end);
        FUZZ_CHECK(p == slot);
        const unsigned char *nul = memchr(p, '\0', (size_t)(end - p));
        FUZZ_CHECK(nul != NULL);
        size_t len = (size_t)(nul - p);
        FUZZ_CHECK(len == strlen(want[i]));
        FUZZ_CHECK(memcmp(p, want[i], len) == 0);
        size_t slotSize = QPI_SLOT_SIZE((QPI_DWORD)len);
        FUZZ_CHECK(p + slotSize <= end);
        FUZZ_CHECK(FuzzUntouched(p, len + 1, slotSize));
        slot = p + slotSize;
    }
    FUZZ_CHECK((QPI_DWORD)(slot - buf) == call->needed);
    FUZZ_CHECK(FuzzUntouched(buf, call->needed, call->cb));
}

/* The placed name that a record names, or NULL. */
static const char *PlacedName(const Call *call, const int *placed)
{
    const unsigned char *p = (const unsigned char *)HeaderPointer(call->buf, 0);
    const unsigned char *end = call->buf + call->cb;
    FUZZ_CHECK(p >= call->buf + QPI_HEADER_SIZE && p < end);
    FUZZ_CHECK(memchr(p, '\0', (size_t)(end - p)) != NULL);
    for (size_t i = 0; i < NAME_COUNT; i++) {
        if (placed[i] && strcmp((const char *)p, kNames[i].name) == 0)
            return kNames[i].name;
    }
    return NULL;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MakeDirectory();
    FuzzInput in = {data, size};
    unsigned first = FuzzByte(&in, 0) % NAME_COUNT;
    unsigned second = FuzzByte(&in, 0xFF);
    unsigned bufSel = FuzzByte(&in, 0xFF);
    unsigned flags = FuzzByte(&in, 0);
    FaultKind kind = (FaultKind)(FuzzByte(&in, 0) % FAULT_KIND_COUNT);
    char *driverText = FuzzField(&in);

    size_t firstLen = in.size;
    if (second < NAME_COUNT) {
        firstLen = FuzzByte(&in, 0);
        firstLen |= (size_t)FuzzByte(&in, 0) << 8;
        if (firstLen > in.size)
            firstLen = in.size;
    }

    ClearDirectory();
    int placed[NAME_COUNT] = {0};
    Place(&kNames[first], in.data, firstLen);
    placed[first] = 1;
    if (second < NAME_COUNT) {
        Place(&kNames[second], in.data + firstLen, in.size - firstLen);
        placed[second] = 1;
    }

    /* The printer's driver: given, or from the stand-in spooler. */
    FaultPrinter spooler = {0};
    spooler.driver = (flags & 0x02u) ? NULL : driverText;
    const char *given = (flags & 0x01u) ? NULL : driverText;
    const char *driver = given != NULL && *given != '\0'
                             ? given
                             : (spooler.driver != NULL ? spooler.driver : "");
    long failAt = (long)(flags >> 4);

    int withBuffer = bufSel >= 2;
    QPI_DWORD cb = bufSel == 0     ? 0
                   : bufSel == 1   ? 4096
                   : bufSel == 255 ? 4096
                                   : 2 * (bufSel - 2);

    Call call;
    Collect(given, &spooler, kind, failAt, withBuffer, cb, &call);
    int faulted = failAt != 0 && FaultCalls(kind) >= failAt;
    FaultReset();
    CheckFailedCall(&call, faulted);

    static Expected e;
    if (faulted) {
        if (kind == FAULT_ALLOC) {
            FUZZ_CHECK(call.result == -1);
            FUZZ_CHECK(call.needed == QPI_SIZE_UNKNOWN);
        } else if (call.result == 1) {
            /* Whichever file the lookup settled on, the record is whole
             * and holds what that file says. */
            const char *file = PlacedName(&call, placed);
            FUZZ_CHECK(file != NULL);
            FUZZ_CHECK(IsDescriptionName(file));
            FUZZ_CHECK(MatchDriverName(driver, g_dir, file));
            ExpectFile(file, &e);
            FUZZ_CHECK(e.complete);
            FUZZ_CHECK(call.needed == e.size);
            CheckRecord(&call, &e);
        }
        goto done;
    }

    ExpectFile(ExpectedFile(driver, placed), &e);
    if (!e.found) {
        FUZZ_CHECK(call.result == 0);
    } else if (!e.complete) {
        FUZZ_CHECK(call.result == -1);
        FUZZ_CHECK(call.needed == QPI_SIZE_UNKNOWN);
    } else {
        FUZZ_CHECK(call.needed == e.size);
        if (withBuffer && cb >= e.size) {
            FUZZ_CHECK(call.result == 1);
            CheckRecord(&call, &e);
            /* One byte less is too little. */
            Call shorter;
            Collect(given, &spooler, FAULT_ALLOC, 0, 1, e.size - 1, &shorter);
            CheckFailedCall(&shorter, 0);
            FUZZ_CHECK(shorter.result == -1);
            FUZZ_CHECK(shorter.needed == e.size);
            free(shorter.buf);
        } else {
            FUZZ_CHECK(call.result == -1);
            /* Asked again with the size it gave, it must succeed. */
            Call retry;
            Collect(given, &spooler, FAULT_ALLOC, 0, 1, call.needed, &retry);
            FUZZ_CHECK(retry.result == 1);
            FUZZ_CHECK(retry.needed == e.size);
            CheckRecord(&retry, &e);
            free(retry.buf);
        }
    }

done:
    FaultReset();
    free(call.buf);
    free(driverText);
    return 0;
}
