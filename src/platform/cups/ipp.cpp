// IPP requests and answers over bytes; see ipp.h.
#include "platform/cups/ipp.h"

#include <cstring>

namespace qpi::ipp {

namespace {

// Tags the reader tells apart.
constexpr std::uint32_t kTagEnd = 0x03;
constexpr std::uint32_t kTagFirstValue = 0x10; // below: group tags
constexpr std::uint32_t kTagInteger = 0x21;
constexpr std::uint32_t kTagBoolean = 0x22;
constexpr std::uint32_t kTagEnum = 0x23;
constexpr std::uint32_t kTagDate = 0x31;
constexpr std::uint32_t kTagResolution = 0x32;
constexpr std::uint32_t kTagRange = 0x33;
constexpr std::uint32_t kTagBeginCollection = 0x34;
constexpr std::uint32_t kTagEndCollection = 0x37;
constexpr std::uint32_t kTagKeyword = 0x44;
constexpr std::uint32_t kTagUri = 0x45;
constexpr std::uint32_t kTagCharset = 0x47;
constexpr std::uint32_t kTagLanguage = 0x48;
constexpr std::uint32_t kTagMemberName = 0x4A;
constexpr std::uint32_t kTagNoValue = 0x13;
// The longest language of a value with one, as libcups keeps it.
constexpr std::size_t kMaxLanguage = 63;

// A writer that stops at the end of its room.
struct Out {
    std::span<unsigned char> room;
    std::size_t used = 0;
    bool full = false;

    void Put(const void *bytes, std::size_t n) noexcept
    {
        if (full || n > room.size() - used) {
            full = true;
            return;
        }
        std::memcpy(room.data() + used, bytes, n);
        used += n;
    }
    void Byte(unsigned value) noexcept
    {
        unsigned char b = static_cast<unsigned char>(value);
        Put(&b, 1);
    }
    void Short(std::size_t value) noexcept
    {
        Byte(static_cast<unsigned>(value >> 8) & 0xFF);
        Byte(static_cast<unsigned>(value) & 0xFF);
    }
    void Attribute(std::uint32_t tag, std::string_view name,
                   std::string_view value) noexcept
    {
        if (value.size() > kMaxLength) {
            full = true;
            return;
        }
        Byte(tag);
        Short(name.size());
        Put(name.data(), name.size());
        Short(value.size());
        Put(value.data(), value.size());
    }
};

// The unread rest of a message.
struct Cursor {
    Bytes data;
    std::size_t at = 0;

    bool Take(std::size_t n, Bytes *bytes) noexcept
    {
        if (n > data.size() - at)
            return false;
        *bytes = data.subspan(at, n);
        at += n;
        return true;
    }
    bool Short(std::size_t *value) noexcept
    {
        Bytes b;
        if (!Take(2, &b))
            return false;
        *value = (std::size_t{b[0]} << 8) | b[1];
        return true;
    }
    bool Long(std::uint32_t *value) noexcept
    {
        Bytes b;
        if (!Take(4, &b))
            return false;
        *value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                 (std::uint32_t{b[2]} << 8) | b[3];
        return true;
    }
};

std::string_view UpToNul(Bytes bytes) noexcept
{
    const auto *text = reinterpret_cast<const char *>(bytes.data());
    const void *nul = std::memchr(text, '\0', bytes.size());
    return {text, nul != nullptr ? static_cast<std::size_t>(
                                       static_cast<const char *>(nul) - text)
                                 : bytes.size()};
}

// Whether a value of `tag` may be `value`'s length.
bool LengthFits(std::uint32_t tag, Bytes value) noexcept
{
    switch (tag) {
    case kTagInteger:
    case kTagEnum:
        return value.size() == 4;
    case kTagBoolean:
        return value.size() == 1;
    case kTagDate:
        return value.size() == 11;
    case kTagResolution:
        return value.size() == 9;
    case kTagRange:
        return value.size() == 8;
    case kTagBeginCollection:
    case kTagEndCollection:
        return value.empty();
    case kTagMemberName:
        return !value.empty();
    case kTagTextLanguage:
    case kTagNameLanguage: {
        // A language, then the text, each behind its own length; bytes
        // behind the text are let be, as libcups lets them.
        if (value.size() < 4)
            return false;
        std::size_t language = (std::size_t{value[0]} << 8) | value[1];
        if (language > kMaxLanguage || language + 4 > value.size())
            return false;
        std::size_t text =
            (std::size_t{value[2 + language]} << 8) | value[3 + language];
        return text + language + 4 <= value.size();
    }
    default:
        return true;
    }
}

// Tags of out-of-band values that libcups reads as text when they come
// with bytes anyway.
bool IsOutOfBandText(std::uint32_t tag) noexcept
{
    return tag >= 0x10 && tag <= 0x17 && tag != 0x14;
}

// The tags libcups counts as strings when it mixes the values of one
// attribute.
bool IsString(std::uint32_t tag) noexcept
{
    return tag == kTagTextLanguage || tag == kTagNameLanguage ||
           (tag >= kTagText && tag <= 0x49);
}

// One attribute as it is being read: a top-level one, or a collection's
// member.
struct Open {
    bool valid = false; // whether a value without a name adds to it
    std::uint32_t tag = 0;
    std::size_t values = 0;
    std::uint32_t firstTag = 0;
    Bytes first;
};

// Adds a value of wire tag `wire` to *a, with libcups' mixes: strings mix
// (a few pairs then take the second's tag), integers with ranges (as
// ranges), and a no-value among strings takes the attribute's place; any
// other pair of tags that differ refuses the message.
bool AddValue(Open *a, std::uint32_t wire, Bytes value) noexcept
{
    std::uint32_t tag = a->tag;
    if (a->values == 0) {
        a->firstTag = wire;
        a->first = value;
        tag = wire;
    } else if (wire == kTagNoValue && IsString(tag)) {
        a->values = 0;
        a->firstTag = wire;
        a->first = value;
        tag = wire;
    } else if (IsString(tag) && IsString(wire)) {
        if (tag == kTagText && wire == kTagTextLanguage)
            tag = kTagNameLanguage;
        else if ((tag == kTagName || tag == kTagKeyword) &&
                 wire == kTagNameLanguage)
            tag = kTagNameLanguage;
        else if (tag == kTagKeyword && wire == kTagName)
            tag = kTagName;
    } else if ((tag == kTagInteger || tag == kTagRange) &&
               (wire == kTagInteger || wire == kTagRange)) {
        tag = tag == kTagInteger && wire == kTagRange ? kTagRange : tag;
    } else if (tag != wire) {
        return false;
    }
    if (IsOutOfBandText(wire) && !value.empty())
        tag = kTagText;
    a->tag = tag;
    a->values++;
    return true;
}

// The reader's place in the message.
struct State {
    OnAttribute onAttribute;
    void *context;
    std::uint32_t group = 0;
    std::size_t attributes = 0;
    std::string_view name; // the top-level attribute's
    int depth = 0;         // collections open
    // The attribute values go to at each depth: [0] the top-level one,
    // [d] the member of the collection open at depth d.
    Open open[kMaxDepth + 1];
    bool done = false; // the message ended
};

// Hands the top-level attribute out, once its values are all read.
void Close(State *s) noexcept
{
    Open &a = s->open[0];
    if (a.valid && a.values != 0 && s->onAttribute != nullptr)
        s->onAttribute(s->context, {s->group, s->name, a.tag, a.values,
                                    a.firstTag, a.first});
    a = Open{};
}

// What a value of tag `tag` does at depth s->depth, `named` when it
// comes with a name (which may still be empty to libcups: a name that
// begins with NUL); kReadOk, or why not.
int Place(State *s, std::uint32_t tag, bool named, std::string_view name,
          Bytes value) noexcept
{
    Open &open = s->open[s->depth];
    if (tag == kTagEndCollection) {
        if (s->depth == 0) {
            // libcups ends the message there.
            s->done = true;
            return kReadOk;
        }
        s->open[s->depth--] = Open{};
        return kReadOk;
    }
    if (tag == kTagMemberName) {
        if (s->depth == 0 || named)
            return kReadInvalid;
        open = Open{};
        open.valid = true;
        return kReadOk;
    }
    if (named) {
        if (s->depth != 0)
            return kReadInvalid;
        Close(s);
        if (++s->attributes > kMaxAttributes)
            return kReadTooLarge;
        s->name = name;
        open.valid = true;
    } else if (!open.valid) {
        return kReadInvalid;
    }
    if (!AddValue(&open, tag, value))
        return kReadInvalid;
    if (open.values > kMaxValues)
        return kReadTooLarge;
    if (tag == kTagBeginCollection) {
        if (s->depth == kMaxDepth)
            return kReadTooLarge;
        s->open[++s->depth] = Open{};
    }
    return kReadOk;
}

// One value, its tag read: its name and its bytes, then its place.
int ReadValue(Cursor *in, std::uint32_t tag, State *s) noexcept
{
    std::size_t nameLength = 0;
    Bytes name, value;
    if (!in->Short(&nameLength) || nameLength > kMaxLength)
        return kReadInvalid;
    // libcups reads no name behind an end of collection: at the top
    // level its length is let be, the name's bytes read as the value's
    // length; in a collection it must be 0.
    if (tag == kTagEndCollection) {
        if (s->depth != 0 && nameLength != 0)
            return kReadInvalid;
        nameLength = 0;
    }
    if (!in->Take(nameLength, &name))
        return kReadInvalid;
    std::size_t valueLength = 0;
    if (!in->Short(&valueLength) || valueLength > kMaxLength ||
        !in->Take(valueLength, &value) || !LengthFits(tag, value))
        return kReadInvalid;
    return Place(s, tag, !name.empty(), UpToNul(name), value);
}

} // namespace

std::size_t WriteRequest(const Request &request,
                         std::span<unsigned char> out) noexcept
{
    Out o{out};
    o.Byte(2);
    o.Byte(0);
    o.Short(static_cast<std::size_t>(request.operation) & 0xFFFF);
    auto id = static_cast<std::uint32_t>(request.id);
    for (int shift = 24; shift >= 0; shift -= 8)
        o.Byte((id >> shift) & 0xFF);
    o.Byte(kTagOperationGroup);
    o.Attribute(kTagCharset, "attributes-charset", "utf-8");
    o.Attribute(kTagLanguage, "attributes-natural-language", "en");
    if (!request.printerUri.empty())
        o.Attribute(kTagUri, "printer-uri", request.printerUri);
    o.Attribute(kTagName, "requesting-user-name", request.user);
    if (!request.requested.empty())
        o.Attribute(kTagKeyword, "requested-attributes", request.requested);
    o.Byte(kTagEnd);
    return o.full ? 0 : o.used;
}

int ReadMessage(Bytes data, Header *header, OnAttribute onAttribute,
                void *context, Stop stop) noexcept
{
    Cursor in{data};
    Bytes head;
    if (!in.Take(8, &head))
        return kReadInvalid;
    header->major = head[0];
    header->minor = head[1];
    header->status = (head[2] << 8) | head[3];
    header->id = static_cast<std::int32_t>(
        (std::uint32_t{head[4]} << 24) | (std::uint32_t{head[5]} << 16) |
        (std::uint32_t{head[6]} << 8) | head[7]);
    State s;
    s.onAttribute = onAttribute;
    s.context = context;
    std::size_t asked = 0; // where stop was last asked
    for (;;) {
        if (stop.asked != nullptr && in.at - asked >= stop.every) {
            if (stop.asked(stop.context))
                return kReadStopped;
            asked = in.at;
        }
        Bytes b;
        if (!in.Take(1, &b))
            return kReadInvalid;
        std::uint32_t tag = b[0];
        if (tag >= kTagFirstValue) {
            int r = ReadValue(&in, tag, &s);
            if (r != kReadOk)
                return r;
            if (!s.done)
                continue;
            Close(&s);
            return kReadOk;
        }
        // The end closes a collection, as libcups reads it, and else the
        // message. A group: never inside a collection, the operation
        // group only first.
        if (tag == kTagEnd && s.depth != 0) {
            s.open[s.depth--] = Open{};
            continue;
        }
        if (s.depth != 0 || tag == 0 ||
            (tag == kTagOperationGroup && s.group != 0))
            return kReadInvalid;
        Close(&s);
        if (tag == kTagEnd)
            return kReadOk;
        s.group = tag;
    }
}

bool FirstText(const Attribute &a, std::string_view *text) noexcept
{
    Bytes v = a.first;
    if (a.firstTag == kTagTextLanguage || a.firstTag == kTagNameLanguage) {
        // Checked by the reader: both lengths fit.
        std::size_t language = (std::size_t{v[0]} << 8) | v[1];
        Bytes rest = v.subspan(2 + language);
        std::size_t length = (std::size_t{rest[0]} << 8) | rest[1];
        *text = UpToNul(rest.subspan(2, length));
        return true;
    }
    if ((a.firstTag >= kTagText && a.firstTag <= 0x49) ||
        (IsOutOfBandText(a.firstTag) && !v.empty())) {
        *text = UpToNul(v);
        return true;
    }
    return false;
}

bool SameName(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

namespace {

struct MakeAndModel {
    Answer *answer;
    bool seen;
};

void TakeMakeAndModel(void *context, const Attribute &a) noexcept
{
    auto *m = static_cast<MakeAndModel *>(context);
    if (m->seen || a.group != kTagPrinterGroup ||
        !SameName(a.name, "printer-make-and-model"))
        return;
    m->seen = true;
    std::string_view text;
    if ((a.tag == kTagText || a.tag == kTagName || a.tag == kTagTextLanguage ||
         a.tag == kTagNameLanguage) &&
        FirstText(a, &text)) {
        m->answer->hasMakeAndModel = true;
        m->answer->makeAndModel = text;
    }
}

} // namespace

int ReadAnswer(Bytes data, Answer *answer, Stop stop) noexcept
{
    answer->hasMakeAndModel = false;
    answer->makeAndModel = {};
    MakeAndModel m{answer, false};
    return ReadMessage(data, &answer->header, TakeMakeAndModel, &m, stop);
}

} // namespace qpi::ipp
