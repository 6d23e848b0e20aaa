// Fuzz target: a whole lookup. The program fills a scratch directory with
// one or two description files, points the library's module path at it
// through the fault layer, and calls CollectInfo.
//
// Input layout:
//   byte 0      name of the first file: an index into kNames
//   byte 1      name of the second file; an index past kNames: none
//   byte 2      the buffer: 0 no buffer and size 0, 1 no buffer and size
//               4096, 255 a buffer of 4096 bytes, else 2 * (b - 2) bytes
//   byte 3      bit 0: no driver name given, the stand-in spooler reports
//               it; bit 1: the spooler has no driver name for the printer;
//               bits 4-7: n, the nth platform call of one kind fails
//               (0: none)
//   byte 4      that kind: a FaultKind, modulo kFaultKindCount
//   field       driver name (bytes up to a NUL)
//   2 bytes     (with a second file) length of the first file's bytes,
//               little-endian, cut to what is left
//   the rest    the first file's bytes, then the second file's
//
// The spooler is always the fault layer's stand-in: no call ever leaves
// the process.
//
// Checks, on every input:
//  - the result is -1, 0 or 1, no block, file, search or printer is left
//    open, and nothing behind cbBuf is written;
//  - a call that does not succeed writes nothing into the buffer, with one
//    exception: when a platform call fails during the copy pass, the record
//    may be left half made, but never past the size it reported;
//  - a failed allocation gives -1 with 100; a record made while another
//    kind of call failed is still whole and true to the file it names;
//  - with no failure the result is what the files say, worked out here from
//    the pieces: the candidates are the regular files whose names have the
//    form Q_P + up to five characters other than '.' + .DAT, and whose
//    DRVNAME matches; the first of them in the order of ASCII upper-cased
//    names, then bytes, is the one. No candidate gives 0 with 100; a
//    missing component value gives -1 with 100; otherwise the size is
//    header plus slots, and the record is written when it fits, else -1
//    with the size and an untouched buffer;
//  - a record's pointers lie inside the buffer, each slot right behind the
//    last, each string terminated inside its slot, with the file's name
//    and the four values, and the bytes of a slot behind its terminator
//    untouched;
//  - a call that was refused for want of room succeeds with a buffer of
//    the size it asked for, and a record that fits fails one byte shorter.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <system_error>

#include "common/ascii.h"
#include "descfile/descfile.h"
#include "fault_platform.h"
#include "fuzz_common.h"
#include "query/components.h"
#include "query/query.h"

namespace {

namespace fs = std::filesystem;
using qpifuzz::Field;
using qpifuzz::Guarded;

using qpi::kHeaderSize;
using qpi::kMaxPath;
using qpi::SlotSize;

// The component keys in the order of the record's slots. Stated here on
// purpose, apart from query/components.h: the record this target expects
// follows its own reading of the format, and the assertion below holds the
// library's table to it, so that a key misspelt, missing or out of order
// there fails the build instead of being expected back.
constexpr std::array<const char *, 4> kKeys = {"Q_PRUN", "Q_PENV", "Q_PTMS",
                                               "Q_PRCV"};
static_assert(std::ranges::equal(kKeys, qpi::kComponentKeys,
                                 [](std::string_view a, std::string_view b) {
                                     return a == b;
                                 }),
              "the record's component keys differ from the library's");

// Names for the scratch files: valid ones first, then odd ones.
enum class Kind { File, Directory, Link };
struct NameChoice {
    const char *name;
    Kind kind;
};

constexpr NameChoice kNames[] = {
    {"Q_P00001.DAT", Kind::File},
    {"q_p00001.dat", Kind::File}, // the same name in lower case
    {"Q_P00002.DAT", Kind::File},
    {"Q_P.DAT", Kind::File},
    {"Q_PABCDE.DAT", Kind::File},
    {"Q_P_\xE9.DAT", Kind::File},  // a byte above ASCII
    {"Q_P123456.DAT", Kind::File}, // six characters: no match
    {"Q_P1.DAT.BAK", Kind::File},
    {"QP00001.DAT", Kind::File},
    {"Q_P0.1.DAT", Kind::File},
    {"Q_P00003.DAT", Kind::Directory},
    {"Q_PLINK.DAT", Kind::Link}, // to kLinkTarget; dangling when empty
};
constexpr std::size_t kNameCount = std::size(kNames);
constexpr const char *kLinkTarget = "target.txt";

using Placed = std::array<bool, kNameCount>;

// One scratch directory per process, made on first use, reused, and
// removed with everything in it when the process exits.
class ScratchDirectory {
  public:
    ScratchDirectory()
    {
        std::string name = qpifuzz::TempBase() + "/qpi-fuzz-query-XXXXXX";
        FUZZ_CHECK(mkdtemp(name.data()) != nullptr);
        path_ = name;
        module_ = path_ + "/libr_ediv32.so";
    }
    ~ScratchDirectory()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    const std::string &path() const { return path_; }
    // The library's own path, as the fault layer reports it: beside the
    // description files.
    const std::string &module() const { return module_; }
    std::string file(std::string_view name) const
    {
        return path_ + "/" + std::string(name);
    }

    // Removes every entry (the directory holds no subtrees).
    void Clear() const
    {
        for (const fs::directory_entry &entry : fs::directory_iterator(path_)) {
            std::error_code ec;
            fs::remove(entry.path(), ec);
            FUZZ_CHECK(!ec);
        }
    }

  private:
    std::string path_;
    std::string module_;
};

const ScratchDirectory &Scratch()
{
    static const ScratchDirectory dir;
    return dir;
}

void Place(const NameChoice &choice, qpifuzz::Bytes bytes)
{
    std::string path = Scratch().file(choice.name);
    std::error_code ec;
    switch (choice.kind) {
    case Kind::File:
        qpifuzz::WriteFile(path, bytes);
        break;
    case Kind::Directory:
        fs::create_directory(path, ec);
        break;
    case Kind::Link:
        if (!bytes.empty())
            qpifuzz::WriteFile(Scratch().file(kLinkTarget), bytes);
        fs::remove(path, ec);
        fs::create_symlink(kLinkTarget, path, ec);
        FUZZ_CHECK(!ec);
        break;
    }
}

// "Q_P" + 0..5 characters other than '.' + ".DAT", any ASCII case.
bool IsDescriptionName(std::string_view name)
{
    std::size_t len = name.size();
    if (len < 7 || len > 12)
        return false;
    if (qpi::CompareCaseBlind(name.data(), "Q_P", 3) != 0 ||
        qpi::CompareCaseBlind(name.data() + len - 4, ".DAT", 4) != 0)
        return false;
    return name.substr(3, len - 7).find('.') == std::string_view::npos;
}

// The search's order: ASCII upper-cased bytes, then the bytes.
bool Before(std::string_view a, std::string_view b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); i++) {
        unsigned char x = qpifuzz::Upper(static_cast<unsigned char>(a[i]));
        unsigned char y = qpifuzz::Upper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// The file the lookup must pick for `driver`, or nothing.
std::optional<std::string_view> ExpectedFile(const char *driver,
                                             const Placed &placed)
{
    std::optional<std::string_view> best;
    for (std::size_t i = 0; i < kNameCount; i++) {
        std::string_view name = kNames[i].name;
        if (!placed[i] || !IsDescriptionName(name))
            continue;
        std::error_code ec;
        if (!fs::is_regular_file(Scratch().file(name), ec))
            continue;
        if (!qpi::MatchDriverName(driver, Scratch().path().c_str(),
                                  kNames[i].name))
            continue;
        if (!best || Before(name, *best))
            best = name;
    }
    return best;
}

// What a lookup must give.
struct Expected {
    bool found = false;    // a file names the driver
    bool complete = false; // it has all four values
    std::string file;
    std::array<std::string, 4> values;
    QPI_DWORD size = 0; // the record's size, when complete
};

// The values of `file` (none: no file found) and the size of its record.
Expected ExpectFile(std::optional<std::string_view> file)
{
    Expected e;
    if (!file)
        return e;
    e.found = true;
    e.file = *file;
    e.size = kHeaderSize + SlotSize(e.file.size());
    for (std::size_t i = 0; i < kKeys.size(); i++) {
        char value[kMaxPath];
        int n =
            qpi::ReadComponentEntry(kKeys[i], value, sizeof value,
                                    Scratch().path().c_str(), e.file.c_str());
        if (n <= 0)
            return e;
        e.values[i].assign(value, static_cast<std::size_t>(n));
        e.size += SlotSize(e.values[i].size());
    }
    e.complete = true;
    return e;
}

// One call, with the checks that hold whatever the files say.
struct Call {
    int result = 0;
    QPI_DWORD needed = 0;
    std::optional<Guarded> buf; // none when no buffer was given
    QPI_DWORD cb = 0;
};

Call Collect(const char *driver, const FaultPrinter &spooler, FaultKind kind,
             long failAt, bool withBuffer, QPI_DWORD cb)
{
    FaultReset();
    FaultSetModulePath(Scratch().module().c_str());
    FaultSetPrinter(&spooler);
    FaultFail(kind, failAt);
    Call call;
    call.cb = cb;
    if (withBuffer)
        call.buf.emplace(cb);
    call.needed = 0xDEADBEEFu;
    call.result = qpi::CollectInfo("Printer", driver,
                                   call.buf ? call.buf->data() : nullptr, cb,
                                   &call.needed);
    FUZZ_CHECK(call.result >= -1 && call.result <= 1);
    FUZZ_CHECK(FaultOutstandingBlocks() == 0);
    FUZZ_CHECK(FaultOpenPrinters() == 0);
    FUZZ_CHECK(FaultOpenHandles() == 0);
    if (call.buf)
        FUZZ_CHECK(call.buf->GuardIntact());
    if (call.result == 0)
        FUZZ_CHECK(call.needed == QPI_SIZE_UNKNOWN);
    return call;
}

// What a call that did not succeed may have written: nothing, or, when a
// platform call failed in the copy pass, a part of the record.
void CheckFailedCall(const Call &call, bool faulted)
{
    if (call.result == 1 || !call.buf)
        return;
    // The record is laid out only once the buffer is known to hold it.
    std::size_t from = faulted && call.needed <= call.cb ? call.needed : 0;
    FUZZ_CHECK(call.buf->Untouched(from, call.cb));
}

// A pointer from the record's header.
const unsigned char *HeaderPointer(const unsigned char *buf, int index)
{
    char *p;
    std::memcpy(&p, buf + static_cast<std::size_t>(index) * sizeof p, sizeof p);
    return reinterpret_cast<const unsigned char *>(p);
}

void CheckRecord(const Call &call, const Expected &e)
{
    const unsigned char *buf = call.buf->data();
    const unsigned char *end = buf + call.cb;
    const std::array<std::string_view, 5> want = {
        e.file, e.values[0], e.values[1], e.values[2], e.values[3]};
    const unsigned char *slot = buf + kHeaderSize;
    for (int i = 0; i < 5; i++) {
        const unsigned char *p = HeaderPointer(buf, i);
        FUZZ_CHECK(p >= buf + kHeaderSize && p < end);
        FUZZ_CHECK(p == slot);
        const void *nul =
            std::memchr(p, '\0', static_cast<std::size_t>(end - p));
        FUZZ_CHECK(nul != nullptr);
        std::size_t len = static_cast<std::size_t>(
            static_cast<const unsigned char *>(nul) - p);
        FUZZ_CHECK((std::string_view{reinterpret_cast<const char *>(p), len} ==
                    want[i]));
        std::size_t slotSize = SlotSize(len);
        FUZZ_CHECK(p + slotSize <= end);
        FUZZ_CHECK(qpifuzz::Untouched(p, len + 1, slotSize));
        slot = p + slotSize;
    }
    FUZZ_CHECK(static_cast<QPI_DWORD>(slot - buf) == call.needed);
    FUZZ_CHECK(call.buf->Untouched(call.needed, call.cb));
}

// The placed name that a record names, or nothing.
std::optional<std::string_view> PlacedName(const Call &call,
                                           const Placed &placed)
{
    const unsigned char *buf = call.buf->data();
    const unsigned char *p = HeaderPointer(buf, 0);
    const unsigned char *end = buf + call.cb;
    FUZZ_CHECK(p >= buf + kHeaderSize && p < end);
    FUZZ_CHECK(std::memchr(p, '\0', static_cast<std::size_t>(end - p)) !=
               nullptr);
    std::string_view named = reinterpret_cast<const char *>(p);
    for (std::size_t i = 0; i < kNameCount; i++) {
        if (placed[i] && named == kNames[i].name)
            return kNames[i].name;
    }
    return std::nullopt;
}

// The lookup the input describes, and every check on it.
// A lookup that met a fault: a refused block fails it before it knows the
// size; any other fault may still give a record, which is then whole.
void CheckFaultedLookup(const Call &call, FaultKind kind, const char *driver,
                        const Placed &placed)
{
    if (kind == FaultKind::kAlloc) {
        FUZZ_CHECK(call.result == -1);
        FUZZ_CHECK(call.needed == QPI_SIZE_UNKNOWN);
    } else if (call.result == 1) {
        // Whichever file the lookup settled on, the record is whole and
        // holds what that file says.
        std::optional<std::string_view> file = PlacedName(call, placed);
        FUZZ_CHECK(file.has_value());
        FUZZ_CHECK(IsDescriptionName(*file));
        FUZZ_CHECK(qpi::MatchDriverName(driver, Scratch().path().c_str(),
                                        std::string(*file).c_str()));
        Expected e = ExpectFile(file);
        FUZZ_CHECK(e.complete);
        FUZZ_CHECK(call.needed == e.size);
        CheckRecord(call, e);
    }
}

// A lookup without a fault gives what the expected file `e` says: no
// match, a missing value, the record, or the size it needs, with which it
// is asked again.
void CheckLookupOf(const Call &call, const Expected &e, const char *given,
                   const FaultPrinter &spooler, bool withBuffer, QPI_DWORD cb)
{
    if (!e.found) {
        FUZZ_CHECK(call.result == 0);
    } else if (!e.complete) {
        FUZZ_CHECK(call.result == -1);
        FUZZ_CHECK(call.needed == QPI_SIZE_UNKNOWN);
    } else {
        FUZZ_CHECK(call.needed == e.size);
        if (withBuffer && cb >= e.size) {
            FUZZ_CHECK(call.result == 1);
            CheckRecord(call, e);
            // One byte less is too little.
            Call shorter =
                Collect(given, spooler, FaultKind::kAlloc, 0, true, e.size - 1);
            CheckFailedCall(shorter, false);
            FUZZ_CHECK(shorter.result == -1);
            FUZZ_CHECK(shorter.needed == e.size);
        } else {
            FUZZ_CHECK(call.result == -1);
            // Asked again with the size it gave, it must succeed.
            Call retry = Collect(given, spooler, FaultKind::kAlloc, 0, true,
                                 call.needed);
            FUZZ_CHECK(retry.result == 1);
            FUZZ_CHECK(retry.needed == e.size);
            CheckRecord(retry, e);
        }
    }
}

void CheckLookup(qpifuzz::Input &in)
{
    unsigned first = in.Byte(0) % kNameCount;
    unsigned second = in.Byte(0xFF);
    unsigned bufSel = in.Byte(0xFF);
    unsigned flags = in.Byte(0);
    auto kind = static_cast<FaultKind>(in.Byte(0) %
                                       static_cast<unsigned>(kFaultKindCount));
    Field driverText = in.Next();

    std::size_t firstLen = in.Rest().size();
    if (second < kNameCount) {
        firstLen = in.Byte(0);
        firstLen |= static_cast<std::size_t>(in.Byte(0)) << 8;
        firstLen = std::min(firstLen, in.Rest().size());
    }

    Scratch().Clear();
    Placed placed{};
    Place(kNames[first], in.Take(firstLen));
    placed[first] = true;
    if (second < kNameCount) {
        Place(kNames[second], in.Rest());
        placed[second] = true;
    }

    // The printer's driver: given, or from the stand-in spooler.
    FaultPrinter spooler{};
    spooler.driver = (flags & 0x02u) ? nullptr : driverText.c_str();
    const char *given = (flags & 0x01u) ? nullptr : driverText.c_str();
    const char *driver = given != nullptr && *given != '\0' ? given
                         : spooler.driver != nullptr        ? spooler.driver
                                                            : "";
    long failAt = static_cast<long>(flags >> 4);

    bool withBuffer = bufSel >= 2;
    QPI_DWORD cb = bufSel == 0     ? 0
                   : bufSel == 1   ? 4096
                   : bufSel == 255 ? 4096
                                   : 2 * (bufSel - 2);

    Call call = Collect(given, spooler, kind, failAt, withBuffer, cb);
    bool faulted = failAt != 0 && FaultCalls(kind) >= failAt;
    FaultReset();
    CheckFailedCall(call, faulted);

    if (faulted)
        CheckFaultedLookup(call, kind, driver, placed);
    else
        CheckLookupOf(call, ExpectFile(ExpectedFile(driver, placed)), given,
                      spooler, withBuffer, cb);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    qpifuzz::Input in(data, size);
    CheckLookup(in);
    FaultReset();
    return 0;
}
