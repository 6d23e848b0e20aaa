// Running out of file descriptors for real, on POSIX systems.
#ifndef QPI_FD_LIMIT_H
#define QPI_FD_LIMIT_H

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qpitest {

// While one lives, the process can open no further descriptor: the soft
// limit stands at the lowest free descriptor, so every open, opendir among
// them, fails with EMFILE. The old limit comes back on destruction.
class NoFreeDescriptors {
  public:
    NoFreeDescriptors()
    {
        if (getrlimit(RLIMIT_NOFILE, &saved_) != 0)
            return;
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        close(fd);
        struct rlimit low = saved_;
        low.rlim_cur = static_cast<rlim_t>(fd);
        active_ = setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    NoFreeDescriptors(const NoFreeDescriptors &) = delete;
    NoFreeDescriptors &operator=(const NoFreeDescriptors &) = delete;
    ~NoFreeDescriptors()
    {
        if (active_)
            setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool active() const { return active_; }

  private:
    struct rlimit saved_ = {};
    bool active_ = false;
};

} // namespace qpitest

#endif // QPI_FD_LIMIT_H
