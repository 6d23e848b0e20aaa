// qpi-info's system services on Windows.
#include <windows.h>
#include <winspool.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "library_internals.h"
#include "os.h"

namespace qpiinfo {

// "what: error N, the system's text".
static std::string Reason(const char *what, DWORD error)
{
    if (error == 0)
        return what;
    char text[256] = "";
    std::size_t n = 0;
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, text, sizeof text, nullptr) != 0)
        n = std::strlen(text);
    // The system's text ends with a full stop and a line break.
    while (n > 0 && std::strchr("\r\n .", text[n - 1]) != nullptr)
        n--;
    std::string why = std::string(what) + ": error " + std::to_string(error);
    if (n > 0)
        why += ", " + std::string(text, n);
    return why;
}

std::optional<std::string> SpoolerLoadProblem()
{
    return std::nullopt; // the spooler's client is part of the system
}

std::optional<std::string> LinkTarget(const std::string &)
{
    return std::nullopt; // reparse points are not looked into
}

std::optional<Access> AccessOf(const std::string &, bool)
{
    return std::nullopt; // access control lists, not mode bits
}

// Through the C run-time, whose descriptors and errno the callers judge:
// in binary mode, shared with other readers and writers, as the library
// opens a description file. A directory or device is refused once open.
int OpenRegularFile(const char *path, long long *size)
{
    int fd = _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd < 0)
        return -1;
    struct _stati64 st;
    int error = 0;
    if (_fstati64(fd, &st) != 0)
        error = errno;
    else if ((st.st_mode & _S_IFMT) != _S_IFREG)
        error = EINVAL; // there, but not a file to read
    if (error != 0) {
        _close(fd);
        errno = error;
        return -1;
    }
    if (size != nullptr)
        *size = static_cast<long long>(st.st_size);
    return fd;
}

long ReadFile(int fd, void *buf, std::size_t size)
{
    // _read takes an unsigned count; the callers' blocks are far smaller.
    int got = _read(fd, buf, static_cast<unsigned>(size));
    return got < 0 ? -1 : got;
}

void CloseFile(int fd)
{
    _close(fd);
}

std::optional<std::string> ProgramPath()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return std::nullopt;
    return std::string(path, n);
}

Library::Library(const std::string &path) : path_(path)
{
    // The file named, not one found along the system's search path.
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        throw Unavailable("the path is too long");
    UINT oldMode =
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module =
        LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (module == nullptr) {
        if (std::optional<std::string> advice = OtherWidthAdvice(full))
            throw Unavailable(*advice);
        throw Unavailable(Reason("cannot load it", error));
    }
    FARPROC proc = GetProcAddress(module, "QPI_GetInfo");
    if (proc == nullptr) {
        FreeLibrary(module);
        throw Unavailable("the library exports no QPI_GetInfo");
    }
    handle_ = module;
    std::memcpy(&fn_, &proc, sizeof fn_);
    char loaded[MAX_PATH];
    n = GetModuleFileNameA(module, loaded, sizeof loaded);
    if (n != 0 && n < sizeof loaded)
        path_.assign(loaded, n);
}

Library::~Library()
{
    FreeLibrary(static_cast<HMODULE>(handle_));
}

std::vector<DirEntry> ListDirectory(const std::string &dir)
{
    std::string pattern = dir + "\\*";
    if (pattern.size() >= MAX_PATH)
        throw Unavailable("the path is too long");
    WIN32_FIND_DATAA data;
    HANDLE first = FindFirstFileA(pattern.c_str(), &data);
    if (first == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {};
        // Not there, or not a directory: told by the path itself, as the
        // search's error differs between systems.
        DWORD a = GetFileAttributesA(dir.c_str());
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
            throw NoInput(Reason("cannot list it", error));
        throw Unavailable(Reason("cannot list it", error));
    }
    std::unique_ptr<void, Freer<FindClose>> find(first);
    std::vector<DirEntry> entries;
    do {
        if (std::strcmp(data.cFileName, ".") == 0 ||
            std::strcmp(data.cFileName, "..") == 0)
            continue;
        DWORD a = data.dwFileAttributes;
        EntryKind kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory
                         : (a & FILE_ATTRIBUTE_DEVICE)  ? EntryKind::Other
                                                        : EntryKind::File;
        entries.push_back({data.cFileName, kind});
    } while (FindNextFileA(find.get(), &data));
    return entries;
}

// Local printers and connections, at level 4: names only.
std::vector<std::string> ListPrinters()
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    if (EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &returned))
        return {}; // no printers
    DWORD error = GetLastError();
    if (error == RPC_S_SERVER_UNAVAILABLE)
        throw Unavailable("cannot ask the print spooler: " +
                          SpoolerNotRunning());
    if (error != ERROR_INSUFFICIENT_BUFFER)
        throw Unavailable(Reason("cannot ask the print spooler", error));
    // PRINTER_INFO_4A holds pointers: the block must be aligned for them.
    std::unique_ptr<PRINTER_INFO_4A[]> info(
        new PRINTER_INFO_4A[needed / sizeof(PRINTER_INFO_4A) + 1]);
    if (!EnumPrintersA(flags, nullptr, 4, reinterpret_cast<BYTE *>(info.get()),
                       needed, &needed, &returned))
        throw Unavailable(
            Reason("cannot ask the print spooler", GetLastError()));
    std::vector<std::string> names;
    for (DWORD i = 0; i < returned; i++)
        names.emplace_back(info[i].pPrinterName ? info[i].pPrinterName : "");
    return names;
}

// The command line refuses --server on Windows; nothing to do.
void UseScheduler(const std::string &) {}

std::string SchedulerNameUnresolved()
{
    return "the print server's name cannot be resolved";
}

std::string SpoolerNotRunning()
{
    return "the print spooler is not running";
}

} // namespace qpiinfo
