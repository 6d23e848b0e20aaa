// Lookups through the built DLL beside their floor, as a Windows program
// (run under Wine by scripts/bench.sh): Google Benchmark is not built for
// Windows here, so this program times its own repetitions and writes its
// results in Google Benchmark's JSON form, which bench/report.py reads.
//
//   qpi_bench_wine OUT.json REPETITIONS MIN_SECONDS [BEFORE_DLL]
//
// The floor of a lookup on Windows: the directory listed with
// FindFirstFileA / FindNextFileA, the DRVNAME read through
// GetPrivateProfileStringA, and the matching file read eight times with
// _sopen and 64 KiB _read calls, its line feeds found by memchr.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_files.h"
#include "r_ediv32.h"

namespace {

constexpr const char *kPrinter = "Bench Printer";
constexpr const char *kFile = "Q_P00001.DAT";

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// A directory of its own with a copy of a DLL and one description file.
struct Installed {
    std::string dir, path, driver;
    HMODULE module = nullptr;
    PFN_QPI_GETINFO fn = nullptr;

    Installed(const std::string &root, const std::string &tag,
              const std::string &dll, std::size_t comments)
        : dir(root + "\\" + tag), path(dir + "\\" + kFile),
          driver("Bench Laser " + tag)
    {
        CreateDirectoryA(dir.c_str(), nullptr);
        std::ofstream(path, std::ios::binary)
            << qpibench::DescriptionFile(driver, comments);
        const std::string copy = dir + "\\R_EDIV32.DLL";
        if (!CopyFileA(dll.c_str(), copy.c_str(), FALSE))
            throw std::runtime_error("cannot copy " + dll);
        module = LoadLibraryA(copy.c_str());
        if (module != nullptr)
            fn = reinterpret_cast<PFN_QPI_GETINFO>(reinterpret_cast<void *>(
                GetProcAddress(module, "QPI_GetInfo")));
        if (fn == nullptr)
            throw std::runtime_error("cannot load " + copy);
        if (!Lookup())
            throw std::runtime_error("the lookup in " + dir + " fails");
        // The listing, the DRVNAME and eight times the file's lines.
        const std::size_t lines = static_cast<std::size_t>(
            std::count(std::istreambuf_iterator<char>(
                           std::ifstream(path, std::ios::binary).rdbuf()),
                       std::istreambuf_iterator<char>(), '\n'));
        if (Floor() != 1 + driver.size() + 8 * lines)
            throw std::runtime_error("the floor does not read " + path);
    }
    ~Installed()
    {
        if (module != nullptr)
            FreeLibrary(module);
        DeleteFileA((dir + "\\R_EDIV32.DLL").c_str());
        DeleteFileA(path.c_str());
        RemoveDirectoryA(dir.c_str());
    }

    bool Lookup() const
    {
        unsigned char buf[4096];
        QPI_DWORD needed = 0;
        return fn(kPrinter, driver.c_str(), 1, buf, sizeof buf, &needed) ==
               QPI_OK;
    }

    // The system calls a lookup of this directory cannot do without.
    std::size_t Floor() const
    {
        std::size_t seen = 0;
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + "\\Q_P?????.DAT").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                seen++;
            while (FindNextFileA(h, &found));
            FindClose(h);
        }
        char value[64];
        seen += GetPrivateProfileStringA("Install", "DRVNAME", "", value,
                                         sizeof value, path.c_str());
        static char block[64 * 1024];
        for (int i = 0; i < 8; i++) {
            int fd = _sopen(path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
            if (fd < 0)
                continue;
            int got;
            while ((got = _read(fd, block, sizeof block)) > 0) {
                const char *p = block, *end = block + got;
                while ((p = static_cast<const char *>(std::memchr(
                            p, '\n', static_cast<std::size_t>(end - p))))) {
                    seen++;
                    p++;
                }
            }
            _close(fd);
        }
        return seen;
    }
};

// Where the results go, so that no call's work can be left out.
volatile std::size_t sink;

struct Case {
    std::string name;
    std::function<void()> call;
    std::vector<double> seconds; // per call, one a repetition
};

// One repetition: calls until `minSeconds` have passed, at least once.
double Repetition(const Case &c, double minSeconds)
{
    long n = 0;
    double start = Now(), now;
    do {
        c.call();
        n++;
    } while ((now = Now()) - start < minSeconds);
    return (now - start) / static_cast<double>(n);
}

void WriteJson(const char *out, const std::vector<Case> &cases)
{
    std::FILE *f = std::fopen(out, "w");
    if (f == nullptr)
        throw std::runtime_error(std::string("cannot write ") + out);
    std::fprintf(f, "{\n  \"context\": {\"executable\": \"qpi_bench_wine\"},\n"
                    "  \"benchmarks\": [\n");
    bool first = true;
    for (const Case &c : cases) {
        for (double s : c.seconds) {
            std::fprintf(f,
                         "%s    {\"name\": \"%s\", \"run_name\": \"%s\", "
                         "\"run_type\": \"iteration\", \"threads\": 1, "
                         "\"real_time\": %.1f, \"time_unit\": \"ns\"}",
                         first ? "" : ",\n", c.name.c_str(), c.name.c_str(),
                         s * 1e9);
            first = false;
        }
    }
    std::fprintf(f, "\n  ]\n}\n");
    std::fclose(f);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: qpi_bench_wine OUT.json REPETITIONS "
                             "MIN_SECONDS [BEFORE_DLL]\n");
        return 2;
    }
    const int reps = std::max(1, std::atoi(argv[2]));
    const double minSeconds = std::atof(argv[3]);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string root = std::string(temp) + "qpi-bench-wine-" +
                             std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root.c_str(), nullptr);
    // The DLL built beside this program.
    char self[MAX_PATH];
    DWORD len = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dll(self, len);
    dll = dll.substr(0, dll.find_last_of("\\/") + 1) + QPI_DLL_NAME;
    int status = 0;
    try {
        std::vector<std::unique_ptr<Installed>> owned;
        std::vector<Case> cases;
        auto add = [&](const std::string &scenario, const std::string &who,
                       const std::string &dll, std::size_t comments) {
            owned.push_back(std::make_unique<Installed>(
                root, scenario + "-" + who, dll, comments));
            const Installed *in = owned.back().get();
            cases.push_back(
                {scenario + "/" + who, [in] { sink = in->Lookup(); }, {}});
            if (who == "ours")
                cases.push_back(
                    {scenario + "/floor", [in] { sink = in->Floor(); }, {}});
        };
        add("win_large_file", "ours", dll, 1u << 20);
        add("win_one_file", "ours", dll, 120);
        if (argc == 5) {
            add("win_large_file", "before", argv[4], 1u << 20);
            add("win_one_file", "before", argv[4], 120);
        }
        // Every repetition runs the cases in an order of its own, so that
        // a lookup and its floor meet the same noise.
        std::mt19937 random(32);
        std::vector<std::size_t> order(cases.size());
        for (std::size_t i = 0; i < order.size(); i++)
            order[i] = i;
        // QPI_BENCH_FILTER: only the cases whose names hold it.
        if (const char *only = std::getenv("QPI_BENCH_FILTER")) {
            std::erase_if(cases, [only](const Case &c) {
                return c.name.find(only) == std::string::npos;
            });
        }
        // One repetition of each first, untimed: the first calls fault
        // in pages and fill the system's caches.
        for (const Case &c : cases)
            Repetition(c, minSeconds);
        for (int r = 0; r < reps; r++) {
            std::shuffle(order.begin(), order.end(), random);
            for (std::size_t i : order)
                cases[i].seconds.push_back(Repetition(cases[i], minSeconds));
        }
        WriteJson(argv[1], cases);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qpi_bench_wine: %s\n", e.what());
        status = 1;
    }
    RemoveDirectoryA(root.c_str());
    return status;
}
