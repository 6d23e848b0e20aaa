// The CUPS client's settings from bytes (client_conf.h), without root or
// libcups: the rules libcups 2.4 was measured to follow, which
// spooler_settings_tests holds against libcups itself as root, and
// fuzz_client_conf against libcups' line reader.
#include <gtest/gtest.h>

#include <string>

#include "platform/cups/client_conf.h"

namespace {

using namespace std::string_literals;
using qpi::os::ClientConf;
using qpi::os::Encryption;

// Feeds short byte strings to the settings reader and compares the server, user and encryption
// that come out with expected values. Each table row is read twice, once in a single piece and
// once a byte at a time, so a result that depends on where the input is cut fails the test. Later
// tests lay environment values over settings already read, and split a server name into host and
// port. A ClientConf goes through ClientConfInit before any bytes reach it.
ClientConf Read(const std::string &bytes)
{
    ClientConf conf;
    qpi::os::ClientConfInit(&conf);
    qpi::os::ReadClientConf(
        {reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()},
        &conf);
    return conf;
}

// Lines, comments, blanks, case and limits: the server and user a file
// sets, and its encryption.
TEST(ClientConf, LinesSetWhatLibcupsSets)
{
    // Longer than both fields can hold. The last row expects 255 characters of server and 64 of
    // user, so a long value is cut to fit and not refused.
    const std::string longName(300, 'n');
    const std::string server255(255, 'n');
    const std::string user64(64, 'n');
    // The long rows pin the line limit. "Encryption " is 11 characters, so with 1004 blanks and
    // the 8 of "required" the line has 1023 and is read whole. One more blank pushes the last
    // letter into the next piece, and the cut value no longer counts as required. Likewise 1023
    // x's leave "ServerName b" as a line of its own, while the 1024th x lands in front of it and
    // spoils the keyword.
    const struct {
        // A std::string and not a char pointer, because one row has NUL bytes inside it. The s
        // suffix on that literal keeps what follows the first NUL.
        std::string file;
        const char *server;
        const char *user;
        // An unknown value puts this back to kIfRequested, even after a valid "required". A line
        // with no value leaves the earlier setting alone.
        Encryption encryption;
    } cases[] = {
        {"", "", "", Encryption::kIfRequested},
        {"ServerName a:99\nUser u\nEncryption never\n", "a:99", "u",
         Encryption::kNever},
        {"sErVeRnAmE a\nuser b\nENCRYPTION Always\n", "a", "b",
         Encryption::kAlways},
        {" \t\f\vServerName\v\t a b \t\f\v\n", "a b", "",
         Encryption::kIfRequested},
        {"ServerName a # c\n#ServerName b\n", "a", "",
         Encryption::kIfRequested},
        {"ServerName a#c\n", "a", "", Encryption::kIfRequested},
        {"ServerName a\\#b#c\n", "a#b#c", "", Encryption::kIfRequested},
        {"ServerName a\\\\#c\n", "a\\#c", "", Encryption::kIfRequested},
        {"ServerName a\nServerName ##\n", "a", "", Encryption::kIfRequested},
        {"ServerName a\nServerName\nUser \n", "a", "",
         Encryption::kIfRequested},
        {"ServerName a\rServerName b", "b", "", Encryption::kIfRequested},
        {"<ServerName a>\nServerName <b>\n", "<b>", "",
         Encryption::kIfRequested},
        {"ServerName=a\n", "", "", Encryption::kIfRequested},
        {"User x\0ServerName b\nServer\0Name c\n"s, "", "x",
         Encryption::kIfRequested},
        {std::string(1023, 'x') + "ServerName b\n", "b", "",
         Encryption::kIfRequested},
        {std::string(1024, 'x') + "ServerName b\n", "", "",
         Encryption::kIfRequested},
        {"Encryption " + std::string(1004, ' ') + "required\n", "", "",
         Encryption::kRequired},
        {"Encryption " + std::string(1005, ' ') + "required\n", "", "",
         Encryption::kIfRequested},
        {"Encryption required\nEncryption bogus\n", "", "",
         Encryption::kIfRequested},
        {"Encryption required\nEncryption\n", "", "", Encryption::kRequired},
        {"Encryption required x\n", "", "", Encryption::kIfRequested},
        {"ServerName " + longName + "\nUser " + longName + "\n",
         server255.c_str(), user64.c_str(), Encryption::kIfRequested},
    };
    for (const auto &c : cases) {
        // Cut to 60 characters because some rows run past a thousand.
        SCOPED_TRACE(c.file.substr(0, 60));
        const ClientConf conf = Read(c.file);
        EXPECT_STREQ(conf.serverName, c.server);
        EXPECT_STREQ(conf.user, c.user);
        EXPECT_EQ(conf.encryption, c.encryption);
        // Fed a byte at a time, the same.
        ClientConf pieces;
        qpi::os::ClientConfInit(&pieces);
        qpi::os::ClientConfReader reader(&pieces);
        for (char byte : c.file) {
            const unsigned char one = static_cast<unsigned char>(byte);
            reader.Feed({&one, 1});
        }
        // End has to follow the last Feed: the row "ServerName a\rServerName b" has no line end
        // behind its second line, yet b is expected.
        reader.End();
        EXPECT_STREQ(pieces.serverName, c.server);
        EXPECT_STREQ(pieces.user, c.user);
        EXPECT_EQ(pieces.encryption, c.encryption);
    }
}

// The environment's values take the files' place, even empty.
TEST(ClientConf, TheEnvironmentWinsEvenEmpty)
{
    // Gives the three settings values other than the defaults, so that a null argument which reset
    // one of them would show.
    ClientConf conf = Read("ServerName a\nUser b\nEncryption never\n");
    qpi::os::ApplyEnvironment(nullptr, nullptr, nullptr, &conf);
    EXPECT_STREQ(conf.serverName, "a");
    EXPECT_STREQ(conf.user, "b");
    EXPECT_EQ(conf.encryption, Encryption::kNever);
    // An empty string counts as given, unlike null: it clears both names and takes the encryption
    // from kNever to kIfRequested.
    qpi::os::ApplyEnvironment("", "", "", &conf);
    EXPECT_STREQ(conf.serverName, "");
    EXPECT_STREQ(conf.user, "");
    EXPECT_EQ(conf.encryption, Encryption::kIfRequested);
    qpi::os::ApplyEnvironment("h", "u", "REQUIRED", &conf);
    EXPECT_STREQ(conf.serverName, "h");
    EXPECT_STREQ(conf.user, "u");
    EXPECT_EQ(conf.encryption, Encryption::kRequired);
}

// A server name split as cupsSetServer splits it, and IPP_PORT.
TEST(ClientConf, ServerNamesAndPortsSplitAsLibcupsSplitsThem)
{
    // The last colon splits, and only if a digit follows: "h:5:6" gives host "h:5" and port 6, but
    // "h:abc" stays whole. A slash further in cuts off the rest first, so "h/x:5" loses its port,
    // while a leading slash keeps the whole name. 4295032831 is 2^32 + 65535 and comes out as
    // 65535.
    const struct {
        const char *name;
        // Returned when the name carries no port, and also for port 0: "h:0" with 77 here gives
        // host "h" and port 77.
        long defaultPort;
        const char *host;
        long port;
    } cases[] = {
        {"h:99abc", 631, "h", 99},
        {"h:abc", 631, "h:abc", 631},
        {"h:", 631, "h:", 631},
        {"h:0", 77, "h", 77},
        {"h:-1", 631, "h:-1", 631},
        {"h:99999", 631, "h", 99999},
        {"h:4295032831", 631, "h", 65535},
        {"h:5:6", 631, "h:5", 6},
        {"::1", 631, ":", 1},
        {"[::1]:5", 631, "[::1]", 5},
        {"[::1]", 631, "[::1]", 631},
        {"h:99/version=1.0", 631, "h", 99},
        {"h/x:5", 631, "h", 631},
        {"/p:5", 631, "/p:5", 631},
        {"/p/version=1.0", 631, "/p/version=1.0", 631},
        {":5/x", 631, "", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char host[qpi::os::kMaxServerName];
        long port = 0;
        qpi::os::SplitServerName(c.name, c.defaultPort, host, &port);
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
    EXPECT_EQ(qpi::os::DefaultPort(nullptr), 631);
    // Leading blanks and a plus sign are accepted and trailing letters ignored. Zero, negative
    // numbers and a number too long for 64 bits fall back to 631, but 99999 passes although it is
    // above 65535.
    const struct {
        const char *value;
        long port;
    } ports[] = {
        {"77", 77},   {"abc", 631},          {"0", 631},
        {"-5", 631},  {"99999", 99999},      {"12abc", 12},
        {" +12", 12}, {"4295032831", 65535}, {"99999999999999999999999", 631}};
    for (const auto &p : ports) {
        SCOPED_TRACE(p.value);
        EXPECT_EQ(qpi::os::DefaultPort(p.value), p.port);
    }
}

} // namespace
