// qpi-info's system services on Linux: /proc, dlopen, dirent and CUPS.
#include <dirent.h>
#include <netdb.h>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "library_internals.h"
#include "library_internals_posix.h"
#include "os.h"

namespace qpiinfo {

// Files are opened and read by the library's own reader.
int OpenRegularFile(const char *path, long long *size)
{
    return qpi::os::OpenRegularFile(path, size);
}

long ReadFile(int fd, void *buf, std::size_t size)
{
    return qpi::os::ReadFile(fd, buf, size);
}

void CloseFile(int fd)
{
    qpi::os::CloseFile(fd);
}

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
        if (std::optional<std::string> advice = OtherWidthAdvice(file))
            throw Unavailable(*advice);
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
    if (d == nullptr && (errno == ENOENT || errno == ENOTDIR))
        throw NoInput(std::strerror(errno));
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

std::optional<std::string> LinkTarget(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    // st_size is the text's length, unless the link changes meanwhile or
    // the file system gives 0 (/proc): read until the text fits.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    for (;;) {
        ssize_t n = readlink(path.c_str(), text.data(), text.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(2 * text.size());
    }
}

// The account name of `uid`, or its number when it has none. A check asks
// once per file, nearly always for one owner: the name is looked up once
// per owner, not read from the user database again for every file.
static std::string OwnerName(uid_t uid)
{
    static std::mutex guard;
    static std::unordered_map<uid_t, std::string> known;
    std::lock_guard<std::mutex> lock(guard);
    if (auto at = known.find(uid); at != known.end())
        return at->second;
    passwd pw;
    passwd *found = nullptr;
    std::vector<char> buf(16384);
    std::string name =
        getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 &&
                found != nullptr
            ? std::string(found->pw_name)
            : std::to_string(uid);
    known.emplace(uid, name);
    return name;
}

std::optional<Access> AccessOf(const std::string &path, bool directory)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    Access a;
    a.mode = static_cast<unsigned>(st.st_mode & 07777);
    a.othersMayRead = (st.st_mode & S_IROTH) != 0 &&
                      (!directory || (st.st_mode & S_IXOTH) != 0);
    a.owner = OwnerName(st.st_uid);
    return a;
}

// The library asks the spooler without loading anything for it: there is
// no load to fail.
std::optional<std::string> SpoolerLoadProblem()
{
    return std::nullopt;
}

// The scheduler the settings name, as the library reads them: false when
// they name none it asks.
static bool SettingsServer(qpi::os::Server *server)
{
    std::memset(server, 0, sizeof *server);
    return qpi::os::ReadServer(server);
}

namespace {

// Every printer-name of a name's tag (with a language or without), as
// ippFindAttribute and ippFindNextAttribute would give them.
void TakePrinterName(void *context, const qpi::ipp::Attribute &a) noexcept
{
    std::string_view text;
    if ((a.tag == qpi::ipp::kTagName || a.tag == qpi::ipp::kTagNameLanguage) &&
        qpi::ipp::SameName(a.name, "printer-name") &&
        qpi::ipp::FirstText(a, &text))
        static_cast<std::vector<std::string> *>(context)->emplace_back(text);
}

} // namespace

// The scheduler's list of printers: a CUPS-Get-Printers request asking for
// the names alone, sent and read as the library sends and reads its own.
std::vector<std::string> ListPrinters()
{
    char user[qpi::os::kMaxUser];
    qpi::PlatSpoolerCall call =
        qpi::SpoolerCall(qpi::os::PlatClockMs() + qpi::kSpoolerBoundMs);
    qpi::os::CallUser(&call, user);
    constexpr std::int32_t kRequestId = 1;
    unsigned char message[2048];
    std::size_t size = qpi::ipp::WriteRequest(
        {qpi::ipp::kCupsGetPrinters, kRequestId, "", user, "printer-name"},
        message);
    if (size == 0)
        throw Unavailable("cannot ask the print spooler: the user name is "
                          "too long");
    unsigned long error = 0;
    qpi::os::SchedulerAnswer answer;
    if (!qpi::os::AskScheduler({message, size}, &call, &answer, &error))
        throw Unavailable("cannot ask the print spooler: " +
                          SpoolerErrorText(error));
    std::vector<std::string> names;
    qpi::ipp::Header header;
    // A long list is read within the same bound as its asking, as the
    // library reads its own answers.
    int read = qpi::ipp::ReadMessage(answer.message, &header, TakePrinterName,
                                     &names, qpi::os::StopAtDeadline(&call));
    if (read == qpi::ipp::kReadStopped)
        throw Unavailable("cannot ask the print spooler: " +
                          SpoolerErrorText(qpi::kErrorServerUnavailable));
    if (read != qpi::ipp::kReadOk || header.id != kRequestId)
        throw Unavailable("cannot ask the print spooler: " +
                          SpoolerErrorText(qpi::kErrorGenFailure));
    // A scheduler without printers answers "not found".
    if (header.status == qpi::ipp::kStatusNotFound)
        return {};
    if (header.status > qpi::ipp::kStatusOkLast)
        throw Unavailable("cannot ask the print spooler: IPP status " +
                          std::to_string(header.status));
    return names;
}

void UseScheduler(const std::string &server)
{
    // The CUPS clients' own setting, read by the library and the tool alike
    // before either asks: the environment, set before the first request.
    setenv("CUPS_SERVER", server.c_str(), 1);
}

namespace {

// What the resolver says of `host` when the tool asks it itself.
struct ResolverAnswer {
    bool answered = false; // within kResolverWait
    int status = 0;        // getaddrinfo's, when answered
    int error = 0;         // errno, for EAI_SYSTEM
    std::chrono::steady_clock::duration took{};
};

// Long enough for a resolver's shortest timeout (one second); bounded so
// that a resolver that never answers costs the message no more.
constexpr auto kResolverWait = std::chrono::seconds(2);

// A failure quicker than any resolver's own timeout is a refusal.
constexpr auto kAtOnce = std::chrono::milliseconds(500);

// Asks the resolver for `host`, for at most kResolverWait. The question
// runs on a thread of the tool's own, left to finish alone when it takes
// too long (the tool is about to end); not glibc's getaddrinfo_a, whose
// helper threads ThreadSanitizer cannot follow.
ResolverAnswer AskResolver(const std::string &host)
{
    struct Question {
        std::mutex lock;
        std::condition_variable done;
        ResolverAnswer answer;
    };
    auto q = std::make_shared<Question>();
    auto start = std::chrono::steady_clock::now();
    try {
        std::thread([q, host, start] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *result = nullptr;
            int status = getaddrinfo(host.c_str(), nullptr, &hints, &result);
            int error = errno;
            if (result != nullptr)
                freeaddrinfo(result);
            std::lock_guard<std::mutex> hold(q->lock);
            q->answer = {true, status, error,
                         std::chrono::steady_clock::now() - start};
            q->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return {}; // no thread to ask on: no answer
    }
    std::unique_lock<std::mutex> hold(q->lock);
    if (!q->done.wait_for(hold, kResolverWait,
                          [&] { return q->answer.answered; }))
        return {};
    return q->answer;
}

// getaddrinfo's status by its name, and its words.
std::string StatusWords(const ResolverAnswer &a)
{
    const char *name = "EAI_?";
    switch (a.status) {
    case EAI_AGAIN:
        name = "EAI_AGAIN";
        break;
    case EAI_FAIL:
        name = "EAI_FAIL";
        break;
    case EAI_MEMORY:
        name = "EAI_MEMORY";
        break;
    case EAI_SERVICE:
        name = "EAI_SERVICE";
        break;
    case EAI_FAMILY:
        name = "EAI_FAMILY";
        break;
    case EAI_SYSTEM:
        return std::string("EAI_SYSTEM: ") + std::strerror(a.error);
    default:
        break;
    }
    return std::string(name) + ": " + gai_strerror(a.status);
}

// The end of the sentence for a host the library could not resolve.
std::string ResolverVerdict(const std::string &host)
{
    ResolverAnswer a = AskResolver(host);
    if (!a.answered)
        return " could not be resolved: the resolver gave no answer in " +
               std::to_string(kResolverWait.count()) + " s";
    if (a.status == EAI_NONAME || a.status == EAI_NODATA)
        return " does not resolve";
    if (a.status == 0)
        return " could not be resolved when the library asked (it "
               "resolves now)";
    if (a.took < kAtOnce)
        return " could not be resolved: the resolver refused at once (" +
               StatusWords(a) + ")";
    auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(a.took).count() /
        100;
    return " could not be resolved: the resolver gave no answer in time "
           "(it gave up after " +
           std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
           " s: " + StatusWords(a) + ")";
}

} // namespace

std::string SchedulerNameUnresolved()
{
    // The library's last error is the same for a name the resolver says
    // is nothing, for one it refused to look up and for one it gave no
    // answer for in time; the tool asks the resolver itself, once a run,
    // to tell which.
    static std::optional<std::pair<std::string, std::string>> asked;
    qpi::os::Server server;
    if (!SettingsServer(&server) || server.local)
        return "the scheduler's name cannot be resolved";
    const std::string host = server.address;
    if (!asked || asked->first != host)
        asked.emplace(host, ResolverVerdict(host));
    return "the scheduler's host name " + host + asked->second;
}

std::string SpoolerNotRunning()
{
    // Appended piece by piece: GCC 12 sees overlaps in chains of + that
    // are not there (-Wrestrict).
    qpi::os::Server server;
    std::string text = "the scheduler";
    if (SettingsServer(&server)) {
        text.append(" at ");
        const bool v6 = !server.local && std::strchr(server.address, ':');
        text.append(v6 ? "[" : "").append(server.address).append(v6 ? "]" : "");
        // A socket's path, or a host that takes the port.
        if (!server.local)
            text.append(":").append(std::to_string(server.port));
    }
    text.append(" is not running (or did not answer in ")
        .append(std::to_string(qpi::kSpoolerBoundMs / 1000))
        .append(" s)");
    return text;
}

} // namespace qpiinfo
