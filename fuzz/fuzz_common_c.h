/*
 * The helpers of fuzz_wildcard.c, the one fuzz target still in C: it
 * compiles the directory search's source into itself to reach its static
 * wildcard match and name order, until the search offers them in a header
 * of their own. The other targets use fuzz_common.h. Goes away with
 * fuzz_wildcard.c.
 *
 * Every field is copied into a heap block of exactly its size, so that a
 * read past its end is an AddressSanitizer report, not a silent success.
 */
#ifndef QPI_FUZZ_COMMON_C_H
#define QPI_FUZZ_COMMON_C_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* The input still to be split. */
typedef struct FuzzInput {
    const uint8_t *data;
    size_t size;
} FuzzInput;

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

#endif /* QPI_FUZZ_COMMON_C_H */
