/*
 * Fuzz target: the wildcard name match and the name order of the POSIX
 * directory search (src/platform/posix/find.c).
 *
 * Both are static there, so the search's source is compiled into this
 * program (and no other backend source is linked beside it).
 *
 * Input layout:
 *   field       pattern (bytes up to a NUL)
 *   field       name
 *   the rest    a second name, for the order checks
 *
 * Checks, on every input:
 *  - the match agrees with a run-by-run reading of the rule: a run of k
 *    '?' takes min(k, r) characters, r being the length of the run of
 *    characters other than '.' that starts there; any other pattern byte
 *    must equal the next name byte, ASCII letters in either case;
 *  - every name matches the pattern made of itself;
 *  - swapping the ASCII case of pattern or name changes nothing;
 *  - a pattern without '?' matches exactly the names equal to it,
 *    case-blind over ASCII;
 *  - against the description file pattern, a name matches exactly when it
 *    is Q_P, zero to five characters other than '.', and .DAT, any case;
 *  - the name order is antisymmetric, ties only equal names, and follows
 *    the ASCII upper-cased names whenever those differ.
 */
#include "../src/platform/posix/find.c"

#include <stdint.h>

#include "descfile/descfile.h"
#include "fuzz_common_c.h"

/* The rule read run by run, written apart from the search's loop. */
static int ReferenceMatch(const char *pattern, const char *name)
{
    size_t p = 0;
    size_t n = 0;
    size_t nameLen = strlen(name);
    while (pattern[p] != '\0') {
        if (pattern[p] == '?') {
            size_t k = strspn(pattern + p, "?");
            size_t r = strcspn(name + n, ".");
            n += k < r ? k : r;
            p += k;
            continue;
        }
        if (n >= nameLen || FuzzLower((unsigned char)pattern[p]) !=
                                FuzzLower((unsigned char)name[n]))
            return 0;
        p++;
        n++;
    }
    return n == nameLen;
}

/* Equal when ASCII case is ignored. */
static int EqualCaseBlind(const char *a, const char *b)
{
    if (strlen(a) != strlen(b))
        return 0;
    for (size_t i = 0; a[i] != '\0'; i++) {
        if (FuzzLower((unsigned char)a[i]) != FuzzLower((unsigned char)b[i]))
            return 0;
    }
    return 1;
}

/* "Q_P" + 0..5 characters other than '.' + ".DAT", any ASCII case. */
static int IsDescriptionName(const char *name)
{
    size_t len = strlen(name);
    if (len < 7 || len > 12)
        return 0;
    char head[4];
    memcpy(head, name, 3);
    head[3] = '\0';
    if (!EqualCaseBlind(head, "Q_P") || !EqualCaseBlind(name + len - 4, ".DAT"))
        return 0;
    for (size_t i = 3; i < len - 4; i++) {
        if (name[i] == '.')
            return 0;
    }
    return 1;
}

static int Sign(int v)
{
    return (v > 0) - (v < 0);
}

/* Order of two names by their ASCII upper-cased bytes alone, or 0. */
static int UpperOrder(const char *a, const char *b)
{
    for (size_t i = 0;; i++) {
        unsigned char x = UpperAscii((unsigned char)a[i]);
        unsigned char y = UpperAscii((unsigned char)b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == '\0')
            return 0;
    }
}

static void CheckOrder(const char *a, const char *b)
{
    FoundName x = {(char *)a, 0};
    FoundName y = {(char *)b, 0};
    int xy = Sign(CompareNames(&x, &y));
    int yx = Sign(CompareNames(&y, &x));
    FUZZ_CHECK(xy == -yx);
    FUZZ_CHECK((xy == 0) == (strcmp(a, b) == 0));
    int upper = UpperOrder(a, b);
    if (upper != 0)
        FUZZ_CHECK(xy == upper);
    else
        FUZZ_CHECK(xy == Sign(strcmp(a, b)));
    FUZZ_CHECK(CompareNames(&x, &x) == 0);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in = {data, size};
    char *pattern = FuzzField(&in);
    char *name = FuzzField(&in);
    char *other = FuzzField(&in);

    int match = MatchesPattern(pattern, name);
    FUZZ_CHECK(match == 0 || match == 1);
    FUZZ_CHECK(match == ReferenceMatch(pattern, name));

    FUZZ_CHECK(MatchesPattern(name, name) == 1);
    FUZZ_CHECK(MatchesPattern(pattern, pattern) == 1);

    char *swappedPattern = FuzzSwapCase(pattern);
    char *swappedName = FuzzSwapCase(name);
    FUZZ_CHECK(MatchesPattern(swappedPattern, name) == match);
    FUZZ_CHECK(MatchesPattern(pattern, swappedName) == match);
    FUZZ_CHECK(MatchesPattern(swappedName, name) == 1);

    if (strchr(pattern, '?') == NULL)
        FUZZ_CHECK(match == EqualCaseBlind(pattern, name));

    FUZZ_CHECK(MatchesPattern(QPI_DESC_PATTERN, name) ==
               IsDescriptionName(name));
    FUZZ_CHECK(MatchesPattern(QPI_DESC_PATTERN, other) ==
               IsDescriptionName(other));

    CheckOrder(name, other);
    CheckOrder(pattern, name);
    CheckOrder(name, swappedName);

    free(swappedName);
    free(swappedPattern);
    free(other);
    free(name);
    free(pattern);
    return 0;
}
