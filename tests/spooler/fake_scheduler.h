// A hostile scheduler on a unix socket (fake_scheduler.py), started for
// one test program and ended with it.
#ifndef QPI_TEST_FAKE_SCHEDULER_H
#define QPI_TEST_FAKE_SCHEDULER_H

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "scheduler_process.h"

namespace qpitest {

class FakeScheduler {
  public:
    // `mode` as the script takes it; the socket and the log of the
    // request headers it received go to `dir`, unless `listen` names
    // where to listen (the script's tcp:127.0.0.1:PORT, or a path).
    FakeScheduler(const std::string &mode, const std::string &dir,
                  const std::string &listen = "")
        : socket_(listen.empty() ? dir + "/" + mode + ".sock" : listen),
          log_(dir + "/" + mode + ".log")
    {
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            DetachSchedulerChild(parent, true);
            execlp("python3", "python3", QPI_FAKE_SCHEDULER, mode.c_str(),
                   socket_.c_str(), log_.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~FakeScheduler()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    FakeScheduler(const FakeScheduler &) = delete;
    FakeScheduler &operator=(const FakeScheduler &) = delete;

    // Waits until the socket accepts connections; false after 20 s.
    bool Ready() const
    {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (UnixSocketAnswers(socket_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    const std::string &socket_path() const { return socket_; }
    const std::string &log_path() const { return log_; }

  private:
    std::string socket_;
    std::string log_;
    pid_t pid_ = -1;
};

// A free TCP port on 127.0.0.1, for a scheduler to listen on.
inline int FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// Waits until something listens on `port` of 127.0.0.1; false after 20 s.
inline bool LoopbackReady(int port)
{
    for (int i = 0; i < 1000; i++) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<unsigned short>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok =
            connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Names the scheduler the library asks, for the whole process: the
// library reads CUPS_SERVER, not a thread's cupsSetServer.
inline void ServerIs(const std::string &server)
{
    setenv("CUPS_SERVER", server.c_str(), 1);
}

} // namespace qpitest

#endif
