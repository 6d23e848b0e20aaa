// The DLL's lookup in a directory whose inode numbers are over 32 bits,
// which Wine lists through the Linux directory calls. tests/win32/xino.sh
// makes such a directory (an overlay in a mount namespace of its own),
// puts the DLL and a description file in it and runs this test with the
// directory in QPI_TEST_XINO_DIR; run any other way, it is skipped.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "r_ediv32.h"

namespace {

TEST(DllXino, FindsItsFileInADirectoryWithInodeNumbersOver32Bits)
{
    const char *dir = std::getenv("QPI_TEST_XINO_DIR");
    if (dir == nullptr || *dir == '\0')
        GTEST_SKIP() << "run by tests/win32/xino.sh";
    const std::string path = std::string(dir) + "\\R_EDIV32.DLL";
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path << ": error " << GetLastError();
    auto fn = reinterpret_cast<PFN_QPI_GETINFO>(
        reinterpret_cast<void *>(GetProcAddress(module, "QPI_GetInfo")));
    ASSERT_NE(fn, nullptr);
    unsigned char buf[512];
    QPI_DWORD needed = 0;
    EXPECT_EQ(fn("P", "Xino Driver", 1, buf, sizeof buf, &needed), QPI_OK);
    EXPECT_STREQ(reinterpret_cast<const QPI_INFO_1 *>(buf)->pRunEntry,
                 "xino.exe");
    FreeLibrary(module);
}

} // namespace
