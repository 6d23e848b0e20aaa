/*
 * qpi-info: asks the library what it answers for a printer, and explains
 * what it makes of the description files beside it.
 *
 *   qpi-info lookup PRINTER [--driver NAME] [--library PATH] [--json]
 *   qpi-info check [DIR] [--library PATH] [--json]
 *   qpi-info printers [--library PATH] [--json]
 *
 * Exit status: lookup 0, 1 or 2 for the results 1, 0 and -1; check 0 when
 * every file serves its lookup, 1 when one does not; 64 for bad
 * arguments, 69 when the library, the directory or the spooler cannot be
 * reached, 70 when the library breaks its own record's rules.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "descfile/descfile.h"
#include "os.h"
#include "output.h"
#include "platform/platform.h"
#include "query/query.h"
#include "r_ediv32.h"

/* Runs the three commands of the command line and turns each outcome into an exit status. main
   answers help and version first, then ParseArguments fills one Options, and the chosen Command
   function loads the library, gathers its data, prints it as text or JSON and releases it. Lookups
   for both lookup and printers go through RunLookup, which probes for a size and then fetches into
   a buffer it leaves the caller to free. Complaints go to standard error, so standard output holds
   just the answer. */
#define EXIT_USAGE 64
/* Covers more than a missing library: running out of memory and failing to write standard output
   end with this status too. */
#define EXIT_UNAVAILABLE 69
#define EXIT_SOFTWARE 70

/* Larger than any record the library can make: a file name of 259
 * characters and four values of 63. */
#define MAX_RECORD 4096

/* Shown on standard output by PrintHelp and on standard error by UsageError, so a new option has
   to be added here and in kHelp. */
static const char kUsage[] =
    "usage: qpi-info lookup PRINTER [--driver NAME] [--library PATH] "
    "[--json]\n"
    "       qpi-info check [DIR] [--library PATH] [--json]\n"
    "       qpi-info printers [--library PATH] [--json]\n"
    "       qpi-info --help | --version\n";

/* The last line has to stay the heading about ignored lines, because PrintHelp prints the table of
   reasons directly below this text. */
static const char kHelp[] =
    "\n"
    "qpi-info asks the printer description library what it answers for a\n"
    "printer, and explains what the library makes of the description files\n"
    "(Q_P?????.DAT) that lie beside it.\n"
    "\n"
    "Commands\n"
    "  lookup PRINTER   Load the library as a program does and call\n"
    "                   QPI_GetInfo for PRINTER: first with no buffer, to\n"
    "                   learn the size, then with a buffer of that size.\n"
    "                   Prints both results, the meaning of the last one,\n"
    "                   the size, and the record's five fields.\n"
    "                   Exit status 0 for result 1, 1 for 0, 2 for -1.\n"
    "  check [DIR]      Examine every description file in DIR (default: the\n"
    "                   library's directory) in the library's search order,\n"
    "                   with the library's own reader: the DRVNAME of each\n"
    "                   (and whether it is cut at 63 characters), the four\n"
    "                   component values and the lines they stand on, every\n"
    "                   line that looks like an entry but is ignored and\n"
    "                   why, files that name the same driver and which one\n"
    "                   wins, names that look like description files but\n"
    "                   are not searched, and entries that are not files.\n"
    "                   Exit status 1 when a file would make a lookup fail.\n"
    "  printers         List every printer the print spooler knows, its\n"
    "                   driver, the description file that names that driver,\n"
    "                   and the result of a lookup for the printer.\n"
    "\n"
    "Options\n"
    "  --driver NAME    Pass NAME as the driver name; the spooler is not\n"
    "                   asked, and the printer need not exist.\n"
    "  --library PATH   Use the library file PATH instead of the one\n"
    "                   installed with qpi-info.\n"
    "  --json           Write one JSON document instead of text. Bytes that\n"
    "                   are not UTF-8 stand for U+0080 to U+00FF.\n"
    "  -h, --help       Show this text.\n"
    "  --version        Show the version.\n"
    "\n"
    "Exit status\n"
    "  0, 1, 2          as above\n"
    "  64               bad arguments\n"
    "  69               the library, the directory or the spooler cannot be\n"
    "                   reached\n"
    "  70               the library wrote a record that breaks its layout\n"
    "\n"
    "Why a line is ignored (check)\n";

/* Filled by ParseArguments. The strings are borrowed from argv and are never freed; a null pointer
   means that the argument was not given. */
typedef struct Options {
    const char *command;
    const char *operand; /* PRINTER or DIR */
    const char *driver;
    const char *library;
    int json;
} Options;

/* Takes a null detail for a message without one; otherwise the two are joined as "what: detail". */
static void Fail(const char *what, const char *detail)
{
    fprintf(stderr, "qpi-info: %s%s%s\n", what, detail ? ": " : "",
            detail ? detail : "");
}

/* Returns the exit status rather than ending the program, so that ParseArguments can report and
   leave in one return statement. */
static int UsageError(const char *what, const char *detail)
{
    Fail(what, detail);
    fputs(kUsage, stderr);
    return EXIT_USAGE;
}

static void PrintHelp(void)
{
    fputs(kUsage, stdout);
    fputs(kHelp, stdout);
    /* Walks the reasons by number, which needs the CheckReason values to run from 0 to
       CHECK_REASON_COUNT - 1 without gaps. A reason added to the enumeration then appears in the
       help by itself. */
    for (int r = 0; r < CHECK_REASON_COUNT; r++)
        printf("  %-20s %s\n", CheckReasonId((CheckReason)r),
               CheckReasonText((CheckReason)r));
}

/* ---- Finding and loading the library ------------------------------------ */

static int FileExists(const char *path)
{
    /* Opening for reading is the test, so a file that is there but may not be read counts as
       absent, and DefaultLibrary goes on to its second place. */
    FILE *f = fopen(path, "rb");
    if (f == NULL)
        return 0;
    fclose(f);
    return 1;
}

/* The library installed with the tool: where the installation puts it
 * relative to the tool, else right beside it. */
static int DefaultLibrary(char *path, size_t cap)
{
    /* Returns 0 when the program's directory is unknown or the path does not fit in cap; otherwise
       path holds a candidate. */
    char dir[PLAT_MAX_PATH * 4];
    if (!OsProgramDirectory(dir, sizeof dir))
        return 0;
    char sep = PlatPathSeparator();
    int n = snprintf(path, cap, "%s%c%s%c%s", dir, sep, QPI_TOOL_LIBRARY_RELDIR,
                     sep, QPI_TOOL_LIBRARY_NAME);
    /* snprintf returns the length the whole text needs, so n >= cap means the path was cut. A cut
       path must not be tried, as it could name some other file. */
    if (n > 0 && (size_t)n < cap && FileExists(path))
        return 1;
    /* This second path is not tested for existence. If nothing is there, loading it fails, and the
       message then names the place where the library was expected. */
    n = snprintf(path, cap, "%s%c%s", dir, sep, QPI_TOOL_LIBRARY_NAME);
    return n > 0 && (size_t)n < cap;
}

/* Returns the loaded library, which the caller must give to OsFreeLibrary, or NULL after it has
   already printed the complaint. On success path holds the location for the report, and callers
   also derive the library's directory from it. */
static OsLibrary *LoadLibraryOrFail(const Options *o, char *path, size_t cap)
{
    if (o->library != NULL) {
        snprintf(path, cap, "%s", o->library);
    } else if (!DefaultLibrary(path, cap)) {
        Fail("cannot tell where the library is", NULL);
        return NULL;
    }
    char why[512];
    OsLibrary *lib = OsLoadLibrary(path, why, sizeof why);
    if (lib == NULL) {
        /* The 32 spare bytes hold the fixed words: "cannot load the library " takes 24, so even a
           path that fills its own buffer is shown whole. */
        char what[PLAT_MAX_PATH * 4 + 32];
        snprintf(what, sizeof what, "cannot load the library %s", path);
        Fail(what, why);
        return NULL;
    }
    /* Report the file the library itself starts from. */
    char real[PLAT_MAX_PATH * 4];
    /* When the library's own path cannot be had, path keeps the name that was used for loading.
       DirectoryOf then works on that name. */
    if (OsLibraryPath(lib, real, sizeof real))
        snprintf(path, cap, "%s", real);
    return lib;
}

/* The library's directory, cut from its path as the library cuts it. */
static void DirectoryOf(const char *path, char *dir, size_t cap)
{
    /* With '/' as the separator, "/opt/qpi/lib.so" gives "/opt/qpi". A bare "lib.so" has no
       separator and gives the empty string, not the file name. */
    snprintf(dir, cap, "%s", path);
    char *last = strrchr(dir, PlatPathSeparator());
    if (last != NULL)
        *last = '\0';
    else
        dir[0] = '\0';
}

/* ---- lookup ---------------------------------------------------------------
 */

#define NOT_WRITTEN 0xFFFFFFFFu

/* One call of the library's function, kept apart from the other so that the report can show the
   probe and the fetch side by side. */
typedef struct Call {
    int result;
    /* RunLookup stores the marker before the call, so finding it afterwards shows that the library
       did not touch the value. */
    QPI_DWORD needed; /* NOT_WRITTEN when the call left it alone */
} Call;

/* Everything RunLookup learns about one printer. The owner frees record when done with the fields,
   since they point into it. */
typedef struct Lookup {
    Call probe;
    int fetched; /* the second call was made */
    Call fetch;
    /* Result and needed repeat those of the last call made: the fetch when there was one,
       otherwise the probe. Messages and exit statuses are taken from these two. */
    int result;
    QPI_DWORD needed;
    unsigned char *record;
    /* Set only after a successful fetch whose record passed ReadRecord. The fields may be read
       only when this is 1. */
    int recordValid;
    const char *fields[5];
} Lookup;

/* The order must match the pointers listed in ReadRecord, because the same index picks a name here
   and its value in Lookup.fields. */
static const char *const kFieldNames[5] = {
    "pFileName", "pRunEntry", "pEnvEntry", "pTmsEntry", "pRcvEntry"};

/* Needs the result and the size of the same call, because a failure has three causes that only
   needed tells apart: left alone, the unknown-size value, or a real size. */
static const char *Meaning(int result, QPI_DWORD needed)
{
    switch (result) {
    case QPI_OK:
        return "done: the record is complete";
    case QPI_NO_MATCH:
        return "no description file beside the library names the "
               "printer's driver";
    case QPI_FAILED:
        /* The marker has to be tested before the general case below, or a value the library never
           wrote would be explained as a buffer that is too small. */
        if (needed == NOT_WRITTEN)
            return "refused: the printer name is empty";
        if (needed == QPI_SIZE_UNKNOWN)
            return "failed before the size was known: no driver name from "
                   "the spooler, or the description file lacks a component "
                   "value (run qpi-info check)";
        return "failed: the buffer is smaller than the record";
    default:
        return "not a result the library gives";
    }
}

/* Checks that every pointer of the record lies in the buffer behind the
 * header, with its terminator before the buffer's end. */
static int ReadRecord(Lookup *l, size_t size)
{
    /* The caller must pass a size of at least sizeof(QPI_INFO_1), or the header itself would be
       read past the buffer. RunLookup makes sure of that before it allocates. */
    const QPI_INFO_1 *info = (const QPI_INFO_1 *)l->record;
    const char *ptrs[5] = {info->pFileName, info->pRunEntry, info->pEnvEntry,
                           info->pTmsEntry, info->pRcvEntry};
    /* Strings may start only behind the header, so a pointer into the five pointers themselves is
       refused as well. */
    const char *begin = (const char *)l->record + sizeof(QPI_INFO_1);
    const char *end = (const char *)l->record + size;
    /* The range is tested before memchr, which keeps the search length at 1 or more and inside the
       buffer. With a size of 200, a pointer to offset 190 needs its terminator within the 10 bytes
       from 190 to 199. */
    for (int i = 0; i < 5; i++) {
        if (ptrs[i] < begin || ptrs[i] >= end ||
            memchr(ptrs[i], '\0', (size_t)(end - ptrs[i])) == NULL)
            return 0;
        /* Earlier fields stay set when a later pointer fails, so the return value, not a filled
           field, tells whether the record may be used. */
        l->fields[i] = ptrs[i];
    }
    return 1;
}

/* Returns 0 only when memory runs out, and then there is no record to free. A 1 means that the
   calls were made, whatever the library answered; the answer is in l->result. */
static int RunLookup(PFN_QPI_GETINFO fn, const char *printer,
                     const char *driver, Lookup *l)
{
    /* Zeroing leaves record null and fetched 0, so the early return below hands back a Lookup that
       can be printed and freed like any other. */
    memset(l, 0, sizeof *l);
    l->probe.needed = NOT_WRITTEN;
    /* A null buffer of size 0 asks for the size alone. Should the library answer QPI_OK even so,
       recordValid stays 0, and CommandLookup reports a broken record instead of reading fields
       that were never set. */
    l->probe.result = fn(printer, driver, 1, NULL, 0, &l->probe.needed);
    l->result = l->probe.result;
    l->needed = l->probe.needed;
    /* A probe refused for want of room names the size; 100 can be either
     * that or "not known yet", so the sized call settles it. */
    if (l->probe.result != QPI_FAILED || l->probe.needed == NOT_WRITTEN ||
        l->probe.needed < sizeof(QPI_INFO_1) || l->probe.needed > MAX_RECORD)
        return 1;
    /* From here the size lies between sizeof(QPI_INFO_1) and MAX_RECORD, so the allocation is
       never empty and the cast to QPI_DWORD loses nothing. */
    size_t size = l->probe.needed;
    l->record = calloc(1, size);
    if (l->record == NULL)
        return 0;
    l->fetched = 1;
    /* The marker is set again for this call; otherwise a fetch that writes no size could not be
       told from one that does. */
    l->fetch.needed = NOT_WRITTEN;
    l->fetch.result =
        fn(printer, driver, 1, l->record, (QPI_DWORD)size, &l->fetch.needed);
    l->result = l->fetch.result;
    l->needed = l->fetch.needed;
    /* A failed fetch leaves the record unchecked, and its contents are not used. */
    if (l->result == QPI_OK)
        l->recordValid = ReadRecord(l, size);
    return 1;
}

static void PrintNeeded(FILE *out, QPI_DWORD needed)
{
    /* The marker must not be printed as a number, or it would read as a size of 4294967295 bytes. */
    if (needed == NOT_WRITTEN)
        fputs("not written", out);
    else
        fprintf(out, "%lu bytes", (unsigned long)needed);
}

static void JsonNeeded(FILE *out, QPI_DWORD needed)
{
    /* Null keeps "the library wrote nothing" apart from any size it did write, 0 included. */
    if (needed == NOT_WRITTEN)
        fputs("null", out);
    else
        fprintf(out, "%lu", (unsigned long)needed);
}

static int ExitForResult(int result)
{
    /* Anything that is neither QPI_OK nor QPI_NO_MATCH gives 2, including a value that Meaning
       does not know. */
    return result == QPI_OK ? 0 : result == QPI_NO_MATCH ? 1 : 2;
}

static int CommandLookup(const Options *o)
{
    char path[PLAT_MAX_PATH * 4];
    OsLibrary *lib = LoadLibraryOrFail(o, path, sizeof path);
    if (lib == NULL)
        return EXIT_UNAVAILABLE;
    Lookup l;
    if (!RunLookup(OsLibraryFunction(lib), o->operand, o->driver, &l)) {
        Fail("out of memory", NULL);
        OsFreeLibrary(lib);
        return EXIT_UNAVAILABLE;
    }
    int status = ExitForResult(l.result);
    /* Tested before any output, so a record that breaks the rules produces a complaint and no
       half-finished text or JSON. */
    if (l.result == QPI_OK && !l.recordValid) {
        Fail("the library's record points outside its buffer", NULL);
        status = EXIT_SOFTWARE;
    } else if (o->json) {
        printf("{\"library\": ");
        PrintJsonText(stdout, path);
        printf(", \"printer\": ");
        PrintJsonText(stdout, o->operand);
        printf(", \"driver\": ");
        PrintJsonText(stdout, o->driver);
        printf(",\n \"probe\": {\"result\": %d, \"needed\": ", l.probe.result);
        JsonNeeded(stdout, l.probe.needed);
        printf("}, \"fetch\": ");
        /* Null for the fetch means that the probe settled the answer, as it does when no file
           matches. */
        if (l.fetched) {
            printf("{\"result\": %d, \"needed\": ", l.fetch.result);
            JsonNeeded(stdout, l.fetch.needed);
            printf("}");
        } else {
            printf("null");
        }
        printf(",\n \"result\": %d, \"meaning\": ", l.result);
        PrintJsonText(stdout, Meaning(l.result, l.needed));
        printf(", \"needed\": ");
        JsonNeeded(stdout, l.needed);
        printf(",\n \"record\": ");
        /* Reaching this with QPI_OK means that recordValid is set, because the branch above took
           the other case. The five fields can be read without a further test. */
        if (l.result == QPI_OK) {
            printf("{");
            for (int i = 0; i < 5; i++) {
                printf("%s\"%s\": ", i ? ", " : "", kFieldNames[i]);
                PrintJsonText(stdout, l.fields[i]);
            }
            printf("}");
        } else {
            printf("null");
        }
        printf("}\n");
    } else {
        printf("library    %s\n", path);
        printf("printer    ");
        PrintText(stdout, o->operand, strlen(o->operand));
        printf("\ndriver     ");
        /* An empty driver name is reported like one that was not given, while the JSON branch
           passes on the argument as it was typed. */
        if (o->driver != NULL && *o->driver != '\0') {
            PrintText(stdout, o->driver, strlen(o->driver));
            printf(" (given)\n");
        } else {
            printf("(asked of the spooler)\n");
        }
        printf("probe      %d, ", l.probe.result);
        PrintNeeded(stdout, l.probe.needed);
        if (l.fetched) {
            printf("\nfetch      %d, ", l.fetch.result);
            PrintNeeded(stdout, l.fetch.needed);
        }
        printf("\nresult     %d  %s\nneeded     ", l.result,
               Meaning(l.result, l.needed));
        PrintNeeded(stdout, l.needed);
        printf("\n");
        if (l.result == QPI_OK) {
            for (int i = 0; i < 5; i++) {
                printf("%-10s ", kFieldNames[i]);
                PrintText(stdout, l.fields[i], strlen(l.fields[i]));
                printf("\n");
            }
        }
    }
    /* Must follow the printing, since l.fields point into this block. When no fetch was made the
       pointer is null, which free accepts. */
    free(l.record);
    OsFreeLibrary(lib);
    return status;
}

static size_t Widest(size_t now, const char *s)
{
    /* A missing value counts as 1, the width of the "-" that PrintCell writes for it. The two
       functions have to agree on this or the columns shift. */
    size_t w = s != NULL ? TextWidth(s, strlen(s)) : 1;
    return w > now ? w : now;
}

static void PrintCell(const char *s, size_t width)
{
    if (s == NULL)
        s = "-";
    PrintText(stdout, s, strlen(s));
    /* Pads to two blanks past the column by shown width, not by bytes: "DRIVER" in a column of 10
       is followed by 6 blanks. Text wider than the column plus two gets none. */
    for (size_t w = TextWidth(s, strlen(s)); w < width + 2; w++)
        putchar(' ');
}

/* ---- check ----------------------------------------------------------------
 */

static const char *AttributeWords(unsigned long a)
{
    /* The order decides when several attributes are set: a read-only directory is called a
       directory. */
    if (a & PLAT_ATTR_DIRECTORY)
        return "a directory";
    if (a & PLAT_ATTR_READONLY)
        return "read-only without the archive attribute";
    return "not a regular file";
}

/* The sentence for an ignored line, with what it depends on. */
static void PrintLineReason(const CheckFile *f, const CheckLine *l)
{
    /* One parenthesis at most follows the reason, as the tests form a single chain. Those on
       component also guard the index, because a negative component means the line belongs to none. */
    printf("%s", CheckReasonText(l->reason));
    if (l->reason == CHECK_DUPLICATE && l->component >= 0)
        printf(" (%s, used from line %lu)", kCheckComponentKeys[l->component],
               l->usedLine);
    else if (l->reason == CHECK_EMPTY_VALUE && l->component >= 0)
        printf(" (%s)", kCheckComponentKeys[l->component]);
    else if (l->reason == CHECK_AFTER_SECTION && f->sectionEndLine != 0)
        printf(" (it ends at the %s header on line %lu)",
               f->sectionEndIsInstall ? "second [" QPI_SECTION "]"
                                      : "next section",
               f->sectionEndLine);
    else if (l->reason == CHECK_BEHIND_CTRL_Z)
        printf(" (line %lu)", f->ctrlZLine);
    else if (l->reason == CHECK_LINE_TOO_LONG && l->piece > 0)
        printf(" (piece %lu, read as a line of its own)", l->piece + 1);
    /* A separate chain, since this reason ends in a colon and a cause rather than a parenthesis. A
       missing line feed is named in preference to a Ctrl-Z when both are recorded. */
    if (l->reason == CHECK_NO_TEXT_AFTER && l->lastLineWithoutFeed)
        printf(": the last line has no line feed");
    else if (l->reason == CHECK_NO_TEXT_AFTER && l->ctrlZFollows)
        printf(": a Ctrl-Z follows it");
}

/* Prints the value with its line, or else why it is missing: no section, no entry at all, or the
   ignored lines that tried to give it. */
static void PrintComponentText(const CheckFile *f, int i)
{
    const CheckComponent *c = &f->components[i];
    printf("  %-9s ", kCheckComponentKeys[i]);
    if (c->found) {
        printf("line %-5lu ", c->line);
        PrintText(stdout, c->value, c->length);
        if (c->shifted)
            printf("   (adjacent quotes moved the pieces: check the line)");
        printf("\n");
        return;
    }
    printf("missing   ");
    if (f->sectionLine == 0) {
        printf("(no [" QPI_SECTION "] section)\n");
        return;
    }
    size_t count = 0;
    /* Each comparison adds 1 or 0. The count is needed before the numbers are printed, to choose
       between "line" and "lines". */
    for (size_t k = 0; k < f->lineCount; k++)
        count += f->lines[k].component == i;
    if (count == 0) {
        printf("(no entry)\n");
        return;
    }
    printf("(see line%s", count > 1 ? "s " : " ");
    const char *sep = "";
    for (size_t k = 0; k < f->lineCount; k++) {
        if (f->lines[k].component == i) {
            printf("%s%lu", sep, f->lines[k].line);
            sep = ", ";
        }
    }
    printf(")\n");
}

static void PrintCheckText(const CheckReport *r)
{
    printf("directory  %s\n", r->directory);
    printf("%lu description file%s, in the library's search order\n",
           (unsigned long)r->fileCount, r->fileCount == 1 ? "" : "s");
    for (size_t i = 0; i < r->fileCount; i++) {
        const CheckFile *f = &r->files[i];
        printf("\n%s\n", f->name);
        /* For an entry that is not a regular file the attributes are the whole story, so the
           driver, component and line details are skipped. */
        if (!f->regular) {
            printf("  never read: %s\n", AttributeWords(f->attributes));
            continue;
        }
        if (!f->readable)
            printf("  cannot be read\n");
        printf("  %-9s ", QPI_DRIVER_KEY);
        /* A length of 0 stands for "no driver name"; such a file is neither a winner nor shadowed,
           and no lookup line is printed for it. */
        if (f->driverLen == 0) {
            printf("(none: the file names no driver and is never used)\n");
        } else {
            PrintText(stdout, f->driver, f->driverLen);
            if (f->driverFullLen > f->driverLen)
                printf("   (cut: the file gives %lu characters, the library "
                       "reads %d)",
                       (unsigned long)f->driverFullLen, QPI_FIELD_MAX);
            printf("\n");
        }
        /* The index shadowedBy is used only here, where a driver name is present and another file
           won. In other cases it must not be taken as a file. */
        if (f->driverLen > 0 && !f->winner) {
            printf("  shadowed  %s names the same driver and comes first; "
                   "this file is never read\n",
                   r->files[f->shadowedBy].name);
        } else if (f->winner) {
            printf("  lookup    %d, ", f->lookupResult);
            if (f->lookupResult == QPI_OK)
                printf("%lu bytes\n", f->needed);
            else
                printf("needed 100: a component value is missing\n");
        }
        for (int c = 0; c < CHECK_COMPONENT_COUNT; c++)
            PrintComponentText(f, c);
        for (size_t k = 0; k < f->lineCount; k++) {
            const CheckLine *l = &f->lines[k];
            printf("  %-9s line %-5lu ", k == 0 ? "ignored" : "", l->line);
            PrintLineReason(f, l);
            printf("\n  %-9s            ", "");
            /* The text kept for a line can be shorter than the line itself. Dots appear when the
               line is at least two longer than the kept text: 60 kept of 62 gets them, 60 of 61
               does not. */
            PrintText(stdout, l->text, strlen(l->text));
            if (l->textLen > strlen(l->text) + 1)
                printf("...");
            printf("\n");
        }
    }
    if (r->nearMissCount > 0) {
        printf("\nnot searched\n");
        size_t width = 0;
        /* The widths are gathered in a pass of their own, because the first row can be padded only
           once the longest name is known. */
        for (size_t i = 0; i < r->nearMissCount; i++)
            width = Widest(width, r->nearMisses[i].name);
        for (size_t i = 0; i < r->nearMissCount; i++) {
            printf("  ");
            PrintCell(r->nearMisses[i].name, width);
            printf("%s\n", r->nearMisses[i].reason);
        }
    }
    printf("\n%lu of %lu file%s would make a lookup fail\n",
           (unsigned long)r->failing, (unsigned long)r->fileCount,
           r->fileCount == 1 ? "" : "s");
}

static void PrintCheckJson(const CheckReport *r)
{
    printf("{\"directory\": ");
    PrintJsonText(stdout, r->directory);
    printf(",\n \"files\": [");
    for (size_t i = 0; i < r->fileCount; i++) {
        const CheckFile *f = &r->files[i];
        /* The comma goes before each element except the first, which leaves no trailing comma, and
           an empty list comes out as "[]". */
        printf("%s\n  {\"name\": ", i ? "," : "");
        PrintJsonText(stdout, f->name);
        printf(", \"attributes\": %lu, \"regular\": %s, \"readable\": %s",
               f->attributes, f->regular ? "true" : "false",
               f->readable ? "true" : "false");
        printf(",\n   \"drvname\": ");
        if (f->driverLen > 0)
            PrintJsonString(stdout, f->driver, f->driverLen);
        else
            printf("null");
        printf(", \"drvnameLength\": %lu, \"drvnameCut\": %s",
               (unsigned long)f->driverFullLen,
               f->driverFullLen > f->driverLen ? "true" : "false");
        printf(", \"winner\": %s, \"shadowedBy\": ",
               f->winner ? "true" : "false");
        /* The same condition as in the text report, with regular added, because this branch does
           not skip irregular entries and has to keep the index from being used for them. */
        if (f->regular && f->driverLen > 0 && !f->winner)
            PrintJsonText(stdout, r->files[f->shadowedBy].name);
        else
            printf("null");
        /* Line numbers are written as they stand, and 0 means there is none, as the tests for 0 in
           the text report show. */
        printf(",\n   \"section\": %lu, \"sectionEnd\": %lu, \"ctrlZ\": %lu",
               f->sectionLine, f->sectionEndLine, f->ctrlZLine);
        printf(",\n   \"lookup\": ");
        if (f->winner)
            printf("{\"result\": %d, \"needed\": %lu}", f->lookupResult,
                   f->needed);
        else
            printf("null");
        printf(",\n   \"components\": {");
        for (int c = 0; c < CHECK_COMPONENT_COUNT; c++) {
            const CheckComponent *k = &f->components[c];
            printf("%s\"%s\": ", c ? ", " : "", kCheckComponentKeys[c]);
            if (k->found) {
                printf("{\"value\": ");
                PrintJsonString(stdout, k->value, k->length);
                printf(", \"line\": %lu}", k->line);
            } else {
                printf("null");
            }
        }
        printf("},\n   \"ignored\": [");
        for (size_t k = 0; k < f->lineCount; k++) {
            const CheckLine *l = &f->lines[k];
            /* Pieces are counted from 0 in the report and from 1 in the output, so a line that was
               not split shows piece 1. */
            printf("%s\n    {\"line\": %lu, \"piece\": %lu, \"reason\": \"%s\"",
                   k ? "," : "", l->line, l->piece + 1,
                   CheckReasonId(l->reason));
            printf(", \"component\": ");
            PrintJsonText(stdout, l->component >= 0
                                      ? kCheckComponentKeys[l->component]
                                      : NULL);
            if (l->reason == CHECK_DUPLICATE)
                printf(", \"usedLine\": %lu", l->usedLine);
            if (l->lastLineWithoutFeed)
                printf(", \"lastLineWithoutFeed\": true");
            if (l->ctrlZFollows)
                printf(", \"ctrlZFollows\": true");
            printf(", \"text\": ");
            PrintJsonText(stdout, l->text);
            printf("}");
        }
        printf("]}");
    }
    printf("],\n \"notSearched\": [");
    for (size_t i = 0; i < r->nearMissCount; i++) {
        printf("%s\n  {\"name\": ", i ? "," : "");
        PrintJsonText(stdout, r->nearMisses[i].name);
        printf(", \"reason\": ");
        PrintJsonText(stdout, r->nearMisses[i].reason);
        printf("}");
    }
    printf("],\n \"failing\": %lu}\n", (unsigned long)r->failing);
}

/* Returns 1 when at least one file would make a lookup fail, 0 when none would, and 69 when the
   directory cannot be examined. */
static int CommandCheck(const Options *o)
{
    char dir[PLAT_MAX_PATH * 4];
    if (o->operand != NULL) {
        snprintf(dir, sizeof dir, "%s", o->operand);
    } else {
        char path[PLAT_MAX_PATH * 4];
        OsLibrary *lib = LoadLibraryOrFail(o, path, sizeof path);
        if (lib == NULL)
            return EXIT_UNAVAILABLE;
        /* The library was loaded only to learn where it lies. Its path is already copied, so it
           can be released before the directory is examined. */
        OsFreeLibrary(lib);
        DirectoryOf(path, dir, sizeof dir);
    }
    CheckReport report;
    char why[512];
    if (!CheckDirectory(dir, &report, why, sizeof why)) {
        char what[PLAT_MAX_PATH * 4 + 32];
        snprintf(what, sizeof what, "cannot examine %s", dir);
        Fail(what, why);
        return EXIT_UNAVAILABLE;
    }
    if (o->json)
        PrintCheckJson(&report);
    else
        PrintCheckText(&report);
    /* Taken before CheckFree, which releases the report the number is read from. */
    int status = report.failing > 0 ? 1 : 0;
    CheckFree(&report);
    return status;
}

/* ---- printers -------------------------------------------------------------
 */

typedef struct PrinterRow {
    /* Borrowed from the list that OsListPrinters gave, so that list must outlive the rows. */
    const char *name;
    char *driver; /* from PlatAlloc; NULL: the spooler gave none */
    char file[PLAT_MAX_PATH];
    /* Says whether file may be read; without it the output shows no file, whatever the array
       holds. */
    int found;
    Lookup lookup;
} PrinterRow;

/* Collects every row before printing the first byte, so running out of memory midway leaves no
   partial table or document. A lookup that fails shows in its row and does not change the exit
   status. */
static int CommandPrinters(const Options *o)
{
    char path[PLAT_MAX_PATH * 4];
    OsLibrary *lib = LoadLibraryOrFail(o, path, sizeof path);
    if (lib == NULL)
        return EXIT_UNAVAILABLE;
    char dir[PLAT_MAX_PATH * 4];
    DirectoryOf(path, dir, sizeof dir);

    char **names;
    size_t count;
    char why[512];
    if (!OsListPrinters(&names, &count, why, sizeof why)) {
        Fail(why, NULL);
        /* No jump to the cleanup here: the list was not obtained, so names and count must not be
           used. */
        OsFreeLibrary(lib);
        return EXIT_UNAVAILABLE;
    }
    /* At least one row is asked for, because calloc may return NULL for zero elements, and a
       spooler without printers would then look like a lack of memory. The zeroed rows also let the
       cleanup run over rows the loop never reached. */
    PrinterRow *rows = calloc(count ? count : 1, sizeof *rows);
    int status = 0;
    if (rows == NULL) {
        Fail("out of memory", NULL);
        status = EXIT_UNAVAILABLE;
        goto done;
    }
    for (size_t i = 0; i < count && status == 0; i++) {
        PrinterRow *row = &rows[i];
        row->name = names[i];
        row->driver = QuerySpoolerDriver(names[i]); /* as the library asks */
        /* Without a driver name there is nothing to search for, and found stays 0 from calloc. The
           lookup below is still made, since its result is what the row reports. */
        if (row->driver != NULL)
            row->found = FindDescriptionFile(row->driver, dir, row->file) == 1;
        /* NULL as the driver makes the library ask the spooler itself, so the result is the one a
           program would get for this printer. */
        if (!RunLookup(OsLibraryFunction(lib), names[i], NULL, &row->lookup)) {
            Fail("out of memory", NULL);
            status = EXIT_UNAVAILABLE;
        }
    }
    if (status != 0)
        goto done;

    if (o->json) {
        printf("{\"library\": ");
        PrintJsonText(stdout, path);
        printf(", \"printers\": [");
        for (size_t i = 0; i < count; i++) {
            const PrinterRow *row = &rows[i];
            printf("%s\n  {\"name\": ", i ? "," : "");
            PrintJsonText(stdout, row->name);
            printf(", \"driver\": ");
            PrintJsonText(stdout, row->driver);
            printf(", \"file\": ");
            PrintJsonText(stdout, row->found ? row->file : NULL);
            printf(", \"result\": %d, \"needed\": ", row->lookup.result);
            JsonNeeded(stdout, row->lookup.needed);
            printf("}");
        }
        printf("]}\n");
    } else {
        size_t wName = strlen("PRINTER"), wDriver = strlen("DRIVER"),
               wFile = strlen("FILE");
        for (size_t i = 0; i < count; i++) {
            /* Starting from the heading widths keeps a column at least as wide as its title when
               the values are short or the list is empty. */
            wName = Widest(wName, rows[i].name);
            wDriver = Widest(wDriver, rows[i].driver);
            wFile = Widest(wFile, rows[i].found ? rows[i].file : NULL);
        }
        PrintCell("PRINTER", wName);
        PrintCell("DRIVER", wDriver);
        PrintCell("FILE", wFile);
        printf("RESULT\n");
        for (size_t i = 0; i < count; i++) {
            const PrinterRow *row = &rows[i];
            PrintCell(row->name, wName);
            PrintCell(row->driver, wDriver);
            PrintCell(row->found ? row->file : NULL, wFile);
            printf("%d\n", row->lookup.result);
        }
        if (count == 0)
            printf("(the spooler knows no printers)\n");
    }
/* Reached on success and on failure alike. The rows go before the printer list because their names
   point into it, and the library goes last. */
done:
    if (rows != NULL) {
        for (size_t i = 0; i < count; i++) {
            /* The driver name came from PlatAlloc and the record from calloc, so each needs its
               own release function. */
            PlatFree(rows[i].driver);
            free(rows[i].lookup.record);
        }
        free(rows);
    }
    OsFreePrinters(names, count);
    OsFreeLibrary(lib);
    return status;
}

/* ---- Arguments ------------------------------------------------------------
 */

static int ParseArguments(int argc, char **argv, Options *o)
{
    /* Returns 0 when the arguments make sense and the usage status otherwise, with the complaint
       already printed. */
    memset(o, 0, sizeof *o);
    int options = 1; /* until a "--" */
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (options && strcmp(a, "--") == 0) {
            /* After "--" everything is a command or operand, so a printer whose name begins with a
               dash can be given: lookup -- -odd. */
            options = 0;
        } else if (!options || a[0] != '-' || a[1] == '\0') {
            /* A lone "-" and an empty argument land here too. The first such word is the command
               and the second its operand; options may stand before, between or after them. */
            if (o->command == NULL)
                o->command = a;
            else if (o->operand == NULL)
                o->operand = a;
            else
                return UsageError("too many arguments at", a);
        } else if (strcmp(a, "--json") == 0) {
            o->json = 1;
        } else if (strcmp(a, "--driver") == 0 || strcmp(a, "--library") == 0) {
            if (i + 1 == argc)
                return UsageError("missing value after", a);
            /* The third character tells the two options apart: 'd' in --driver, 'l' in --library.
               Another option handled in this branch would need a test of its own. */
            const char **slot = a[2] == 'd' ? &o->driver : &o->library;
            if (*slot != NULL)
                return UsageError("given twice", a);
            *slot = argv[++i];
        } else {
            return UsageError("unknown option", a);
        }
    }
    if (o->command == NULL)
        return UsageError("no command", NULL);
    int lookup = strcmp(o->command, "lookup") == 0;
    int check = strcmp(o->command, "check") == 0;
    int printers = strcmp(o->command, "printers") == 0;
    /* The checks below and the choice in main rely on this: past here the command is one of the
       three. */
    if (!lookup && !check && !printers)
        return UsageError("unknown command", o->command);
    if (lookup && o->operand == NULL)
        return UsageError("lookup needs a printer name", NULL);
    if (printers && o->operand != NULL)
        return UsageError("printers takes no operand", o->operand);
    /* Checked only after the loop, because --driver may come before the command on the line. */
    if (o->driver != NULL && !lookup)
        return UsageError("--driver belongs to lookup", NULL);
    return 0;
}

int main(int argc, char **argv)
{
    /* Runs ahead of ParseArguments so that help and version work without a command or beside
       arguments that would be refused. It stops at "--", so a printer named --help can still be
       looked up. */
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            PrintHelp();
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("qpi-info %s\n", QPI_TOOL_VERSION);
            return 0;
        }
    }
    Options o;
    int bad = ParseArguments(argc, argv, &o);
    if (bad != 0)
        return bad;
    int status;
    if (strcmp(o.command, "lookup") == 0)
        status = CommandLookup(&o);
    else if (strcmp(o.command, "check") == 0)
        status = CommandCheck(&o);
    else
        status = CommandPrinters(&o);
    /* Output is buffered, so a full disk or closed pipe may show only at the flush; ferror catches
       a write that failed earlier. Either one replaces the command's status, because a script must
       not take a cut answer for a complete one. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        Fail("cannot write the output", NULL);
        return EXIT_UNAVAILABLE;
    }
    return status;
}
