// The spooler layer against schedulers that misbehave: one that never
// answers, one that stalls after the status line, one that trickles a
// byte a second for ever, one that sends a header without end as fast as
// it can, one that answers completely but slowly, one that wants a
// password, and ones whose answers are framed to be misread. Each is a
// script on a unix socket, named to libcups as the calling thread's
// server, the way a program of the caller's would choose one. Then a
// scheduler named by a port past 65535, and one whose name the resolver
// never answers for: in spooler_thread_tests, which runs in a private
// network namespace.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <arpa/inet.h>
#include <sched.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_scheduler.h"
#include "fd_limit.h"
#include "fault_platform.h"
#include "spooler_call.h"
#include "platform/platform.h"
#include "platform/cups/exchange.h"
#include "query/query.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using namespace qpi;
using qpitest::FakeScheduler;
using qpitest::ServerIs;
using Clock = std::chrono::steady_clock;

// How long past the deadline an answer may come on a busy machine. A
// bound that is not kept shows as a minute or for ever, not as seconds.
constexpr auto kSlack = std::chrono::seconds(5);
constexpr auto kBound = std::chrono::milliseconds(kSpoolerBoundMs);

int SocketsOpen()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    while (dirent *e = readdir(d)) {
        char target[64] = "";
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
        if (len > 0 && std::strncmp(target, "socket:", 7) == 0)
            n++;
    }
    closedir(d);
    return n;
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Hostile : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir_ = new qpitest::TempDir("qpi-fake");
        for (const char *mode :
             {"deaf",         "stall",      "trickle", "auth",     "chunked",
              "chunked_open", "chunk_huge", "closing", "hangup",   "garbage",
              "huge",         "drip",       "slow",    "overread", "status",
              "bare_cr",      "other_id",   "late",    "late_mib", "by-name"})
            fakes_.push_back(
                std::make_unique<FakeScheduler>(mode, dir_->str()));
    }
    static void TearDownTestSuite()
    {
        fakes_.clear();
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // The process's scheduler, which each test here points elsewhere.
        const char *server = std::getenv("CUPS_SERVER");
        serverWas_ = server != nullptr ? server : "";
        for (const auto &f : fakes_)
            ASSERT_TRUE(f->Ready()) << f->socket_path();
        FaultReset();
    }
    void TearDown() override
    {
        ServerIs(serverWas_);
        EXPECT_EQ(FaultOpenPrinters(), 0);
        EXPECT_EQ(FaultOutstandingBlocks(), 0);
    }
    static const FakeScheduler &Fake(const std::string &mode)
    {
        for (const auto &f : fakes_)
            if (f->socket_path() == dir_->file(mode + ".sock"))
                return *f;
        throw std::runtime_error("no fake scheduler " + mode);
    }

    static qpitest::TempDir *dir_;
    static std::vector<std::unique_ptr<FakeScheduler>> fakes_;
    std::string serverWas_;
};

qpitest::TempDir *Hostile::dir_ = nullptr;
std::vector<std::unique_ptr<FakeScheduler>> Hostile::fakes_;

struct HostileCase {
    const char *mode;
    unsigned long error; // of the printer open
};

constexpr HostileCase kCases[] = {
    {"deaf", kErrorServerUnavailable},    {"stall", kErrorServerUnavailable},
    {"trickle", kErrorServerUnavailable}, {"drip", kErrorServerUnavailable},
    {"auth", kErrorAccessDenied},
};

struct Outcome {
    int result = 0;
    QPI_DWORD needed = 0;
    Clock::duration lookupTime{};
    int opened = -1;
    unsigned long error = 0;
    Clock::duration openTime{};
};

// Each case on a thread of its own, all at once: the deadlines run side
// by side. The thread names the fake as its server, as a program would.
TEST_F(Hostile, EveryCaseIsMinusOneWith100WithinTheBound)
{
    const int socketsBefore = SocketsOpen();
    std::vector<Outcome> outcomes(std::size(kCases));
    std::vector<std::thread> threads;
    // One scheduler for the whole process, each thread's printer named
    // after the scheduler's behaviour it meets.
    ServerIs(Fake("by-name").socket_path());
    for (std::size_t i = 0; i < std::size(kCases); i++) {
        threads.emplace_back([&, i] {
            const char *printerName = kCases[i].mode;
            Outcome &o = outcomes[i];
            auto start = Clock::now();
            o.result = CollectInfo(printerName, nullptr, nullptr, 0, &o.needed);
            o.lookupTime = Clock::now() - start;

            PlatPrinter *printer = nullptr;
            start = Clock::now();
            o.opened =
                PlatOpenPrinter(printerName, qpitest::OneCall(), &printer);
            o.error = PlatLastError();
            o.openTime = Clock::now() - start;
            PlatClosePrinter(printer);
        });
    }
    for (auto &t : threads)
        t.join();
    for (std::size_t i = 0; i < std::size(kCases); i++) {
        const Outcome &o = outcomes[i];
        SCOPED_TRACE(kCases[i].mode);
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.needed, 100u);
        EXPECT_LT(o.lookupTime, kBound + kSlack);
        EXPECT_EQ(o.opened, 0);
        EXPECT_EQ(o.error, kCases[i].error);
        EXPECT_LT(o.openTime, kBound + kSlack);
    }
    // Every connection was closed in the call that opened it.
    EXPECT_EQ(SocketsOpen(), socketsBefore);
}

int g_callbackCalls = 0;

const char *CallersCallback(const char *, http_t *, const char *, const char *,
                            void *data)
{
    ++*static_cast<int *>(data);
    return "callers-own";
}

// A program that uses libcups itself, with its own password callback and
// server on the same thread: the library asks nothing of the callback,
// and leaves the callback and the settings as they were.
TEST_F(Hostile, CallersPasswordCallbackAndSettingsStayInPlace)
{
    std::thread([&] {
        const std::string server = Fake("auth").socket_path();
        cupsSetPasswordCB2(CallersCallback, &g_callbackCalls);
        cupsSetServer(server.c_str());
        cupsSetEncryption(HTTP_ENCRYPTION_IF_REQUESTED);
        ServerIs(server);

        PlatPrinter *printer = nullptr;
        EXPECT_EQ(PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer),
                  0);
        EXPECT_EQ(PlatLastError(), kErrorAccessDenied);
        QPI_DWORD needed = 0;
        EXPECT_EQ(CollectInfo("qpi-plain", nullptr, nullptr, 0, &needed), -1);
        EXPECT_EQ(g_callbackCalls, 0);

        // The thread's callback is still the caller's.
        const char *password =
            cupsGetPassword2("Password?", nullptr, nullptr, nullptr);
        EXPECT_STREQ(password, "callers-own");
        EXPECT_EQ(g_callbackCalls, 1);
        EXPECT_EQ(std::string(cupsServer()), server);
        EXPECT_EQ(cupsEncryption(), HTTP_ENCRYPTION_IF_REQUESTED);
    }).join();
}

// qpi-info on a terminal of its own, against the scheduler that wants a
// password: no prompt appears, and no credentials reach the scheduler.
TEST_F(Hostile, NoPromptOnATerminalAndNoCredentialsSent)
{
    const FakeScheduler &fake = Fake("auth");
    const std::string before = ReadAll(fake.log_path());
    const std::string command =
        "env CUPS_SERVER=" + qpitest::Quote(fake.socket_path()) + " " +
        qpitest::Quote(QPI_TOOL_PATH) + " lookup qpi-plain --library " +
        qpitest::Quote(QPI_LIBRARY_PATH);
    // A prompt would wait for an answer that never comes: timeout ends it.
    qpitest::ProgramResult r = qpitest::RunProgram(
        {"timeout", "60", "script", "-qec", command, "/dev/null"});
    EXPECT_EQ(r.status, 2) << r.output; // the lookup's -1
    EXPECT_NE(r.output.find("result     -1"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("assword"), std::string::npos) << r.output;

    const std::string received = ReadAll(fake.log_path()).substr(before.size());
    EXPECT_NE(received.find("POST / HTTP/1."), std::string::npos) << received;
    std::string folded = received;
    for (char &c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(folded.find("authorization:"), std::string::npos) << received;
}

// Answers the library must read however they are framed, and ones it
// must refuse at once.
struct FramingCase {
    const char *mode;
    int opened;
    unsigned long error; // when not opened
};

constexpr FramingCase kFraming[] = {
    {"chunked", 1, 0},
    // Complete at its last chunk and trailer, on a connection the
    // scheduler leaves open: read at once, not when the bound runs out.
    {"chunked_open", 1, 0},
    {"closing", 1, 0},
    {"hangup", 0, kErrorServerUnavailable},
    {"garbage", 0, kErrorGenFailure},
    {"huge", 0, kErrorGenFailure},
    // A chunk larger than any answer, on a connection left open: refused
    // at its size, as a Content-Length of that size is.
    {"chunk_huge", 0, kErrorGenFailure},
    // An empty Content-Length as the last field of a header that fills
    // the first block exactly: nothing past the block may be read.
    {"overread", 0, kErrorGenFailure},
    // An IPP status that names no status at all.
    {"status", 0, kErrorGenFailure},
    // "X: a\rContent-Length: 1": a bare CR inside a header line.
    {"bare_cr", 0, kErrorGenFailure},
    // A well-formed answer, but to another request.
    {"other_id", 0, kErrorGenFailure},
};

TEST_F(Hostile, AnswersAreReadHoweverFramedAndBadOnesRefused)
{
    for (const FramingCase &c : kFraming) {
        std::thread([&] {
            SCOPED_TRACE(c.mode);
            ServerIs(Fake(c.mode).socket_path());
            PlatPrinter *printer = nullptr;
            auto start = Clock::now();
            ASSERT_EQ(
                PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer),
                c.opened);
            EXPECT_LT(Clock::now() - start, kBound);
            if (c.opened == 0) {
                EXPECT_EQ(PlatLastError(), c.error);
                return;
            }
            unsigned long needed = 0;
            char record[256];
            ASSERT_EQ(
                PlatGetPrinterLevel2(printer, record, sizeof record, &needed),
                1);
            EXPECT_STREQ(PlatPrinterDriverName(record), "Fake Laser 1");
            PlatClosePrinter(printer);
        }).join();
    }
}

// A scheduler that answers every request completely, but only after
// 4.5 s: one request succeeds, and a lookup, which asks twice, keeps to
// the one bound all the same. qpi-info lookup makes a program's two calls
// (the size, then the record) and asks the spooler once more itself, to
// show what it gave: three bounds at most.
TEST_F(Hostile, SlowCompleteAnswersShareOneBoundPerCall)
{
    constexpr auto kMargin = std::chrono::seconds(3);
    const std::string server = Fake("slow").socket_path();
    Outcome single, lookup;
    ServerIs(server);
    std::thread one([&] {
        PlatPrinter *printer = nullptr;
        auto start = Clock::now();
        single.opened =
            PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer);
        single.openTime = Clock::now() - start;
        if (single.opened == 1) {
            unsigned long needed = 0;
            char record[256];
            EXPECT_EQ(
                PlatGetPrinterLevel2(printer, record, sizeof record, &needed),
                1);
            EXPECT_STREQ(PlatPrinterDriverName(record), "Fake Laser 1");
        }
        PlatClosePrinter(printer);
    });
    std::thread two([&] {
        auto start = Clock::now();
        lookup.result =
            CollectInfo("qpi-plain", nullptr, nullptr, 0, &lookup.needed);
        lookup.lookupTime = Clock::now() - start;
    });
    auto start = Clock::now();
    qpitest::ProgramResult tool = qpitest::RunProgram(
        {"env", "CUPS_SERVER=" + server, QPI_TOOL_PATH, "lookup", "qpi-plain",
         "--library", QPI_LIBRARY_PATH});
    auto toolTime = Clock::now() - start;
    one.join();
    two.join();

    EXPECT_EQ(single.opened, 1);
    EXPECT_LT(single.openTime, kBound + kMargin);
    EXPECT_EQ(lookup.result, -1);
    EXPECT_EQ(lookup.needed, 100u);
    EXPECT_LT(lookup.lookupTime, kBound + kMargin);
    EXPECT_EQ(tool.status, 69) << tool.output; // "not running (or did not
                                               // answer in 5 s)"
    EXPECT_LT(toolTime, 3 * kBound + std::chrono::seconds(2)) << tool.output;
}

// An answer of 100,000 values whose last byte comes 4.9 s after the
// request: decoding it takes long, and it is cut off at the deadline
// too, so that the open ends at the bound and not a second after it.
// (Under valgrind everything is slower than the margin.)
TEST_F(Hostile, LateLargeAnswerIsDecodedWithinTheBound)
{
    std::thread([&] {
        ServerIs(Fake("late").socket_path());
        PlatPrinter *printer = nullptr;
        auto start = Clock::now();
        int opened = PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer);
        auto took = Clock::now() - start;
        PlatClosePrinter(printer);
        if (opened == 0) {
            EXPECT_EQ(PlatLastError(), kErrorServerUnavailable);
        }
        if (!RUNNING_ON_VALGRIND) {
            EXPECT_LT(took, kBound + std::chrono::milliseconds(400));
        }
    }).join();
}

#ifdef QPI_TEST_COUNTED_BUILD
constexpr bool kCountedBuild = true;
#else
constexpr bool kCountedBuild = false;
#endif
#ifdef __SANITIZE_THREAD__
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif

// The processors this process may run on.
int UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return CPU_COUNT(&set);
}

// An answer of just under 1 MiB, the most the client reads, whose last
// byte comes 4.5 s after the request came to the fake (which may come to
// it a little late on a busy machine), to one caller and to 16 at once:
// each reads it whole and ends within 5.1 s, reading the message taking
// no time to speak of, and no caller waiting on another; where reading it
// takes longer, the call still ends within 5.1 s.
TEST_F(Hostile, LargeLateAnswersEndWithinTheBoundForOneAndSixteenCallers)
{
    ServerIs(Fake("late_mib").socket_path());
    for (std::size_t callers : {1, 16}) {
        SCOPED_TRACE(std::to_string(callers) + " callers");
        std::vector<int> opened(callers, -1);
        std::vector<unsigned long> errors(callers, 0);
        std::vector<std::string> drivers(callers);
        std::vector<Clock::duration> took(callers);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < callers; i++) {
            threads.emplace_back([&, i] {
                PlatPrinter *printer = nullptr;
                auto start = Clock::now();
                opened[i] =
                    PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer);
                took[i] = Clock::now() - start;
                errors[i] = PlatLastError();
                unsigned long needed = 0;
                char record[256];
                if (opened[i] == 1 &&
                    PlatGetPrinterLevel2(printer, record, sizeof record,
                                         &needed) == 1)
                    drivers[i] = PlatPrinterDriverName(record);
                PlatClosePrinter(printer);
            });
        }
        for (auto &t : threads)
            t.join();
        for (std::size_t i = 0; i < callers; i++) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(took[i]);
            // Under valgrind, and with gcc's counters (which sixteen
            // threads contend on at every line they run), reading 16 MiB
            // takes longer than what is left of the bound: such a call
            // gives the reading up at the bound, as a scheduler that
            // answered too late. So does a sixteenth caller under
            // ThreadSanitizer, or on fewer than four processors, where
            // the fake's sending and sixteen readings share them. Only
            // valgrind is slower than the margin.
            const bool slowed =
                RUNNING_ON_VALGRIND || kCountedBuild ||
                (callers > 1 && (kThreadSanitized || UsableProcessors() < 4));
            if (slowed) {
                EXPECT_TRUE(opened[i] == 1 ||
                            errors[i] == kErrorServerUnavailable)
                    << i << ": error " << errors[i];
            } else {
                EXPECT_EQ(opened[i], 1) << i << ": error " << errors[i]
                                        << " after " << ms.count() << " ms";
            }
            if (opened[i] == 1) {
                EXPECT_EQ(drivers[i], "Fake Laser 1") << i;
            }
            if (!RUNNING_ON_VALGRIND) {
                EXPECT_LT(took[i], kBound + std::chrono::milliseconds(100))
                    << i << ": " << ms.count() << " ms";
            }
        }
    }
}

// No descriptor left for the socket: the scheduler was never asked, and
// the last error says so (4, not 1722). Once descriptors are free again,
// the same question is answered: nothing of the failure was kept.
TEST_F(Hostile, NoSocketLeftIsNotAnUnreachableScheduler)
{
    std::thread([&] {
        ServerIs(Fake("chunked").socket_path());
        PlatPrinter *printer = nullptr;
        {
            qpitest::NoFreeDescriptors limit;
            ASSERT_TRUE(limit.active());
            EXPECT_EQ(
                PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer), 0);
            EXPECT_EQ(PlatLastError(), kErrorTooManyOpenFiles);
        }
        EXPECT_EQ(PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer),
                  1);
        PlatClosePrinter(printer);
    }).join();
}

// A listening TCP socket on 127.0.0.1, on a port the system picks.
class Listener {
  public:
    Listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 ||
            bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
    }
    ~Listener()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int port() const { return port_; }
    // Connections that came, taken off the queue.
    int Accepted()
    {
        int n = 0;
        for (int c; (c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            close(c);
            n++;
        }
        return n;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A port of 65536 or more, in the server's name or from ippPort(), names
// no scheduler: it must not reach the one on the port it wraps to.
TEST_F(Hostile, PortPastTheRangeReachesNoScheduler)
{
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    const int wrapped = listener.port() + 65536;
    for (bool inName : {true, false}) {
        SCOPED_TRACE(inName ? "in the server's name" : "from ippPort");
        std::thread([&] {
            if (inName) {
                const std::string server =
                    "127.0.0.1:" + std::to_string(wrapped);
                ServerIs(server);
            } else {
                ServerIs("127.0.0.1");
                setenv("IPP_PORT", std::to_string(wrapped).c_str(), 1);
            }
            PlatPrinter *printer = nullptr;
            auto start = Clock::now();
            EXPECT_EQ(
                PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer), 0);
            EXPECT_EQ(PlatLastError(), kErrorServerUnavailable);
            EXPECT_LT(Clock::now() - start, kBound);
            PlatClosePrinter(printer);
        }).join();
        unsetenv("IPP_PORT");
        EXPECT_EQ(listener.Accepted(), 0);
    }
    // The same scheduler is reached on its own port.
    std::thread([&] {
        const std::string server =
            "127.0.0.1:" + std::to_string(wrapped - 65536);
        ServerIs(server);
        PlatPrinter *printer = nullptr;
        PlatOpenPrinter("qpi-plain", qpitest::OneCall(500), &printer);
        PlatClosePrinter(printer);
    }).join();
    EXPECT_EQ(listener.Accepted(), 1);
}

} // namespace
