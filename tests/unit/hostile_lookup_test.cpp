// Directories and files that try to break a lookup: entries that are not
// files, files that change under the reader, huge and binary files, paths
// at the length limit and crowded directories. None may crash, block, leak
// or overrun; each must give a sound answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "desc_files.h"
#include "fault_platform.h"
#include "platform/platform.h"
#include "query/query.h"
#include "temp_dir.h"

namespace {

using namespace qpi;

namespace fs = std::filesystem;
using qpitest::DescFile;
using qpitest::TempDir;
using qpitest::WriteFile;

// QPI_TEST_QUICK shrinks the big inputs, for runs under Valgrind.
bool Quick()
{
    const char *v = std::getenv("QPI_TEST_QUICK");
    return v != nullptr && *v != '\0' && *v != '0';
}

const std::string kMatch =
    DescFile("Acme Laser", "run.exe", "env", "tms", "rcv");

struct Answer {
    int result;
    QPI_DWORD needed;
    std::string file, run, rcv;
};

class HostileLookup : public ::testing::Test {
  protected:
    void SetUp() override { UseDirectory(dir_.str()); }
    void TearDown() override { FaultReset(); }

    void UseDirectory(const std::string &dir)
    {
        FaultReset();
        modulePath_ = dir + PlatPathSeparator() + "x";
        FaultSetModulePath(modulePath_.c_str());
    }

    // One lookup of "Acme Laser" with a guard region behind the buffer.
    Answer Lookup(const char *driver = "Acme Laser")
    {
        constexpr size_t kCb = 512, kGuard = 64;
        std::vector<unsigned char> buf(kCb + kGuard, 0xAB);
        Answer a{};
        a.result = CollectInfo("P", driver, buf.data(), kCb, &a.needed);
        for (size_t i = kCb; i < buf.size(); i++)
            EXPECT_EQ(buf[i], 0xAB) << "guard byte " << i - kCb;
        if (a.result == 1) {
            QPI_INFO_1 info;
            std::memcpy(&info, buf.data(), sizeof info);
            a.file = info.pFileName;
            a.run = info.pRunEntry;
            a.rcv = info.pRcvEntry;
        }
        EXPECT_EQ(FaultOutstandingBlocks(), 0);
        EXPECT_EQ(FaultOpenHandles(), 0);
        return a;
    }

    TempDir dir_{"qpi-hostile"};
    std::string modulePath_;
};

#ifndef _WIN32
// Named like description files but none of them one: a FIFO (opening it
// would block), a device, a directory, a dangling link and a link loop.
TEST_F(HostileLookup, EntriesThatAreNotFilesAreNeverExamined)
{
    ASSERT_EQ(mkfifo(dir_.file("Q_P00001.DAT").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", dir_.file("Q_P00002.DAT").c_str()), 0);
    fs::create_directory(dir_.file("Q_P00003.DAT"));
    ASSERT_EQ(symlink("nowhere", dir_.file("Q_P00004.DAT").c_str()), 0);
    ASSERT_EQ(symlink("Q_P00006.DAT", dir_.file("Q_P00005.DAT").c_str()), 0);
    ASSERT_EQ(symlink("Q_P00005.DAT", dir_.file("Q_P00006.DAT").c_str()), 0);

    Answer none = Lookup();
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.needed, 100u);
    EXPECT_EQ(FaultFileOpenCount(), 0);

    WriteFile(dir_.file("Q_P00009.DAT"), kMatch);
    Answer found = Lookup();
    EXPECT_EQ(found.result, 1);
    EXPECT_EQ(found.file, "Q_P00009.DAT");
}

// A directory the library may not list, and a file it may not read (root
// reads everything, so the second half needs an ordinary user).
TEST_F(HostileLookup, UnreadableDirectoryAndFile)
{
    WriteFile(dir_.file("Q_P00001.DAT"), kMatch);
    if (geteuid() != 0) {
        fs::permissions(dir_.file("Q_P00001.DAT"), fs::perms::none);
        Answer a = Lookup();
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.needed, 100u);
        fs::permissions(dir_.file("Q_P00001.DAT"), fs::perms::owner_read);
    }
    fs::permissions(dir_.path(),
                    fs::perms::owner_write | fs::perms::owner_exec);
    Answer a = Lookup();
    fs::permissions(dir_.path(), fs::perms::owner_all);
    if (geteuid() != 0) {
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.needed, 100u);
    } else {
        EXPECT_EQ(a.result, 1);
    }
}
#endif

// ---- Files that change between the search and the passes -------------------

enum Change { kDelete, kTruncate, kEmpty };

struct ChangeCase {
    const char *name;
    Change change;
    long atOpen; // before the n-th entry read: 1-4 measure, 5-8 copy
    bool sizeKnown;
};

struct ChangeContext {
    std::string path;
    Change change;
    long atOpen;
};

void ChangeFile(const char *, long n, void *context)
{
    auto *c = static_cast<ChangeContext *>(context);
    if (n != c->atOpen)
        return;
    if (c->change == kDelete)
        fs::remove(c->path);
    else if (c->change == kTruncate)
        WriteFile(c->path, kMatch.substr(0, kMatch.find("REGENTER")) +
                               "REGENTER=\"Q_PRUN\",\"ru");
    else
        WriteFile(c->path, "");
}

TEST_F(HostileLookup, FileChangedAfterTheSearchGivesASoundAnswer)
{
    const ChangeCase cases[] = {
        {"deleted before the first entry", kDelete, 1, false},
        {"deleted before the copy pass", kDelete, 5, true},
        {"cut inside an entry", kTruncate, 1, false},
        {"cut before the copy pass", kTruncate, 5, true},
        {"emptied before the last entry", kEmpty, 4, false},
        {"emptied before the last copy", kEmpty, 8, true},
    };
    WriteFile(dir_.file("Q_P00001.DAT"), kMatch);
    const QPI_DWORD required = Lookup().needed;
    for (const auto &c : cases) {
        UseDirectory(dir_.str());
        WriteFile(dir_.file("Q_P00001.DAT"), kMatch);
        ChangeContext context{dir_.file("Q_P00001.DAT"), c.change, c.atOpen};
        FaultSetFileOpenHook(ChangeFile, &context);
        Answer a = Lookup();
        FaultSetFileOpenHook(nullptr, nullptr);
        EXPECT_EQ(a.result, -1) << c.name;
        EXPECT_EQ(a.needed, c.sizeKnown ? required : 100u) << c.name;
    }
}

// ---- Big and binary files
// -----------------------------------------------------

// `megabytes` of comment lines in front of the description; or, with
// `oneLine`, a single line that long.
void WriteBigFile(const std::string &path, size_t megabytes, bool oneLine)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    if (oneLine) {
        chunk.assign(1 << 20, 'x');
        out << "[Install]\nDRVNAME=Acme Laser\n;";
    } else {
        while (chunk.size() < (1u << 20))
            chunk += "; a comment line that says nothing at all, again\r\n";
        chunk.resize(1 << 20);
        chunk.back() = '\n';
    }
    for (size_t i = 0; i < megabytes; i++)
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (oneLine)
        out << "\n" << kMatch.substr(kMatch.find("REGENTER"));
    else
        out << kMatch;
}

TEST_F(HostileLookup, BigFilesCostNoMoreMemoryThanSmallOnes)
{
    WriteFile(dir_.file("Q_P00001.DAT"), kMatch);
    UseDirectory(dir_.str());
    ASSERT_EQ(Lookup().result, 1);
    const long smallPeak = FaultPeakBytes();

    const size_t mb = Quick() ? 4 : 100;
    for (bool oneLine : {false, true}) {
        WriteBigFile(dir_.file("Q_P00001.DAT"), oneLine ? mb / 10 : mb,
                     oneLine);
        UseDirectory(dir_.str());
        Answer a = Lookup();
        EXPECT_EQ(a.result, 1) << (oneLine ? "one long line" : "many lines");
        EXPECT_EQ(a.run, "run.exe");
        EXPECT_EQ(FaultPeakBytes(), smallPeak);
    }
}

TEST_F(HostileLookup, BinaryGarbageIsJustAFileThatNamesNoDriver)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; round++) {
        std::string bytes(1 + rng() % 70000, '\0');
        for (auto &b : bytes)
            b = static_cast<char>(rng());
        // Some rounds plant the section and key inside the garbage.
        if (round % 2 == 1)
            bytes.insert(rng() % bytes.size(),
                         "\n[Install]\nDRVNAME=Acme Laser\n");
        WriteFile(dir_.file("Q_P00001.DAT"), bytes);
        UseDirectory(dir_.str());
        Answer a = Lookup();
        EXPECT_TRUE(a.result == 0 || a.result == -1) << "round " << round;
        EXPECT_EQ(a.needed, 100u) << "round " << round;
    }
    // Beside a file of pure garbage, the description file is still found.
    std::string garbage(5000, '\0');
    for (auto &b : garbage)
        b = static_cast<char>(rng());
    WriteFile(dir_.file("Q_P00001.DAT"), garbage);
    WriteFile(dir_.file("Q_P00002.DAT"), kMatch);
    UseDirectory(dir_.str());
    EXPECT_EQ(Lookup().file, "Q_P00002.DAT");
}

// ---- Path lengths and crowded directories
// ---------------------------------------

#ifndef _WIN32
// A directory whose path is `length` characters.
std::string DirectoryOfLength(const fs::path &base, size_t length)
{
    std::string path = base.string();
    while (path.size() < length) {
        size_t step = std::min<size_t>(100, length - path.size() - 1);
        if (step == 0) // keep each component at least one character long
            step = 1, path.pop_back();
        path += "/" + std::string(step, 'd');
    }
    fs::create_directories(path);
    return path;
}

TEST_F(HostileLookup, PathsAtTheLimitAndOneOver)
{
    // "DIR/Q_P00001.DAT" in 259 characters fits the 260-byte path buffer
    // with its terminator; one more character does not.
    for (size_t total : {259u, 260u}) {
        std::string dir = DirectoryOfLength(dir_.path(), total - 13);
        ASSERT_EQ(dir.size() + 13, total);
        WriteFile(dir + "/Q_P00001.DAT", kMatch);
        UseDirectory(dir);
        Answer a = Lookup();
        EXPECT_EQ(a.result, total == 259 ? 1 : 0) << total;
        if (total == 260) {
            EXPECT_EQ(a.needed, 100u);
        }
    }
}
#endif

TEST_F(HostileLookup, CrowdedDirectory)
{
#ifdef _WIN32
    const int entries = 2000; // file creation is slow under Wine
#else
    const int entries = Quick() ? 5000 : 100000;
#endif
    for (int i = 0; i < entries; i++) {
        std::ofstream(dir_.file("f" + std::to_string(i) + ".txt"));
    }
    for (int i = 0; i < 50; i++)
        WriteFile(dir_.file("Q_PA" + std::to_string(1000 + i) + ".DAT"),
                  DescFile("Other " + std::to_string(i), "r", "e", "t", "c"));
    WriteFile(dir_.file("Q_PZZZZZ.DAT"), kMatch);
    UseDirectory(dir_.str());
    Answer a = Lookup();
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.file, "Q_PZZZZZ.DAT");
}

// ---- A file rewritten while callers read it
// ---------------------------------------

// A writer flips the run value between a short and a long one, replacing
// the file whole each time, while readers look it up: every answer is a
// whole record of one version, or -1 when the versions changed between the
// passes; nothing is ever written past the buffer.
TEST_F(HostileLookup, FileRewrittenWhileCallersReadIt)
{
    const std::string shortRun = "r";
    const std::string longRun(60, 'R');
    const std::string path = dir_.file("Q_P00001.DAT");
    WriteFile(path, DescFile("Acme Laser", shortRun, "env", "tms", "rcv"));
    UseDirectory(dir_.str());

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string tmp = dir_.file("next.tmp");
        for (int i = 0; !stop; i++) {
            WriteFile(tmp, DescFile("Acme Laser", i % 2 ? longRun : shortRun,
                                    "env", "tms", "rcv"));
            std::error_code ec; // a reader holding the file may block it
            fs::rename(tmp, path, ec);
        }
    });
    std::atomic<int> bad{0}, whole{0}, failed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&] {
            for (int i = 0; i < 300; i++) {
                constexpr size_t kCb = 400, kGuard = 64;
                unsigned char buf[kCb + kGuard];
                std::memset(buf, 0xAB, sizeof buf);
                QPI_DWORD needed = 0;
                int r = CollectInfo("P", "Acme Laser", buf, kCb, &needed);
                for (size_t g = kCb; g < sizeof buf; g++)
                    if (buf[g] != 0xAB)
                        ++bad;
                if (r == 1) {
                    QPI_INFO_1 info;
                    std::memcpy(&info, buf, sizeof info);
                    const std::string run = info.pRunEntry;
                    if ((run != shortRun && run != longRun) ||
                        std::strcmp(info.pRcvEntry, "rcv") != 0)
                        ++bad;
                    ++whole;
                } else if (r == -1) {
                    ++failed;
                } else {
                    ++bad;
                }
            }
        });
    }
    for (auto &r : readers)
        r.join();
    stop = true;
    writer.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(whole + failed, 1200);
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
    EXPECT_EQ(FaultOpenHandles(), 0);
}

} // namespace
