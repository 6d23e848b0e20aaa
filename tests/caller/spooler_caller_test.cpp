// The built library loaded as a program loads it, asking a private CUPS
// scheduler: what loading it maps into the process, what load and unload
// cycles leave behind, and what a lookup leaves open. This program does
// not link libcups, and the library neither links nor loads it: asking
// the spooler maps no libcups.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desc_files.h"
#include "library_loader.h"
#include "r_ediv32.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_spooler.h"

namespace {

namespace fs = std::filesystem;
using qpitest::Library;
using qpitest::TestSpooler;

// More than the scheduler below serves at once.
constexpr int kMaxClients = 10;
constexpr int kCrowd = 3 * kMaxClients;

// The scheduler and a copy of the library beside one description file.
class World : public ::testing::Environment {
  public:
    void SetUp() override
    {
        std::string error;
        spooler_.SetMaxClients(kMaxClients);
        ASSERT_TRUE(spooler_.Start(&error)) << error;
        ASSERT_TRUE(
            spooler_.AddTestPrinter("qpi-caller", "Caller Laser 1", &error))
            << error;
        dir_ = std::make_unique<qpitest::TempDir>("qpi-caller");
        qpitest::WriteFile(dir_->file("Q_P00001.DAT"),
                           qpitest::DescFile("Caller Laser 1", "run-caller",
                                             "env", "tms", "rcv"));
        fs::copy_file(QPI_LIBRARY_PATH, dir_->file(QPI_LIBRARY_NAME));
    }
    void TearDown() override { dir_.reset(); }

    static std::string library() { return dir_->file(QPI_LIBRARY_NAME); }

  private:
    static TestSpooler spooler_;
    static std::unique_ptr<qpitest::TempDir> dir_;
};

TestSpooler World::spooler_;
std::unique_ptr<qpitest::TempDir> World::dir_;

// The probe, then the fetch; the record's run entry when it is complete.
int Lookup(PFN_QPI_GETINFO fn, const char *driver, std::string *run = nullptr)
{
    QPI_DWORD needed = 0;
    int result = fn("qpi-caller", driver, 1, nullptr, 0, &needed);
    if (result != -1 || needed == 100)
        return result;
    std::vector<unsigned char> buf(needed);
    result = fn("qpi-caller", driver, 1, buf.data(), needed, &needed);
    if (result == 1 && run != nullptr) {
        QPI_INFO_1 info;
        std::memcpy(&info, buf.data(), sizeof info);
        *run = info.pRunEntry;
    }
    return result;
}

bool LibcupsMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcups.so") != std::string::npos)
            return true;
    return false;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Valgrind runs the program on a core of its own, whose translations of
// the code each load runs fill its memory: the resident set is then
// Valgrind's, and its leak check is the measure.
bool UnderValgrind()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/vgpreload_") != std::string::npos)
            return true;
    return false;
}

int SocketsOpen()
{
    int n = 0;
    for (const auto &e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind("socket:", 0) == 0)
            n++;
    }
    return n;
}

// First in this program: nothing before it has asked the spooler.
TEST(Mapped, NoLibcupsEvenOnceTheSpoolerIsAsked)
{
    ASSERT_FALSE(LibcupsMapped()) << "mapped before the library was loaded";
    Library lib(World::library());
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    EXPECT_FALSE(LibcupsMapped()) << "mapped by loading the library";

    std::string run;
    EXPECT_EQ(Lookup(lib.fn(), "Caller Laser 1", &run), 1);
    EXPECT_EQ(run, "run-caller");
    EXPECT_FALSE(LibcupsMapped()) << "mapped by a lookup with a driver name";

    run.clear();
    EXPECT_EQ(Lookup(lib.fn(), nullptr, &run), 1);
    EXPECT_EQ(run, "run-caller");
    EXPECT_FALSE(LibcupsMapped())
        << "mapped by a lookup that asked the spooler";
}

// Load, ask the spooler, unload, a few hundred times: the process grows
// no more than it does from loading and unloading alone. Loading alone is
// the baseline because a sanitizer has costs of its own for each load;
// without one, that baseline is near nothing. Under Valgrind the cycles
// run for its leak check alone (UnderValgrind). The bound is far
// above the allocator's noise and far below what even a small leak per
// cycle adds up to.
TEST(Cycles, LoadLookupUnloadLeavesNothingBehind)
{
    constexpr int kWarmUp = 50;
    constexpr int kCycles = 400;
    constexpr long kBoundKiB = 6 * 1024;
    auto cycle = [](bool lookup) {
        Library lib(World::library());
        ASSERT_NE(lib.fn(), nullptr) << lib.error();
        if (!lookup)
            return;
        std::string run;
        ASSERT_EQ(Lookup(lib.fn(), nullptr, &run), 1);
        ASSERT_EQ(run, "run-caller");
    };
    // How much `kCycles` cycles grow the resident set, in KiB.
    auto growth = [&](bool lookup) {
        const long before = ResidentKiB();
        for (int i = 0; i < kCycles; i++) {
            cycle(lookup);
            if (::testing::Test::HasFatalFailure())
                return 0L;
        }
        return ResidentKiB() - before;
    };
    for (int i = 0; i < kWarmUp; i++) {
        ASSERT_NO_FATAL_FAILURE(cycle(false));
        ASSERT_NO_FATAL_FAILURE(cycle(true));
    }
    ASSERT_GT(ResidentKiB(), 0);
    const long loading = growth(false);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const long asking = growth(true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (UnderValgrind())
        return;
    EXPECT_LT(asking - loading, kBoundKiB)
        << kCycles << " cycles with a lookup grew the process by " << asking
        << " KiB, without one by " << loading << " KiB";
}

// A lookup leaves no socket open, not even while its thread lives on.
TEST(Sockets, NoneOutlivesALookup)
{
    Library lib(World::library());
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    const int before = SocketsOpen();
    EXPECT_EQ(Lookup(lib.fn(), nullptr), 1);
    EXPECT_EQ(SocketsOpen(), before);

    int during = -1;
    std::mutex m;
    std::condition_variable cv;
    bool looked = false, counted = false;
    std::thread t([&] {
        EXPECT_EQ(Lookup(lib.fn(), nullptr), 1);
        std::unique_lock<std::mutex> lock(m);
        looked = true;
        cv.notify_all();
        cv.wait(lock, [&] { return counted; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return looked; });
        during = SocketsOpen();
        counted = true;
        cv.notify_all();
    }
    t.join();
    EXPECT_EQ(during, before);
}

// More threads than the scheduler serves at once, each making a lookup
// and staying alive: every lookup succeeds, and the scheduler still
// answers other programs.
TEST(Sockets, MoreThreadsThanTheSchedulerAdmits)
{
    Library lib(World::library());
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    std::mutex m;
    std::condition_variable cv;
    int done = 0, ok = 0;
    bool release = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < kCrowd; i++) {
        threads.emplace_back([&] {
            std::string run;
            bool good =
                Lookup(lib.fn(), nullptr, &run) == 1 && run == "run-caller";
            std::unique_lock<std::mutex> lock(m);
            done++;
            ok += good;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
    }
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done == kCrowd; });
    }
    EXPECT_EQ(ok, kCrowd);
    // The threads are all still alive: lpstat gets an answer.
    qpitest::ProgramResult r =
        qpitest::RunProgram({"timeout", "30", "lpstat", "-r"});
    EXPECT_NE(r.output.find("scheduler is running"), std::string::npos)
        << r.output;
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    for (auto &t : threads)
        t.join();
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MiB,
// which the cycles would fill and the resident set show. A small one
// fills during the warm-up and still catches a use after free.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=4";
}
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new World);
    return RUN_ALL_TESTS();
}
