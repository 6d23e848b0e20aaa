/*
 * r_ediv32 -- printer description lookup.
 *
 * QPI_GetInfo finds the description file beside the library that names a
 * printer's driver and packs that file's name and four component values
 * into a QPI_INFO_1 record in the caller's buffer.
 */
#ifndef R_EDIV32_H
#define R_EDIV32_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The library's version, as a string and as one number that compares:
 * major * 10000 + minor * 100 + patch (1.2.3 is 10203), so that a program
 * can require a version with #if QPI_VERSION_NUMBER >= 10000. Written
 * from the version in the project's CMakeLists.txt.
 */
/* -- begin generated block version */
#define QPI_VERSION "1.0.0"
#define QPI_VERSION_MAJOR 1
#define QPI_VERSION_MINOR 0
#define QPI_VERSION_PATCH 0
#define QPI_VERSION_NUMBER 10000
/* -- end generated block version */

/* The system-API calling convention on 32-bit Windows; nothing elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define QPI_CALL __stdcall
#else
#define QPI_CALL
#endif

/* Unsigned 32-bit size, the same type as the Windows DWORD there. */
#if defined(_WIN32)
typedef unsigned long QPI_DWORD;
#else
typedef unsigned int QPI_DWORD;
#endif

/* Results of QPI_GetInfo. */
#define QPI_OK 1        /* the record is complete in pInfo */
#define QPI_NO_MATCH 0  /* no description file names the printer's driver */
#define QPI_FAILED (-1) /* anything else; see *pcbNeeded */

/* The size reported through pcbNeeded when a call fails before the record's
 * size is known. */
#define QPI_SIZE_UNKNOWN 100

/*
 * Level-1 record. The five strings follow the header in the caller's
 * buffer, in this order, each in a slot of 4 * (length / 4 + 1) bytes; the
 * pointers are absolute addresses inside that buffer.
 */
typedef struct _QPI_INFO_1 {
    char *pFileName; /* description file name, without directory */
    char *pRunEntry; /* value of "Q_PRUN" */
    char *pEnvEntry; /* value of "Q_PENV" */
    char *pTmsEntry; /* value of "Q_PTMS" */
    char *pRcvEntry; /* value of "Q_PRCV" */
} QPI_INFO_1, *PQPI_INFO_1;

/*
 * pPrinterName  printer name; required, not empty
 * pDriverName   the printer's driver name; NULL or "" to ask the spooler
 * Level         only its low 16 bits count; they must be 1
 * pInfo, cbBuf  the caller's buffer and its size in bytes
 * pcbNeeded     receives the size the record needs (100 while unknown)
 *
 * Returns QPI_OK, QPI_NO_MATCH or QPI_FAILED.
 *
 * A call that asks the spooler (pDriverName NULL or "") spends at most
 * 5 s on it, whatever the scheduler does: 5 s a call, name resolution
 * through DNS included. Its questions (the driver name's size, then the
 * name) share that one bound, and a call that reaches it gives QPI_FAILED
 * with 100. The usual size-then-fetch pair is two calls, and so may take
 * up to 10 seconds in all.
 *
 * On Linux, a scheduler named by a host name is resolved once per call,
 * in the calling thread, by the system's resolver, whose DNS timing the
 * call fits to the time it has left (at least one second per name server
 * and search domain) and then puts back as the thread had it. Other
 * sources that nsswitch.conf names (mDNS, LDAP), and DNS over TCP alone
 * (resolv.conf's use-vc), keep their own waits, outside the bound.
 */
int QPI_CALL QPI_GetInfo(const char *pPrinterName, const char *pDriverName,
                         QPI_DWORD Level, unsigned char *pInfo, QPI_DWORD cbBuf,
                         QPI_DWORD *pcbNeeded);

/* -- begin generated block last-errors */
/*
 * Last errors of QPI_GetInfo (from doc/last-errors.txt, as QPI_GetInfo(3)
 * and the Windows README give them).
 *
 * When QPI_GetInfo returns -1 with *pcbNeeded 100 because the print
 * spooler could not name the driver, because the library has no usable
 * path of its own, or because the search ran out of memory or file
 * handles, the calling thread's last error says why: GetLastError() on
 * Windows, errno on Linux, where each number travels as the errno
 * given here.
 *
 *   1801  ERROR_INVALID_PRINTER_NAME (errno ENXIO)
 *         The spooler knows no such printer. On Linux also a name that no CUPS
 *         printer can have (blanks, control bytes, /, ?, #, quotes, more than
 *         127 bytes), which is not asked about.
 *
 *   1722  RPC_S_SERVER_UNAVAILABLE (errno ECONNREFUSED)
 *         Windows: the spooler service is not running. Linux: the scheduler
 *         cannot be reached (no socket or host there, the connection refused,
 *         a port outside 1-65535, encryption demanded for a network
 *         scheduler), says it is unavailable, closes without an answer, or
 *         does not answer within the call's 5 seconds.
 *
 *   53    ERROR_BAD_NETPATH (errno EHOSTUNREACH)
 *         Linux only: the resolver does not know the scheduler's host name, or
 *         gave no answer for it in the time the call had left, so the scheduler
 *         was not asked.
 *
 *   1460  ERROR_TIMEOUT (errno ETIMEDOUT)
 *         Linux only: resolving the scheduler's host name took the whole 5
 *         seconds, so the scheduler was not asked.
 *
 *   5     ERROR_ACCESS_DENIED (errno EACCES)
 *         The spooler refuses the question. On Linux: the scheduler wants
 *         credentials (HTTP 401 or 403, or the IPP equivalent), which the
 *         library never sends.
 *
 *   31    ERROR_GEN_FAILURE (errno EIO)
 *         Linux only: the scheduler's answer is not an IPP response the
 *         library can use (badly framed, or more than 1 MiB), or it refuses
 *         the request for another reason.
 *
 *   8     ERROR_NOT_ENOUGH_MEMORY (errno ENOMEM)
 *   14    ERROR_OUTOFMEMORY (Windows only)
 *   4     ERROR_TOO_MANY_OPEN_FILES (errno EMFILE, ENFILE)
 *         Memory or file handles ran out: while the spooler's answer was
 *         read, or while the search listed the directory or read a file's
 *         DRVNAME.
 *
 *   122   ERROR_INSUFFICIENT_BUFFER (errno ERANGE)
 *         The library's own path has 260 characters or more (on Windows,
 *         GetModuleFileNameA's own number, set by the library where the system
 *         leaves none).
 *
 *   1113  ERROR_NO_UNICODE_TRANSLATION (Windows only)
 *         The DLL's path holds a character that the system's ANSI code page
 *         cannot spell, so it names no folder.
 *
 * On Windows, OpenPrinterA and GetPrinterA may give other numbers of
 * their own, which are passed on as they are. Everything else sets no
 * last error: the results 1 and 0 (a printer without a driver name
 * and a driver that no file names included), a missing or empty
 * component value, a buffer that is too small or pInfo NULL, a file
 * that changed between the two passes, and the refused arguments
 * (Level not 1, pPrinterName NULL or empty, pcbNeeded NULL). The last
 * error then holds whatever the library's reads of the files left in
 * it, and tells nothing.
 */
/* -- end generated block last-errors */

/* Pointer type for callers that load the library at run time. */
typedef int(QPI_CALL *PFN_QPI_GETINFO)(const char *, const char *, QPI_DWORD,
                                       unsigned char *, QPI_DWORD, QPI_DWORD *);

#ifdef __cplusplus
}
#endif

#endif /* R_EDIV32_H */
