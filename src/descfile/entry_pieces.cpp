// The piece reader of an entry read (entry_read.h): the pieces of the line
// the block scan could not settle, cut from rest_ across blocks, and the
// blocks taken from the source.
#include <cstring>

#include "descfile/entry_read.h"

namespace qpi {

// The next piece of the text: at most kLineMax characters, up to and
// including a line feed, cut with memchr. Into line_ when it is to be
// judged (*judged); a piece whose first byte is none of the scan's is only
// counted. False on a read error.
bool EntryRead::NextPiece(std::size_t *len, bool *complete,
                          bool *judged) noexcept
{
    std::size_t have = 0;
    *complete = false;
    *judged = judgeAll_;
    while (have < kLineMax) {
        int more = Peek();
        if (more < 0)
            return false;
        if (more == 0)
            break;
        if (have == 0 && !judgeAll_)
            *judged = MayBeginLine(static_cast<unsigned char>(*rest_), scan_);
        std::size_t n = kLineMax - have;
        n = n < restLen_ ? n : restLen_;
        auto lf = static_cast<const char *>(std::memchr(rest_, '\n', n));
        std::size_t take = lf != nullptr ? lf + 1 - rest_ : n;
        // Up to a Ctrl-Z at most, where the next Peek ends the text.
        if (auto z =
                static_cast<const char *>(std::memchr(rest_, kCtrlZ, take))) {
            take = static_cast<std::size_t>(z - rest_);
            lf = nullptr;
        }
        if (*judged)
            std::memcpy(line_ + have, rest_, take);
        const char last = rest_[take - 1];
        const char beforeLast = take >= 2 ? rest_[take - 2] : '\0';
        have += take;
        rest_ += take;
        restLen_ -= take;
        if (lf != nullptr) {
            // A carriage return before the line feed is dropped.
            if (beforeLast == '\r') {
                have--;
                line_[have - 1] = '\n';
            }
            *complete = true;
            break;
        }
        if (last == '\r') {
            // Dropped when a line feed follows, wherever that lies.
            more = Peek();
            if (more < 0)
                return false;
            if (more > 0 && *rest_ == '\n') {
                rest_++;
                restLen_--;
                line_[have - 1] = '\n';
                *complete = true;
                break;
            }
        }
    }
    if (*judged)
        line_[have] = '\0';
    *len = have;
    return true;
}

// 1 with a byte of text at rest_, 0 at the end of the text, -1 on a read
// error.
int EntryRead::Peek() noexcept
{
    if (restLen_ == 0) {
        int more = Refill();
        if (more <= 0)
            return more;
    }
    if (*rest_ == kCtrlZ) {
        ended_ = true;
        restLen_ = 0;
        return 0;
    }
    return 1;
}

// 1 with a new block in rest_, 0 at the end, -1 on a read error.
int EntryRead::Refill() noexcept
{
    if (ended_)
        return 0;
    long n = source_.Next(&rest_);
    if (n <= 0) {
        ended_ = true;
        restLen_ = 0;
        failed_ = n < 0;
        return n < 0 ? -1 : 0;
    }
    restLen_ = static_cast<std::size_t>(n);
    return 1;
}

} // namespace qpi
