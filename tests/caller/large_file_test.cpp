// Files and directories past the 32-bit limits of the file calls, through
// the built library on Linux: a description file of 2 GiB and more, and a
// directory whose entries have inode numbers over 32 bits. A 32-bit build
// without large-file calls finds neither. (On Windows the system's profile
// reader takes the whole file into memory for DRVNAME, which a 32-bit
// process cannot hold; the DLL's own reads of such a file are tested with
// the backend, in file_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desc_files.h"
#include "library_loader.h"
#include "r_ediv32.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qpitest::DescFile;
using qpitest::Library;
using qpitest::TempDir;
using qpitest::WriteFile;

constexpr std::uintmax_t kPast2GiB = (std::uintmax_t{1} << 31) + 1;

// Looks `driver` up through the library at `path`; the run entry found,
// or "result N" when the lookup did not succeed.
std::string RunEntryOf(const std::string &path, const char *driver)
{
    Library lib(path);
    if (lib.fn() == nullptr)
        return "not loaded: " + lib.error();
    unsigned char buf[1024];
    QPI_DWORD needed = 0;
    int result = lib.fn()("P", driver, 1, buf, sizeof buf, &needed);
    if (result != QPI_OK)
        return "result " + std::to_string(result);
    return reinterpret_cast<const QPI_INFO_1 *>(buf)->pRunEntry;
}

// A sparse file of 2 GiB + 1 byte whose section and entries come first:
// the library opens it, learns its size and reads it as any other.
TEST(CallerLargeFile, AFileOfMoreThan2GiBIsRead)
{
    TempDir dir{"qpi-large"};
    const std::string file = dir.file("Q_P00001.DAT");
    WriteFile(file, DescFile("Large Driver", "large.exe", "e", "t", "c"));
    std::error_code ec;
    fs::resize_file(file, kPast2GiB, ec);
    if (ec || fs::file_size(file, ec) != kPast2GiB)
        GTEST_SKIP() << "no sparse file of 2 GiB + 1 here: " << ec.message();
    fs::copy_file(QPI_LIBRARY_PATH, dir.file(QPI_LIBRARY_NAME));
    EXPECT_EQ(RunEntryOf(dir.file(QPI_LIBRARY_NAME), "Large Driver"),
              "large.exe");
}

// The child's exit when the overlay cannot be had: not root, no mount
// namespaces, no overlay file system, or no inode number over 32 bits.
constexpr int kCannot = 77;

// In a mount namespace of its own: the library and a description file in
// the lower layer of an overlay whose layers lie on two file systems, with
// xino, so that their inode numbers carry the layer above bit 32. Returns
// the child's exit: 0 when the lookup found the file, kCannot, or 1.
int LookUpThroughOverlay(const TempDir &dir)
{
    // The type is not looked at for a change of propagation; named all the
    // same, so that no argument is null (Valgrind reads each).
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0)
        return kCannot;
    const fs::path lowerFs = dir.path() / "a", upperFs = dir.path() / "b",
                   merged = dir.path() / "m";
    for (const fs::path &p : {lowerFs, upperFs, merged})
        fs::create_directory(p);
    if (mount("qpi-a", lowerFs.c_str(), "tmpfs", 0, nullptr) != 0 ||
        mount("qpi-b", upperFs.c_str(), "tmpfs", 0, nullptr) != 0)
        return kCannot;
    for (const char *sub : {"a/lower", "b/upper", "b/work"})
        fs::create_directory(dir.path() / sub);
    const fs::path lower = lowerFs / "lower";
    WriteFile((lower / "Q_P00001.DAT").string(),
              DescFile("Overlay Driver", "overlay.exe", "e", "t", "c"));
    fs::copy_file(QPI_LIBRARY_PATH, lower / QPI_LIBRARY_NAME);
    const std::string options = "lowerdir=" + lower.string() +
                                ",upperdir=" + (upperFs / "upper").string() +
                                ",workdir=" + (upperFs / "work").string() +
                                ",xino=on";
    if (mount("qpi-overlay", merged.c_str(), "overlay", 0, options.c_str()) !=
        0)
        return kCannot;
    struct stat st;
    if (stat((merged / "Q_P00001.DAT").c_str(), &st) != 0 ||
        static_cast<std::uintmax_t>(st.st_ino) <= UINT32_MAX)
        return kCannot;
    std::string got =
        RunEntryOf((merged / QPI_LIBRARY_NAME).string(), "Overlay Driver");
    return got == "overlay.exe" ? 0 : 1;
}

// readdir and stat of such entries fail with EOVERFLOW in a 32-bit build
// without large-file calls, and the search then sees no file at all.
TEST(CallerLargeFile, ADirectoryWithInodeNumbersOver32BitsIsListed)
{
    TempDir dir{"qpi-xino"};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(LookUpThroughOverlay(dir));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannot)
        GTEST_SKIP() << "no overlay with inode numbers over 32 bits here "
                        "(needs root and mount namespaces)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
