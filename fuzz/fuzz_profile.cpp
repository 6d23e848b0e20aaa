// Fuzz target: the project's profile reader (qpi::os::PlatReadProfileString)
// over arbitrary file contents, section, key and default, with buffer sizes
// from 0 up, the small ones most often.
//
// Input layout:
//   byte 0      buffer size: 0 .. 31 as it is, 32 .. 255 as 31 + 8 * (b - 31)
//   byte 1      bit 0: default NULL        bit 1: section NULL
//               bit 2: key NULL            bit 3: the file does not exist
//               bit 4: the path is a directory
//               bit 5: the path is NULL
//   field       section (bytes up to a NUL)
//   field       key
//   field       default
//   the rest    the profile file's bytes
//
// Checks, on every input:
//  - size 0 writes nothing and returns 0;
//  - otherwise the count returned is strlen of the buffer and less than
//    the size, and nothing behind the size is written;
//  - the text for a small size is the text for a size that holds the whole
//    file, cut to size - 1 bytes;
//  - that whole text is the default, or occurs in the file as it is; a
//    missing file, a directory or a NULL path give the default;
//  - a NULL section or key copies the default and returns 0;
//  - swapping the ASCII case of section and key changes nothing;
//  - the same bytes handed to ReadProfileStringFrom in blocks of one byte,
//    and of sizes that change from block to block, give the same text:
//    where a block ends never matters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "memory_source.h"
#include "platform/platform.h"
#include "portable/profile.h"

namespace {

using qpifuzz::Field;
using qpifuzz::Guarded;

// The scratch file, and a name beside it that never exists.
const std::string &ScratchPath()
{
    return qpifuzz::ScratchPath("profile");
}

const std::string &MissingPath()
{
    static const std::string missing = ScratchPath() + ".missing";
    return missing;
}

struct Reading {
    unsigned long count;
    Guarded buf;
};

// Checks the guard, the terminator and, unless section or key is NULL,
// the count of a reading into `size` bytes.
void CheckReading(const Reading &r, const char *section, const char *key,
                  unsigned long size)
{
    FUZZ_CHECK(r.buf.GuardIntact());
    if (size == 0) {
        FUZZ_CHECK(r.count == 0);
    } else {
        FUZZ_CHECK(r.count < size);
        FUZZ_CHECK(std::memchr(r.buf.data(), '\0', size) != nullptr);
        if (section != nullptr && key != nullptr)
            FUZZ_CHECK(std::strlen(r.buf.chars()) == r.count);
    }
}

// Reads the file `path` into a guarded block of `size` bytes.
Reading Read(const char *section, const char *key, const char *deflt,
             unsigned long size, const char *path)
{
    Reading r{0, Guarded(size)};
    r.count = qpi::os::PlatReadProfileString(section, key, deflt, r.buf.chars(),
                                             size, path);
    CheckReading(r, section, key, size);
    return r;
}

// The same read over `bytes` in memory, handed out in blocks cut by
// `cuts`; with `missing`, over no source at all, as for a file that
// cannot be opened.
Reading ReadCut(const char *section, const char *key, const char *deflt,
                unsigned long size, qpifuzz::Bytes bytes, bool missing,
                std::span<const std::size_t> cuts)
{
    Reading r{0, Guarded(size)};
    qpi::MemorySource memory(qpifuzz::AsText(bytes), cuts);
    qpi::ByteSource source = memory.source();
    r.count = qpi::portable::ReadProfileStringFrom(
        missing ? nullptr : &source, section, key, deflt, r.buf.chars(), size);
    CheckReading(r, section, key, size);
    return r;
}

// Block sizes for ReadCut: a block end behind every byte, and block ends
// at changing distances, so that a token split two ways is read both ways.
constexpr std::size_t kSingleBytes[] = {1};
constexpr std::size_t kUneven[] = {2, 3, 1, 5, 7, 4, 11};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    qpifuzz::Input in(data, size);
    unsigned sel = in.Byte(1);
    unsigned long bufSize = sel < 32 ? sel : 31ul + 8ul * (sel - 31);
    unsigned flags = in.Byte(0);
    Field section = in.Next();
    Field key = in.Next();
    Field deflt = in.Next();
    qpifuzz::Bytes file = in.Rest();
    qpifuzz::WriteFile(ScratchPath(), file);

    const char *useSection = (flags & 0x02u) ? nullptr : section.c_str();
    const char *useKey = (flags & 0x04u) ? nullptr : key.c_str();
    const char *useDefault = (flags & 0x01u) ? nullptr : deflt.c_str();
    std::string_view expectDefault = useDefault != nullptr ? useDefault : "";
    const char *path = ScratchPath().c_str();
    std::string directory = qpifuzz::TempBase();
    bool missing = true;
    if (flags & 0x20u)
        path = nullptr;
    else if (flags & 0x10u)
        path = directory.c_str();
    else if (flags & 0x08u)
        path = MissingPath().c_str();
    else
        missing = false;
    bool listing = useSection == nullptr || useKey == nullptr;

    // Room for anything the file or the default can give.
    auto bigSize =
        static_cast<unsigned long>(file.size() + expectDefault.size() + 2);
    Reading big = Read(useSection, useKey, useDefault, bigSize, path);
    unsigned long full = big.count;
    std::string_view bigText = big.buf.chars();
    if (listing) {
        // Listing sections or keys is never asked for: the default alone.
        FUZZ_CHECK(full == 0);
        FUZZ_CHECK(bigText == expectDefault);
    } else if (missing) {
        FUZZ_CHECK(bigText == expectDefault);
        FUZZ_CHECK(full == expectDefault.size());
    } else {
        FUZZ_CHECK(bigText == expectDefault ||
                   qpifuzz::Contains(file, {big.buf.chars(), full}));
    }

    // The input's size: the same text, cut.
    Reading small = Read(useSection, useKey, useDefault, bufSize, path);
    if (bufSize > 0) {
        unsigned long want = std::min(full, bufSize - 1);
        if (listing) {
            FUZZ_CHECK(small.count == 0);
            want = std::strlen(small.buf.chars());
            FUZZ_CHECK(want == std::min<unsigned long>(expectDefault.size(),
                                                       bufSize - 1));
        } else {
            FUZZ_CHECK(small.count == want);
        }
        FUZZ_CHECK(std::memcmp(small.buf.data(), big.buf.data(), want) == 0);
    }

    // Section and key compare case-blind over ASCII.
    if (!listing) {
        Field swappedSection = qpifuzz::SwapCase(section);
        Field swappedKey = qpifuzz::SwapCase(key);
        Reading same = Read(swappedSection.c_str(), swappedKey.c_str(),
                            useDefault, bigSize, path);
        FUZZ_CHECK(same.count == full);
        FUZZ_CHECK(std::strcmp(same.buf.chars(), big.buf.chars()) == 0);
    }

    // The file's bytes in blocks of other sizes: byte for byte the same.
    for (std::span<const std::size_t> cuts :
         {std::span<const std::size_t>(kSingleBytes),
          std::span<const std::size_t>(kUneven)}) {
        Reading cutBig = ReadCut(useSection, useKey, useDefault, bigSize, file,
                                 missing, cuts);
        FUZZ_CHECK(cutBig.count == big.count);
        FUZZ_CHECK(qpifuzz::SameBytes(cutBig.buf, big.buf));
        Reading cutSmall = ReadCut(useSection, useKey, useDefault, bufSize,
                                   file, missing, cuts);
        FUZZ_CHECK(cutSmall.count == small.count);
        FUZZ_CHECK(qpifuzz::SameBytes(cutSmall.buf, small.buf));
    }
    return 0;
}
