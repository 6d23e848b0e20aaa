// R_EDIV32.DLL's outward face: its export, calling convention and version
// resource, read back through the system's own loader and version API.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "r_ediv32.h"

namespace {

// The record must be five pointers with no padding: 20 bytes in a 32-bit build, 40 in a 64-bit
// one. Being compile-time checks, these stop the build when the layout changes, before any test
// can run.
static_assert(sizeof(QPI_INFO_1) == 5 * sizeof(void *), "five pointers");
static_assert(sizeof(QPI_DWORD) == 4, "32-bit sizes");

// Each test gets its own load of the library through `module_`. A fatal failure in SetUp makes the
// framework skip the test body, so the tests use the handle without checking it.
class Dll : public ::testing::Test {
  protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(QPI_LIBRARY_PATH);
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so the handle can still be null here.
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(Dll, ExportedByNameAndByOrdinalOne)
{
    FARPROC byName = GetProcAddress(module_, "QPI_GetInfo");
    // MAKEINTRESOURCEA puts the number in the pointer's low word with the rest zero, which
    // GetProcAddress takes as an ordinal instead of a string.
    FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(1));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, byOrdinal);
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(2)), nullptr);
    // The stdcall decoration counts argument bytes: six arguments of 4 bytes make the 24. Neither
    // decorated spelling may be exported beside the plain name.
    EXPECT_EQ(GetProcAddress(module_, "QPI_GetInfo@24"), nullptr);
    EXPECT_EQ(GetProcAddress(module_, "_QPI_GetInfo@24"), nullptr);
}

// Walks the export directory of the loaded image: one function, one
// undecorated name, ordinal base 1.
TEST_F(Dll, ExportTableHoldsOnePlainName)
{
    // A module handle is the address the image is mapped at, so every relative address in the
    // headers becomes a pointer by adding `base`.
    auto *base = reinterpret_cast<const unsigned char *>(module_);
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero address means the image has no export directory; going on would read the DOS header
    // as one.
    ASSERT_NE(dir.VirtualAddress, 0u);
    auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(
        base + dir.VirtualAddress);
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, 1u);
    // Fatal, unlike the checks above it, because the first element of both tables is read below.
    ASSERT_EQ(exports->NumberOfNames, 1u);
    auto *names =
        reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    auto *ordinals =
        reinterpret_cast<const WORD *>(base + exports->AddressOfNameOrdinals);
    EXPECT_STREQ(reinterpret_cast<const char *>(base + names[0]),
                 "QPI_GetInfo");
    // The table holds indexes into the function table, not public ordinals; index 0 plus base 1
    // gives ordinal 1.
    EXPECT_EQ(ordinals[0] + exports->Base, 1u);
    EXPECT_STREQ(reinterpret_cast<const char *>(base + exports->Name),
                 "R_EDIV32.DLL");
}

#if defined(__i386__)
// The system-API convention: the callee pops its 24 bytes of arguments. A
// library that left them would move the stack pointer by 24 bytes a call.
TEST_F(Dll, CalleePopsItsArguments)
{
    auto fn = reinterpret_cast<PFN_QPI_GETINFO>(
        reinterpret_cast<void *>(GetProcAddress(module_, "QPI_GetInfo")));
    ASSERT_NE(fn, nullptr);
    uintptr_t before = 0, after = 0;
    QPI_DWORD needed = 0;
    int failures = 0;
    // `volatile` matters: without it the compiler could merge the two identical reads, and the
    // comparison would hold whatever the calls did.
    asm volatile("movl %%esp, %0" : "=r"(before));
    for (int i = 0; i < 1000; i++)
        failures += fn("P", "no such driver", 2, nullptr, 0, &needed) != -1;
    // Read before any EXPECT runs, so only the loop lies between the two readings. A 24-byte drift
    // would have grown to 24,000 bytes over 1000 calls.
    asm volatile("movl %%esp, %0" : "=r"(after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(failures, 0);
}
#endif

// The Windows files that carry a version resource, and what it names.
struct VersionedFile {
    const char *path;
    const char *internalName;
    const char *fileName;
    DWORD fileType;
};
const VersionedFile kVersionedFiles[] = {
    {QPI_LIBRARY_PATH, "R_EDIV32", "R_EDIV32.DLL", VFT_DLL},
    {QPI_TOOL_PATH, "qpi-info", "qpi-info.exe", VFT_APP},
};

// Failures come back as text in parentheses, so a mismatch in the caller's comparison shows which
// step went wrong.
std::string VersionString(const char *file, const std::string &block,
                          const char *name)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0)
        return "(no version resource)";
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(file, 0, size, &data[0]))
        return "(unreadable)";
    void *value = nullptr;
    UINT len = 0;
    // For FileVersion in block 040904e4 this gives \StringFileInfo\040904e4\FileVersion.
    std::string path = "\\StringFileInfo\\" + block + "\\" + name;
    if (!VerQueryValueA(&data[0], path.c_str(), &value, &len) || len == 0)
        return "(missing)";
    // `value` points into `data`, which dies on return, so the text is copied out, up to its first
    // NUL.
    return std::string(static_cast<const char *>(value));
}

// The project's version as the resource shows it in text: the major
// version, a dot, and the minor version in two digits (1.0.0 is "1.00").
std::string VersionText()
{
    // Minor 5 gives "05" and minor 12 stays "12"; the patch number does not appear in the text.
    std::string minor = std::to_string(QPI_PROJECT_VERSION_MINOR);
    return std::to_string(QPI_PROJECT_VERSION_MAJOR) + "." +
           (minor.size() < 2 ? "0" : "") + minor;
}

// The block name is two hex numbers: language 0x0409, US English, and code page 0x04e4, which is
// 1252.
TEST(VersionResource, StringsOfTheUsEnglishBlock)
{
    const std::string version = VersionText();
    const std::string copyright = "Copyright (C) " +
                                  std::to_string(QPI_BUILD_YEAR) +
                                  " The r_ediv32 developers";
    for (const VersionedFile &file : kVersionedFiles) {
        struct {
            const char *name;
            const char *value;
        } expected[] = {
            {"FileVersion", version.c_str()},
            {"ProductVersion", version.c_str()},
            {"InternalName", file.internalName},
            {"OriginalFilename", file.fileName},
            {"LegalCopyright", copyright.c_str()},
        };
        for (const auto &e : expected)
            EXPECT_EQ(VersionString(file.path, "040904e4", e.name), e.value)
                << file.fileName << " " << e.name;
        EXPECT_NE(VersionString(file.path, "040904e4", "CompanyName"),
                  "(missing)");
        EXPECT_NE(VersionString(file.path, "040904e4", "ProductName"),
                  "(missing)");
    }
}

TEST(VersionResource, NumericVersionAndTranslation)
{
    for (const VersionedFile &file : kVersionedFiles) {
        SCOPED_TRACE(file.fileName);
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(file.path, &ignored);
        ASSERT_NE(size, 0u);
        std::string data(size, '\0');
        ASSERT_TRUE(GetFileVersionInfoA(file.path, 0, size, &data[0]));

        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT len = 0;
        // The path "\\" selects the fixed, binary part of the resource. `fixed` points into
        // `data`, so it is valid only within this pass of the loop.
        ASSERT_TRUE(VerQueryValueA(&data[0], "\\",
                                   reinterpret_cast<void **>(&fixed), &len));
        // Major and minor in the high word pair, patch and tweak (0) below.
        const DWORD ms =
            (QPI_PROJECT_VERSION_MAJOR << 16) | QPI_PROJECT_VERSION_MINOR;
        // Patch 3 would give 0x00030000, leaving the low word 0.
        const DWORD ls = QPI_PROJECT_VERSION_PATCH << 16;
        EXPECT_EQ(fixed->dwFileVersionMS, ms);
        EXPECT_EQ(fixed->dwFileVersionLS, ls);
        // The header's version macros are the files' own version.
        EXPECT_EQ(fixed->dwFileVersionMS,
                  (DWORD{QPI_VERSION_MAJOR} << 16) | DWORD{QPI_VERSION_MINOR});
        EXPECT_EQ(fixed->dwFileVersionLS, DWORD{QPI_VERSION_PATCH} << 16);
        // Two decimal digits each for minor and patch: 1.2.3 would be 10203.
        EXPECT_EQ(QPI_VERSION_NUMBER, QPI_VERSION_MAJOR * 10000 +
                                          QPI_VERSION_MINOR * 100 +
                                          QPI_VERSION_PATCH);
        EXPECT_EQ(fixed->dwProductVersionMS, ms);
        EXPECT_EQ(fixed->dwProductVersionLS, ls);
        EXPECT_EQ(fixed->dwFileType, file.fileType);

        WORD *translation = nullptr;
        ASSERT_TRUE(VerQueryValueA(&data[0], "\\VarFileInfo\\Translation",
                                   reinterpret_cast<void **>(&translation),
                                   &len));
        // Four bytes are exactly one pair of words, language then code page, so the file declares
        // a single translation and both reads below stay inside it.
        ASSERT_EQ(len, 4u);
        EXPECT_EQ(translation[0], 0x0409);
        EXPECT_EQ(translation[1], 1252);
    }
}

} // namespace
