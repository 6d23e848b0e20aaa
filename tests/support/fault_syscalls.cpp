// Fault layer in front of the POSIX backend's system calls; see
// fault_syscalls.h.
#include "fault_syscalls.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace {

std::atomic<long> g_calls[kSysKindCount];
std::atomic<long> g_failAt[kSysKindCount];
std::atomic<int> g_failErrno[kSysKindCount];

// The log belongs to the thread that started it; the others' calls are
// only counted.
std::atomic<std::thread::id> g_logThread;
std::atomic<bool> g_logging;
SysCallRecord g_log[kSysLogCapacity];
int g_logSize;

int Index(SysKind kind)
{
    return static_cast<int>(kind);
}

// Counts (and logs) a call of `kind`; the errno it is to fail with, or 0.
int Fails(SysKind kind)
{
    long n = ++g_calls[Index(kind)];
    if (g_logging && g_logThread.load() == std::this_thread::get_id() &&
        g_logSize < kSysLogCapacity) {
        SysCallRecord &record = g_log[g_logSize++];
        record.kind = kind;
        record.inService =
            FaultServiceInProgress(&record.service, &record.serviceCall);
    }
    long at = g_failAt[Index(kind)];
    return at != 0 && n == at ? g_failErrno[Index(kind)].load() : 0;
}

constexpr bool Releases(SysKind kind)
{
    return kind == SysKind::kClose || kind == SysKind::kClosedir;
}

template <typename T> T Failed(SysKind kind, int error)
{
    if constexpr (std::is_pointer_v<T>) {
        errno = error;
        return nullptr;
    } else {
        // The resolver's failure is its status; EAI_SYSTEM leaves the
        // system's error in errno.
        if (kind == SysKind::kGetaddrinfo) {
            if (error == EAI_SYSTEM)
                errno = EMFILE;
            return static_cast<T>(error);
        }
        // The account lookups give their error number and leave *result
        // null, which their callers set before the call.
        if (kind == SysKind::kGetpwnam_r || kind == SysKind::kGetpwuid_r)
            return static_cast<T>(error);
        errno = error;
        return -1;
    }
}

// Each call: the system's, or a failure.
#define QPI_FAULT_SYSCALL(result, name, call, params, args)                    \
    result Fault##name params noexcept                                         \
    {                                                                          \
        int error = Fails(SysKind::k##name);                                   \
        if (error == 0)                                                        \
            return ::call args;                                                \
        if constexpr (Releases(SysKind::k##name))                              \
            (void)::call args;                                                 \
        return Failed<result>(SysKind::k##name, error);                        \
    }
QPI_POSIX_SYSCALLS(QPI_FAULT_SYSCALL)
#undef QPI_FAULT_SYSCALL

#define QPI_FAULT_SYSCALL_ENTRY(result, name, call, params, args) &Fault##name,
constexpr qpi::os::Syscalls kFaultSyscalls = {
    QPI_POSIX_SYSCALLS(QPI_FAULT_SYSCALL_ENTRY)};
#undef QPI_FAULT_SYSCALL_ENTRY

} // namespace

// The backend makes every system call of the table through this layer.
const qpi::os::Syscalls *const qpi::os::kActiveSyscalls = &kFaultSyscalls;

void SysFaultReset()
{
    g_logging = false;
    g_logSize = 0;
    for (int k = 0; k < kSysKindCount; k++) {
        g_calls[k] = 0;
        g_failAt[k] = 0;
        g_failErrno[k] = 0;
    }
}

void SysFaultFail(SysKind kind, long n, int error)
{
    g_failErrno[Index(kind)] = error;
    g_failAt[Index(kind)] = n == 0 ? 0 : g_calls[Index(kind)] + n;
}

long SysFaultCalls(SysKind kind)
{
    return g_calls[Index(kind)];
}

const char *SysKindName(SysKind kind)
{
    static constexpr const char *kNames[] = {
#define QPI_SYS_NAME(result, name, call, params, args) #call,
        QPI_POSIX_SYSCALLS(QPI_SYS_NAME)
#undef QPI_SYS_NAME
    };
    int k = Index(kind);
    return k >= 0 && k < kSysKindCount ? kNames[k] : "?";
}

void SysFaultStartLog()
{
    g_logSize = 0;
    g_logThread = std::this_thread::get_id();
    g_logging = true;
}

int SysFaultLogSize()
{
    return g_logSize;
}

const SysCallRecord &SysFaultLogEntry(int index)
{
    return g_log[index];
}
