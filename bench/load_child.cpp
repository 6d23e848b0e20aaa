// The process of the load and first_lookup scenarios: starts, loads the
// library it is given, makes one lookup, and ends. It links nothing but
// the C and C++ run-times.
//
//   qpi_bench_load_child LIBRARY DRIVER [--report]
//   qpi_bench_load_child LIBRARY --spooler PRINTER
//
// The first makes a lookup with a driver name (the spooler is not asked);
// with --report it prints what loading and the lookup added to the
// process: "libraries N rss_kib K vsz_kib V". The second makes the first
// spooler lookup of the process: PRINTER's, without a driver name.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "r_ediv32.h"

namespace {

std::set<std::string> MappedFiles()
{
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        auto slash = line.find('/');
        if (slash != std::string::npos &&
            line.find(".so", slash) != std::string::npos)
            files.insert(line.substr(slash));
    }
    return files;
}

long StatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const bool report = argc > 3 && std::strcmp(argv[3], "--report") == 0;
    std::set<std::string> before;
    long rss = 0, vsz = 0;
    if (report) {
        before = MappedFiles();
        rss = StatusKiB("VmRSS:");
        vsz = StatusKiB("VmSize:");
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    auto fn = reinterpret_cast<PFN_QPI_GETINFO>(dlsym(lib, "QPI_GetInfo"));
    if (fn == nullptr)
        return 4;
    unsigned char buf[4096];
    QPI_DWORD needed = 0;
    if (std::strcmp(argv[2], "--spooler") == 0)
        return argc > 3 &&
                       fn(argv[3], nullptr, 1, buf, sizeof buf, &needed) == 1
                   ? 0
                   : 5;
    int result = fn("Bench Printer", argv[2], 1, buf, sizeof buf, &needed);
    if (report) {
        std::size_t added = 0;
        for (const auto &f : MappedFiles())
            added += before.count(f) == 0;
        std::printf("libraries %zu rss_kib %ld vsz_kib %ld\n", added,
                    StatusKiB("VmRSS:") - rss, StatusKiB("VmSize:") - vsz);
    }
    return result == -1 ? 5 : 0;
}
