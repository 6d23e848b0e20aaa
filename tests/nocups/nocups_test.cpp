// The library on a system without libcups: the backend here is built to
// open a library name that is never installed. Asking the spooler then
// fails at once like an unreachable scheduler, with its own last error,
// and qpi-info says in one line why.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "fault_platform.h"
#include "spooler_call.h"
#include "os.h"
#include "platform/platform.h"
#include "platform/cups/libcups.h"
#include "query/query.h"
#include "spooler/spooler.h"

namespace {

using namespace qpi;

const std::string kLine = "libcups could not be loaded: ";

TEST(NoLibcups, EveryPrinterOpenFailsWithModuleNotFound)
{
    FaultReset();
    for (const char *name : {"qpi-plain", "qpi-plain", "other"}) {
        PlatPrinter *printer = nullptr;
        errno = 0;
        EXPECT_EQ(PlatOpenPrinter(name, qpitest::OneCall(), &printer), 0)
            << name;
        EXPECT_EQ(printer, nullptr) << name;
        EXPECT_EQ(PlatLastError(), kErrorModNotFound) << name;
    }
    EXPECT_EQ(FaultOpenPrinters(), 0);
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
}

TEST(NoLibcups, LookupWithoutDriverNameIsMinusOneWith100)
{
    FaultReset();
    for (QPI_DWORD cb : {0u, 512u}) {
        unsigned char buf[512];
        QPI_DWORD needed = 0;
        EXPECT_EQ(
            CollectInfo("qpi-plain", nullptr, cb ? buf : nullptr, cb, &needed),
            -1);
        EXPECT_EQ(needed, 100u);
    }
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
}

TEST(NoLibcups, LoaderKeepsTheReason)
{
    os::CupsApi api;
    EXPECT_FALSE(os::LoadCups(&api));
    std::string why = os::CupsLoadError();
    EXPECT_NE(why.find(QPI_LIBCUPS_NAME), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

TEST(NoLibcups, ToolSaysSoInOneLine)
{
    try {
        qpiinfo::ListPrinters();
        ADD_FAILURE() << "the printers were listed without libcups";
    } catch (const qpiinfo::Unavailable &e) {
        std::string what = e.what();
        EXPECT_EQ(what.rfind(kLine, 0), 0u) << what;
        EXPECT_NE(what.find(QPI_LIBCUPS_NAME), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }

    // After a failed lookup, the last error leads to the same line.
    PlatPrinter *printer = nullptr;
    ASSERT_EQ(PlatOpenPrinter("qpi-plain", qpitest::OneCall(), &printer), 0);
    std::optional<std::string> problem = qpiinfo::SpoolerLoadProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->rfind(kLine, 0), 0u) << *problem;
    EXPECT_NE(problem->find(QPI_LIBCUPS_NAME), std::string::npos) << *problem;

    // Any other failure is not put down to libcups.
    errno = ECONNREFUSED;
    EXPECT_FALSE(qpiinfo::SpoolerLoadProblem().has_value());
}

} // namespace
