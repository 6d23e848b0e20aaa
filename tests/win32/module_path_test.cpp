// The DLL in a folder whose name the ANSI code page cannot spell. The
// library asks for its own path with the ANSI call, which then gives '?'
// for every character it could not convert: no such folder exists, so a
// lookup there must fail (-1 with 100), never answer "no file names the
// driver" (0).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "r_ediv32.h"

namespace {

const char kDriver[] = "Northwind Laser 5100"; // named by Q_P00001.DAT

// The folder of the built DLL, where the build put the example files, as
// the loader names it.
std::wstring BuiltFolder()
{
    HMODULE built = LoadLibraryA(QPI_LIBRARY_PATH);
    wchar_t path[MAX_PATH] = L"";
    DWORD n = built ? GetModuleFileNameW(built, path, MAX_PATH) : 0;
    if (built != nullptr)
        FreeLibrary(built);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// A fresh folder named `name` under the temporary folder, holding a copy
// of the DLL and of Q_P00001.DAT; removed again on destruction.
class Placement {
  public:
    explicit Placement(const std::wstring &name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"qpi-" +
                  std::to_wstring(GetCurrentProcessId()) + L"-" + name;
        CreateDirectoryW(folder_.c_str(), nullptr);
        ok_ = CopyFileW((BuiltFolder() + L"R_EDIV32.DLL").c_str(),
                        (folder_ + L"\\R_EDIV32.DLL").c_str(), FALSE) &&
              CopyFileW((BuiltFolder() + L"Q_P00001.DAT").c_str(),
                        (folder_ + L"\\Q_P00001.DAT").c_str(), FALSE);
        if (ok_)
            module_ = LoadLibraryW((folder_ + L"\\R_EDIV32.DLL").c_str());
    }
    ~Placement()
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
        DeleteFileW((folder_ + L"\\R_EDIV32.DLL").c_str());
        DeleteFileW((folder_ + L"\\Q_P00001.DAT").c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    Placement(const Placement &) = delete;
    Placement &operator=(const Placement &) = delete;

    bool ok() const { return ok_ && module_ != nullptr; }
    PFN_QPI_GETINFO fn() const
    {
        return reinterpret_cast<PFN_QPI_GETINFO>(
            reinterpret_cast<void *>(GetProcAddress(module_, "QPI_GetInfo")));
    }

  private:
    std::wstring folder_;
    bool ok_ = false;
    HMODULE module_ = nullptr;
};

struct Probe {
    int result;
    QPI_DWORD needed;
    std::string file; // the record's file name, when complete
};

// The two calls a program makes: the size probe, then the sized fetch.
void Lookup(PFN_QPI_GETINFO fn, Probe &probe, Probe &fetch)
{
    probe.needed = 0;
    probe.result = fn("Office", kDriver, 1, nullptr, 0, &probe.needed);
    unsigned char buf[512];
    fetch.needed = 0;
    fetch.result = fn("Office", kDriver, 1, buf, sizeof buf, &fetch.needed);
    if (fetch.result == QPI_OK)
        fetch.file = reinterpret_cast<QPI_INFO_1 *>(buf)->pFileName;
}

TEST(ModulePath, FolderTheCodePageSpellsFindsTheFile)
{
    Placement place(L"Caf\u00e9"); // é is in every Western code page
    ASSERT_TRUE(place.ok()) << "error " << GetLastError();
    Probe probe{}, fetch{};
    Lookup(place.fn(), probe, fetch);
    EXPECT_EQ(probe.result, QPI_FAILED);
    EXPECT_EQ(fetch.result, QPI_OK);
    EXPECT_EQ(fetch.file, "Q_P00001.DAT");
    EXPECT_EQ(fetch.needed, probe.needed);
}

TEST(ModulePath, FolderTheCodePageCannotSpellFails)
{
    // Japanese and Greek: neither is in the ANSI code page 1252.
    const wchar_t *names[] = {L"\u65e5\u672c\u8a9e",
                              L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba"
                              L"\u03ac"};
    ASSERT_EQ(GetACP(), 1252u) << "the names below assume code page 1252";
    for (const wchar_t *name : names) {
        Placement place(name);
        ASSERT_TRUE(place.ok()) << "error " << GetLastError();
        Probe probe{}, fetch{};
        Lookup(place.fn(), probe, fetch);
        EXPECT_EQ(probe.result, QPI_FAILED);
        EXPECT_EQ(probe.needed, 100u);
        EXPECT_EQ(fetch.result, QPI_FAILED);
        EXPECT_EQ(fetch.needed, 100u);
    }
}

// A DLL whose path is longer than the path buffer: the lookup fails, and
// the last error says why (the path was cut), on every Windows and Wine.
TEST(ModulePath, PathLongerThanTheBufferLeavesInsufficientBuffer)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Made and removed through the \\?\ form, which takes long paths.
    std::wstring folder = std::wstring(L"\\\\?\\") + temp + L"qpi-" +
                          std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::wstring(240, L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr))
        << "error " << GetLastError();
    const std::wstring dll = folder + L"\\R_EDIV32.DLL";
    const std::wstring dat = folder + L"\\Q_P00001.DAT";
    ASSERT_TRUE(CopyFileW((BuiltFolder() + L"R_EDIV32.DLL").c_str(),
                          dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((BuiltFolder() + L"Q_P00001.DAT").c_str(),
                          dat.c_str(), FALSE));
    HMODULE module = LoadLibraryW(dll.c_str() + 4);
    if (module == nullptr)
        module = LoadLibraryW(dll.c_str());
    if (module != nullptr) {
        auto fn = reinterpret_cast<PFN_QPI_GETINFO>(
            reinterpret_cast<void *>(GetProcAddress(module, "QPI_GetInfo")));
        ASSERT_NE(fn, nullptr);
        unsigned char buf[512];
        QPI_DWORD needed = 0;
        SetLastError(0);
        EXPECT_EQ(fn("Office", kDriver, 1, buf, sizeof buf, &needed),
                  QPI_FAILED);
        EXPECT_EQ(GetLastError(),
                  static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(needed, 100u);
        FreeLibrary(module);
    } else {
        ADD_FAILURE() << "LoadLibraryW failed: " << GetLastError();
    }
    DeleteFileW(dll.c_str());
    DeleteFileW(dat.c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace
