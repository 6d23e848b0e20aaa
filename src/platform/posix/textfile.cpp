// Text files on POSIX systems, read with the rules of a DOS text stream: a
// carriage return directly before a line feed is dropped and a Ctrl-Z byte
// ends the contents. Files are opened read-only; POSIX never locks other
// readers or writers out.
//
// The file is read in blocks straight into the file's own buffer, and the
// text rules are applied there in place, so a reader sees each byte once.
#include <cstring>
#include <stdlib.h>

#include "platform/platform.h"
#include "platform/posix/error.h"
#include "portable/file.h"

namespace qpi {

struct PlatTextFile {
    int fd;
    bool ended;     // the end of the file, or a Ctrl-Z, was reached
    bool failed;    // a read failed
    bool pendingCR; // the previous block ended in a carriage return
    // One byte in front of the block, for a carriage return carried over
    // from the previous block.
    char buf[1 + kTextBlockSize];
};

namespace {

constexpr char kCtrlZ = 0x1A;

// Drops each carriage return directly before a line feed in text[0..len)
// and returns the new length. A carriage return in the last byte stays:
// the caller decides about it.
std::size_t DropCRBeforeLF(char *text, std::size_t len) noexcept
{
    char *cr = static_cast<char *>(std::memchr(text, '\r', len));
    if (cr == nullptr)
        return len;
    char *end = text + len;
    char *w = cr;
    const char *r = cr;
    while (r < end) {
        // r is at a carriage return
        if (r + 1 < end && r[1] == '\n')
            r++; // dropped: the line feed is copied below
        const char *next =
            r + 1 < end
                ? static_cast<const char *>(std::memchr(
                      r + 1, '\r', static_cast<std::size_t>(end - r - 1)))
                : nullptr;
        std::size_t run =
            static_cast<std::size_t>((next != nullptr ? next : end) - r);
        std::memmove(w, r, run);
        w += run;
        r += run;
    }
    return static_cast<std::size_t>(w - text);
}

} // namespace

namespace os {

PlatTextFile *PlatTextOpen(const char *path) noexcept
{
    if (path == nullptr) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    portable::File file(portable::OpenRegularFile(path));
    if (!file)
        return nullptr;
    // A plain aggregate: the block from malloc holds it as it is (why not
    // from PlatAlloc: see Alloc in platform.h).
    auto *text = static_cast<PlatTextFile *>(malloc(sizeof(PlatTextFile)));
    if (text == nullptr)
        return nullptr;
    text->fd = file.release();
    text->ended = false;
    text->failed = false;
    text->pendingCR = false;
    return text;
}

long PlatTextRead(PlatTextFile *file, const char **data) noexcept
{
    for (;;) {
        if (file->failed)
            return kReadError;
        if (file->ended) {
            if (!file->pendingCR)
                return 0;
            // A carriage return at the very end is text.
            file->pendingCR = false;
            file->buf[0] = '\r';
            *data = file->buf;
            return 1;
        }
        char *text = file->buf + 1;
        long got = portable::ReadFile(file->fd, text, kTextBlockSize);
        if (got < 0) {
            file->failed = true;
            return kReadError;
        }
        if (got == 0) {
            file->ended = true;
            continue;
        }
        std::size_t len = static_cast<std::size_t>(got);
        if (file->pendingCR) {
            file->pendingCR = false;
            if (text[0] != '\n') {
                text--;
                text[0] = '\r';
                len++;
            }
        }
        if (const void *z = std::memchr(text, kCtrlZ, len)) {
            len = static_cast<std::size_t>(static_cast<const char *>(z) - text);
            file->ended = true;
        }
        len = DropCRBeforeLF(text, len);
        // A carriage return that ends the block may yet meet its line feed
        // in the next one.
        if (len > 0 && text[len - 1] == '\r' && !file->ended) {
            file->pendingCR = true;
            len--;
        }
        if (len > 0) {
            *data = text;
            return static_cast<long>(len);
        }
    }
}

void PlatTextClose(PlatTextFile *file) noexcept
{
    if (file == nullptr)
        return;
    portable::CloseFile(file->fd);
    free(file);
}

} // namespace os
} // namespace qpi
