// The backend's own services, called directly: the null-argument contract
// that both backends share, and on POSIX the translation between errno and
// the Windows error numbers callers read back.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/platform.h"
#ifndef _WIN32
#include "platform/sys/error.h"
#endif

namespace {

using namespace qpi;

// Leaves a last error other than kErrorInvalidParameter: a profile read of
// a file that is not there.
void SetOtherLastError()
{
    char buf[8];
    os::PlatReadProfileString("Install", "DRVNAME", "", buf, sizeof buf,
                              "qpi-no-such-directory/Q_P00001.DAT");
    ASSERT_NE(os::PlatLastError(), kErrorInvalidParameter);
}

TEST(Backend, NullArgumentsFailWithInvalidParameter)
{
    char buf[kMaxPath];
    PlatFindEntry entry;
    PlatPrinter *printer = nullptr;
    unsigned long needed = 0;
    int module = 0;
    // A deadline that cannot pass during the test: no wait is involved.
    PlatSpoolerCall call = SpoolerCall(os::PlatClockMs() + kSpoolerBoundMs);
    const struct {
        const char *call;
        std::function<bool()> fails;
    } cases[] = {
        {"GetModuleFileName(null module)",
         [&] {
             return os::PlatGetModuleFileName(nullptr, buf, sizeof buf) == 0;
         }},
        {"GetModuleFileName(null buffer)",
         [&] { return os::PlatGetModuleFileName(&module, nullptr, 8) == 0; }},
        {"GetModuleFileName(capacity 0)",
         [&] { return os::PlatGetModuleFileName(&module, buf, 0) == 0; }},
        {"FindFirst(null pattern)",
         [&] { return os::PlatFindFirst(nullptr, &entry) == nullptr; }},
        {"FindFirst(null entry)",
         [&] { return os::PlatFindFirst("*", nullptr) == nullptr; }},
        {"FindNext(null search)",
         [&] { return os::PlatFindNext(nullptr, &entry) == 0; }},
        {"ReadProfileString(null buffer)",
         [&] {
             return os::PlatReadProfileString("s", "k", "d", nullptr, 8, "f") ==
                    0;
         }},
        {"ReadProfileString(size 0)",
         [&] {
             return os::PlatReadProfileString("s", "k", "d", buf, 0, "f") == 0;
         }},
        {"FileOpen(null path)",
         [&] { return os::PlatFileOpen(nullptr) == nullptr; }},
        {"OpenPrinter(null name)",
         [&] { return os::PlatOpenPrinter(nullptr, &call, &printer) == 0; }},
        {"OpenPrinter(null out)",
         [&] {
             return os::PlatOpenPrinter("qpi-printer", &call, nullptr) == 0;
         }},
        {"GetPrinterLevel2(null printer)",
         [&] {
             return os::PlatGetPrinterLevel2(nullptr, buf, sizeof buf,
                                             &needed) == 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        SetOtherLastError();
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(os::PlatLastError(), kErrorInvalidParameter);
    }
    EXPECT_EQ(printer, nullptr);
}

#ifndef _WIN32
// Every Windows number the backend sets comes back as itself, and the
// errnos of the system calls read back as the numbers callers expect.
TEST(Backend, ErrorNumbersTravelAsErrnoAndBack)
{
    for (unsigned long error :
         {kErrorAccessDenied, kErrorNotEnoughMemory, kErrorTooManyOpenFiles,
          kErrorGenFailure, kErrorInvalidParameter, kErrorInsufficientBuffer,
          kErrorServerUnavailable, kErrorInvalidPrinterName, kErrorFileNotFound,
          kErrorFilenameTooLong, kErrorBadNetPath, kErrorTimeout}) {
        EXPECT_EQ(os::Fail(error), 0);
        EXPECT_EQ(os::PlatLastError(), error) << error;
    }
    // A number without an errno of its own is a general failure.
    os::Fail(kErrorOutOfMemory + 1000);
    EXPECT_EQ(os::PlatLastError(), kErrorGenFailure);

    const struct {
        int code;
        unsigned long error;
        bool exhaustion;
    } errnos[] = {
        {0, 0, false},
        {ENOMEM, kErrorNotEnoughMemory, true},
        {EMFILE, kErrorTooManyOpenFiles, true},
        {ENFILE, kErrorTooManyOpenFiles, true},
        {EACCES, kErrorAccessDenied, false},
        // What is not there is a file's absence, as on Windows; a printer
        // the spooler does not know is set by the printer's own path.
        {ENOENT, kErrorFileNotFound, false},
        {ENAMETOOLONG, kErrorFilenameTooLong, false},
        {EXDEV, kErrorGenFailure, false},
    };
    for (const auto &e : errnos) {
        EXPECT_EQ(os::ErrorOfErrno(e.code), e.error) << e.code;
        EXPECT_EQ(os::IsExhaustionErrno(e.code), e.exhaustion) << e.code;
        errno = e.code;
        EXPECT_EQ(os::PlatLastError(), e.error) << e.code;
    }
}

// A library path of 260 characters or more is cut, and says so as the
// Windows call does: the result is the capacity, the last error 122.
TEST(Backend, CutModulePathLeavesInsufficientBuffer)
{
    for (std::size_t length : {kMaxPath - 1, kMaxPath, kMaxPath + 40}) {
        std::string path = "/" + std::string(length - 1, 'd');
        char buf[kMaxPath];
        errno = 0;
        unsigned long n = os::PlatGetModuleFileName(path.data(), buf, kMaxPath);
        if (length < kMaxPath) {
            EXPECT_EQ(n, length);
            EXPECT_EQ(os::PlatLastError(), 0u);
        } else {
            EXPECT_EQ(n, kMaxPath) << length;
            EXPECT_EQ(os::PlatLastError(), kErrorInsufficientBuffer) << length;
        }
    }
}
#endif

} // namespace
