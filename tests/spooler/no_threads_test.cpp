// The library starts no thread of its own and can be unloaded, whatever
// the scheduler or the resolver does: the built library, loaded as a
// program loads it, asked on many threads at once while the process's
// threads (/proc/self/task) are counted, then unloaded and looked for in
// /proc/self/maps. Against every hostile scheduler, on unix sockets; and,
// as root, in a private network of its own (private_resolver.sh) against
// a resolver that never answers and one that answers slowly, where this
// program runs again inside the namespace with QPI_IN_PRIVATE_NET set.
// There the calling thread's resolver state (`_res`) is looked at before
// and after each call too: the library fits its timing to the call's bound
// and puts back what the thread had.
//
// The program links neither libcups nor the library. The scheduler is the
// process's (CUPS_SERVER); where threads are to meet different ones, it
// is the fake that takes each printer's name for its behaviour.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pthread.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desc_files.h"
#include "fake_scheduler.h"
#include "r_ediv32.h"
#include "run_program.h"
#include "temp_dir.h"

// ThreadSanitizer does not see glibc's own locks, and so takes for races
// what glibc does under them on many threads at once (its getaddrinfo
// interceptor ignores the accesses for that reason): filling a thread's
// resolver state from resolv.conf (res_init) attaches it to the process's
// one parsed copy of the file, in an array that grows under glibc's lock.
// The C library's own accesses are not checked here.
extern "C" const char *__tsan_default_suppressions()
{
    return "called_from_lib:libc.so.6\n";
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qpitest::FakeScheduler;

constexpr const char *kDriver = "Fake Laser 1"; // the fake schedulers' answer
constexpr auto kBound = std::chrono::milliseconds(5000);

int TaskCount()
{
    int n = 0;
    DIR *d = opendir("/proc/self/task");
    if (d == nullptr)
        return -1;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            n++;
    closedir(d);
    return n;
}

bool Mapped(const std::string &path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos)
            return true;
    return false;
}

// A copy of the library beside a description file naming kDriver, loaded
// on construction and unloaded by Unload.
class Loaded {
  public:
    Loaded() : dir_("qpi-threads")
    {
        qpitest::WriteFile(
            dir_.file("Q_P00001.DAT"),
            qpitest::DescFile(kDriver, "run", "env", "tms", "rcv"));
        path_ = dir_.file(QPI_LIBRARY_NAME);
        fs::copy_file(QPI_LIBRARY_PATH, path_);
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr)
            fn_ = reinterpret_cast<PFN_QPI_GETINFO>(
                dlsym(handle_, "QPI_GetInfo"));
    }
    ~Loaded() { Unload(); }
    PFN_QPI_GETINFO fn() const { return fn_; }
    const std::string &path() const { return path_; }
    void Unload()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
        handle_ = nullptr;
        fn_ = nullptr;
    }

  private:
    qpitest::TempDir dir_;
    std::string path_;
    void *handle_ = nullptr;
    PFN_QPI_GETINFO fn_ = nullptr;
};

struct Outcome {
    int result = 0;
    QPI_DWORD needed = 0;
    int error = 0;
    Clock::duration took{};
};

// Runs one lookup (the size probe with a buffer big enough, so that one
// call is the whole lookup) on a thread per printer, all released at once,
// while counting the process's threads. Returns the outcomes; *grew is
// the most threads seen above the count with every caller waiting.
std::vector<Outcome> CallAtOnce(PFN_QPI_GETINFO fn,
                                const std::vector<std::string> &printers,
                                int *grew)
{
    std::vector<Outcome> outcomes(printers.size());
    std::latch ready(static_cast<std::ptrdiff_t>(printers.size()));
    std::latch go(1);
    std::atomic<std::size_t> done{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < printers.size(); i++) {
        threads.emplace_back([&, i] {
            ready.count_down();
            go.wait();
            unsigned char buf[1024];
            Outcome &o = outcomes[i];
            auto start = Clock::now();
            errno = 0;
            o.result =
                fn(printers[i].c_str(), nullptr, 1, buf, sizeof buf, &o.needed);
            o.error = errno;
            o.took = Clock::now() - start;
            done++;
        });
    }
    ready.wait();
    const int base = TaskCount();
    int most = base;
    go.count_down();
    while (done.load() < printers.size()) {
        most = std::max(most, TaskCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto &t : threads)
        t.join();
    *grew = most - base;
    return outcomes;
}

constexpr const char *kModes[] = {
    "ok",       "deaf",   "stall",   "trickle",  "auth", "chunked",
    "closing",  "hangup", "garbage", "huge",     "drip", "slow",
    "overread", "status", "bare_cr", "other_id", "late"};

class Threads : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir_ = new qpitest::TempDir("qpi-thread-fakes");
        for (const char *mode : kModes)
            fakes_.push_back(
                std::make_unique<FakeScheduler>(mode, dir_->str()));
        fakes_.push_back(
            std::make_unique<FakeScheduler>("by-name", dir_->str()));
    }
    static void TearDownTestSuite()
    {
        fakes_.clear();
        delete dir_;
    }
    void SetUp() override
    {
        if (getenv("QPI_IN_PRIVATE_NET") != nullptr)
            GTEST_SKIP() << "run outside the private network";
        for (const auto &f : fakes_)
            ASSERT_TRUE(f->Ready()) << f->socket_path();
    }
    static std::string Socket(const std::string &mode)
    {
        return dir_->file(mode + ".sock");
    }

    static qpitest::TempDir *dir_;
    static std::vector<std::unique_ptr<FakeScheduler>> fakes_;
};

qpitest::TempDir *Threads::dir_ = nullptr;
std::vector<std::unique_ptr<FakeScheduler>> Threads::fakes_;

// Every hostile scheduler at once, each on a thread of its own: no thread
// is added while they run, each call keeps to the bound, the ones that
// answer give the record, and afterwards the library unloads.
TEST_F(Threads, NoThreadDuringCallsToEveryHostileSchedulerAndTheLibraryUnloads)
{
    auto lib = std::make_unique<Loaded>();
    ASSERT_NE(lib->fn(), nullptr) << dlerror();
    qpitest::ServerIs(Socket("by-name"));
    const std::vector<std::string> printers(std::begin(kModes),
                                            std::end(kModes));
    int grew = -1;
    std::vector<Outcome> outcomes = CallAtOnce(lib->fn(), printers, &grew);
    EXPECT_EQ(grew, 0);
    for (std::size_t i = 0; i < outcomes.size(); i++) {
        SCOPED_TRACE(kModes[i]);
        const std::string mode = kModes[i];
        bool answers = mode == "ok" || mode == "chunked" || mode == "closing";
        EXPECT_EQ(outcomes[i].result, answers ? 1 : -1);
        EXPECT_LT(outcomes[i].took, kBound + std::chrono::seconds(5));
    }
    const std::string path = lib->path();
    ASSERT_TRUE(Mapped(path));
    lib->Unload();
    EXPECT_FALSE(Mapped(path));
}

// No call of the POSIX threads functions from any object of the process
// during a call, the first of a fresh copy of the library included: none
// from the library, none from anything it loaded. Counted by a shim
// preloaded into this program (pthread_shim.c) by its own CTest entry,
// which sets QPI_PTHREAD_SHIM; without it there is nothing to count with.
TEST_F(Threads, NoPthreadCallDuringACall)
{
    if (getenv("QPI_PTHREAD_SHIM") == nullptr)
        GTEST_SKIP() << "run by spooler_thread_tests_pthread, with the shim";
    using CountingFn = void (*)(int);
    using CallsFn = long (*)();
    auto counting = reinterpret_cast<CountingFn>(
        dlsym(RTLD_DEFAULT, "qpi_pthread_counting"));
    auto calls =
        reinterpret_cast<CallsFn>(dlsym(RTLD_DEFAULT, "qpi_pthread_calls"));
    ASSERT_NE(counting, nullptr) << "the shim is not preloaded";
    ASSERT_NE(calls, nullptr);
    // The shim counts: a lock of this program's own is seen.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    counting(1);
    pthread_mutex_lock(&lock);
    pthread_mutex_unlock(&lock);
    counting(0);
    ASSERT_EQ(calls(), 2);

    Loaded lib;
    ASSERT_NE(lib.fn(), nullptr) << dlerror();
    qpitest::ServerIs(Socket("by-name"));
    // The first call of the copy, then answers framed each way, a refusal
    // and an answer that is not one; each the size probe and the record.
    for (const char *printer :
         {"ok", "ok", "chunked", "closing", "other_id", "garbage", "status"}) {
        SCOPED_TRACE(printer);
        const long before = calls();
        unsigned char buf[1024];
        QPI_DWORD needed = 0;
        counting(1);
        int probe = lib.fn()(printer, nullptr, 1, nullptr, 0, &needed);
        int whole = lib.fn()(printer, nullptr, 1, buf, sizeof buf, &needed);
        counting(0);
        EXPECT_EQ(calls() - before, 0);
        const std::string mode = printer;
        if (mode == "ok" || mode == "chunked" || mode == "closing") {
            EXPECT_EQ(probe, -1);
            EXPECT_EQ(whole, 1);
        } else {
            EXPECT_EQ(whole, -1);
            EXPECT_EQ(needed, 100u);
        }
    }
}

// 64 threads making the library's first call at once: every one gets the
// whole answer.
TEST_F(Threads, SixtyFourFirstCallsAtOnce)
{
    for (int round = 0; round < 2; round++) {
        Loaded lib;
        ASSERT_NE(lib.fn(), nullptr) << dlerror();
        qpitest::ServerIs(Socket("ok"));
        const std::vector<std::string> printers(64, "qpi-plain");
        int grew = -1;
        std::vector<Outcome> outcomes = CallAtOnce(lib.fn(), printers, &grew);
        EXPECT_EQ(grew, 0);
        // One record's size for all, and a known one.
        EXPECT_NE(outcomes[0].needed, 100u);
        for (const Outcome &o : outcomes) {
            EXPECT_EQ(o.result, 1);
            EXPECT_EQ(o.needed, outcomes[0].needed);
        }
    }
}

// ---- In a private network ---------------------------------------------

bool InPrivateNet()
{
    return getenv("QPI_IN_PRIVATE_NET") != nullptr;
}

std::vector<std::string> Questions()
{
    std::vector<std::string> lines;
    const char *log = getenv("QPI_RESOLVER_LOG");
    if (log == nullptr)
        return lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t Count(const std::vector<std::string> &lines,
                  const std::string &line)
{
    return static_cast<std::size_t>(
        std::count(lines.begin(), lines.end(), line));
}

// Runs this program's tests `filter` again inside a private network, with
// the resolver behaving as `env` says (private_resolver.sh).
void RunInPrivateNet(const std::string &filter,
                     const std::vector<std::string> &env)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a private network namespace";
    if (std::system("unshare -n -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -n -m is not available here";
    const std::string script =
        (fs::path(QPI_FAKE_SCHEDULER).parent_path() / "private_resolver.sh")
            .string();
    std::vector<std::string> command = {"env", "QPI_IN_PRIVATE_NET=1"};
    command.insert(command.end(), env.begin(), env.end());
    for (const char *word : {"unshare", "-n", "-m", "sh"})
        command.push_back(word);
    command.push_back(script);
    std::stringstream launcher(QPI_TEST_LAUNCHER_WORDS);
    for (std::string word; std::getline(launcher, word, '|');)
        if (!word.empty())
            command.push_back(word);
    command.push_back(fs::read_symlink("/proc/self/exe").string());
    command.push_back("--gtest_filter=" + filter);
    command.push_back("--gtest_also_run_disabled_tests");
    qpitest::ProgramResult r = qpitest::RunProgram(command);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos)
        << r.output;
}

// A scheduler named by a host name for which the resolver never answers,
// with resolv.conf's shortest wait (timeout:1 attempts:1): on 8 threads at
// once, no thread is added, each call ends once the resolver gives up,
// without reporting the scheduler as down (it was never reached), and the
// library unloads.
TEST(PrivateNet, UnansweredName)
{
    RunInPrivateNet("PrivateNet.DISABLED_UnansweredNameInside",
                    {"QPI_RESOLV_OPTIONS=timeout:1 attempts:1"});
}

TEST(PrivateNet, DISABLED_UnansweredNameInside)
{
    ASSERT_TRUE(InPrivateNet());
    auto lib = std::make_unique<Loaded>();
    ASSERT_NE(lib->fn(), nullptr) << dlerror();
    qpitest::ServerIs("printsrv.invalid:631");
    const std::vector<std::string> printers(8, "qpi-plain");
    int grew = -1;
    std::vector<Outcome> outcomes = CallAtOnce(lib->fn(), printers, &grew);
    EXPECT_EQ(grew, 0);
    for (const Outcome &o : outcomes) {
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.needed, 100u);
        // The last error 53, ERROR_BAD_NETPATH, not 1722.
        EXPECT_EQ(o.error, EHOSTUNREACH) << std::strerror(o.error);
        // The resolver's own wait, 1 s here, and nothing after it.
        EXPECT_LT(o.took, kBound);
    }
    // One question of each kind per call: the name was not asked again.
    std::vector<std::string> asked = Questions();
    EXPECT_EQ(Count(asked, "A printsrv.invalid"), printers.size());
    const std::string path = lib->path();
    lib->Unload();
    EXPECT_FALSE(Mapped(path));
}

// A resolver that answers every question after 2.6 s, and a scheduler
// that answers at once: the lookup's two questions to the scheduler
// resolve the name once, so that the call gives the scheduler's answer
// (1: a description file names its driver) and not -1.
TEST(PrivateNet, SlowResolver)
{
    RunInPrivateNet(
        "PrivateNet.DISABLED_SlowResolverInside",
        {"QPI_RESOLV_OPTIONS=timeout:5 attempts:1", "QPI_RESOLVER_DELAY=2.6"});
}

TEST(PrivateNet, DISABLED_SlowResolverInside)
{
    ASSERT_TRUE(InPrivateNet());
    const int port = qpitest::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    qpitest::TempDir dir("qpi-slow-resolver");
    FakeScheduler fake("ok", dir.str(),
                       "tcp:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(qpitest::LoopbackReady(port));
    auto lib = std::make_unique<Loaded>();
    ASSERT_NE(lib->fn(), nullptr) << dlerror();
    const std::string server = "printsrv.invalid:" + std::to_string(port);
    for (int call = 0; call < 2; call++) {
        std::vector<Outcome> outcomes;
        int grew = -1;
        qpitest::ServerIs(server);
        outcomes = CallAtOnce(lib->fn(), {"qpi-plain"}, &grew);
        EXPECT_EQ(grew, 0);
        EXPECT_EQ(outcomes[0].result, 1) << "errno " << outcomes[0].error;
        EXPECT_LT(outcomes[0].took, kBound);
    }
    // Each call asked the resolver once.
    EXPECT_EQ(Count(Questions(), "A printsrv.invalid"), 2u);
    const std::string path = lib->path();
    lib->Unload();
    EXPECT_FALSE(Mapped(path));
}

// A resolver that answers every question after 2.6 s, with resolv.conf's
// defaults (timeout 5, attempts 2): the timing fitted to the bound still
// waits long enough for it.
TEST(PrivateNet, SlowResolverWithDefaults)
{
    RunInPrivateNet("PrivateNet.DISABLED_SlowResolverInside",
                    {"QPI_RESOLVER_DELAY=2.6"});
}

// ---- The calling thread's resolver state ------------------------------

// What of the calling thread's resolver state the library may touch.
struct ResolverState {
    unsigned long options;
    int retrans;
    int retry;
    int nscount;
    bool operator==(const ResolverState &) const = default;
};

ResolverState ThreadResolver()
{
    return {_res.options, _res.retrans, _res.retry, _res.nscount};
}

std::ostream &operator<<(std::ostream &out, const ResolverState &s)
{
    return out << "options " << std::hex << s.options << std::dec << " retrans "
               << s.retrans << " retry " << s.retry << " nscount " << s.nscount;
}

// A lookup on a thread whose resolver state `prepare` sets first.
struct Caller {
    Caller(const char *n, std::function<void()> p)
        : name(n), prepare(std::move(p))
    {
    }
    const char *name;
    std::function<void()> prepare;
    // Filled in by LookupsAtOnce.
    Outcome outcome;
    ResolverState before{};
    ResolverState after{};
};

// Runs each caller's lookup on a thread of its own, all at once, against
// `server`.
void LookupsAtOnce(PFN_QPI_GETINFO fn, const std::string &server,
                   std::vector<Caller> *callers)
{
    // Every thread asks the one scheduler the environment names.
    ASSERT_EQ(setenv("CUPS_SERVER", server.c_str(), 1), 0);
    std::latch ready(static_cast<std::ptrdiff_t>(callers->size()));
    std::vector<std::thread> threads;
    for (Caller &c : *callers) {
        threads.emplace_back([&] {
            c.prepare();
            ready.arrive_and_wait();
            c.before = ThreadResolver();
            unsigned char buf[1024];
            auto start = Clock::now();
            errno = 0;
            c.outcome.result =
                fn("qpi-plain", nullptr, 1, buf, sizeof buf, &c.outcome.needed);
            c.outcome.error = errno;
            c.outcome.took = Clock::now() - start;
            c.after = ThreadResolver();
        });
    }
    for (auto &t : threads)
        t.join();
}

void FillFromResolvConf()
{
    ASSERT_EQ(res_init(), 0);
}

// The lookup gave up on a resolver that gave no answer, within the bound.
void ExpectNoAnswerWithinTheBound(const Outcome &o)
{
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.needed, 100u);
    EXPECT_EQ(o.error, EHOSTUNREACH) << std::strerror(o.error);
    EXPECT_LT(o.took, kBound);
}

// A resolver that never answers, with resolv.conf's defaults (timeout 5,
// attempts 2, 10 s in all): each call ends within the bound, and each
// caller's resolver state is as it was, whatever it was: never used,
// filled from resolv.conf, set by the program beyond the bound, or set by
// the program within it, which is then kept (two tries of one second).
TEST(PrivateNet, UnansweredNameWithDefaults)
{
    RunInPrivateNet("PrivateNet.DISABLED_UnansweredNameWithDefaultsInside", {});
}

TEST(PrivateNet, DISABLED_UnansweredNameWithDefaultsInside)
{
    ASSERT_TRUE(InPrivateNet());
    auto lib = std::make_unique<Loaded>();
    ASSERT_NE(lib->fn(), nullptr) << dlerror();
    std::vector<Caller> callers = {
        {"never used", [] {}},
        {"filled from resolv.conf", FillFromResolvConf},
        {"set beyond the bound",
         [] {
             FillFromResolvConf();
             _res.retrans = 7;
             _res.retry = 3;
         }},
        {"set within the bound",
         [] {
             FillFromResolvConf();
             _res.retrans = 1;
             _res.retry = 2;
         }},
    };
    LookupsAtOnce(lib->fn(), "printsrv.invalid:631", &callers);
    for (const Caller &c : callers) {
        SCOPED_TRACE(c.name);
        ExpectNoAnswerWithinTheBound(c.outcome);
        EXPECT_EQ(c.after, c.before);
    }
    EXPECT_EQ(callers[0].before.options & RES_INIT, 0u);
    EXPECT_EQ(callers[1].before.retrans, 5);
    EXPECT_EQ(callers[1].before.retry, 2);
    // The program's own timing, two tries of a second, was not stretched.
    EXPECT_LT(callers[3].outcome.took, std::chrono::milliseconds(3500));
    EXPECT_EQ(Count(Questions(), "A printsrv.invalid"), 1u + 1u + 1u + 2u);
}

// resolv.conf changed after the calling thread filled its state from it:
// from a wait within the bound (timeout 1, attempts 1) to the defaults.
// glibc reloads such a file at the thread's next use of the resolver; the
// call ends within the bound all the same, and leaves the thread with the
// new file's timing, as its own next question would.
TEST(PrivateNet, ResolvConfChangedBeforeTheCall)
{
    RunInPrivateNet("PrivateNet.DISABLED_ResolvConfChangedBeforeTheCallInside",
                    {"QPI_RESOLV_OPTIONS=timeout:1 attempts:1"});
}

TEST(PrivateNet, DISABLED_ResolvConfChangedBeforeTheCallInside)
{
    ASSERT_TRUE(InPrivateNet());
    auto lib = std::make_unique<Loaded>();
    ASSERT_NE(lib->fn(), nullptr) << dlerror();
    std::vector<Caller> callers = {
        {"filled, then the file changed",
         [] {
             FillFromResolvConf();
             ASSERT_EQ(_res.retrans, 1);
             std::ofstream("/etc/resolv.conf") << "nameserver 127.0.0.1\n";
         }},
    };
    LookupsAtOnce(lib->fn(), "printsrv.invalid:631", &callers);
    ExpectNoAnswerWithinTheBound(callers[0].outcome);
    EXPECT_EQ(callers[0].after.retrans, 5);
    EXPECT_EQ(callers[0].after.retry, 2);
}

// Two name servers that never answer and a search domain (the name is
// asked as it is and behind the domain, of each server): the timing is
// divided over all of them, and the call ends within the bound.
TEST(PrivateNet, UnansweredNameOfTwoServersAndADomain)
{
    RunInPrivateNet(
        "PrivateNet.DISABLED_UnansweredNameOfTwoServersAndADomainInside",
        {"QPI_RESOLV_SERVERS=2", "QPI_RESOLV_SEARCH=lan.invalid"});
}

TEST(PrivateNet, DISABLED_UnansweredNameOfTwoServersAndADomainInside)
{
    ASSERT_TRUE(InPrivateNet());
    auto lib = std::make_unique<Loaded>();
    ASSERT_NE(lib->fn(), nullptr) << dlerror();
    std::vector<Caller> callers = {{"never used", [] {}}};
    LookupsAtOnce(lib->fn(), "printsrv.invalid:631", &callers);
    ExpectNoAnswerWithinTheBound(callers[0].outcome);
    EXPECT_EQ(callers[0].after, callers[0].before);
    std::vector<std::string> asked = Questions();
    EXPECT_GE(Count(asked, "A printsrv.invalid"), 1u);
    EXPECT_GE(Count(asked, "A printsrv.invalid.lan.invalid"), 1u);
}

// A resolver that answers only after 5.5 s, with resolv.conf's defaults
// (under which glibc would wait for it, and then try again): the call
// gives up within the bound, with the resolver's own error.
TEST(PrivateNet, LateResolver)
{
    RunInPrivateNet("PrivateNet.DISABLED_LateResolverInside",
                    {"QPI_RESOLVER_DELAY=5.5"});
}

TEST(PrivateNet, DISABLED_LateResolverInside)
{
    ASSERT_TRUE(InPrivateNet());
    auto lib = std::make_unique<Loaded>();
    ASSERT_NE(lib->fn(), nullptr) << dlerror();
    std::vector<Caller> callers = {
        {"filled from resolv.conf", FillFromResolvConf}};
    LookupsAtOnce(lib->fn(), "printsrv.invalid:631", &callers);
    ExpectNoAnswerWithinTheBound(callers[0].outcome);
    EXPECT_EQ(callers[0].after, callers[0].before);
}

// A resolver whose every answer is truncated, asking for TCP, where its
// port accepts connections and never answers on them (glibc's TCP client
// would wait for ever): the call does not ask again over TCP, takes the
// truncated answer, and ends at once with the resolver's own error; the
// thread's resolver options are as they were.
TEST(PrivateNet, TruncatingResolver)
{
    RunInPrivateNet("PrivateNet.DISABLED_TruncatingResolverInside",
                    {"QPI_RESOLVER_DELAY=truncate"});
}

TEST(PrivateNet, DISABLED_TruncatingResolverInside)
{
    ASSERT_TRUE(InPrivateNet());
    auto lib = std::make_unique<Loaded>();
    ASSERT_NE(lib->fn(), nullptr) << dlerror();
    std::vector<Caller> callers = {
        {"never used", [] {}}, {"filled from resolv.conf", FillFromResolvConf}};
    LookupsAtOnce(lib->fn(), "printsrv.invalid:631", &callers);
    for (const Caller &c : callers) {
        SCOPED_TRACE(c.name);
        ExpectNoAnswerWithinTheBound(c.outcome);
        EXPECT_EQ(c.after, c.before);
    }
    EXPECT_EQ(callers[1].before.options & RES_IGNTC, 0u);
}

} // namespace
