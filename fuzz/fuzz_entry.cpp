// Fuzz target: the component entry reader (ReadComponentEntry and
// ReadQuotedEntry) over arbitrary file contents and keys.
//
// Input layout:
//   byte 0      capacity of the destination, 0 .. 255
//   byte 1      bit 0 set: call ReadQuotedEntry with a section and an
//               entry key taken from the input; clear: ReadComponentEntry
//               (section Install, entry key REGENTER);
//               bit 1 set: the file's bytes start `s` bytes before the
//               end of the text reader's first block (kFileBlockSize
//               bytes), behind one comment line of filler
//   byte        s, 1 .. 256 (only with bit 1 of byte 1)
//   field       component key (bytes up to a NUL)
//   field       section       (only with bit 0 of byte 1)
//   field       entry key     (only with bit 0 of byte 1)
//   the rest    the description file's bytes
//
// Checks, on every input:
//  - with a destination of kMaxPath bytes the value found, if any, is
//    at most kFieldMax characters, terminated right behind them, holds
//    no quote, line feed or NUL, and occurs in the file as it is; when
//    nothing is found the destination is untouched;
//  - with the input's capacity the reader gives that same value when it
//    fits and 0 when it does not (the first usable entry wins even then),
//    never writes behind the capacity, and leaves the destination
//    untouched when it returns 0;
//  - ReadComponentEntry agrees with ReadQuotedEntry on the joined path;
//  - with a trace the reader gives the same result, and its events are
//    sound: each line's text is the piece as read, terminated, with its
//    key and value inside it; lines come in file order; one entry is used
//    exactly when a value is found, nothing is shadowed before it, and
//    after the section's end only headers and lines after it follow;
//  - an empty component key, section or entry key finds nothing;
//  - the file's bytes, as the text reader hands them out and without the
//    filler line, read by ReadQuotedEntryFrom in blocks of one byte and in
//    blocks of changing sizes, give the same result and the same bytes:
//    where a block ends never matters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "descfile/descfile.h"
#include "descfile/trace.h"
#include "fuzz_common.h"
#include "memory_source.h"
#include "platform/platform.h"

namespace {

using qpi::kMaxPath;
using qpi::LineEvent;
using qpi::LineVerdict;
using qpifuzz::Field;
using qpifuzz::Guarded;

// Where the text reader's first block of a file ends.
constexpr std::size_t kBlockMark = qpi::kFileBlockSize;

// The scratch file, and its directory and name apart.
struct ScratchPaths {
    std::string path, dir, name;
};

const ScratchPaths &Scratch()
{
    static const ScratchPaths paths = [] {
        const std::string &path = qpifuzz::ScratchPath("entry");
        std::size_t slash = path.rfind('/');
        FUZZ_CHECK(slash != std::string::npos);
        return ScratchPaths{path, path.substr(0, slash),
                            path.substr(slash + 1)};
    }();
    return paths;
}

// What to read: the keys from the input, and which reader.
struct Query {
    bool quoted;
    Field component;
    Field section;  // only with `quoted`
    Field entryKey; // only with `quoted`
};

struct Reading {
    int result;
    Guarded buf;
};

// Runs the reader chosen by the input into a guarded block of `cap` bytes,
// with `trace` when it is not null.
Reading Read(const Query &q, std::size_t cap, const qpi::Trace *trace = nullptr)
{
    const ScratchPaths &s = Scratch();
    Reading r{0, Guarded(cap)};
    if (q.quoted)
        r.result = qpi::ReadQuotedEntry(q.section.c_str(), q.entryKey.c_str(),
                                        q.component.c_str(), r.buf.chars(), cap,
                                        s.path.c_str(), trace);
    else
        r.result =
            qpi::ReadComponentEntry(q.component.c_str(), r.buf.chars(), cap,
                                    s.dir.c_str(), s.name.c_str(), trace);
    FUZZ_CHECK(r.buf.GuardIntact());
    return r;
}

// What CheckEvent has seen of a traced read so far.
struct TraceState {
    unsigned long line = 0;
    unsigned long piece = 0;
    int used = 0; // entries used, or found too big
    bool ended = false;
};

// A view that lies inside the line's text; the empty view of a line
// without that part points nowhere.
bool Inside(std::string_view part, const LineEvent &e)
{
    if (part.data() == nullptr)
        return part.empty();
    return part.data() >= e.text.data() &&
           part.data() + part.size() <= e.text.data() + e.text.size();
}

void CheckEvent(void *context, const LineEvent &e) noexcept
{
    auto &t = *static_cast<TraceState *>(context);
    FUZZ_CHECK(e.text.size() >= 1 && e.text.size() <= qpi::kLineMax);
    FUZZ_CHECK(e.text.data()[e.text.size()] == '\0');
    FUZZ_CHECK(e.complete == (e.text.back() == '\n'));
    FUZZ_CHECK(e.line > t.line || (e.line == t.line && e.piece > t.piece));
    t.line = e.line;
    t.piece = e.piece;
    FUZZ_CHECK(e.verdict >= LineVerdict::SectionEntered &&
               e.verdict <= LineVerdict::Shadowed);
    FUZZ_CHECK(Inside(e.key, e));
    FUZZ_CHECK(Inside(e.value, e));
    if (t.ended)
        FUZZ_CHECK(e.verdict == LineVerdict::HeaderAfter ||
                   e.verdict == LineVerdict::AfterSection);
    if (e.verdict == LineVerdict::SectionEnd)
        t.ended = true;
    if (e.verdict == LineVerdict::Shadowed)
        FUZZ_CHECK(t.used == 1);
    if (e.verdict == LineVerdict::Used || e.verdict == LineVerdict::TooBig)
        t.used++;
}

// The entry reader never reports a file.
void NoFileEvents(void *, const qpi::FileEvent &event) noexcept
{
    std::fprintf(stderr, "the entry reader reported a file: %s\n",
                 event.name != nullptr ? event.name : "(no name)");
    std::abort();
}

Reading ReadTraced(const Query &q, TraceState &state)
{
    const qpi::Trace trace{CheckEvent, NoFileEvents, &state};
    return Read(q, kMaxPath, &trace);
}

// The scratch file's bytes as the platform's text reader hands them out:
// as they are in the file.
std::string TextOfFile()
{
    qpi::PlatFile *file = qpi::PlatFileOpen(Scratch().path.c_str());
    FUZZ_CHECK(file != nullptr);
    std::string text;
    const char *block = nullptr;
    long n;
    while ((n = qpi::PlatFileRead(file, &block)) > 0)
        text.append(block, static_cast<std::size_t>(n));
    FUZZ_CHECK(n == 0);
    qpi::PlatFileClose(file);
    return text;
}

// The reader over `text` in memory, handed out in blocks cut by `cuts`.
Reading ReadCut(const Query &q, std::string_view text,
                std::span<const std::size_t> cuts)
{
    qpi::MemorySource memory(text, cuts);
    Reading r{0, Guarded(kMaxPath)};
    r.result = qpi::ReadQuotedEntryFrom(
        memory.source(), q.quoted ? q.section.c_str() : qpi::kSection,
        q.quoted ? q.entryKey.c_str() : qpi::kEntryKey, q.component.c_str(),
        r.buf.chars(), kMaxPath);
    FUZZ_CHECK(r.buf.GuardIntact());
    return r;
}

// Block sizes for ReadCut: a block end behind every byte, and block ends
// at changing distances, so that a token split two ways is read both ways.
constexpr std::size_t kSingleBytes[] = {1};
constexpr std::size_t kUneven[] = {2, 3, 1, 5, 7, 4, 11};

// The component reader is the quoted reader on the joined path.
Reading ReadJoined(const Query &q)
{
    const ScratchPaths &s = Scratch();
    char path[kMaxPath];
    FUZZ_CHECK(qpi::JoinPath(path, sizeof path, s.dir.c_str(), s.name.c_str(),
                             qpi::PlatPathSeparator()));
    Reading r{0, Guarded(kMaxPath)};
    r.result =
        qpi::ReadQuotedEntry(qpi::kSection, qpi::kEntryKey, q.component.c_str(),
                             r.buf.chars(), kMaxPath, path);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    qpifuzz::Input in(data, size);
    std::size_t cap = in.Byte(0);
    unsigned mode = in.Byte(0);
    bool quoted = (mode & 1u) != 0;
    std::size_t pad = (mode & 2u) ? kBlockMark - (in.Byte(0) + 1) : 0;
    Field component = in.Next();
    Field section = quoted ? in.Next() : Field("");
    Field entryKey = quoted ? in.Next() : Field("");
    Query q{quoted, std::move(component), std::move(section),
            std::move(entryKey)};

    // The file: the filler line, if any, then the input's bytes.
    qpifuzz::Bytes rest = in.Rest();
    std::vector<std::uint8_t> file(pad, ';');
    if (pad > 0)
        file.back() = '\n';
    file.insert(file.end(), rest.begin(), rest.end());
    qpifuzz::WriteFile(Scratch().path, file);

    // Room for any value: what the file holds for the key.
    Reading big = Read(q, kMaxPath);
    int full = big.result;
    FUZZ_CHECK(full >= 0 && static_cast<std::size_t>(full) <= qpi::kFieldMax);
    auto fullLen = static_cast<std::size_t>(full);
    if (full > 0) {
        const char *value = big.buf.chars();
        FUZZ_CHECK(value[full] == '\0');
        FUZZ_CHECK(std::strlen(value) == fullLen);
        FUZZ_CHECK(std::memchr(value, '"', fullLen) == nullptr);
        FUZZ_CHECK(std::memchr(value, '\n', fullLen) == nullptr);
        FUZZ_CHECK(qpifuzz::Contains(file, {value, fullLen}));
        FUZZ_CHECK(big.buf.Untouched(fullLen + 1, kMaxPath));
    } else {
        FUZZ_CHECK(big.buf.Untouched(0, kMaxPath));
    }
    if (q.component.empty() ||
        (quoted && (q.section.empty() || q.entryKey.empty())))
        FUZZ_CHECK(full == 0);

    // The input's capacity: the same value when it fits, else nothing.
    Reading small = Read(q, cap);
    if (full > 0 && fullLen < cap) {
        FUZZ_CHECK(small.result == full);
        FUZZ_CHECK(std::memcmp(small.buf.data(), big.buf.data(), fullLen + 1) ==
                   0);
        FUZZ_CHECK(small.buf.Untouched(fullLen + 1, cap));
    } else {
        FUZZ_CHECK(small.result == 0);
        FUZZ_CHECK(small.buf.Untouched(0, cap));
    }

    if (!quoted) {
        Reading same = ReadJoined(q);
        FUZZ_CHECK(same.result == full);
        FUZZ_CHECK(qpifuzz::SameBytes(same.buf, big.buf));
    }

    // Traced: the same answer, and sound events.
    TraceState state;
    Reading traced = ReadTraced(q, state);
    FUZZ_CHECK(traced.result == full);
    FUZZ_CHECK(qpifuzz::SameBytes(traced.buf, big.buf));
    FUZZ_CHECK(state.used == (full > 0 ? 1 : 0));

    // The bytes in blocks of other sizes: the same answer, byte for byte.
    // The filler line, a comment before everything, is left out: it only
    // serves to move the file's block ends, and here the cuts do that.
    std::string text = TextOfFile();
    FUZZ_CHECK(text.size() == file.size());
    FUZZ_CHECK(file.empty() ||
               std::memcmp(text.data(), file.data(), file.size()) == 0);
    std::string_view unpadded = std::string_view(text).substr(pad);
    for (std::span<const std::size_t> cuts :
         {std::span<const std::size_t>(kSingleBytes),
          std::span<const std::size_t>(kUneven)}) {
        Reading cut = ReadCut(q, unpadded, cuts);
        FUZZ_CHECK(cut.result == full);
        FUZZ_CHECK(qpifuzz::SameBytes(cut.buf, big.buf));
    }
    return 0;
}
