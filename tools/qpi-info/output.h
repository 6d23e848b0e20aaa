/* Writing the tool's answers: plain text for people, JSON for scripts. */
#ifndef QPI_TOOL_OUTPUT_H
#define QPI_TOOL_OUTPUT_H

#include <stddef.h>
#include <stdio.h>

/* `n` bytes of `s` for a terminal: control bytes and backslashes shown
 * as escapes (\x1A, \t, \\ stays one backslash), everything else as is. */
void PrintText(FILE *out, const char *s, size_t n);

/* `n` bytes of `s` as a JSON string, quotes included. UTF-8 sequences
 * pass as they are; any other byte of 0x80 and above stands for the
 * character of the same number (as in Latin-1), written \u00XX. */
void PrintJsonString(FILE *out, const char *s, size_t n);

/* PrintJsonString of a terminated string, or null for NULL. */
void PrintJsonText(FILE *out, const char *s);

/* Characters PrintText takes for the same bytes: for aligning columns. */
size_t TextWidth(const char *s, size_t n);

#endif /* QPI_TOOL_OUTPUT_H */
