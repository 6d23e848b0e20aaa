// Fuzz target: the component entry reader (ReadComponentEntry and
// ReadQuotedEntry) over arbitrary file contents and keys.
//
// Input layout:
//   byte 0      capacity of the destination, 0 .. 255
//   byte 1      bit 0 set: call ReadQuotedEntry with a section and an
//               entry key taken from the input; clear: ReadComponentEntry
//               (section Install, entry key REGENTER);
//               bit 1 set: the file's bytes start `s` bytes before the
//               16 KiB mark (where the POSIX text reader's first block
//               ends), behind one comment line of filler
//   byte        s, 1 .. 256 (only with bit 1 of byte 1)
//   field       component key (bytes up to a NUL)
//   field       section       (only with bit 0 of byte 1)
//   field       entry key     (only with bit 0 of byte 1)
//   the rest    the description file's bytes
//
// Checks, on every input:
//  - with a destination of PLAT_MAX_PATH bytes the value found, if any, is
//    at most QPI_FIELD_MAX characters, terminated right behind them, holds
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
//  - an empty component key, section or entry key finds nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "descfile/descfile.h"
#include "descfile/trace.h"
#include "fuzz_common.h"

namespace {

using qpifuzz::Field;
using qpifuzz::Guarded;

constexpr std::size_t kMaxPath = PLAT_MAX_PATH;
// Where the POSIX text reader's first block of a file ends. The reader's
// block size, repeated here until the platform layer names it.
constexpr std::size_t kBlockMark = 16384;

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

// Runs the reader chosen by the input into a guarded block of `cap` bytes.
Reading Read(const Query &q, std::size_t cap)
{
    const ScratchPaths &s = Scratch();
    Reading r{0, Guarded(cap)};
    if (q.quoted)
        r.result = ReadQuotedEntry(q.section.c_str(), q.entryKey.c_str(),
                                   q.component.c_str(), r.buf.chars(), cap,
                                   s.path.c_str());
    else
        r.result = ReadComponentEntry(q.component.c_str(), r.buf.chars(), cap,
                                      s.dir.c_str(), s.name.c_str());
    FUZZ_CHECK(r.buf.GuardIntact());
    return r;
}

// The same read with a trace whose events CheckEvent checks.
struct TraceState {
    unsigned long line = 0;
    unsigned long piece = 0;
    int used = 0; // entries used, or found too big
    bool ended = false;
};

bool Inside(const char *p, std::size_t n, const QpiLineEvent &e)
{
    return p >= e.text && p + n <= e.text + e.textLen;
}

void CheckEvent(void *context, const QpiTraceEvent *event)
{
    auto &t = *static_cast<TraceState *>(context);
    FUZZ_CHECK(event->kind == QPI_TRACE_LINE);
    const QpiLineEvent &e = event->u.line;
    FUZZ_CHECK(e.textLen >= 1 && e.textLen <= QPI_LINE_MAX);
    FUZZ_CHECK(e.text[e.textLen] == '\0');
    FUZZ_CHECK(e.complete == (e.text[e.textLen - 1] == '\n'));
    FUZZ_CHECK(e.line > t.line || (e.line == t.line && e.piece > t.piece));
    t.line = e.line;
    t.piece = e.piece;
    FUZZ_CHECK(e.verdict >= QPI_LINE_SECTION_ENTERED &&
               e.verdict <= QPI_LINE_SHADOWED);
    if (e.key != nullptr)
        FUZZ_CHECK(Inside(e.key, e.keyLen, e));
    if (e.value != nullptr)
        FUZZ_CHECK(Inside(e.value, e.valueLen, e));
    if (t.ended)
        FUZZ_CHECK(e.verdict == QPI_LINE_HEADER_AFTER ||
                   e.verdict == QPI_LINE_AFTER_SECTION);
    if (e.verdict == QPI_LINE_SECTION_END)
        t.ended = true;
    if (e.verdict == QPI_LINE_SHADOWED)
        FUZZ_CHECK(t.used == 1);
    if (e.verdict == QPI_LINE_USED || e.verdict == QPI_LINE_TOO_BIG)
        t.used++;
}

Reading ReadTraced(const Query &q, TraceState &state)
{
    const ScratchPaths &s = Scratch();
    QpiTrace trace{CheckEvent, &state};
    Reading r{0, Guarded(kMaxPath)};
    if (q.quoted)
        r.result = ReadQuotedEntryTraced(q.section.c_str(), q.entryKey.c_str(),
                                         q.component.c_str(), r.buf.chars(),
                                         kMaxPath, s.path.c_str(), &trace);
    else
        r.result = ReadComponentEntryTraced(q.component.c_str(), r.buf.chars(),
                                            kMaxPath, s.dir.c_str(),
                                            s.name.c_str(), &trace);
    return r;
}

// The component reader is the quoted reader on the joined path.
Reading ReadJoined(const Query &q)
{
    const ScratchPaths &s = Scratch();
    char path[kMaxPath];
    FUZZ_CHECK(JoinPath(path, sizeof path, s.dir.c_str(), s.name.c_str()));
    Reading r{0, Guarded(kMaxPath)};
    r.result = ReadQuotedEntry(QPI_SECTION, QPI_ENTRY_KEY, q.component.c_str(),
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
    FUZZ_CHECK(full >= 0 && full <= QPI_FIELD_MAX);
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
    return 0;
}
