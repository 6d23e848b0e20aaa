// The spooler layer against schedulers that misbehave: one that never
// answers, one that stalls after the status line, one that trickles a
// byte a second for ever, and one that wants a password. Each is a script
// on a unix socket, named to libcups as the calling thread's server, the
// way a program of the caller's would choose one.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_scheduler.h"
#include "fault_platform.h"
#include "platform/platform.h"
#include "platform/posix/scheduler.h"
#include "query/query.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using namespace qpi;
using qpitest::FakeScheduler;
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
        for (const char *mode : {"deaf", "stall", "trickle", "auth", "chunked",
                                 "closing", "hangup", "garbage", "huge"})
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
        for (const auto &f : fakes_)
            ASSERT_TRUE(f->Ready()) << f->socket_path();
        FaultReset();
    }
    void TearDown() override
    {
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
};

qpitest::TempDir *Hostile::dir_ = nullptr;
std::vector<std::unique_ptr<FakeScheduler>> Hostile::fakes_;

struct HostileCase {
    const char *mode;
    unsigned long error; // of the printer open
};

constexpr HostileCase kCases[] = {
    {"deaf", kErrorServerUnavailable},
    {"stall", kErrorServerUnavailable},
    {"trickle", kErrorServerUnavailable},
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
    for (std::size_t i = 0; i < std::size(kCases); i++) {
        threads.emplace_back([&, i] {
            cupsSetServer(Fake(kCases[i].mode).socket_path().c_str());
            Outcome &o = outcomes[i];
            auto start = Clock::now();
            o.result = CollectInfo("qpi-plain", nullptr, nullptr, 0, &o.needed);
            o.lookupTime = Clock::now() - start;

            PlatPrinter *printer = nullptr;
            start = Clock::now();
            o.opened = PlatOpenPrinter(
                "qpi-plain", PlatClockMs() + kSpoolerBoundMs, &printer);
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

        PlatPrinter *printer = nullptr;
        EXPECT_EQ(PlatOpenPrinter("qpi-plain", PlatClockMs() + kSpoolerBoundMs,
                                  &printer),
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
    {"closing", 1, 0},
    {"hangup", 0, kErrorServerUnavailable},
    {"garbage", 0, kErrorGenFailure},
    {"huge", 0, kErrorGenFailure},
};

TEST_F(Hostile, AnswersAreReadHoweverFramedAndBadOnesRefused)
{
    for (const FramingCase &c : kFraming) {
        std::thread([&] {
            SCOPED_TRACE(c.mode);
            cupsSetServer(Fake(c.mode).socket_path().c_str());
            PlatPrinter *printer = nullptr;
            auto start = Clock::now();
            ASSERT_EQ(PlatOpenPrinter("qpi-plain",
                                      PlatClockMs() + kSpoolerBoundMs,
                                      &printer),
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

} // namespace
