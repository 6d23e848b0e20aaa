/*
 * Helpers shared by the fuzz targets: splitting an input into fields,
 * scratch files, guarded buffers and the check that stops a run.
 *
 * Every field is copied into a heap block of exactly its size, so that a
 * read past its end is an AddressSanitizer report, not a silent success.
 */
#ifndef QPI_FUZZ_COMMON_H
#define QPI_FUZZ_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* A broken invariant: say which, and abort so that libFuzzer keeps the
 * input as a crash. */
#define FUZZ_CHECK(cond)                                                       \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,   \
                    #cond);                                                    \
            abort();                                                           \
        }                                                                      \
    } while (0)

/* The byte that fills every guarded buffer before a call. */
#define FUZZ_FILL 0xA5
/* Bytes of guard behind the capacity a callee is given. */
#define FUZZ_GUARD 64

/* The input still to be split. */
typedef struct FuzzInput {
    const uint8_t *data;
    size_t size;
} FuzzInput;

/* The next byte, or `fallback` once the input is used up. */
static inline unsigned FuzzByte(FuzzInput *in, unsigned fallback)
{
    if (in->size == 0)
        return fallback;
    unsigned c = in->data[0];
    in->data++;
    in->size--;
    return c;
}

/*
 * The bytes up to the next NUL (which is consumed) or the end of the input,
 * as a terminated string in a block of exactly that size. Never NULL unless
 * out of memory.
 */
static inline char *FuzzField(FuzzInput *in)
{
    const uint8_t *nul = memchr(in->data, 0, in->size);
    size_t len = nul != NULL ? (size_t)(nul - in->data) : in->size;
    char *s = malloc(len + 1);
    if (s == NULL)
        abort();
    if (len > 0)
        memcpy(s, in->data, len);
    s[len] = '\0';
    in->data += len;
    in->size -= len;
    if (nul != NULL) {
        in->data++;
        in->size--;
    }
    return s;
}

/* Writes `size` bytes to `path`, replacing what was there. */
static inline void FuzzWriteFile(const char *path, const void *data,
                                 size_t size)
{
    FILE *fp = fopen(path, "wb");
    FUZZ_CHECK(fp != NULL);
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, fp) == size);
    FUZZ_CHECK(fclose(fp) == 0);
}

/* The scratch directory's base: $TMPDIR, or /tmp. */
static inline const char *FuzzTempBase(void)
{
    const char *base = getenv("TMPDIR");
    if (base == NULL || *base == '\0' || strlen(base) > 120)
        base = "/tmp";
    return base;
}

/* This process's scratch file, removed at exit. */
static char g_fuzzScratch[260];

static inline void FuzzRemoveScratch(void)
{
    if (g_fuzzScratch[0] != '\0')
        unlink(g_fuzzScratch);
}

/* The process's one scratch file, named after `tag`: made on first use and
 * reused by every later input. */
static inline const char *FuzzScratchFile(const char *tag)
{
    if (g_fuzzScratch[0] != '\0')
        return g_fuzzScratch;
    snprintf(g_fuzzScratch, sizeof g_fuzzScratch, "%s/qpi-fuzz-%s-XXXXXX",
             FuzzTempBase(), tag);
    int fd = mkstemp(g_fuzzScratch);
    FUZZ_CHECK(fd >= 0);
    close(fd);
    atexit(FuzzRemoveScratch);
    return g_fuzzScratch;
}

/* A block of `cap` bytes plus the guard, all of it filled. */
static inline unsigned char *FuzzGuarded(size_t cap)
{
    unsigned char *buf = malloc(cap + FUZZ_GUARD);
    if (buf == NULL)
        abort();
    memset(buf, FUZZ_FILL, cap + FUZZ_GUARD);
    return buf;
}

/* 1 when buf[from .. to) still holds the fill byte. */
static inline int FuzzUntouched(const unsigned char *buf, size_t from,
                                size_t to)
{
    for (size_t i = from; i < to; i++) {
        if (buf[i] != FUZZ_FILL)
            return 0;
    }
    return 1;
}

/* ASCII A-Z as a-z, every other byte as it is. */
static inline unsigned char FuzzLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

/* A copy of s with the case of its ASCII letters swapped. */
static inline char *FuzzSwapCase(const char *s)
{
    size_t len = strlen(s);
    char *t = malloc(len + 1);
    if (t == NULL)
        abort();
    for (size_t i = 0; i <= len; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c >= 'a' && c <= 'z')
            c = (unsigned char)(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = (unsigned char)(c - 'A' + 'a');
        t[i] = (char)c;
    }
    return t;
}

/* 1 when the `n` bytes of `needle` occur somewhere in `hay`. */
static inline int FuzzContains(const uint8_t *hay, size_t hayLen,
                               const char *needle, size_t n)
{
    if (n == 0)
        return 1;
    for (size_t i = 0; i + n <= hayLen; i++) {
        if (memcmp(hay + i, needle, n) == 0)
            return 1;
    }
    return 0;
}

#endif /* QPI_FUZZ_COMMON_H */
