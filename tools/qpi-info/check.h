/*
 * `qpi-info check`: what the library makes of every description file in a
 * directory. Everything here is learnt through the library's own reader
 * and search (descfile/trace.h), so the report and the library cannot
 * disagree; only what the library never reads (text behind a Ctrl-Z, names
 * the search does not list) is looked at by the tool itself.
 */
#ifndef QPI_TOOL_CHECK_H
#define QPI_TOOL_CHECK_H

#include <stddef.h>

#include "descfile/descfile.h"
#include "descfile/trace.h"
#include "platform/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CHECK_COMPONENT_COUNT 4
extern const char *const kCheckComponentKeys[CHECK_COMPONENT_COUNT];

/* Why a line that looks like an entry is not used. */
typedef enum CheckReason {
    CHECK_OUTSIDE_SECTION,
    CHECK_AFTER_SECTION,
    CHECK_BLANK_BEFORE_KEY,
    CHECK_BLANK_BEFORE_EQUALS,
    CHECK_NO_EQUALS,
    CHECK_NO_KEY,
    CHECK_NO_SEPARATOR,
    CHECK_NO_VALUE,
    CHECK_EMPTY_QUOTES,
    CHECK_NO_TEXT_AFTER,
    CHECK_LINE_TOO_LONG,
    CHECK_FIELD_TOO_LONG,
    CHECK_UNKNOWN_KEY,
    CHECK_EMPTY_VALUE,
    CHECK_DUPLICATE,
    CHECK_BEHIND_CTRL_Z,
    CHECK_REASON_COUNT
} CheckReason;

/* A short identifier ("blank-before-key") and a sentence for a reason. */
const char *CheckReasonId(CheckReason reason);
const char *CheckReasonText(CheckReason reason);

#define CHECK_TEXT_MAX 72 /* characters of a line kept for the report */

typedef struct CheckLine {
    unsigned long line;  /* from 1 */
    unsigned long piece; /* 0, or the further piece of a long line */
    CheckReason reason;
    int component;           /* the component its key names, or -1 */
    unsigned long usedLine;  /* CHECK_DUPLICATE: the line that is used */
    int lastLineWithoutFeed; /* the file's last line, with no line feed */
    int ctrlZFollows;        /* the text ends at a Ctrl-Z right after */
    char text[CHECK_TEXT_MAX + 1];
    size_t textLen; /* of the whole piece, maybe more than was kept */
} CheckLine;

typedef struct CheckComponent {
    int found;
    char value[QPI_FIELD_MAX + 1];
    size_t length;
    unsigned long line; /* where the value stands */
    int shifted;        /* adjacent quotes moved the pieces along */
} CheckComponent;

typedef struct CheckFile {
    char name[PLAT_MAX_PATH];
    unsigned long attributes;
    int regular;                    /* the search examines it */
    int readable;                   /* the tool could open it */
    char driver[QPI_FIELD_MAX + 1]; /* DRVNAME as the search reads it */
    size_t driverLen;
    size_t driverFullLen;         /* more than QPI_FIELD_MAX: cut */
    int winner;                   /* the search's answer for its driver */
    size_t shadowedBy;            /* otherwise: index of the file that is */
    unsigned long sectionLine;    /* the [Install] header; 0: none */
    unsigned long sectionEndLine; /* the header that ends it; 0: none */
    int sectionEndIsInstall;      /* that header is [Install] again */
    unsigned long ctrlZLine;      /* the Ctrl-Z that ends the text; 0 */
    CheckComponent components[CHECK_COMPONENT_COUNT];
    int lookupResult;     /* for its driver: 1 or -1 (winners only) */
    unsigned long needed; /* and the size the lookup reports */
    CheckLine *lines;     /* ignored lines, in file order */
    size_t lineCount;
} CheckFile;

typedef struct CheckNearMiss {
    char *name;
    const char *reason;
} CheckNearMiss;

typedef struct CheckReport {
    char directory[PLAT_MAX_PATH];
    CheckFile *files; /* in the library's search order */
    size_t fileCount;
    CheckNearMiss *nearMisses;
    size_t nearMissCount;
    size_t failing; /* files that make a lookup fail */
} CheckReport;

/*
 * Examines `directory`. Returns 1 with the report filled in; 0 with a
 * one-line reason when the directory cannot be examined (the report is
 * then empty).
 */
int CheckDirectory(const char *directory, CheckReport *report, char *why,
                   size_t whyCap);
void CheckFree(CheckReport *report);

#ifdef __cplusplus
}
#endif

#endif /* QPI_TOOL_CHECK_H */
