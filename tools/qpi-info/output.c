/*
 * Writes byte strings in two forms: plain text with control bytes escaped, and quoted JSON
 * strings. The text form has a matching width count for lining up columns, so the two must change
 * together. The JSON form checks each non-ASCII sequence and copies only well-formed UTF-8.
 */
#include <string.h>

#include "output.h"

static int IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

void PrintText(FILE *out, const char *s, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c == '\t')
            fputs("\\t", out);
        else if (IsControl(c))
            fprintf(out, "\\x%02X", c);
        else
            fputc(c, out);
    }
}

/* Columns PrintText would fill, at one per character: "a\tb" gives 1 + 2 + 1 = 4. */
size_t TextWidth(const char *s, size_t n)
{
    size_t w = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c == '\t')
            w += 2;
        else if (IsControl(c))
            w += 4;
        else if ((c & 0xC0) != 0x80) /* a UTF-8 continuation adds nothing */
            w++;
    }
    return w;
}

/* Length of the well-formed UTF-8 sequence at s (at most n bytes), 0 when
 * there is none. */
static size_t Utf8Length(const unsigned char *s, size_t n)
{
    size_t len;
    unsigned long min;
    if (s[0] >= 0xC2 && s[0] <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (len > n)
        return 0;
    /* The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
       goes 0x2, 0x82, 0x20AC. */
    unsigned long cp = s[0] & (0x3F >> (len - 1));
    for (size_t i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    /* A value below min is an overlong form: E0 80 80 decodes to 0, under 0x800. Surrogates and
       values past U+10FFFF are refused too. */
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void PrintJsonString(FILE *out, const char *s, size_t n)
{
    const unsigned char *p = (const unsigned char *)s;
    fputc('"', out);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            fputc('\\', out);
            fputc(c, out);
        } else if (c == '\n') {
            fputs("\\n", out);
        } else if (c == '\r') {
            fputs("\\r", out);
        } else if (c == '\t') {
            fputs("\\t", out);
        } else if (c < 0x20 || c == 0x7F) {
            fprintf(out, "\\u%04x", c);
        } else if (c < 0x80) {
            fputc(c, out);
        } else {
            size_t len = Utf8Length(p + i, n - i);
            if (len == 0) {
                fprintf(out, "\\u%04x", c);
            } else {
                fwrite(p + i, 1, len, out);
                /* The loop's i++ steps over the sequence's last byte. */
                i += len - 1;
            }
        }
    }
    fputc('"', out);
}

/* NULL becomes the bare word null, distinct from the empty string's "". */
void PrintJsonText(FILE *out, const char *s)
{
    if (s == NULL)
        fputs("null", out);
    else
        PrintJsonString(out, s, strlen(s));
}
