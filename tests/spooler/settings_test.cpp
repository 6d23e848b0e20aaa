// The settings the library reads for itself (settings.h) against libcups'
// own reading of them, case by case: each case runs this program again
// (--probe) in a private mount namespace of its own, with the case's
// client.conf files bind-mounted over the server root, its home, its
// environment and its accounts, with or without the default domain
// socket, as root, as another user, or set-user-ID or set-group-ID.
// There the probe prints what libcups' cupsServer(), ippPort(), cupsUser()
// and cupsEncryption() give and what the library gives, and whether the
// library would ask the scheduler, and the test compares them.
//
// Needs root (mounts, accounts, set-user-ID copies); skipped without.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/cups/settings.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A field printed so that any byte survives the line: hex.
std::string Hex(const std::string &bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out.empty() ? "-" : out;
}

// What the probe prints: libcups' four settings, the library's, and
// whether the library asks a scheduler against whether libcups' settings
// name one it would ask.
[[noreturn]] void Probe()
{
    qpi::os::Settings lib{};
    qpi::os::ReadSettings(&lib, true);
    qpi::os::Server server{};
    const bool asks = qpi::os::ReadServer(&server);
    const std::string cupsServerName = cupsServer();
    const int cupsPort = ippPort();
    const std::string cupsUserName = cupsUser();
    const int cupsEnc = static_cast<int>(cupsEncryption());
    qpi::os::Server want{};
    const bool wantAsks =
        qpi::os::ParseServer(cupsServerName.c_str(), cupsPort, &want) &&
        (want.local || (cupsEnc != HTTP_ENCRYPTION_REQUIRED &&
                        cupsEnc != HTTP_ENCRYPTION_ALWAYS));
    std::printf("%s %d %s %d\n", Hex(cupsServerName).c_str(), cupsPort,
                Hex(cupsUserName).c_str(), cupsEnc);
    std::printf("%s %ld %s %d\n", Hex(lib.server).c_str(), lib.port,
                Hex(lib.user).c_str(), static_cast<int>(lib.encryption));
    std::printf("%d %d\n", asks ? 1 : 0, wantAsks ? 1 : 0);
    // Ends without the exit handlers: a set-user-ID process cannot be
    // examined by LeakSanitizer's, which then fails the probe.
    std::fflush(stdout);
    _exit(0);
}

// Who runs the probe.
enum class Runner {
    kRoot,
    kNobody,       // uid and gid 65534
    kNoAccount,    // uid and gid 12345, an id no account has
    kSetuid,       // a copy set-user-ID daemon, run by nobody
    kSetuidByRoot, // the same, run by root
    kSetgid,       // a copy set-group-ID daemon, run by nobody
    kSetgidByRoot,
};

// A file's bytes, or no file.
using Text = std::optional<std::string>;
const Text kNone = std::nullopt;

struct Case {
    const char *name;
    Text system;                  // the server root's client.conf
    Text user;                    // ~/.cups/client.conf
    bool socket;                  // the default domain socket is there
    std::vector<std::string> env; // NAME=VALUE, "-NAME" unsets; HOME is
                                  // the case's own unless unset
    Runner runner = Runner::kRoot;
    std::string passwd = {}; // lines added to /etc/passwd
    // Where the library reads differently, on purpose: the server it
    // names instead of libcups' (with the port 631), and the user's name
    // when that differs too.
    const char *libraryServer = nullptr;
    const char *libraryUser = nullptr;
};

// "ServerName gz\n", compressed by gzip. libcups reads a gzip-compressed
// client.conf as its text; the library reads no compressed file, and
// gets no setting from it.
const std::string kGzipped =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x0b\x4e\x2d\x2a\x4b\x2d"
    "\xf2\x4b\xcc\x4d\x55\x48\xaf\xe2\x02\x00\xbe\x24\xb1\x82\x0e\x00"
    "\x00\x00"s;

const std::string kLong1023(1023, 'x');
const std::string kLong1024(1024, 'x');
const std::string kSpaces(1004, ' ');
const std::string kLongName(300, 'n');
const std::string kLongUser(100, 'u');
const std::string kMiB = "#" + std::string(1 << 20, 'x') + "\n";

const std::vector<Case> &Cases()
{
    static const std::vector<Case> cases = {
        // Where the server comes from, and in which order.
        {"nothing", kNone, kNone, false, {}},
        {"default_socket", kNone, kNone, true, {}},
        {"system_file", "ServerName sys:99\n", kNone, true, {}},
        {"user_file_over_system_file",
         "ServerName sys\n",
         "ServerName usr\n",
         true,
         {}},
        {"environment_over_both",
         "ServerName sys\n",
         "ServerName usr\n",
         false,
         {"CUPS_SERVER=envhost"}},
        {"empty_environment_is_none",
         "ServerName sys\n",
         kNone,
         true,
         {"CUPS_SERVER="}},
        {"user_file_without_value_keeps_system",
         "ServerName sys\n",
         "ServerName\n",
         false,
         {}},
        {"server_root_from_environment",
         "ServerName sys\n",
         kNone,
         false,
         {"CUPS_SERVERROOT=/nonexistent"}},
        {"no_home", kNone, "ServerName usr\n", false, {"-HOME"}},
        // The port: the name's, IPP_PORT, 631.
        {"ipp_port", kNone, kNone, false, {"IPP_PORT=77"}},
        {"ipp_port_words", kNone, kNone, false, {"IPP_PORT=abc"}},
        {"ipp_port_zero", kNone, kNone, false, {"IPP_PORT=0"}},
        {"ipp_port_negative", kNone, kNone, false, {"IPP_PORT=-5"}},
        {"ipp_port_beyond", kNone, kNone, false, {"IPP_PORT=99999"}},
        {"ipp_port_then_letters", kNone, kNone, false, {"IPP_PORT=12abc"}},
        {"ipp_port_blank_and_sign", kNone, kNone, false, {"IPP_PORT= +12"}},
        {"ipp_port_wrapping", kNone, kNone, false, {"IPP_PORT=4295032831"}},
        {"ipp_port_huge",
         kNone,
         kNone,
         false,
         {"IPP_PORT=99999999999999999999999"}},
        {"name_port", kNone, kNone, false, {"CUPS_SERVER=h:99abc"}},
        {"name_port_words", kNone, kNone, false, {"CUPS_SERVER=h:abc"}},
        {"name_port_empty", kNone, kNone, false, {"CUPS_SERVER=h:"}},
        {"name_port_zero",
         kNone,
         kNone,
         false,
         {"CUPS_SERVER=h:0", "IPP_PORT=77"}},
        {"name_port_negative", kNone, kNone, false, {"CUPS_SERVER=h:-1"}},
        {"name_port_beyond", kNone, kNone, false, {"CUPS_SERVER=h:99999"}},
        {"name_port_wrapping",
         kNone,
         kNone,
         false,
         {"CUPS_SERVER=h:4295032831"}},
        {"name_two_colons", kNone, kNone, false, {"CUPS_SERVER=h:5:6"}},
        {"port_alone", kNone, kNone, true, {"CUPS_SERVER=:5/x"}},
        {"bare_v6", kNone, kNone, false, {"CUPS_SERVER=::1"}},
        {"bracketed_v6_port", kNone, kNone, false, {"CUPS_SERVER=[::1]:5"}},
        {"bracketed_v6", kNone, kNone, false, {"CUPS_SERVER=[::1]"}},
        {"version_option",
         kNone,
         kNone,
         false,
         {"CUPS_SERVER=h:99/version=1.0"}},
        {"slash_before_port", kNone, kNone, false, {"CUPS_SERVER=h/x:5"}},
        {"path_with_colon", kNone, kNone, false, {"CUPS_SERVER=/p:5"}},
        {"path_with_option",
         kNone,
         kNone,
         false,
         {"CUPS_SERVER=/p/version=1.0"}},
        {"long_name_cut", kNone, kNone, false, {"CUPS_SERVER=" + kLongName}},
        {"long_name_in_file_cut",
         ("ServerName " + kLongName + "\n"),
         kNone,
         false,
         {}},
        // client.conf's lines.
        {"directive_case", "sErVeRnAmE a\n", kNone, false, {}},
        {"blanks", " \t\f\vServerName\v\t a b \t\f\v\n", kNone, false, {}},
        {"comment", "ServerName a # c\n#ServerName b\n", kNone, false, {}},
        {"comment_no_blank", "ServerName a#c\n", kNone, false, {}},
        {"escaped_hash", "ServerName a\\#b#c\n", kNone, false, {}},
        {"escaped_hash_twice", "ServerName a\\#b\\#c\n", kNone, false, {}},
        {"backslashes_before_hash", "ServerName a\\\\#c\n", kNone, false, {}},
        {"only_comment_value",
         "ServerName a\nServerName ##\n",
         kNone,
         false,
         {}},
        {"last_wins", "ServerName a\nServerName b\n", kNone, false, {}},
        {"cr_ends_lines", "ServerName a\rServerName b", kNone, false, {}},
        {"crlf", "ServerName a\r\nUser bob\r\n", kNone, false, {}},
        {"no_final_newline", "User u\nServerName a", kNone, false, {}},
        {"section_line", "<ServerName a>\nServerName <b>\n", kNone, false, {}},
        {"equals_is_no_blank", "ServerName=a\nUser=b\n", kNone, false, {}},
        {"high_byte_is_no_blank",
         "ServerName\xa0"
         "a\nUser b\xa0\n",
         kNone,
         false,
         {}},
        {"nul_ends_text",
         "User x\0ServerName b\nServerName a\0\nServer\0Name c\n"s,
         kNone,
         false,
         {}},
        {"line_of_1023_then_more",
         (kLong1023 + "ServerName b\n"),
         kNone,
         false,
         {}},
        {"line_of_1024_then_more",
         (kLong1024 + "ServerName b\n"),
         kNone,
         false,
         {}},
        {"value_at_the_line_limit",
         ("Encryption " + kSpaces + "required\n"),
         kNone,
         false,
         {}},
        {"value_past_the_line_limit",
         ("Encryption " + kSpaces + " required\n"),
         kNone,
         false,
         {}},
        // Encryption, and whether the library asks.
        {"encryption_never", "Encryption never\n", kNone, false, {}},
        {"encryption_required_tcp", "Encryption Required\n", kNone, false, {}},
        {"encryption_always_tcp", "Encryption ALWAYS\n", kNone, false, {}},
        {"encryption_required_socket",
         "Encryption required\n",
         kNone,
         true,
         {}},
        {"encryption_unknown_resets",
         "Encryption required\n",
         "Encryption bogus\n",
         false,
         {}},
        {"encryption_no_value_keeps",
         "Encryption required\n",
         "Encryption\n",
         false,
         {}},
        {"encryption_trailing_word",
         "Encryption required x\n",
         kNone,
         false,
         {}},
        {"encryption_environment",
         "Encryption never\n",
         kNone,
         false,
         {"CUPS_ENCRYPTION=Required"}},
        {"encryption_environment_empty",
         "Encryption required\n",
         kNone,
         false,
         {"CUPS_ENCRYPTION="}},
        // The user.
        {"user_files", "User a\n", "User b\n", false, {}},
        {"user_environment", "User a\n", "User b\n", false, {"CUPS_USER=c"}},
        {"user_environment_empty", "User a\n", kNone, false, {"CUPS_USER="}},
        {"user_cut", ("User " + kLongUser + "\n"), kNone, false, {}},
        {"user_environment_cut",
         kNone,
         kNone,
         false,
         {"CUPS_USER=" + kLongUser}},
        {"user_with_blank", "User a b\n", kNone, false, {}},
        {"account_of_another_id", kNone, kNone, false, {"USER=daemon"}},
        {"account_sharing_the_id",
         kNone,
         kNone,
         false,
         {"USER=qpialias"},
         Runner::kRoot,
         "qpialias:x:0:0::/root:/bin/sh\n"},
        {"other_user", kNone, kNone, false, {}, Runner::kNobody},
        {"no_account", kNone, kNone, false, {}, Runner::kNoAccount},
        // Set-user-ID and set-group-ID: the user's file and the server
        // root of the environment count only for a real root, and for it
        // only without set-group-ID. libcups lets the rest of the
        // environment count there; the library does not (below).
        {"setuid_files",
         "ServerName sys\nUser su\nEncryption never\n",
         "ServerName usr\nUser uu\nEncryption always\n",
         false,
         {},
         Runner::kSetuid},
        // A set-user-ID program's caller does not choose its scheduler:
        // the library reads no environment there, and asks the one of
        // the system's settings (none here: localhost).
        {"setuid_environment",
         kNone,
         kNone,
         false,
         {"CUPS_SERVER=envs", "CUPS_USER=envu", "CUPS_ENCRYPTION=required",
          "IPP_PORT=77", "USER=daemon"},
         Runner::kSetuid,
         {},
         "localhost",
         "nobody"},
        {"setgid_environment",
         "ServerName sys\n",
         kNone,
         false,
         {"CUPS_SERVER=envs", "IPP_PORT=77"},
         Runner::kSetgid,
         {},
         "sys"},
        {"setuid_server_root",
         "ServerName sys\n",
         kNone,
         false,
         {"CUPS_SERVERROOT=/nonexistent"},
         Runner::kSetuid},
        {"setuid_by_root_files",
         "ServerName sys\n",
         "ServerName usr\n",
         false,
         {},
         Runner::kSetuidByRoot},
        {"setgid_files",
         "ServerName sys\n",
         "ServerName usr\nUser uu\n",
         false,
         {},
         Runner::kSetgid},
        {"setgid_by_root_files",
         "ServerName sys\n",
         "ServerName usr\n",
         false,
         {"CUPS_SERVERROOT=/nonexistent"},
         Runner::kSetgidByRoot},
        // A compressed client.conf.
        {"gzip_compressed_file",
         kGzipped,
         kNone,
         false,
         {},
         Runner::kRoot,
         {},
         "localhost"},
    };
    return cases;
}

// Makes the path readable (and its directories enterable) by anyone.
void OpenToAll(const fs::path &path)
{
    fs::permissions(path,
                    fs::perms::owner_all | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::replace);
}

// The program, copied where everyone can run it: plain, set-user-ID
// daemon and set-group-ID daemon.
struct Copies {
    std::string plain, setuid, setgid;
};

bool MakeCopies(const qpitest::TempDir &dir, Copies *copies)
{
    OpenToAll(dir.path());
    copies->plain = dir.file("probe");
    copies->setuid = dir.file("probe-setuid");
    copies->setgid = dir.file("probe-setgid");
    // The program's own path (under valgrind, /proc/self/exe itself
    // opens valgrind's tool; its link names the program).
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return false;
    for (const std::string *path :
         {&copies->plain, &copies->setuid, &copies->setgid}) {
        fs::copy_file(self, *path, ec);
        if (ec)
            return false;
        OpenToAll(*path);
    }
    return chown(copies->setuid.c_str(), 1, 1) == 0 &&
           chmod(copies->setuid.c_str(), 04755) == 0 &&
           chown(copies->setgid.c_str(), 1, 1) == 0 &&
           chmod(copies->setgid.c_str(), 02755) == 0;
}

// In the forked child: the case's namespace and identity, then the probe.
// Exits 90 and up when the namespace cannot be made.
[[noreturn]] void RunProbe(const Case &c, const qpitest::TempDir &dir,
                           const Copies &copies)
{
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        _exit(90);
    if (mount(dir.file("etc").c_str(), "/etc/cups", nullptr, MS_BIND,
              nullptr) != 0)
        _exit(91);
    if (mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0 ||
        mkdir("/run/cups", 0755) != 0)
        _exit(92);
    if (c.socket) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, "/run/cups/cups.sock");
        if (fd < 0 ||
            bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            _exit(93);
    }
    if (!c.passwd.empty() && mount(dir.file("passwd").c_str(), "/etc/passwd",
                                   nullptr, MS_BIND, nullptr) != 0)
        _exit(94);
    clearenv();
    setenv("HOME", dir.file("home").c_str(), 1);
    for (const std::string &e : c.env) {
        if (e[0] == '-') {
            unsetenv(e.c_str() + 1);
            continue;
        }
        const std::size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::string program = copies.plain;
    uid_t uid = 0;
    switch (c.runner) {
    case Runner::kRoot:
        break;
    case Runner::kNobody:
        uid = 65534;
        break;
    case Runner::kNoAccount:
        uid = 12345;
        break;
    case Runner::kSetuid:
        uid = 65534;
        [[fallthrough]];
    case Runner::kSetuidByRoot:
        program = copies.setuid;
        break;
    case Runner::kSetgid:
        uid = 65534;
        [[fallthrough]];
    case Runner::kSetgidByRoot:
        program = copies.setgid;
        break;
    }
    if (uid != 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
         setresuid(uid, uid, uid) != 0))
        _exit(95);
    execl(program.c_str(), program.c_str(), "--probe",
          static_cast<char *>(nullptr));
    _exit(96);
}

// The probe's three lines for case `c`, or "" with *status set.
std::string RunCase(const Case &c, const Copies &copies, int *status)
{
    qpitest::TempDir dir("qpi-settings-case");
    OpenToAll(dir.path());
    fs::create_directories(dir.path() / "etc");
    fs::create_directories(dir.path() / "home" / ".cups");
    for (const char *sub : {"etc", "home", "home/.cups"})
        OpenToAll(dir.path() / sub);
    if (c.system) {
        qpitest::WriteFile(dir.file("etc/client.conf"), *c.system);
        OpenToAll(dir.file("etc/client.conf"));
    }
    if (c.user) {
        qpitest::WriteFile(dir.file("home/.cups/client.conf"), *c.user);
        OpenToAll(dir.file("home/.cups/client.conf"));
    }
    if (!c.passwd.empty()) {
        std::ifstream in("/etc/passwd", std::ios::binary);
        std::string passwd((std::istreambuf_iterator<char>(in)),
                           std::istreambuf_iterator<char>());
        qpitest::WriteFile(dir.file("passwd"), passwd + c.passwd);
        OpenToAll(dir.file("passwd"));
    }
    int out[2];
    if (pipe(out) != 0)
        return "";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        RunProbe(c, dir, copies);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(got));
    close(out[0]);
    waitpid(pid, status, 0);
    return text;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos;
         start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: mounts, accounts, set-user-ID";
        if (!fs::is_directory("/etc/cups"))
            GTEST_SKIP() << "no /etc/cups to mount the server root over";
        int status = 0;
        const Case probe = {"probe", kNone, kNone, false, {}};
        ASSERT_TRUE(MakeCopies(dir_, &copies_));
        const std::string text = RunCase(probe, copies_, &status);
        if (WIFEXITED(status) && WEXITSTATUS(status) >= 90 &&
            WEXITSTATUS(status) <= 92)
            GTEST_SKIP() << "no private mount namespace here (exit "
                         << WEXITSTATUS(status) << ")";
    }

    qpitest::TempDir dir_{"qpi-settings"};
    Copies copies_;
};

// Each case: the library's server, port, user and encryption are libcups'
// own, and the library asks a scheduler exactly when libcups' settings
// name one it can ask in clear.
TEST_F(Settings, EachCaseReadsAsLibcupsReadsIt)
{
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const std::vector<std::string> lines =
            Lines(RunCase(c, copies_, &status));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "probe status " << status;
        ASSERT_EQ(lines.size(), 3u);
        if (c.libraryServer != nullptr) {
            EXPECT_NE(lines[1], lines[0]);
            std::string want = Hex(c.libraryServer) + " 631 ";
            if (c.libraryUser != nullptr)
                want += Hex(c.libraryUser) + " ";
            EXPECT_EQ(lines[1].substr(0, want.size()), want);
            continue;
        }
        EXPECT_EQ(lines[1], lines[0]) << "library (second) against libcups";
        EXPECT_TRUE(lines[2] == "1 1" || lines[2] == "0 0")
            << "asks, and would ask by libcups' settings: " << lines[2];
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0)
        Probe();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
