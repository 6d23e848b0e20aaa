/*
 * Fuzz target: the POSIX profile reader (PlatReadProfileString) over
 * arbitrary file contents, section, key and default, with buffer sizes
 * from 0 up, the small ones most often.
 *
 * Input layout:
 *   byte 0      buffer size: 0 .. 31 as it is, 32 .. 255 as 31 + 8 * (b - 31)
 *   byte 1      bit 0: default NULL        bit 1: section NULL
 *               bit 2: key NULL            bit 3: the file does not exist
 *               bit 4: the path is a directory
 *               bit 5: the path is NULL
 *   field       section (bytes up to a NUL)
 *   field       key
 *   field       default
 *   the rest    the profile file's bytes
 *
 * Checks, on every input:
 *  - size 0 writes nothing and returns 0;
 *  - otherwise the count returned is strlen of the buffer and less than
 *    the size, and nothing behind the size is written;
 *  - the text for a small size is the text for a size that holds the whole
 *    file, cut to size - 1 bytes;
 *  - that whole text is the default, or occurs in the file as it is; a
 *    missing file, a directory or a NULL path give the default;
 *  - a NULL section or key copies the default and returns 0;
 *  - swapping the ASCII case of section and key changes nothing.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fuzz_common.h"
#include "platform/platform.h"

static const char *g_path;
static char g_missing[PLAT_MAX_PATH + 16];

/* The scratch file, and a name beside it that never exists. */
static void MakeTempFile(void)
{
    if (g_path != NULL)
        return;
    g_path = FuzzScratchFile("profile");
    snprintf(g_missing, sizeof g_missing, "%s.missing", g_path);
}

/* Reads into a guarded block of `size` bytes; checks the guard, the
 * terminator and, unless section or key is NULL, the count. */
static char *Read(const char *section, const char *key, const char *deflt,
                  unsigned long size, const char *path, unsigned long *count)
{
    unsigned char *buf = FuzzGuarded(size);
    *count =
        PlatReadProfileString(section, key, deflt, (char *)buf, size, path);
    FUZZ_CHECK(FuzzUntouched(buf, size, size + FUZZ_GUARD));
    if (size == 0) {
        FUZZ_CHECK(*count == 0);
    } else {
        FUZZ_CHECK(*count < size);
        FUZZ_CHECK(memchr(buf, '\0', size) != NULL);
        if (section != NULL && key != NULL)
            FUZZ_CHECK(strlen((const char *)buf) == *count);
    }
    return (char *)buf;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MakeTempFile();
    FuzzInput in = {data, size};
    unsigned sel = FuzzByte(&in, 1);
    unsigned long bufSize = sel < 32 ? sel : 31ul + 8ul * (sel - 31);
    unsigned flags = FuzzByte(&in, 0);
    char *section = FuzzField(&in);
    char *key = FuzzField(&in);
    char *deflt = FuzzField(&in);
    FuzzWriteFile(g_path, in.data, in.size);

    const char *useSection = (flags & 0x02u) ? NULL : section;
    const char *useKey = (flags & 0x04u) ? NULL : key;
    const char *useDefault = (flags & 0x01u) ? NULL : deflt;
    const char *expectDefault = useDefault != NULL ? useDefault : "";
    const char *path = g_path;
    int missing = 0;
    if (flags & 0x20u) {
        path = NULL;
        missing = 1;
    } else if (flags & 0x10u) {
        path = FuzzTempBase();
        missing = 1;
    } else if (flags & 0x08u) {
        path = g_missing;
        missing = 1;
    }

    /* Room for anything the file or the default can give. */
    unsigned long bigSize =
        (unsigned long)(in.size + strlen(expectDefault) + 2);
    unsigned long full;
    char *big = Read(useSection, useKey, useDefault, bigSize, path, &full);
    if (useSection == NULL || useKey == NULL) {
        /* Listing sections or keys is never asked for: the default alone. */
        FUZZ_CHECK(full == 0);
        FUZZ_CHECK(strcmp(big, expectDefault) == 0);
    } else if (missing) {
        FUZZ_CHECK(strcmp(big, expectDefault) == 0);
        FUZZ_CHECK(full == strlen(expectDefault));
    } else {
        FUZZ_CHECK(strcmp(big, expectDefault) == 0 ||
                   FuzzContains(in.data, in.size, big, full));
    }

    /* The input's size: the same text, cut. */
    unsigned long got;
    char *small = Read(useSection, useKey, useDefault, bufSize, path, &got);
    if (bufSize > 0) {
        unsigned long want = full < bufSize - 1 ? full : bufSize - 1;
        if (useSection == NULL || useKey == NULL) {
            FUZZ_CHECK(got == 0);
            want = strlen(small);
            FUZZ_CHECK(want == (strlen(expectDefault) < bufSize - 1
                                    ? strlen(expectDefault)
                                    : bufSize - 1));
        } else {
            FUZZ_CHECK(got == want);
        }
        FUZZ_CHECK(memcmp(small, big, want) == 0);
    }

    /* Section and key compare case-blind over ASCII. */
    if (useSection != NULL && useKey != NULL) {
        char *swappedSection = FuzzSwapCase(section);
        char *swappedKey = FuzzSwapCase(key);
        unsigned long again;
        char *same =
            Read(swappedSection, swappedKey, useDefault, bigSize, path, &again);
        FUZZ_CHECK(again == full);
        FUZZ_CHECK(strcmp(same, big) == 0);
        free(same);
        free(swappedKey);
        free(swappedSection);
    }

    free(small);
    free(big);
    free(deflt);
    free(key);
    free(section);
    return 0;
}
