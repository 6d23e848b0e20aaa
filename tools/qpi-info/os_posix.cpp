// qpi-info's system services on Linux: /proc, dlopen, dirent and CUPS.
#include <cups/cups.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "os.h"

namespace qpiinfo {

std::optional<std::string> ProgramPath()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::nullopt;
    return std::string(path, static_cast<std::size_t>(n));
}

Library::Library(const std::string &path) : path_(path)
{
    // A name without a slash would be looked for on the loader's search
    // path; the tool means the file it names.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // The loader opens the file blocking: a FIFO would hang it.
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Unavailable("not a regular file");
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *why = dlerror();
        throw Unavailable(why != nullptr ? why : "cannot load it");
    }
    void *sym = dlsym(handle_, "QPI_GetInfo");
    if (sym == nullptr) {
        dlclose(handle_);
        throw Unavailable("the library exports no QPI_GetInfo");
    }
    std::memcpy(&fn_, &sym, sizeof fn_);
    Dl_info info;
    if (dladdr(sym, &info) != 0 && info.dli_fname != nullptr) {
        std::unique_ptr<char, Freer<std::free>> real(
            realpath(info.dli_fname, nullptr));
        if (real != nullptr)
            path_ = real.get();
    }
}

Library::~Library()
{
    dlclose(handle_);
}

static EntryKind KindOf(int dirFd, const char *name)
{
    struct stat st;
    if (fstatat(dirFd, name, &st, 0) != 0)
        return EntryKind::Broken;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Directory;
    return EntryKind::Other;
}

std::vector<DirEntry> ListDirectory(const std::string &dir)
{
    std::unique_ptr<DIR, Freer<closedir>> d(opendir(dir.c_str()));
    if (d == nullptr)
        throw Unavailable(std::strerror(errno));
    std::vector<DirEntry> entries;
    while (const dirent *de = readdir(d.get())) {
        if (std::strcmp(de->d_name, ".") != 0 &&
            std::strcmp(de->d_name, "..") != 0)
            entries.push_back({de->d_name, KindOf(dirfd(d.get()), de->d_name)});
    }
    return entries;
}

// The scheduler's list of printers: a CUPS-Get-Printers request asking for
// the names alone.
std::vector<std::string> ListPrinters()
{
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    if (request == nullptr)
        throw std::bad_alloc();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                 "requested-attributes", nullptr, "printer-name");
    // cupsDoRequest takes the request and frees it.
    std::unique_ptr<ipp_t, Freer<ippDelete>> response(
        cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    ipp_status_t status = cupsLastError();
    if (response == nullptr || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        // A scheduler without printers answers "not found".
        if (status == IPP_STATUS_ERROR_NOT_FOUND)
            return {};
        const char *why = cupsLastErrorString();
        throw Unavailable(std::string("cannot ask the print spooler") +
                          (why != nullptr ? std::string(": ") + why : ""));
    }
    std::vector<std::string> names;
    for (ipp_attribute_t *a =
             ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
         a != nullptr; a = ippFindNextAttribute(response.get(), "printer-name",
                                                IPP_TAG_NAME)) {
        if (const char *name = ippGetString(a, 0, nullptr))
            names.emplace_back(name);
    }
    return names;
}

} // namespace qpiinfo
