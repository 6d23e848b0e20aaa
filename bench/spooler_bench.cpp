// Loading the library, and asking the spooler through it.
//
// load/*: a whole process that starts, loads a library and makes one
// lookup with a driver name, timed by the CPU time the process used
// (user and system, from wait4). The peer is the same process loading a
// library that needs nothing but the C library (nodeps_library.c). Each
// also reports, from one run, how many shared libraries loading and the
// lookup mapped and how much resident and virtual memory they added.
//
// spooler/*: one QPI_GetInfo call without a driver name, against a
// private CUPS scheduler: the library asks the scheduler twice (the size,
// then the name), each time on a connection of its own. The peer,
// spooler/two_fresh_connections, is the floor of any library that keeps
// nothing between calls: a minimal client making the same two
// Get-Printer-Attributes requests through libcups, each on a fresh
// connection closed after it. spooler/raw_two_requests keeps one
// connection open across all of them, which no call of a library that
// leaves no socket behind can do.
//
// first_lookup/*: a whole process that makes the first spooler lookup of
// its life (qpi_bench_load_child --spooler: the library loaded, then one
// QPI_GetInfo without a driver name), timed by the wall clock from its
// start to its end, the scheduler's work included. Its peers are the
// same question asked by other whole processes: `lpstat -p`, and a
// minimal libcups client making the same two requests (cups_child.cpp).
// The process's CPU time is a counter.
//
// QPI_BENCH_BEFORE_LIBRARY, when set, names another build of the library
// (an earlier one) that runs beside ours in every group, as */before.
#include <benchmark/benchmark.h>

#include <cups/cups.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "desc_files.h"
#include "library_loader.h"
#include "r_ediv32.h"
#include "temp_dir.h"
#include "test_spooler.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr const char *kPrinter = "qpi-bench";
constexpr const char *kDriver = "Bench Laser 1";

// A directory with a copy of a library beside the one description file
// that names kDriver.
struct Install {
    std::unique_ptr<qpitest::TempDir> dir;
    std::string library;
};

Install MakeInstall(const std::string &library, const std::string &tag)
{
    Install in;
    in.dir = std::make_unique<qpitest::TempDir>(tag);
    qpitest::WriteFile(in.dir->file("Q_P00001.DAT"),
                       qpitest::DescFile(kDriver, "run", "env", "tms", "rcv"));
    in.library = in.dir->file(fs::path(library).filename().string());
    fs::copy_file(library, in.library);
    return in;
}

struct ChildTimes {
    double cpu;  // user and system, seconds
    double wall; // start to end, seconds
};

// Runs `args` (a program found on PATH when it has no slash) to its end,
// its output to `out` when given, else to /dev/null; throws when it fails.
ChildTimes RunProcess(std::vector<std::string> args, std::string *out)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out != nullptr) {
        if (pipe(pipeFds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    const auto start = std::chrono::steady_clock::now();
    int rc =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0]);
    if (out != nullptr) {
        close(pipeFds[1]);
        char buf[256];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
            out->append(buf, static_cast<std::size_t>(n));
        close(pipeFds[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed for " + args.back());
    const std::chrono::duration<double> wall =
        std::chrono::steady_clock::now() - start;
    auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), wall.count()};
}

// Runs the load child; its CPU time in seconds, and its output when
// `out` is given.
double RunChild(const std::string &library, bool report,
                std::string *out = nullptr)
{
    std::vector<std::string> args = {QPI_BENCH_LOAD_CHILD, library, kDriver};
    if (report)
        args.push_back("--report");
    return RunProcess(args, out).cpu;
}

// A whole process asking the spooler, timed by the wall clock.
void BM_FirstLookup(benchmark::State &state,
                    const std::vector<std::string> *args)
{
    double cpu = 0;
    for (auto _ : state) {
        ChildTimes t{};
        try {
            t = RunProcess(*args, nullptr);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
        cpu += t.cpu;
        state.SetIterationTime(t.wall);
    }
    state.counters["cpu_us"] =
        benchmark::Counter(cpu * 1e6, benchmark::Counter::kAvgIterations);
}

void BM_Load(benchmark::State &state, const std::string *library)
{
    std::string report;
    long libraries = -1, rss = -1, vsz = -1;
    try {
        RunChild(*library, true, &report);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    std::sscanf(report.c_str(), "libraries %ld rss_kib %ld vsz_kib %ld",
                &libraries, &rss, &vsz);
    for (auto _ : state)
        state.SetIterationTime(RunChild(*library, false));
    state.counters["libraries"] = static_cast<double>(libraries);
    state.counters["rss_added_kib"] = static_cast<double>(rss);
    state.counters["vsz_added_kib"] = static_cast<double>(vsz);
}

void BM_SpoolerLookup(benchmark::State &state, const std::string *library)
{
    qpitest::Library lib(*library);
    if (lib.fn() == nullptr) {
        state.SkipWithError(lib.error().c_str());
        return;
    }
    unsigned char buf[4096];
    for (auto _ : state) {
        QPI_DWORD needed = 0;
        if (lib.fn()(kPrinter, nullptr, 1, buf, sizeof buf, &needed) != 1) {
            state.SkipWithError("the lookup failed");
            return;
        }
    }
}

ipp_t *MakeAndModelRequest()
{
    char uri[256];
    std::snprintf(uri, sizeof uri, "ipp://localhost/printers/%s", kPrinter);
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri",
                 nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME,
                 "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                 "requested-attributes", nullptr, "printer-make-and-model");
    return request;
}

// One Get-Printer-Attributes request on `http`: whether it gave kDriver.
bool AskMakeAndModel(http_t *http)
{
    ipp_t *response = cupsDoRequest(http, MakeAndModelRequest(), "/");
    ipp_attribute_t *a =
        response
            ? ippFindAttribute(response, "printer-make-and-model", IPP_TAG_ZERO)
            : nullptr;
    bool ok =
        a != nullptr && std::strcmp(ippGetString(a, 0, nullptr), kDriver) == 0;
    ippDelete(response);
    return ok;
}

// The same two requests, each on a connection of its own.
void BM_TwoFreshConnections(benchmark::State &state)
{
    for (auto _ : state) {
        for (int i = 0; i < 2; i++) {
            http_t *http =
                httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                             cupsEncryption(), 1, 30000, nullptr);
            bool ok = http != nullptr && AskMakeAndModel(http);
            if (http != nullptr)
                httpClose(http);
            if (!ok) {
                state.SkipWithError("the request failed");
                return;
            }
        }
    }
}

void BM_RawTwoRequests(benchmark::State &state)
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                cupsEncryption(), 1, 30000, nullptr);
    if (http == nullptr) {
        state.SkipWithError("cannot connect to the scheduler");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 2; i++) {
            if (!AskMakeAndModel(http)) {
                state.SkipWithError("the request failed");
                httpClose(http);
                return;
            }
        }
    }
    httpClose(http);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    qpitest::TestSpooler spooler;
    std::string error;
    if (!spooler.Start(&error) ||
        !spooler.AddTestPrinter(kPrinter, kDriver, &error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, Install>> libraries;
    libraries.emplace_back("ours", MakeInstall(QPI_LIBRARY_PATH, "qpi-ours"));
    if (const char *before = std::getenv("QPI_BENCH_BEFORE_LIBRARY"))
        libraries.emplace_back("before", MakeInstall(before, "qpi-before"));
    Install nodeps = MakeInstall(QPI_BENCH_NODEPS_PATH, "qpi-nodeps");

    for (auto &[name, in] : libraries)
        benchmark::RegisterBenchmark(("load/" + name).c_str(), BM_Load,
                                     &in.library)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("load/nodeps", BM_Load, &nodeps.library)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    std::vector<std::pair<std::string, std::vector<std::string>>> firsts;
    for (auto &[name, in] : libraries)
        firsts.push_back(
            {name, {QPI_BENCH_LOAD_CHILD, in.library, "--spooler", kPrinter}});
    firsts.push_back({"lpstat", {"lpstat", "-p", kPrinter}});
    firsts.push_back(
        {"libcups_client", {QPI_BENCH_CUPS_CHILD, kPrinter, kDriver}});
    for (auto &[name, args] : firsts)
        benchmark::RegisterBenchmark(("first_lookup/" + name).c_str(),
                                     BM_FirstLookup, &args)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    for (auto &[name, in] : libraries)
        benchmark::RegisterBenchmark(("spooler/" + name).c_str(),
                                     BM_SpoolerLookup, &in.library)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("spooler/two_fresh_connections",
                                 BM_TwoFreshConnections)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("spooler/raw_two_requests", BM_RawTwoRequests)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
