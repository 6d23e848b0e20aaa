// Helpers shared by the fuzz targets: splitting an input into fields,
// scratch files, guarded buffers and the check that stops a run.
//
// Every field, and every buffer handed to the code under test, is a heap
// block of exactly its size, so that a read past its end is an
// AddressSanitizer report, not a silent success. (std::string would keep a
// short field inside itself, with spare room behind it.)
#ifndef QPI_FUZZ_COMMON_H
#define QPI_FUZZ_COMMON_H

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// A broken invariant: say which, and abort so that libFuzzer keeps the
// input as a crash.
#define FUZZ_CHECK(cond)                                                       \
    do {                                                                       \
        if (!(cond)) {                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,        \
                         __LINE__, #cond);                                     \
            std::abort();                                                      \
        }                                                                      \
    } while (0)

namespace qpifuzz {

using Bytes = std::span<const std::uint8_t>;

// The byte that fills every guarded buffer before a call.
inline constexpr unsigned char kFill = 0xA5;
// Bytes of guard behind the capacity a callee is given.
inline constexpr std::size_t kGuard = 64;

// A terminated string in a heap block of exactly its length + 1.
class Field {
  public:
    explicit Field(std::string_view text)
        : text_(new char[text.size() + 1]), size_(text.size())
    {
        std::copy(text.begin(), text.end(), text_.get());
        text_[size_] = '\0';
    }

    const char *c_str() const { return text_.get(); }
    char *data() { return text_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {text_.get(), size_}; }

  private:
    std::unique_ptr<char[]> text_;
    std::size_t size_;
};

// The input still to be split.
class Input {
  public:
    Input(const std::uint8_t *data, std::size_t size) : rest_(data, size) {}

    // The next byte, or `fallback` once the input is used up.
    unsigned Byte(unsigned fallback)
    {
        if (rest_.empty())
            return fallback;
        unsigned c = rest_.front();
        rest_ = rest_.subspan(1);
        return c;
    }

    // The bytes up to the next NUL (which is consumed) or the end.
    Field Next()
    {
        auto nul = std::find(rest_.begin(), rest_.end(), 0);
        std::size_t len = static_cast<std::size_t>(nul - rest_.begin());
        Field field({reinterpret_cast<const char *>(rest_.data()), len});
        rest_ = rest_.subspan(nul != rest_.end() ? len + 1 : len);
        return field;
    }

    // What is left, and taking `n` bytes of it.
    Bytes Rest() const { return rest_; }
    Bytes Take(std::size_t n)
    {
        Bytes taken = rest_.first(n);
        rest_ = rest_.subspan(n);
        return taken;
    }

  private:
    Bytes rest_;
};

// ASCII upper case, stated here apart from the library's own folding, for
// the targets' models of the search's name order.
inline unsigned char Upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A')
                                  : c;
}

inline std::string_view AsText(Bytes bytes)
{
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// Writes `bytes` to `path`, replacing what was there.
inline void WriteFile(const std::string &path, Bytes bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    FUZZ_CHECK(out.is_open());
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    FUZZ_CHECK(!out.fail());
}

// The scratch files' base: $TMPDIR, or /tmp; short enough that every
// scratch path fits the library's path buffers.
inline std::string TempBase()
{
    const char *base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0' || std::strlen(base) > 120)
        base = "/tmp";
    return base;
}

// A file of this process's own, removed when the process exits.
class ScratchFile {
  public:
    explicit ScratchFile(const char *tag)
    {
        std::string name = TempBase() + "/qpi-fuzz-" + tag + "-XXXXXX";
        int fd = mkstemp(name.data());
        FUZZ_CHECK(fd >= 0);
        close(fd);
        path_ = name;
    }
    ~ScratchFile() { unlink(path_.c_str()); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// The process's one scratch file, named after `tag`: made on first use and
// reused by every later input.
inline const std::string &ScratchPath(const char *tag)
{
    static const ScratchFile file(tag);
    return file.path();
}

// True when buf[from .. to) still holds the fill byte.
inline bool Untouched(const unsigned char *buf, std::size_t from,
                      std::size_t to)
{
    return std::all_of(buf + from, buf + to,
                       [](unsigned char c) { return c == kFill; });
}

// A block of `cap` bytes for a callee to write, and the guard behind it,
// all of it filled.
class Guarded {
  public:
    explicit Guarded(std::size_t cap)
        : buf_(new unsigned char[cap + kGuard]), cap_(cap)
    {
        std::fill_n(buf_.get(), cap + kGuard, kFill);
    }

    unsigned char *data() { return buf_.get(); }
    const unsigned char *data() const { return buf_.get(); }
    char *chars() { return reinterpret_cast<char *>(buf_.get()); }
    const char *chars() const { return reinterpret_cast<const char *>(data()); }
    std::size_t capacity() const { return cap_; }

    bool Untouched(std::size_t from, std::size_t to) const
    {
        return qpifuzz::Untouched(buf_.get(), from, to);
    }
    bool GuardIntact() const { return Untouched(cap_, cap_ + kGuard); }
    // The whole block, the guard included.
    std::span<const unsigned char> All() const
    {
        return {buf_.get(), cap_ + kGuard};
    }

  private:
    std::unique_ptr<unsigned char[]> buf_;
    std::size_t cap_;
};

// Byte for byte the same blocks, guards included.
inline bool SameBytes(const Guarded &a, const Guarded &b)
{
    return std::ranges::equal(a.All(), b.All());
}

// ASCII A-Z as a-z, every other byte as it is.
inline unsigned char Lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a')
                                  : c;
}

// A copy of `s` with the case of its ASCII letters swapped.
inline Field SwapCase(const Field &s)
{
    Field t(s.view());
    for (std::size_t i = 0; i < t.size(); i++) {
        unsigned char c = static_cast<unsigned char>(t.data()[i]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        t.data()[i] = static_cast<char>(c);
    }
    return t;
}

// True when `needle` occurs somewhere in `hay` (the empty one always does).
inline bool Contains(Bytes hay, std::string_view needle)
{
    return AsText(hay).find(needle) != std::string_view::npos;
}

} // namespace qpifuzz

#endif // QPI_FUZZ_COMMON_H
