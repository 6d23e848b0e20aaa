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
 * 5 seconds on it, whatever the scheduler does: its questions (the
 * driver name's size, then the name) share that one bound, and a call
 * that reaches it gives QPI_FAILED with 100. The usual size-then-fetch
 * pair is two calls, and so may take up to 10 seconds in all.
 */
int QPI_CALL QPI_GetInfo(const char *pPrinterName, const char *pDriverName,
                         QPI_DWORD Level, unsigned char *pInfo, QPI_DWORD cbBuf,
                         QPI_DWORD *pcbNeeded);

/* Pointer type for callers that load the library at run time. */
typedef int(QPI_CALL *PFN_QPI_GETINFO)(const char *, const char *, QPI_DWORD,
                                       unsigned char *, QPI_DWORD, QPI_DWORD *);

#ifdef __cplusplus
}
#endif

#endif /* R_EDIV32_H */
