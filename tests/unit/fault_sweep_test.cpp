// Every platform call of a successful lookup, failed in turn: each failure
// must give the answer a lookup gives when that service fails (with 100
// behind pcbNeeded while the size is not known yet, the required size once
// it is) and leave no block, file, search or printer held. A search or
// profile read fails once as "nothing there" and once for each way of
// running out of memory or file handles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "desc_files.h"
#include "fault_platform.h"
#include "platform/platform.h"
#include "query/query.h"
#include "sweep.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

const FaultPrinter kSpooler = {0, 0, 0, 0, 0, "Acme Laser"};

int Index(FaultKind kind)
{
    return static_cast<int>(kind);
}

// The last errors a failed search or profile read leaves: 0 for the fault
// layer's "nothing there", then no memory (both numbers) and no handles.
const unsigned long kSearchErrors[] = {
    0, kErrorNotEnoughMemory, kErrorOutOfMemory, kErrorTooManyOpenFiles};
const unsigned long kNoChoice[] = {0};

// The errors a failure of `kind` is tried with.
std::vector<unsigned long> ErrorsOf(FaultKind kind)
{
    bool search = kind == FaultKind::kFindFirst ||
                  kind == FaultKind::kFindNext ||
                  kind == FaultKind::kReadProfileString;
    if (search)
        return {std::begin(kSearchErrors), std::end(kSearchErrors)};
    return {std::begin(kNoChoice), std::end(kNoChoice)};
}

std::string Describe(FaultKind kind, long n, unsigned long error)
{
    std::string text =
        std::string(FaultKindName(kind)) + " " + std::to_string(n);
    if (error != 0)
        text += ", error " + std::to_string(error);
    return text;
}

// What the failure of one service means for a lookup: -1 when the library
// cannot read what it must, 0 when it sees no description file naming the
// driver (no search, no DRVNAME), unless the search or read ran out of
// memory or file handles: what it did not see may name the driver. No
// default: a new service must be given its meaning here.
int Expected(FaultKind kind, unsigned long error)
{
    switch (kind) {
    case FaultKind::kFindFirst:
    case FaultKind::kFindNext:
    case FaultKind::kReadProfileString:
        return IsResourceExhaustion(error) ? -1 : 0;
    case FaultKind::kGetModuleFileName:
    case FaultKind::kAlloc:
    case FaultKind::kFileOpen:
    case FaultKind::kFileRead:
    case FaultKind::kOpenPrinter:
    case FaultKind::kGetPrinterLevel2:
        return -1;
    }
    return -1;
}

class FaultSweep : public ::testing::Test {
  protected:
    void SetUp() override
    {
        modulePath_ = dir_.str() + PlatPathSeparator() + "libr_ediv32";
        Prepare();
    }
    void TearDown() override { FaultReset(); }

    // Fresh counters, the module path, and the stand-in spooler.
    void Prepare()
    {
        FaultReset();
        FaultSetModulePath(modulePath_.c_str());
        FaultSetPrinter(&kSpooler);
    }

    // A lookup with the driver name given, or asked of the spooler; a
    // size probe passes no buffer.
    int Lookup(bool bySpooler, QPI_DWORD *needed, bool probe = false)
    {
        std::memset(buf_, 0xAB, sizeof buf_);
        *needed = 0;
        return CollectInfo("P", bySpooler ? nullptr : "Acme Laser",
                           probe ? nullptr : buf_, probe ? 0 : sizeof buf_,
                           needed);
    }

    // Every service's calls since the last Prepare.
    struct Calls {
        long of[kFaultKindCount];
        long operator()(FaultKind kind) const { return of[Index(kind)]; }
    };
    static Calls CountCalls()
    {
        Calls calls;
        for (FaultKind kind : kFaultKinds)
            calls.of[Index(kind)] = FaultCalls(kind);
        return calls;
    }

    // Each call of `kinds` that `calls` counts, failed in turn with each of
    // its errors: check(kind, n, error, result, needed) judges the lookup.
    template <typename Kinds, typename Check>
    void Sweep(const Kinds &kinds, const Calls &calls, bool bySpooler,
               Check check)
    {
        qpitest::SweepEachCall(
            kinds, calls, ErrorsOf,
            [&](FaultKind kind, long n, unsigned long error) {
                Prepare();
                FaultFail(kind, n);
                FaultSetFailError(kind, error);
                QPI_DWORD needed = 0;
                int r = Lookup(bySpooler, &needed);
                SCOPED_TRACE(Describe(kind, n, error) +
                             (bySpooler ? ", by spooler" : ", by driver"));
                check(kind, n, error, r, needed);
                ASSERT_EQ(FaultOutstandingBlocks(), 0);
                ASSERT_EQ(FaultOpenHandles(), 0);
            });
    }

    void ExpectRecord(const char *file) const
    {
        QPI_INFO_1 info;
        std::memcpy(&info, buf_, sizeof info);
        EXPECT_STREQ(info.pFileName, file);
        EXPECT_STREQ(info.pRunEntry, "run.exe");
        EXPECT_STREQ(info.pRcvEntry, "rcv");
    }

    TempDir dir_;
    std::string modulePath_;
    unsigned char buf_[1024];
};

// The one description file of the directory names the driver: whatever
// fails, the lookup cannot succeed.
TEST_F(FaultSweep, EveryFailureOfAOneFileLookupFailsIt)
{
    // Two and a half blocks of comments in front, so that each read of the
    // file takes three blocks and a read can fail at each of them.
    std::string comments;
    while (comments.size() < kFileBlockSize * 5 / 2)
        comments += "; comment line of no consequence\n";
    WriteFile(dir_.file("Q_P00001.DAT"),
              comments +
                  DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
    for (bool bySpooler : {false, true}) {
        // Calls up to the required size: those of a size probe.
        Prepare();
        QPI_DWORD needed = 0;
        ASSERT_EQ(Lookup(bySpooler, &needed, true), -1);
        const QPI_DWORD required = needed;
        const Calls measured = CountCalls();

        Prepare();
        ASSERT_EQ(Lookup(bySpooler, &needed), 1);
        ASSERT_EQ(needed, required);
        ExpectRecord("Q_P00001.DAT");
        const Calls calls = CountCalls();
        EXPECT_GE(calls(FaultKind::kFileRead), 8 * 3); // 8 reads
        EXPECT_EQ(calls(FaultKind::kOpenPrinter), bySpooler ? 2 : 0);

        Sweep(kFaultKinds, calls, bySpooler,
              [&](FaultKind kind, long n, unsigned long error, int r,
                  QPI_DWORD got) {
                  // The copy pass fails with the size already reported.
                  const bool copying = n > measured(kind);
                  ASSERT_EQ(r, copying ? -1 : Expected(kind, error));
                  ASSERT_EQ(got, copying ? required : 100u);
              });
    }
}

// Two files before the match: a failure while a file that does not name
// the driver is looked at may leave the lookup whole, but never half done;
// running out of memory or handles anywhere in the search fails it.
TEST_F(FaultSweep, FailuresOfAManyFileLookupGiveWholeAnswersOnly)
{
    WriteFile(dir_.file("Q_P00001.DAT"),
              DescFile("Other Laser", "other", "e", "t", "c"));
    WriteFile(dir_.file("Q_P00002.DAT"), "; no [Install] here\n");
    WriteFile(dir_.file("Q_P00003.DAT"),
              DescFile("Acme Laser", "run.exe", "env", "tms", "rcv"));
    Prepare();
    QPI_DWORD needed = 0;
    ASSERT_EQ(Lookup(false, &needed), 1);
    const QPI_DWORD required = needed;
    const Calls calls = CountCalls();
    EXPECT_EQ(calls(FaultKind::kFindNext), 2);

    int whole = 0;
    Sweep(kFaultKinds, calls, false,
          [&](FaultKind, long, unsigned long error, int r, QPI_DWORD got) {
              if (IsResourceExhaustion(error)) {
                  EXPECT_EQ(r, -1);
                  EXPECT_EQ(got, 100u);
              } else if (r == 1) {
                  ++whole;
                  EXPECT_EQ(got, required);
                  ExpectRecord("Q_P00003.DAT");
              } else if (r == -1) {
                  EXPECT_TRUE(got == 100u || got == required) << got;
              } else {
                  EXPECT_EQ(r, 0);
                  EXPECT_EQ(got, 100u);
              }
          });
    // Failing the DRVNAME read of the first two files as "no such file" is
    // harmless.
    EXPECT_EQ(whole, 2);
}

// Forty files, the last of them the match: the failure of any block, and
// any search or DRVNAME read that runs out of memory or handles, fails the
// lookup. None of them may read as "no file names the driver".
TEST_F(FaultSweep, NoFailureOfAFortyFileLookupReadsAsNoMatch)
{
    constexpr int kFiles = 40;
    for (int i = 1; i <= kFiles; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "Q_P%05d.DAT", i);
        WriteFile(dir_.file(name),
                  i == kFiles
                      ? DescFile("Acme Laser", "run.exe", "env", "tms", "rcv")
                      : DescFile("Other Laser " + std::to_string(i), "o", "e",
                                 "t", "c"));
    }
    Prepare();
    QPI_DWORD needed = 0;
    ASSERT_EQ(Lookup(false, &needed), 1);
    ExpectRecord("Q_P00040.DAT");
    const QPI_DWORD required = needed;
    const Calls calls = CountCalls();
#ifndef _WIN32
    // The search's list holds a block for each name: the sweep reaches the
    // backend's blocks, not only the core's. (The Windows search keeps its
    // memory to itself.)
    EXPECT_GT(calls(FaultKind::kAlloc), kFiles);
#endif
    EXPECT_EQ(calls(FaultKind::kReadProfileString), kFiles);
    EXPECT_EQ(calls(FaultKind::kFindNext), kFiles - 1);

    // A block's failure fails the lookup whatever the error, a search's or
    // read's when it runs out of memory or handles (otherwise it may leave
    // the lookup whole: see above); none leaves anything held.
    const FaultKind kinds[] = {FaultKind::kAlloc, FaultKind::kFindFirst,
                               FaultKind::kFindNext,
                               FaultKind::kReadProfileString};
    Sweep(kinds, calls, false,
          [&](FaultKind kind, long, unsigned long error, int r, QPI_DWORD got) {
              if (kind != FaultKind::kAlloc && !IsResourceExhaustion(error))
                  return;
              ASSERT_EQ(r, -1);
              ASSERT_TRUE(got == 100u || got == required) << got;
          });
}

} // namespace
