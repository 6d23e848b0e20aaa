// The memory one lookup holds, on a small description file and on a huge
// one: the core against the real backend behind the fault layer, as the unit
// tests build it. Two counts per call:
//
//   peak_bytes       the most bytes held at once in blocks from PlatAlloc,
//                    as the fault layer counts them;
//   heap_peak_bytes  the most bytes held at once on the whole C heap while
//                    the call ran, the backend's own malloc and the C
//                    library's (the directory stream) included.
//
// Neither may grow with the size of the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_files.h"
#include "fault_platform.h"
#include "heap_counter.h"
#include "query/query.h"
#include "temp_dir.h"

namespace {

using qpitest::TempDir;

constexpr const char *kDriver = "Bench Laser Memory";

// A directory with one description file of the given size.
struct Case {
    TempDir dir{"qpi-bench-memory"};
    std::string modulePath; // the library "beside" the file
    std::size_t fileBytes = 0;
};

void MakeCase(Case &c, std::size_t commentBytes)
{
    std::string path = c.dir.file("Q_P00001.DAT");
    qpibench::WriteDescriptionFile(path, kDriver, commentBytes);
    c.modulePath = c.dir.str() + "/x";
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
        std::fseek(f, 0, SEEK_END);
        c.fileBytes = static_cast<std::size_t>(std::ftell(f));
        std::fclose(f);
    }
}

struct Peaks {
    long platAlloc = 0;
    long heap = 0;
};

// One CollectInfo with both counters started just before it.
Peaks Collect(const Case &c, std::vector<unsigned char> &buf)
{
    FaultReset();
    FaultSetModulePath(c.modulePath.c_str());
    qpibench::HeapCounterReset();
    QPI_DWORD needed = 0;
    int r = qpi::CollectInfo("Bench Printer", kDriver, buf.data(),
                             static_cast<QPI_DWORD>(buf.size()), &needed);
    Peaks p;
    p.heap = qpibench::HeapCounterPeakBytes();
    p.platAlloc = FaultPeakBytes();
    QPI_INFO_1 info;
    std::memcpy(&info, buf.data(), sizeof info);
    if (r != QPI_OK || std::strcmp(info.pFileName, "Q_P00001.DAT") != 0)
        throw std::runtime_error("lookup failed: " + std::to_string(r));
    if (FaultOutstandingBlocks() != 0 || FaultOpenHandles() != 0)
        throw std::runtime_error("the lookup left blocks or handles behind");
    return p;
}

void BM_Memory(benchmark::State &state, const Case *c)
{
    std::vector<unsigned char> buf(4096);
    Peaks most;
    for (auto _ : state) {
        Peaks p = Collect(*c, buf);
        most.platAlloc = std::max(most.platAlloc, p.platAlloc);
        most.heap = std::max(most.heap, p.heap);
    }
    state.counters["peak_bytes"] = static_cast<double>(most.platAlloc);
    state.counters["heap_peak_bytes"] = static_cast<double>(most.heap);
    state.counters["file_bytes"] = static_cast<double>(c->fileBytes);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        Case small;
        MakeCase(small, 1024 - qpibench::Section(kDriver).size());
        Case huge; // removed with its directory at exit
        MakeCase(huge, std::size_t{100} << 20);
        std::vector<unsigned char> buf(4096);
        Collect(small, buf);
        Collect(huge, buf);

        benchmark::RegisterBenchmark("memory/1KiB", BM_Memory, &small)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("memory/100MiB", BM_Memory, &huge)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qpi_bench_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}
