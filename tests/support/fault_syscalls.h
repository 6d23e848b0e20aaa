// Fault layer in front of the POSIX backend's system calls, for the tests:
// counts every call of each kind, fails the n-th call of a kind with an
// errno of the test's choosing, and, on request, logs each call with the
// service of the platform table it was made in.
//
// Its table is built from the backend's own list (sys/syscalls.h), so every
// system call the backend makes below the services passes through here.
// A failed call returns what the system's does (-1, or null) with errno
// set; a failed getaddrinfo returns the EAI_ status given as its error
// (EAI_SYSTEM with errno EMFILE). A failed close or closedir releases the
// descriptor all the same, as Linux's do: the caller cannot try again, and
// nothing may stay open.
#ifndef QPI_FAULT_SYSCALLS_H
#define QPI_FAULT_SYSCALLS_H

#include "fault_platform.h"
#include "platform/sys/syscalls.h"

enum class SysKind {
#define QPI_SYS_KIND(result, name, call, params, args) k##name,
    QPI_POSIX_SYSCALLS(QPI_SYS_KIND)
#undef QPI_SYS_KIND
};

#define QPI_SYS_COUNT(result, name, call, params, args) +1
inline constexpr int kSysKindCount = 0 QPI_POSIX_SYSCALLS(QPI_SYS_COUNT);
#undef QPI_SYS_COUNT

// Every kind, for sweeps.
inline constexpr SysKind kSysKinds[] = {
#define QPI_SYS_ALL(result, name, call, params, args) SysKind::k##name,
    QPI_POSIX_SYSCALLS(QPI_SYS_ALL)
#undef QPI_SYS_ALL
};

// Back to plain forwarding, with all counters at zero and no log.
void SysFaultReset();

// The `n`th call of `kind` from now (1 = the next) fails with errno
// `error`; n = 0: none does.
void SysFaultFail(SysKind kind, long n, int error);

// From now until SysFaultReset, fstat reports `size` as the size of every
// regular file, as procfs and some network file systems report 0 for
// files with contents; -1: the real sizes.
void SysFaultStatSize(long long size);

// Calls of `kind` since SysFaultReset, failed ones included.
long SysFaultCalls(SysKind kind);
const char *SysKindName(SysKind kind);

// One call, as the log holds it: the fallible service it was made in (see
// FaultServiceInProgress), when it was made in one.
struct SysCallRecord {
    SysKind kind;
    bool inService;
    FaultKind service;
    long serviceCall;
};

// Logs the calls of the calling thread from now until SysFaultReset, up
// to kSysLogCapacity of them.
inline constexpr int kSysLogCapacity = 4096;
void SysFaultStartLog();
int SysFaultLogSize();
const SysCallRecord &SysFaultLogEntry(int index);

#endif // QPI_FAULT_SYSCALLS_H
