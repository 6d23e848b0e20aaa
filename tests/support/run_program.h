// Runs a program with arguments and collects what it writes (standard
// output and standard error together) and its exit status.
#ifndef QPI_RUN_PROGRAM_H
#define QPI_RUN_PROGRAM_H

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <process.h>
#else
#include <sys/wait.h>
#endif

namespace qpitest {

// A path the program's own system understands: under Wine, the build's
// POSIX paths are reached through drive Z:.
inline std::string NativePath(std::string path)
{
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') {
        for (char &c : path)
            if (c == '/')
                c = '\\';
        path = "Z:" + path;
    }
#endif
    return path;
}

struct ProgramResult {
    int status = -1;
    std::string output;
};

inline std::string Quote(const std::string &arg)
{
#ifdef _WIN32
    return "\"" + arg + "\""; // the tests pass no quotes inside
#else
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
#endif
}

inline ProgramResult RunProgramOnce(const std::vector<std::string> &args,
                                    bool withErrors)
{
    std::string command;
    for (const auto &a : args)
        command += (command.empty() ? "" : " ") + Quote(a);
#ifdef _WIN32
    // Not NUL: Wine's cmd opens a redirection without write sharing, and
    // NUL is one file to it, so two programs run at once (ctest -j) could
    // refuse each other with "Sharing violation." instead of running. A
    // file of this run's own is shared with nobody.
    static std::atomic<unsigned> runs{0};
    std::string errors = (std::filesystem::temp_directory_path() /
                          ("qpi-stderr-" + std::to_string(_getpid()) + "-" +
                           std::to_string(runs++) + ".txt"))
                             .string();
    std::string quiet = " 2>" + Quote(errors);
#else
    std::string quiet = " 2>/dev/null";
#endif
    command += withErrors ? " 2>&1" : quiet;
#ifdef _WIN32
    command = "\"" + command + "\""; // cmd /c takes the outer quotes away
    FILE *p = _popen(command.c_str(), "rb");
#else
    FILE *p = popen(command.c_str(), "r");
#endif
    ProgramResult r;
#ifdef _WIN32
    struct RemoveErrors {
        const std::string &path;
        ~RemoveErrors()
        {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } removeErrors{errors};
#endif
    if (p == nullptr)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
#ifdef _WIN32
    r.status = _pclose(p);
    // Text written by a Windows program ends its lines with CR LF.
    std::string lf;
    for (size_t i = 0; i < r.output.size(); i++)
        if (!(r.output[i] == '\r' && i + 1 < r.output.size() &&
              r.output[i + 1] == '\n'))
            lf += r.output[i];
    r.output = lf;
#else
    int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return r;
}

inline ProgramResult RunProgram(const std::vector<std::string> &args,
                                bool withErrors = true)
{
    ProgramResult r = RunProgramOnce(args, withErrors);
#ifdef _WIN32
    // Under Wine on a busy machine, starting cmd can fail now and then:
    // no output and no exit status, the program never ran. Only such a
    // run is tried again.
    for (int again = 0; again < 2 && r.status == -1 && r.output.empty();
         again++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        r = RunProgramOnce(args, withErrors);
    }
#endif
    return r;
}

} // namespace qpitest

#endif
