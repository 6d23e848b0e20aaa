// Every system call the POSIX backend makes below the services during a
// lookup, failed in turn with each errno it can give: the lookup must give
// the answer its documentation gives for that failure, with the last error
// it names, and leave no descriptor, mapping, heap byte, block, file or
// search behind.
//
// Where a call is made decides what its failure means, so the reference
// run logs, for each call, the service it was made in: the search, a
// DRVNAME read, or a component read of the measuring or the copying pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "desc_files.h"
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
using qpitest::ProcessResources;
using qpitest::TempDir;
using qpitest::WriteFile;

// The errnos each call is failed with: those its manual lists that the
// backend treats apart, the exhaustion ones among them.
std::vector<int> ErrnosOf(SysKind kind)
{
    switch (kind) {
    case SysKind::kOpen:
        return {ENOENT, EACCES, EMFILE, ENFILE, ENOMEM};
    case SysKind::kFstat:
        return {EIO, ENOMEM};
    case SysKind::kRead:
        return {EIO, EINTR};
    case SysKind::kOpendir:
        return {EACCES, EMFILE, ENFILE, ENOMEM};
    case SysKind::kReaddir:
        return {ENOENT, ENOMEM};
    case SysKind::kFstatat:
        return {ENOENT, EACCES, ENOMEM};
    case SysKind::kClose:
    case SysKind::kClosedir:
        return {EIO};
    default:
        return {}; // the spooler's calls: see spooler_sweep_test.cpp
    }
}

// The calls of a lookup that does not ask the spooler.
constexpr SysKind kLookupKinds[] = {SysKind::kOpen,    SysKind::kFstat,
                                    SysKind::kRead,    SysKind::kClose,
                                    SysKind::kOpendir, SysKind::kReaddir,
                                    SysKind::kFstatat, SysKind::kClosedir};

bool Exhausted(int error)
{
    return os::IsExhaustionErrno(error);
}

// What a lookup is to give.
struct Outcome {
    int result;
    bool sizeKnown;          // *pcbNeeded is the record's size, not 100
    unsigned long lastError; // checked when nonzero
};

class SyscallSweep : public ::testing::Test {
  protected:
    void SetUp() override
    {
        modulePath_ = dir_.file("libr_ediv32.so");
        // Two and a half blocks of comments in front of the match, so that
        // each of its reads takes more than one block and can fail at each.
        std::string comments;
        while (comments.size() < kFileBlockSize * 5 / 2)
            comments += "; comment line of no consequence\n";
        WriteFile(dir_.file("Q_P00001.DAT"),
                  DescFile("Other Laser", "o", "e", "t", "c"));
        // The match is reached through a symlink, which the search has to
        // look up (fstatat) to see that it is a file.
        WriteFile(dir_.file("acme.txt"),
                  comments +
                      DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
        ASSERT_EQ(symlink("acme.txt", dir_.file("Q_P00002.DAT").c_str()), 0);
    }
    void TearDown() override
    {
        SysFaultReset();
        FaultReset();
    }

    int Lookup(QPI_DWORD *needed, bool probe = false)
    {
        std::memset(buf_, 0xAB, sizeof buf_);
        *needed = 0;
        return CollectInfo("P", "Acme Laser", probe ? nullptr : buf_,
                           probe ? 0 : sizeof buf_, needed);
    }

    void Prepare()
    {
        SysFaultReset();
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
    }

    // What failing the call of `record` with `error` is to give. `log` is
    // the reference run's, `at` the record's place in it.
    Outcome Expected(int at, int error) const
    {
        const SysCallRecord &record = log_[at];
        const Outcome whole = {1, true, 0};
        // A descriptor is released whether or not its close reports an
        // error, and an interrupted read is read again.
        if (record.kind == SysKind::kClose ||
            record.kind == SysKind::kClosedir ||
            (record.kind == SysKind::kRead && error == EINTR))
            return whole;
        EXPECT_TRUE(record.inService) << "a call outside every service";
        const Outcome exhausted = {-1, false, os::ErrorOfErrno(error)};
        switch (record.service) {
        case FaultKind::kFindFirst:
            if (Exhausted(error))
                return exhausted;
            if (record.kind == SysKind::kReaddir) {
                // The listing ends here: whole if the match, the one entry
                // looked up, was listed before.
                for (int i = 0; i < at; i++)
                    if (log_[i].kind == SysKind::kFstatat)
                        return whole;
            }
            // No directory to list, or the match taken for gone.
            return {0, false, 0};
        case FaultKind::kReadProfileString:
            if (Exhausted(error))
                return exhausted;
            // The file reads as naming no driver: harmless unless it is
            // the match, the last file read.
            return record.serviceCall == profileReads_ ? Outcome{0, false, 0}
                                                       : whole;
        case FaultKind::kFileOpen:
        case FaultKind::kFileRead:
            // A component cannot be read; once the size is reported, the
            // copy pass fails with it.
            return {-1, record.serviceCall > measured_[Index(record.service)],
                    0};
        default:
            ADD_FAILURE() << "a call in " << FaultKindName(record.service)
                          << ": give it its meaning here";
            return whole;
        }
    }

    static int Index(FaultKind kind) { return static_cast<int>(kind); }

    TempDir dir_;
    std::string modulePath_;
    unsigned char buf_[1024];
    std::vector<SysCallRecord> log_;
    long measured_[kFaultKindCount] = {};
    long profileReads_ = 0;
};

TEST_F(SyscallSweep, EveryFailedSystemCallOfALookupGivesItsDocumentedAnswer)
{
    // The measuring pass alone: a size probe.
    Prepare();
    QPI_DWORD needed = 0;
    ASSERT_EQ(Lookup(&needed, true), -1);
    const QPI_DWORD required = needed;
    for (int k = 0; k < kFaultKindCount; k++)
        measured_[k] = FaultCalls(static_cast<FaultKind>(k));

    // The whole lookup, logged.
    Prepare();
    SysFaultStartLog();
    ASSERT_EQ(Lookup(&needed), 1);
    ASSERT_EQ(needed, required);
    ASSERT_LT(SysFaultLogSize(), kSysLogCapacity);
    for (int i = 0; i < SysFaultLogSize(); i++)
        log_.push_back(SysFaultLogEntry(i));
    long calls[kSysKindCount];
    for (SysKind kind : kSysKinds)
        calls[static_cast<int>(kind)] = SysFaultCalls(kind);
    profileReads_ = FaultCalls(FaultKind::kReadProfileString);
    EXPECT_EQ(profileReads_, 2);
    // Every kind of the lookup is reached, more than one read of the match
    // each time, and nothing else.
    for (SysKind kind : kSysKinds) {
        bool lookup =
            std::find(std::begin(kLookupKinds), std::end(kLookupKinds), kind) !=
            std::end(kLookupKinds);
        EXPECT_EQ(calls[static_cast<int>(kind)] > 0, lookup)
            << SysKindName(kind);
    }
    EXPECT_GT(calls[static_cast<int>(SysKind::kRead)],
              2 * measured_[Index(FaultKind::kFileOpen)]);

    long attempts = 0;
    qpitest::SweepEachCall(
        kLookupKinds,
        [&](SysKind kind) { return calls[static_cast<int>(kind)]; }, ErrnosOf,
        [&](SysKind kind, long n, int error) {
            // The place of the n-th call of `kind` in the log.
            int at = 0;
            for (long seen = 0; at < static_cast<int>(log_.size()); at++)
                if (log_[at].kind == kind && ++seen == n)
                    break;
            SCOPED_TRACE(std::string(SysKindName(kind)) + " " +
                         std::to_string(n) + " fails with " +
                         std::strerror(error));
            const Outcome want = Expected(at, error);
            Prepare();
            const ProcessResources before = CurrentResources();
            SysFaultFail(kind, n, error);
            int r = Lookup(&needed);
            unsigned long lastError = PlatLastError();
            const ProcessResources after = CurrentResources();
            ++attempts;
            ASSERT_GE(SysFaultCalls(kind), n); // the failure was reached
            ASSERT_EQ(r, want.result);
            ASSERT_EQ(needed,
                      want.result == 1 || want.sizeKnown ? required : 100u);
            if (want.result == 1) {
                QPI_INFO_1 info;
                std::memcpy(&info, buf_, sizeof info);
                ASSERT_STREQ(info.pFileName, "Q_P00002.DAT");
                ASSERT_STREQ(info.pRcvEntry, "rcv");
            }
            if (want.lastError != 0) {
                ASSERT_EQ(lastError, want.lastError);
            }
            ASSERT_EQ(FaultOutstandingBlocks(), 0);
            ASSERT_EQ(FaultOpenHandles(), 0);
            ASSERT_EQ(after.descriptors, before.descriptors);
            ASSERT_EQ(after.mappings, before.mappings);
            ASSERT_EQ(after.heapBytes, before.heapBytes);
        });
    EXPECT_GT(attempts, 20);
}

} // namespace
