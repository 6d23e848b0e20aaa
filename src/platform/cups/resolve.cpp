// Host names resolved in the calling thread; see resolve.h.
#include "platform/cups/resolve.h"

#include <errno.h>
#include <stdio.h>
#include <sys/socket.h>

#include <cstring>

#include "common/ascii.h"
#include "platform/platform.h"
#include "platform/posix/error.h"
#include "platform/posix/syscalls.h"

namespace qpi::os {

namespace {

// The resolver's one call.
int AskResolver(const char *host, const char *service, int flags,
                addrinfo **list) noexcept
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    return SysGetaddrinfo(host, service, &hints, list);
}

unsigned long ErrorOfResolver(int status, int savedErrno) noexcept
{
    switch (status) {
    case EAI_MEMORY:
        return kErrorNotEnoughMemory;
    case EAI_SYSTEM:
        return savedErrno != 0 ? ErrorOfErrno(savedErrno) : kErrorBadNetPath;
    default:
        // No such name, no address for it, or no answer in the
        // resolver's own time.
        return kErrorBadNetPath;
    }
}

} // namespace

addrinfo *ResolveHost(const char *host, int port, unsigned long *error) noexcept
{
    char service[8];
    snprintf(service, sizeof service, "%d", port);
    addrinfo *list = nullptr;
    // A numeric address first: read as it stands, without the resolver.
    int status = AskResolver(host, service, AI_NUMERICHOST, &list);
    if (status == EAI_NONAME) {
        errno = 0;
        status = AskResolver(host, service, 0, &list);
    }
    if (status != 0 || list == nullptr) {
        *error = ErrorOfResolver(status, errno);
        return nullptr;
    }
    return list;
}

void FreeAddresses(addrinfo *list) noexcept
{
    if (list != nullptr)
        freeaddrinfo(list);
}

bool IsLocalhost(const char *host) noexcept
{
    static constexpr char kName[] = "localhost";
    return std::strlen(host) == sizeof kName - 1 &&
           CompareCaseBlind(host, kName, sizeof kName - 1) == 0;
}

} // namespace qpi::os
