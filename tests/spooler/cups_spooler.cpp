// The test spooler on POSIX: a private CUPS scheduler with its own
// configuration in a temporary directory, listening on a unix socket there
// and touching no system path. CUPS_SERVER points libcups (ours and
// lpadmin's) at it. The scheduler is this program's child and is told to
// end when the program ends, whichever way it ends.
#include "test_spooler.h"

#include "scheduler_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

// Forks and execs cupsd as a child process, then sets printers up in it through lpadmin. Start
// writes the directory tree on its first run, launches the child and polls the socket until it
// answers. AddTestPrinter needs a successful Start before it, because lpadmin finds the scheduler
// through the CUPS_SERVER variable that Start puts in the environment. The methods share one
// State, whose pid is above zero only while there is a child still to be waited for. Stop ends the
// child but keeps the directory, so a later Start reuses the same configuration; the destructor
// removes it.
extern char **environ;

namespace qpitest {

namespace fs = std::filesystem;

struct TestSpooler::State {
    std::string dir; // the scheduler's whole world
    pid_t pid = -1;
    int maxClients = 0;
    std::string Path(const std::string &name) const { return dir + "/" + name; }
};

namespace {

bool WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, so Start can still build its error
// message when cupsd ended before writing a log.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first of the usual places that holds an executable `name`.
std::string Tool(const char *name)
{
    for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        std::string path = std::string(dir) + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    // Neither execl nor posix_spawn searches PATH, so a bare name is looked up in the current
    // directory and normally fails there: exit status 127 from Start's child, -1 from Run.
    return name;
}

// Runs argv[0] with output discarded; its exit status, or -1.
int Run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    // The pointers borrow the strings in args, which must stay unchanged until posix_spawn has
    // returned.
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // Without the retry, a wait cut short by a signal would leave status at 0, which reads as a
    // successful exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A PPD with one page size: enough for lpadmin. The scheduler takes the
// make-and-model from *NickName.
std::string Ppd(const std::string &nickName)
{
    // The nickname goes between the quotes unescaped, so it must not contain a double quote.
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"QPITEST.PPD\"\n"
           "*Manufacturer: \"Test\"\n"
           "*Product: \"(Test)\"\n"
           "*ModelName: \"Test Model\"\n"
           "*ShortNickName: \"Test\"\n"
           "*NickName: \"" +
           nickName +
           "\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*OpenUI *PageSize: PickOne\n"
           "*DefaultPageSize: A4\n"
           "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*DefaultPageRegion: A4\n"
           "*PageRegion A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: A4\n"
           "*ImageableArea A4: \"0 0 595 842\"\n"
           "*DefaultPaperDimension: A4\n"
           "*PaperDimension A4: \"595 842\"\n";
}

// The scheduler's files in `dir`, its whole world.
std::string FilesConf(const std::string &dir)
{
    auto at = [&](const char *name) { return dir + "/" + name; };
    return "ServerRoot " + at("etc") + "\n" + "RequestRoot " + at("spool") +
           "\n" + "TempDir " + at("tmp") + "\n" + "CacheDir " + at("cache") +
           "\n" + "StateDir " + at("state") + "\n" + "ServerKeychain " +
           at("etc/ssl") + "\n" + "Printcap " + at("etc/printcap") + "\n" +
           "ErrorLog " + at("log/error_log") + "\n" + "AccessLog " +
           at("log/access_log") + "\n" + "PageLog " + at("log/page_log") +
           "\n" +
           "LogFileGroup root\nSystemGroup root\nUser lp\nGroup lp\n"
           "FileDevice Yes\nCreateSelfSignedCerts no\n";
}

// The scheduler's configuration: its socket in `dir`, nothing shared or
// browsed, no credentials asked; at most `maxClients` clients (0: the
// scheduler's default).
std::string CupsdConf(const std::string &dir, int maxClients)
{
    // The Listen path must stay the one that SocketPath and Start build, or Start would poll a
    // socket nobody opens. A maxClients of 5 adds the line "MaxClients 5"; 0 adds nothing.
    return "Listen " + dir + "/cups.sock\n" +
           "Browsing No\nBrowseLocalProtocols none\n"
           "DefaultAuthType None\nDefaultEncryption Never\n"
           "WebInterface No\nIdleExitTimeout 0\n" +
           (maxClients > 0 ? "MaxClients " + std::to_string(maxClients) + "\n"
                           : std::string()) +
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
           "  </Limit>\n</Policy>\n";
}

// A fresh temporary directory with the scheduler's folders and
// configuration in it; "" with *error set when it cannot be made.
std::string MakeWorld(int maxClients, std::string *error)
{
    // A short path: a unix socket's path must stay under 108 bytes.
    char tmpl[] = "/tmp/qpi-cups.XXXXXX";
    // mkdtemp fills in the X's in place, hence a writable array. The name has 20 bytes, and
    // "/cups.sock" brings the socket's path to 30.
    if (mkdtemp(tmpl) == nullptr) {
        *error = std::string("mkdtemp: ") + std::strerror(errno);
        return "";
    }
    const std::string dir = tmpl;
    for (const char *sub : {"etc", "spool", "tmp", "cache", "state", "log"})
        fs::create_directories(dir + "/" + sub);
    if (!WriteText(dir + "/etc/cups-files.conf", FilesConf(dir)) ||
        !WriteText(dir + "/etc/cupsd.conf", CupsdConf(dir, maxClients))) {
        *error = "cannot write the scheduler's configuration in " + dir;
        // The error_code overload does not throw on a file system error, so a failed cleanup still
        // leaves the caller with the message set above.
        std::error_code ec;
        fs::remove_all(dir, ec);
        return "";
    }
    return dir;
}

} // namespace

TestSpooler::TestSpooler() : state_(new State) {}

TestSpooler::~TestSpooler()
{
    // The child must be gone first, or it could go on writing into the directory while it is being
    // removed.
    Stop();
    if (!state_->dir.empty()) {
        std::error_code ec;
        fs::remove_all(state_->dir, ec);
    }
}

// Takes effect only before the first Start, since the configuration is written once, when the
// directory is made.
void TestSpooler::SetMaxClients(int clients)
{
    state_->maxClients = clients;
}

// Meaningful only once Start has made the directory; before that it gives "/cups.sock".
std::string TestSpooler::SocketPath() const
{
    return state_->Path("cups.sock");
}

bool TestSpooler::CanStop()
{
    return true;
}

// Reads each byte as a Latin-1 character, the encoding the PPD declares, and writes it as UTF-8.
// ASCII passes unchanged; 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string TestSpooler::Reported(const std::string &driver)
{
    std::string utf8;
    for (unsigned char c : driver) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

bool TestSpooler::Start(std::string *error)
{
    State &s = *state_;
    if (s.pid > 0)
        return true;
    if (s.dir.empty()) {
        s.dir = MakeWorld(s.maxClients, error);
        if (s.dir.empty())
            return false;
    }

    const std::string cupsd = Tool("cupsd");
    const std::string conf = s.Path("etc/cupsd.conf");
    const std::string files = s.Path("etc/cups-files.conf");
    // Taken before the fork, because getpid in the child would give the child's own id.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        DetachSchedulerChild(parent, false);
        // With -f cupsd stays in the foreground, so the forked pid remains the scheduler's and
        // works for waitpid and kill.
        execl(cupsd.c_str(), "cupsd", "-f", "-c", conf.c_str(), "-s",
              files.c_str(), static_cast<char *>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the parent. The polling loop
        // below then sees the child end.
        _exit(127);
    }
    s.pid = pid;
    setenv("CUPS_SERVER", s.Path("cups.sock").c_str(), 1);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!UnixSocketAnswers(s.Path("cups.sock"))) {
        int status;
        // Checked in each round, so that a scheduler refusing its configuration is reported at
        // once with its log, not after 20 seconds.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // This waitpid has already reaped the child; a pid kept here could later make Stop
            // signal an unrelated process.
            s.pid = -1;
            *error = "cupsd (" + cupsd + ") ended at start; its log:\n" +
                     ReadText(s.Path("log/error_log"));
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            *error = "cupsd did not answer on " + s.Path("cups.sock");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool TestSpooler::AddTestPrinter(const std::string &name,
                                 const std::string &driver, std::string *error)
{
    // Every printer reuses this one file, which works because Run returns only after lpadmin has
    // ended.
    const std::string ppd = state_->Path("printer.ppd");
    if (!WriteText(ppd, Ppd(driver))) {
        *error = "cannot write " + ppd;
        return false;
    }
    // Placed after -p, -E enables the printer and makes it accept jobs; before it, the same flag
    // would ask for encryption.
    int rc = Run({Tool("lpadmin"), "-p", name, "-E", "-v", "file:///dev/null",
                  "-P", ppd});
    if (rc != 0) {
        *error = "lpadmin -p " + name + " failed (" + std::to_string(rc) + ")";
        return false;
    }
    return true;
}

// Does nothing without a child. Otherwise it blocks until the scheduler has exited, with no time
// limit, and resets pid so that Start can launch a new one.
void TestSpooler::Stop()
{
    State &s = *state_;
    if (s.pid <= 0)
        return;
    kill(s.pid, SIGTERM);
    int status;
    while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    s.pid = -1;
}

} // namespace qpitest
