// The library's table of system calls: the system's own. Test programs
// link a table of their own in place of this file; see syscalls.h.
#include "platform/sys/syscalls.h"

#include <fcntl.h>
#include <unistd.h>

namespace qpi::os {
namespace {

// The system's calls, each behind a function of the table's type (the C
// library's declarations are not noexcept, and open takes a mode).
#define QPI_SYSCALL_SYSTEM(result, name, call, params, args)                   \
    result System##name params noexcept                                        \
    {                                                                          \
        return ::call args;                                                    \
    }
QPI_POSIX_SYSCALLS(QPI_SYSCALL_SYSTEM)
#undef QPI_SYSCALL_SYSTEM

#define QPI_SYSCALL_ENTRY(result, name, call, params, args) &System##name,
constexpr Syscalls kSystemSyscalls = {QPI_POSIX_SYSCALLS(QPI_SYSCALL_ENTRY)};
#undef QPI_SYSCALL_ENTRY

} // namespace

const Syscalls *const kActiveSyscalls = &kSystemSyscalls;

} // namespace qpi::os
