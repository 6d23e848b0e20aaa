// Every system call of a lookup by printer name, failed in turn with each
// errno it can give: reading the settings, resolving the scheduler's
// address, connecting, sending and receiving, against a scheduler on a
// unix socket and one on TCP at 127.0.0.1. The lookup must give the answer its
// manual gives for that failure, with the last error it names, and leave no
// descriptor, mapping, heap byte, block or printer behind.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "desc_files.h"
#include "fake_scheduler.h"
#include "fault_platform.h"
#include "fault_syscalls.h"
#include "platform/platform.h"
#include "platform/sys/error.h"
#include "process_resources.h"
#include "query/query.h"
#include "sweep.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::CurrentResources;
using qpitest::DescFile;
using qpitest::FakeScheduler;
using qpitest::ProcessResources;
using qpitest::TempDir;
using qpitest::WriteFile;

// What the fake scheduler answers for every printer.
constexpr const char *kDriver = "Fake Laser 1";

// What a lookup is to give.
struct Outcome {
    int result;
    unsigned long lastError; // checked when nonzero
};

const Outcome kWhole = {1, 0};

// The errnos each call is failed with, and what a lookup then gives.
// Calls that are tried again (interrupted, or not ready yet) and closes
// leave it whole; running out of sockets or memory gives its own number;
// any other failure on the way to the scheduler or back means it cannot be
// reached (1722). The resolver's statuses: no memory, no answer (53), a
// system error (errno EMFILE), and "not a numeric address", after which
// the name is asked again as a name.
struct Failure {
    SysKind kind;
    int error;
    Outcome outcome;
};

const Failure kFailures[] = {
    {SysKind::kSocket, EMFILE, {-1, kErrorTooManyOpenFiles}},
    {SysKind::kSocket, ENFILE, {-1, kErrorTooManyOpenFiles}},
    {SysKind::kSocket, ENOMEM, {-1, kErrorNotEnoughMemory}},
    {SysKind::kSocket, EAFNOSUPPORT, {-1, kErrorServerUnavailable}},
    {SysKind::kConnect, ECONNREFUSED, {-1, kErrorServerUnavailable}},
    {SysKind::kConnect, ENOENT, {-1, kErrorServerUnavailable}},
    {SysKind::kConnect, EAGAIN, kWhole},
    {SysKind::kPoll, EINTR, kWhole},
    {SysKind::kPoll, ENOMEM, {-1, kErrorServerUnavailable}},
    {SysKind::kGetsockopt, ENOBUFS, {-1, kErrorServerUnavailable}},
    {SysKind::kSend, EINTR, kWhole},
    {SysKind::kSend, EAGAIN, kWhole},
    {SysKind::kSend, EPIPE, {-1, kErrorServerUnavailable}},
    {SysKind::kRecv, EINTR, kWhole},
    {SysKind::kRecv, EAGAIN, kWhole},
    {SysKind::kRecv, ECONNRESET, {-1, kErrorServerUnavailable}},
    {SysKind::kClose, EIO, kWhole},
    {SysKind::kGetaddrinfo, EAI_NONAME, kWhole},
    {SysKind::kGetaddrinfo, EAI_MEMORY, {-1, kErrorNotEnoughMemory}},
    {SysKind::kGetaddrinfo, EAI_AGAIN, {-1, kErrorBadNetPath}},
    {SysKind::kGetaddrinfo, EAI_SYSTEM, {-1, kErrorTooManyOpenFiles}},
    // Without the account's name the request is made for "unknown".
    {SysKind::kGetpwuid_r, EIO, kWhole},
    {SysKind::kGetpwuid_r, ERANGE, kWhole},
};

// The kinds of the table, each once, in its order.
std::vector<SysKind> KindsOfTheTable()
{
    std::vector<SysKind> kinds;
    for (const Failure &f : kFailures)
        if (kinds.empty() || kinds.back() != f.kind)
            kinds.push_back(f.kind);
    return kinds;
}

std::vector<int> ErrorsOf(SysKind kind)
{
    std::vector<int> errors;
    for (const Failure &f : kFailures)
        if (f.kind == kind)
            errors.push_back(f.error);
    return errors;
}

Outcome OutcomeOf(SysKind kind, int error)
{
    for (const Failure &f : kFailures)
        if (f.kind == kind && f.error == error)
            return f.outcome;
    ADD_FAILURE() << "no outcome for " << SysKindName(kind);
    return kWhole;
}

class SpoolerSweep : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir("qpi-sweep");
        WriteFile(dir_->file("Q_P00001.DAT"),
                  DescFile(kDriver, "run.exe", "env", "tms", "rcv"));
        local_ = new FakeScheduler("ok", dir_->str());
        port_ = qpitest::FreeLoopbackPort();
        tcp_ = new FakeScheduler("ok", dir_->str(),
                                 "tcp:127.0.0.1:" + std::to_string(port_));
        // glibc reads resolv.conf into a cache of the process's own at the
        // resolver's first use, and keeps it: the lookup whose numeric
        // address is failed asks the resolver, the first here to do so.
        res_init();
        res_nclose(&_res);
    }
    static void TearDownTestSuite()
    {
        delete tcp_;
        delete local_;
        delete dir_;
    }
    void SetUp() override
    {
        ASSERT_TRUE(local_->Ready());
        ASSERT_NE(port_, 0);
        modulePath_ = dir_->file("libr_ediv32.so");
    }
    void TearDown() override
    {
        SysFaultReset();
        FaultReset();
    }

    void Prepare()
    {
        SysFaultReset();
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
    }

    // One lookup by printer name; its result, *pcbNeeded and last error.
    int Lookup(QPI_DWORD *needed, unsigned long *lastError)
    {
        std::memset(buf_, 0xAB, sizeof buf_);
        *needed = 0;
        int r = CollectInfo("qpi-plain", nullptr, buf_, sizeof buf_, needed);
        *lastError = PlatLastError();
        return r;
    }

    // Fails each call of each kind that `calls` counts, in turn, with
    // each of its errors, against the scheduler `server`.
    void Sweep(const std::string &server, const long *calls, QPI_DWORD required)
    {
        qpitest::SweepEachCall(
            KindsOfTheTable(),
            [&](SysKind kind) { return calls[static_cast<int>(kind)]; },
            ErrorsOf,
            [&](SysKind kind, long n, int error) {
                SCOPED_TRACE(server + ": " + SysKindName(kind) + " " +
                             std::to_string(n) + " fails with " +
                             (kind == SysKind::kGetaddrinfo
                                  ? gai_strerror(error)
                                  : std::strerror(error)));
                Prepare();
                const ProcessResources before = CurrentResources();
                SysFaultFail(kind, n, error);
                QPI_DWORD needed = 0;
                unsigned long lastError = 0;
                int r = Lookup(&needed, &lastError);
                const ProcessResources after = CurrentResources();
                // How many reads and waits an answer takes depends on how
                // it arrives: a lookup that needed fewer than n calls of
                // the kind met no failure and is whole.
                const bool reached = SysFaultCalls(kind) >= n;
                if (!reached) {
                    ASSERT_TRUE(kind == SysKind::kRecv ||
                                kind == SysKind::kPoll)
                        << "fewer calls than the reference";
                }
                const Outcome want = reached ? OutcomeOf(kind, error) : kWhole;
                ASSERT_EQ(r, want.result);
                ASSERT_EQ(needed, r == 1 ? required : 100u);
                if (want.lastError != 0) {
                    ASSERT_EQ(lastError, want.lastError);
                }
                ASSERT_EQ(FaultOutstandingBlocks(), 0);
                ASSERT_EQ(FaultOpenHandles(), 0);
                ASSERT_EQ(FaultOpenPrinters(), 0);
                ASSERT_EQ(after.descriptors, before.descriptors);
                ASSERT_EQ(after.mappings, before.mappings);
                ASSERT_EQ(after.heapBytes, before.heapBytes);
            });
    }

    static TempDir *dir_;
    static FakeScheduler *local_;
    static FakeScheduler *tcp_;
    static int port_;
    std::string modulePath_;
    unsigned char buf_[1024];
};

TempDir *SpoolerSweep::dir_ = nullptr;
FakeScheduler *SpoolerSweep::local_ = nullptr;
FakeScheduler *SpoolerSweep::tcp_ = nullptr;
int SpoolerSweep::port_ = 0;

TEST_F(SpoolerSweep, EveryFailedSystemCallOfALookupGivesItsDocumentedAnswer)
{
    ASSERT_TRUE(qpitest::LoopbackReady(port_));
    const std::string servers[] = {local_->socket_path(),
                                   "127.0.0.1:" + std::to_string(port_)};
    for (const std::string &server : servers) {
        SCOPED_TRACE(server);
        qpitest::ServerIs(server);
        // The reference: whole, its calls counted. Twice first, so that
        // whatever the C library sets up on its first use is set.
        QPI_DWORD needed = 0;
        unsigned long lastError = 0;
        for (int i = 0; i < 2; i++) {
            Prepare();
            ASSERT_EQ(Lookup(&needed, &lastError), 1);
        }
        const QPI_DWORD required = needed;
        long calls[kSysKindCount];
        for (SysKind kind : kSysKinds)
            calls[static_cast<int>(kind)] = SysFaultCalls(kind);
        EXPECT_GT(calls[static_cast<int>(SysKind::kSocket)], 0);
        EXPECT_GT(calls[static_cast<int>(SysKind::kRecv)], 0);
        EXPECT_EQ(calls[static_cast<int>(SysKind::kGetaddrinfo)] > 0,
                  server[0] != '/');
        Sweep(server, calls, required);
        if (HasFatalFailure())
            return;
    }
}

// Every block a lookup by printer name takes from the platform, failed in
// turn: the printer's handle and driver name, the request and the answer's
// buffer, and the lookup's own. Each fails the lookup, before or after its
// size is known, and leaves nothing held.
TEST_F(SpoolerSweep, EveryFailedBlockOfALookupByPrinterNameFailsIt)
{
    qpitest::ServerIs(local_->socket_path());
    Prepare();
    QPI_DWORD needed = 0;
    unsigned long lastError = 0;
    ASSERT_EQ(Lookup(&needed, &lastError), 1);
    const QPI_DWORD required = needed;
    const long blocks = FaultCalls(FaultKind::kAlloc);
    // The lookup's own and, in each of its two questions, the printer's
    // handle, its driver name and the exchange's buffers.
    ASSERT_GT(blocks, 2 * 3);
    for (long n = 1; n <= blocks; n++) {
        SCOPED_TRACE("block " + std::to_string(n));
        Prepare();
        const ProcessResources before = CurrentResources();
        FaultFailAllocation(n);
        int r = Lookup(&needed, &lastError);
        const ProcessResources after = CurrentResources();
        ASSERT_EQ(r, -1);
        ASSERT_TRUE(needed == 100u || needed == required) << needed;
        ASSERT_EQ(FaultOutstandingBlocks(), 0);
        ASSERT_EQ(FaultOpenPrinters(), 0);
        ASSERT_EQ(after.descriptors, before.descriptors);
        ASSERT_EQ(after.heapBytes, before.heapBytes);
    }
}

// Names no CUPS printer can have are refused without a question to the
// scheduler; the others are asked, whatever their bytes, and a scheduler
// that cannot be reached in time, or at all, is not waited for.
TEST_F(SpoolerSweep, PrinterNamesAndCallsThatNeedNoQuestion)
{
    qpitest::ServerIs(local_->socket_path());
    const std::string tooLong(128, 'p');
    for (const char *name : {"a b", "a/b", "a\\b", "a?b", "a#b", "a'b", "a\"b",
                             "a\x7f", "a\tb", tooLong.c_str()}) {
        SCOPED_TRACE(name);
        Prepare();
        PlatSpoolerCall call = SpoolerCall(PlatClockMs() + kSpoolerBoundMs);
        PlatPrinter *printer = nullptr;
        EXPECT_EQ(PlatOpenPrinter(name, &call, &printer), 0);
        EXPECT_EQ(PlatLastError(), kErrorInvalidPrinterName);
        EXPECT_EQ(SysFaultCalls(SysKind::kSocket), 0);
    }
    // Every byte the URI must percent-encode, and the longest name.
    const std::string longest(127, 'p');
    for (const char *name :
         {"Office-1.2_x~", "B\xc3\xbcro+Druck%20", longest.c_str()}) {
        SCOPED_TRACE(name);
        Prepare();
        PlatSpoolerCall call = SpoolerCall(PlatClockMs() + kSpoolerBoundMs);
        PlatPrinter *printer = nullptr;
        EXPECT_EQ(PlatOpenPrinter(name, &call, &printer), 1);
        PlatClosePrinter(printer);
    }
    // A call whose time is up asks nothing; one with time to spare beyond
    // what a wait can take is answered.
    Prepare();
    PlatSpoolerCall spent = SpoolerCall(PlatClockMs());
    PlatPrinter *printer = nullptr;
    EXPECT_EQ(PlatOpenPrinter("qpi-plain", &spent, &printer), 0);
    EXPECT_EQ(SysFaultCalls(SysKind::kSocket), 0);
    PlatSpoolerCall ample = SpoolerCall(PlatClockMs() + (1ull << 40));
    EXPECT_EQ(PlatOpenPrinter("qpi-plain", &ample, &printer), 1);
    // The record: no place for its size, or too little room.
    char record[256];
    unsigned long needed = 0;
    EXPECT_EQ(PlatGetPrinterLevel2(printer, record, sizeof record, nullptr), 0);
    EXPECT_EQ(PlatLastError(), kErrorInvalidParameter);
    EXPECT_EQ(PlatGetPrinterLevel2(printer, record, 1, &needed), 0);
    EXPECT_EQ(PlatLastError(), kErrorInsufficientBuffer);
    EXPECT_GT(needed, 1u);
    PlatClosePrinter(printer);
    // A socket path longer than a unix address holds cannot be reached.
    const std::string deep = "/" + std::string(200, 'd');
    qpitest::ServerIs(deep);
    Prepare();
    PlatSpoolerCall call = SpoolerCall(PlatClockMs() + kSpoolerBoundMs);
    EXPECT_EQ(PlatOpenPrinter("qpi-plain", &call, &printer), 0);
    EXPECT_EQ(PlatLastError(), kErrorServerUnavailable);
    EXPECT_EQ(SysFaultCalls(SysKind::kSocket), 0);
    qpitest::ServerIs(local_->socket_path());
    EXPECT_EQ(FaultOpenPrinters(), 0);
}

// What the scheduler's answer says decides the lookup: an IPP status
// other than success is the failure it names, and a make-and-model that
// is no text (or none) is a printer without a driver name.
TEST_F(SpoolerSweep, TheAnswersStatusAndValueTagDecide)
{
    const struct {
        const char *mode;
        int result;
        unsigned long lastError; // checked when nonzero
    } cases[] = {
        {"ipp-status-0x0406", -1, kErrorInvalidPrinterName},
        {"ipp-status-0x0401", -1, kErrorAccessDenied},
        {"ipp-status-0x0403", -1, kErrorAccessDenied},
        {"ipp-status-0x0502", -1, kErrorServerUnavailable},
        {"ipp-status-0x0500", -1, kErrorGenFailure},
        {"model-tag-0x42", 1, 0}, // name
        {"model-tag-0x44", 0, 0}, // keyword: no driver name
        {"model-none", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        FakeScheduler fake(c.mode, dir_->str());
        ASSERT_TRUE(fake.Ready());
        qpitest::ServerIs(fake.socket_path());
        Prepare();
        QPI_DWORD needed = 0;
        unsigned long lastError = 0;
        EXPECT_EQ(Lookup(&needed, &lastError), c.result);
        EXPECT_EQ(needed, c.result == 1 ? needed : 100u);
        if (c.lastError != 0) {
            EXPECT_EQ(lastError, c.lastError);
        }
        EXPECT_EQ(FaultOpenPrinters(), 0);
    }
    qpitest::ServerIs(local_->socket_path());
}

} // namespace
