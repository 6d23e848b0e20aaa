/*
 * A program linked the way Microsoft's tools link one: against the
 * package's R_EDIV32.lib, with no C run-time at all (lld-link /nodefaultlib,
 * an entry point of its own), so that neither the Windows SDK nor a C
 * library is needed to build it. It looks up the driver given as the
 * second word of its command line for the printer given as the first, and
 * writes "FILE RUN-ENTRY" and a line end, or the call's result.
 */
#include "r_ediv32.h"

/* The few KERNEL32 functions it uses, declared as the SDK declares them. */
#if defined(_WIN64)
#define WINAPI
#else
#define WINAPI __stdcall
#endif
typedef void *HANDLE;
__declspec(dllimport) HANDLE WINAPI GetStdHandle(unsigned long nStdHandle);
__declspec(dllimport) int WINAPI
    WriteFile(HANDLE file, const void *buffer, unsigned long count,
              unsigned long *written, void *overlapped);
__declspec(dllimport) char *WINAPI GetCommandLineA(void);
__declspec(dllimport) void WINAPI ExitProcess(unsigned int code);

static unsigned long Length(const char *s)
{
    unsigned long n = 0;
    while (s[n] != '\0')
        n++;
    return n;
}

static void Write(const char *s)
{
    unsigned long written = 0;
    WriteFile(GetStdHandle((unsigned long)-11), s, Length(s), &written, 0);
}

/* The command line's words after the program's name, split at blanks;
 * double quotes group blanks into a word. The words are cut out of `line`
 * in place. */
static int Words(char *line, char **words, int most)
{
    int count = 0;
    int first = 1;
    while (*line != '\0') {
        while (*line == ' ' || *line == '\t')
            line++;
        if (*line == '\0')
            break;
        char *word = line;
        char *to = line;
        int quoted = 0;
        while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
            if (*line == '"')
                quoted = !quoted;
            else
                *to++ = *line;
            line++;
        }
        if (*line != '\0')
            line++;
        *to = '\0';
        if (first)
            first = 0;
        else if (count < most)
            words[count++] = word;
    }
    return count;
}

static unsigned char record[1024];

void Start(void)
{
    char *words[2];
    if (Words(GetCommandLineA(), words, 2) != 2) {
        Write("usage: consumer PRINTER DRIVER\r\n");
        ExitProcess(64);
    }
    QPI_DWORD needed = 0;
    int result = QPI_GetInfo(words[0], words[1], 1, 0, 0, &needed);
    if (result == QPI_FAILED && needed <= sizeof record)
        result =
            QPI_GetInfo(words[0], words[1], 1, record, sizeof record, &needed);
    if (result != QPI_OK) {
        Write(result == QPI_NO_MATCH ? "result 0\r\n" : "result -1\r\n");
        ExitProcess(1);
    }
    const QPI_INFO_1 *info = (const QPI_INFO_1 *)record;
    Write(info->pFileName);
    Write(" ");
    Write(info->pRunEntry);
    Write("\r\n");
    ExitProcess(0);
}
