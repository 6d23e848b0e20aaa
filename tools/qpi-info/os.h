// The operating-system services of qpi-info that the library's own
// platform layer does not offer: the program's location, loading the
// library as a caller does, reading a file, listing a whole directory,
// and the spooler's printer list. One backend per platform: os_posix.cpp,
// os_win32.cpp.
#ifndef QPI_TOOL_OS_H
#define QPI_TOOL_OS_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "r_ediv32.h"

namespace qpiinfo {

// A std::unique_ptr deleter that hands the pointer to `Free`.
template <auto Free> struct Freer {
    template <typename T> void operator()(T *p) const { Free(p); }
};

// The library, a directory or the spooler cannot be reached; what() is
// the one-line reason.
class Unavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A directory (or file) that is not there: exit status 66.
class NoInput : public Unavailable {
  public:
    using Unavailable::Unavailable;
};

// The full path of the running program; nullopt when it is unknown.
std::optional<std::string> ProgramPath();

// A library file loaded as a program loads it, unloaded on destruction.
class Library {
  public:
    // Loads `path` (the file it names, never one found along a search
    // path) and finds QPI_GetInfo; throws Unavailable with the reason.
    explicit Library(const std::string &path);
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    PFN_QPI_GETINFO function() const { return fn_; }
    // The file that was loaded, links resolved: the path the library
    // itself starts from; the path given when that cannot be told.
    const std::string &path() const { return path_; }

  private:
    void *handle_ = nullptr;
    PFN_QPI_GETINFO fn_ = nullptr;
    std::string path_;
};

// Opens `path` read-only as the library's readers open a file: never
// blocking, and kept only when it is a regular file. Returns the
// descriptor, or -1 with errno set (EINVAL for an entry that is not a
// regular file). With `size`, the file's size as it was opened goes there.
int OpenRegularFile(const char *path, long long *size = nullptr);

// Up to `size` bytes of the file, taken up again when a signal interrupts
// the read: the bytes read, 0 at the end, or -1 with errno set.
long ReadFile(int fd, void *buf, std::size_t size);

void CloseFile(int fd);

// A descriptor from OpenRegularFile, closed when the owner goes.
class File {
  public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            CloseFile(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

enum class EntryKind {
    File,      // a regular file, or a link to one
    Directory, // a directory, or a link to one
    Broken,    // a link to nothing, or one that loops
    Other      // a device, pipe or socket
};

struct DirEntry {
    std::string name;
    EntryKind kind;
};

// Every entry of `dir` but "." and "..", in no particular order; throws
// Unavailable when the directory cannot be listed.
std::vector<DirEntry> ListDirectory(const std::string &dir);

// Where `path` leads when it is a symbolic link: the link's own text, as
// `ls -l` shows it (one step, relative links as written); nullopt for
// anything else, and always on Windows.
std::optional<std::string> LinkTarget(const std::string &path);

// Who may read a file or a directory, as far as mode bits tell: the
// permission bits, the owner's name (or number), and whether users other
// than the owner and the group may read it; for a directory, list it and
// open what it holds.
struct Access {
    unsigned mode = 0;
    std::string owner;
    bool othersMayRead = true;
};

// The access of `path` (links followed, as the library opens them);
// nullopt when it cannot be looked at, and always on Windows, whose access
// control lists say more than mode bits and are not judged here.
std::optional<Access> AccessOf(const std::string &path, bool directory);

// Read right after a call of the library that failed: when the call could
// not ask the spooler because something it needs cannot be loaded, one
// line that says so and why. Neither build loads anything to ask the
// spooler (the Linux one speaks to CUPS itself): nullopt on both.
std::optional<std::string> SpoolerLoadProblem();

// The name of every printer the spooler knows; throws Unavailable when
// the spooler cannot be asked.
std::vector<std::string> ListPrinters();

// Makes `server` (HOST, HOST:PORT or the path of a socket) the CUPS
// scheduler that the tool and the library ask, as the CUPS tools' -h does.
void UseScheduler(const std::string &server);

// Which spooler is asked and that it is not running, for messages: "the
// scheduler at /run/cups/cups.sock is not running".
std::string SpoolerNotRunning();

// For the library's last error 53, as the resolver answers the tool: the
// scheduler's host name does not resolve, the resolver refused at once
// (its EAI_ status), or it gave no answer in time.
std::string SchedulerNameUnresolved();

} // namespace qpiinfo

#endif
