// `qpi-info check`, the report: the model of check_model.cpp written as
// text for people or as one JSON document for scripts.
#include <algorithm>
#include <cstdio>
#include <new>

#include "check.h"
#include "library_internals.h"
#include "shared_library.h"
#include "output.h"

namespace qpiinfo {

using qpi::kComponentCount;
using qpi::kComponentKeys;

// Text form of the access findings, shared by the file warning in PrintFileHead and the directory
// warning in PrintHead, which both put their own consequence behind it.
std::string AccessWords(const Access &a)
{
    // Seven octal digits and the terminator fit; snprintf cuts a longer number instead of writing
    // past the end.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", a.mode);
    return std::string("mode ") + mode + ", owner " + Shown(a.owner);
}

namespace {

// The JSON twin of AccessWords; null when no access was recorded.
Json AccessJson(const std::optional<Access> &a)
{
    if (!a)
        return nullptr;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", a->mode);
    // The mode goes out as a string because JSON has no octal numbers: octal 0640 would appear as
    // 416.
    return Json{{"mode", mode},
                {"owner", JsonText(a->owner)},
                {"othersMayRead", a->othersMayRead}};
}

} // namespace

// The first bit that matches decides, so a directory that is also read-only is called a directory.
// PrintFile asks only for entries already judged not regular.
std::string AttributeWords(unsigned long a)
{
    if (a & qpi::kAttrDirectory)
        return "a directory";
    // The archive bit is not tested here. The words hold because the caller passes no regular
    // file, so a caller that did would get a wrong sentence.
    if (a & qpi::kAttrReadOnly)
        return "read-only without the archive attribute";
    return "not a regular file";
}

// Writes the reason's sentence, then the detail this file adds to it, and no line end, so that the
// caller can go on with the line.
void PrintLineReason(Out &out, const FileReport &f, const IgnoredLine &l)
{
    out << ReasonText(l.reason);
    // At most one of these details is added. An optional component is tested before it is
    // dereferenced, and without one the bare sentence stands. Pieces count from 0 in the model and
    // from 1 in print: piece 0 adds nothing, piece 1 prints as "piece 2".
    if (l.reason == Reason::Duplicate && l.component)
        out << " (" << kComponentKeys[*l.component] << ", used from line "
            << l.usedLine << ")";
    else if (l.reason == Reason::EmptyValue && l.component)
        out << " (" << kComponentKeys[*l.component] << ")";
    else if (l.reason == Reason::AfterSection && f.sectionEndLine != 0)
        out << " (it ends at the "
            << (f.sectionEndIsInstall ? "second " + SectionHeader()
                                      : "next section")
            << " header on line " << f.sectionEndLine << ")";
    else if (l.reason == Reason::BehindCtrlZ)
        out << " (line " << f.ctrlZLine << ")";
    else if (l.reason == Reason::LineTooLong && l.piece > 0)
        out << " (piece " << l.piece + 1 << ", read as a line of its own)";
    // When both flags are set, the missing line feed is the explanation given.
    if (l.reason == Reason::NoTextAfter && l.lastLineWithoutFeed)
        out << ": the last line has no line feed";
    else if (l.reason == Reason::NoTextAfter && l.ctrlZFollows)
        out << ": a Ctrl-Z follows it";
}

namespace {

// One line for a component: its value when found, otherwise the first cause that explains its
// absence. The causes are tested in an order that matters, since the later ones rely on the
// earlier ones being ruled out.
void PrintComponent(Out &out, const FileReport &f, std::size_t i)
{
    const ComponentValue &c = f.components[i];
    out << "  " << Padded(kComponentKeys[i], 9) << ' ';
    if (c.found) {
        out << "line " << Padded(std::to_string(c.line), 5) << ' '
            << Shown(c.value);
        if (c.shifted)
            out << "   (adjacent quotes moved the pieces: check the line)";
        out << '\n';
        return;
    }
    out << "missing   ";
    // Comes before the other causes because after a failed read a missing section or an empty list
    // of ignored lines proves nothing. A component found before the failure has already been
    // printed above.
    if (!f.readable) {
        out << "(the file could not be read)\n";
        return;
    }
    // A narrower case of the test that follows; placed after it, it would never be reached.
    if (f.sectionLine == 0 && f.markHidesSection) {
        out << "(the byte-order mark hides the " << SectionHeader()
            << " header on line 1)\n";
        return;
    }
    if (f.sectionLine == 0) {
        out << "(no " << SectionHeader() << " section)\n";
        return;
    }
    std::vector<unsigned long> lines;
    for (const auto &l : f.lines) {
        // An empty optional compares unequal to any index, so lines that belong to no component
        // are left out.
        if (l.component == i)
            lines.push_back(l.line);
    }
    if (lines.empty() && f.ignoredByComponent[i] == 0) {
        out << "(no entry)\n";
        return;
    }
    out << "(see line" << (f.ignoredByComponent[i] > 1 ? "s " : " ");
    for (std::size_t k = 0; k < lines.size(); k++)
        out << (k > 0 ? ", " : "") << lines[k];
    // The comparison also guards the unsigned subtraction below from wrapping round.
    if (f.ignoredByComponent[i] > lines.size())
        out << (lines.empty() ? "" : ", ") << "and "
            << f.ignoredByComponent[i] - lines.size() << " more not listed";
    out << ")\n";
}

// How the report is written: every file or the problems alone, and the
// pointer widths whose record sizes it gives (the first one's in
// "needed").
struct View {
    bool problems = false;
    // Must not be empty: LookupJson reads the first element unasked. RunCheck fills it with one or
    // two widths.
    std::vector<unsigned> widths;
};

// The size a lookup reports to a program whose pointers are `bits` wide:
// the record's header is one pointer per field, and the slots are the
// same. A failed lookup's size is the same for all.
unsigned long NeededFor(const FileReport &f, unsigned bits)
{
    if (f.lookupResult != QPI_OK)
        return f.needed;
    // Takes out the header at the tool's own pointer width and puts in one at the asked width. For
    // 32-bit programs bits / 8 is 4, so a 64-bit tool's figure falls by four bytes per field; at
    // the tool's own width it stays the same.
    return f.needed - qpi::kHeaderSize + qpi::kRecordFieldCount * (bits / 8);
}

// The pointer width of the programs the tool is built like.
constexpr unsigned kOwnBits = sizeof(void *) * 8;

// The unit is written with the first size alone: sizes of 200 and 160 give "200 bytes for 64-bit
// programs, 160 for 32-bit programs".
std::string NeededWords(const View &v, const FileReport &f)
{
    std::string words;
    for (std::size_t k = 0; k < v.widths.size(); k++) {
        words +=
            (k == 0 ? "" : ", ") + std::to_string(NeededFor(f, v.widths[k]));
        words += k == 0 ? " bytes for " : " for ";
        words += std::to_string(v.widths[k]) + "-bit programs";
    }
    return words;
}

void PrintFileHead(Out &out, const View &v, const FileReport &f)
{
    if (!f.readable)
        out << "  cannot be read: " << f.readError << '\n';
    if (f.access && !f.access->othersMayRead)
        out << "  warning   " << AccessWords(*f.access)
            << ": other users cannot read the file, and their programs' "
               "lookups pass it over\n";
    // ExamineFile reads the name again with a larger buffer only when the first read came back
    // full; otherwise both lengths are equal. A greater full length therefore means the search
    // sees a shortened name.
    bool cut = f.driverFullLength > f.driver.size();
    // The problems view leaves out a name that is present and whole, but the warnings and notes
    // around it are printed in both views.
    if (!v.problems || f.driver.empty() || cut) {
        out << "  " << Padded(qpi::kDriverKey, 9) << ' ';
        if (f.driver.empty())
            out << "(none: the file names no driver and is never used)";
        else
            out << Shown(f.driver);
        if (cut)
            out << "   (cut: the file gives " << f.driverFullLength
                << " characters, the library reads " << qpi::kFieldMax << ")";
        out << '\n';
    }
    if (f.markHidesSection)
        out << "  note      the file begins with a UTF-8 byte-order mark: the "
            << qpi::kDriverKey
            << " reader skips it, the entry reader does not, "
            << "and misses the " << SectionHeader() << " header on line 1\n";
    if (f.windows)
        out << "  windows   " << Shown(*f.windows) << '\n';
#ifndef _WIN32
    // An empty name needs no note, having been reported as "none" above.
    if (!f.driver.empty() && !IsUtf8(f.driver))
        out << "  note      " << qpi::kDriverKey
            << " is not valid UTF-8, as the spooler's driver names are: "
               "only a caller that passes these bytes as the driver name "
               "can match it\n";
#endif
}

// A file with a driver name that is not the winner is shadowed; a winner shows its lookup result,
// which the problems view omits on success. A file without a name that does not win prints nothing
// here, as PrintFileHead has told why.
void PrintLookup(Out &out, const View &v, const FileReport &f)
{
    if (!f.driver.empty() && !f.winner) {
        out << "  shadowed  " << Shown(f.shadowedByName)
            << " names the same driver and comes first; this file is never "
               "read\n";
    } else if (f.winner && (!v.problems || f.lookupResult != QPI_OK)) {
        out << "  lookup    " << f.lookupResult << ", ";
        if (f.lookupResult == QPI_OK)
            out << NeededWords(v, f) << '\n';
        else
            out << "needed " << f.needed << ": a component value is missing\n";
    }
}

void PrintIgnored(Out &out, const FileReport &f)
{
    for (std::size_t k = 0; k < f.lines.size(); k++) {
        const IgnoredLine &l = f.lines[k];
        out << "  " << Padded(k == 0 ? "ignored" : "", 9) << " line "
            << Padded(std::to_string(l.line), 5) << ' ';
        PrintLineReason(out, f, l);
        // The twelve blanks match " line ", the five-wide number and the blank after it (6 + 5 +
        // 1), so the text starts under its reason. Changing one of the two layouts means changing
        // the other.
        out << "\n  " << Padded("", 9) << "            " << Shown(l.text);
        // One character of difference is tolerated: 80 kept out of 81 gets no dots, 80 out of 82
        // does.
        if (l.textLength > l.text.size() + 1)
            out << "...";
        out << '\n';
    }
    // The counts are indexed by the reason's number. The cast back is valid because the enum and
    // kReasons, whose size bounds the loop, are generated from the same list.
    for (int reason = 0; reason < kReasonCount; reason++) {
        unsigned long more = f.notListed[reason];
        if (more > 0)
            out << "  " << Padded(f.lines.empty() ? "ignored" : "", 9) << " "
                << more << " more line" << (more == 1 ? "" : "s")
                << ", not listed: " << ReasonText(static_cast<Reason>(reason))
                << '\n';
    }
}

void PrintFile(Out &out, const View &v, const FileReport &f)
{
    // Tested before anything is written, so that a skipped file leaves neither its name nor a
    // blank line.
    if (v.problems && !HasProblem(f))
        return;
    out << '\n' << Shown(f.name);
    if (f.linkTarget)
        out << " -> " << Shown(*f.linkTarget);
    out << '\n';
    // The rest describes what was read from a regular file, so an entry of another kind ends here.
    if (!f.regular) {
        out << "  never read: " << AttributeWords(f.attributes) << '\n';
        return;
    }
    PrintFileHead(out, v, f);
    PrintLookup(out, v, f);
    for (std::size_t c = 0; c < kComponentCount; c++) {
        const ComponentValue &k = f.components[c];
        // The problems view keeps a found component only if its pieces were shifted, since its
        // value then needs checking.
        if (!v.problems || !k.found || k.shifted)
            PrintComponent(out, f, c);
    }
    PrintIgnored(out, f);
}

// Everything before the files.
void PrintHead(Out &out, const Report &r)
{
    const char *plural = r.fileCount == 1 ? "" : "s";
    out << "directory  " << Shown(r.directory) << '\n';
    // The limit is one below kMaxPath because the terminator takes a place too. This warning and
    // the next are independent, so both can appear.
    if (r.libraryPathTooLong)
        out << "warning    the library's path has " << r.libraryPath.size()
            << " characters, more than the " << qpi::kMaxPath - 1
            << " the library can handle: every lookup gives -1 with "
            << QPI_SIZE_UNKNOWN << "\n           " << Shown(r.libraryPath)
            << '\n';
    if (r.directoryAccess && !r.directoryAccess->othersMayRead)
        out << "warning    the directory has "
            << AccessWords(*r.directoryAccess)
            << ": other users cannot read it, and their programs' lookups "
               "find no description file in it\n";
    if (r.fileCount == 0) {
        out << "warning    " << Shown(r.directory)
            << " holds no description file (" << qpi::kDescPattern
            << "): every lookup gives " << QPI_NO_MATCH << '\n';
    } else {
        out << r.fileCount << " description file" << plural
            << ", in the library's search order\n";
    }
}

// Everything after them.
void PrintTail(Out &out, const Report &r)
{
    const char *plural = r.fileCount == 1 ? "" : "s";
    if (!r.notSearched.empty()) {
        out << "\nnot searched\n";
        // The widest name is measured first so that the reasons line up. With a widest name of 10,
        // a name of 6 is followed by 10 + 2 - 6 = 6 blanks. ShownWidth measures names as printed,
        // and since the width is its maximum, the gap never falls below two.
        std::size_t width = 0;
        for (const auto &m : r.notSearched)
            width = std::max(width, ShownWidth(m.name));
        for (const auto &m : r.notSearched) {
            std::string name = Shown(m.name);
            out << "  " << name
                << std::string(width + 2 - ShownWidth(m.name), ' ') << m.reason
                << '\n';
            if (m.windows)
                out << "  " << std::string(width + 2, ' ')
                    << "windows: " << Shown(*m.windows) << '\n';
        }
    }
    // PrintHead has already warned of the empty directory, so "0 of 0" is not printed.
    if (r.fileCount == 0)
        return;
    out << '\n'
        << r.failing << " of " << r.fileCount << " file" << plural
        << " would make a lookup fail\n";
    if (r.unreadableByOthers > 0)
        out << r.unreadableByOthers << " of " << r.fileCount << " file"
            << plural << " other users cannot read\n";
}

// The lookup of a winning file at each layout; null for any other file.
Json LookupJson(const View &v, const FileReport &f)
{
    if (!f.winner)
        return nullptr;
    Json lookup = Json{{"result", f.lookupResult},
                       {"needed", NeededFor(f, v.widths[0])},
                       {"layout", v.widths[0]}};
    // The extra object appears only when two widths are reported; "needed" and "layout" describe
    // the first width in either case.
    if (v.widths.size() > 1) {
        Json byLayout = Json::object();
        for (unsigned bits : v.widths)
            byLayout[std::to_string(bits)] = NeededFor(f, bits);
        lookup["neededByLayout"] = std::move(byLayout);
    }
    return lookup;
}

// Each component's value and line, null when it has none.
Json ComponentsJson(const FileReport &f)
{
    Json components = Json::object();
    for (std::size_t c = 0; c < kComponentCount; c++) {
        const ComponentValue &k = f.components[c];
        Json value = nullptr;
        if (k.found) {
            value = Json::object();
            PutText(value, "value", k.value);
            value["line"] = k.line;
        }
        components[kComponentKeys[c]] = std::move(value);
    }
    return components;
}

// The lines a lookup does not use, each with its reason.
Json IgnoredJson(const FileReport &f)
{
    // Made an array at once, so that a file without ignored lines gives an empty list and not
    // null.
    Json ignored = Json::array();
    for (const auto &l : f.lines) {
        Json line;
        line["line"] = l.line;
        // Counted from 1 even for a line that was not cut, which has piece 1.
        line["piece"] = l.piece + 1;
        line["reason"] = std::string(ReasonId(l.reason));
        line["component"] =
            l.component ? Json(kComponentKeys[*l.component]) : Json(nullptr);
        // This key and the two flags below are left out when they do not apply, so a script must
        // test for their presence. The flags do not depend on the reason, unlike in
        // PrintLineReason.
        if (l.reason == Reason::Duplicate)
            line["usedLine"] = l.usedLine;
        if (l.lastLineWithoutFeed)
            line["lastLineWithoutFeed"] = true;
        if (l.ctrlZFollows)
            line["ctrlZFollows"] = true;
        PutText(line, "text", l.text);
        ignored.push_back(std::move(line));
    }
    return ignored;
}

// The lines of each reason that are counted but not listed.
Json NotListedJson(const FileReport &f)
{
    Json notListed = Json::object();
    // Reasons with a count of zero are left out; the object is empty when nothing went unlisted.
    for (int reason = 0; reason < kReasonCount; reason++)
        if (f.notListed[reason] > 0)
            notListed[std::string(ReasonId(static_cast<Reason>(reason)))] =
                f.notListed[reason];
    return notListed;
}

// One element of the "files" array. Unlike the text report, it does not stop early at an entry
// that is not regular, so the same keys are present for such an entry.
Json FileJson(const View &v, const FileReport &f)
{
    Json file;
    PutText(file, "name", f.name);
    PutTextOrNull(file, "linkTarget", f.linkTarget);
#ifdef _WIN32
    // The file system's attribute bits: a number only Windows gives.
    file["attributes"] = f.attributes;
#endif
    file["regular"] = f.regular;
    file["readable"] = f.readable;
    file["readError"] = f.readable ? Json(nullptr) : JsonText(f.readError);
    file["access"] = AccessJson(f.access);
    PutTextOrNull(file, "drvname",
                  f.driver.empty() ? std::nullopt : std::optional(f.driver));
    file["drvnameLength"] = f.driverFullLength;
    file["drvnameCut"] = f.driverFullLength > f.driver.size();
    file["drvnameUtf8"] = IsUtf8(f.driver);
    file["byteOrderMark"] = f.byteOrderMark;
    file["markHidesSection"] = f.markHidesSection;
    file["windows"] = f.windows ? JsonText(*f.windows) : Json(nullptr);
    file["winner"] = f.winner;
    // Needs a regular file that names a driver and lost to another; without a driver name there is
    // nothing to be shadowed.
    PutTextOrNull(file, "shadowedBy",
                  f.regular && !f.driver.empty() && !f.winner
                      ? std::optional(f.shadowedByName)
                      : std::nullopt);
    // A 0 here means that no section was found, and a 0 below that no header ended it.
    file["section"] = f.sectionLine;
    file["sectionEnd"] = f.sectionEndLine;
    file["ctrlZ"] = f.ctrlZLine;
    file["lookup"] = LookupJson(v, f);
    file["components"] = ComponentsJson(f);
    file["ignored"] = IgnoredJson(f);
    file["ignoredNotListed"] = NotListedJson(f);
    return file;
}

// Leaves the "files" array open: the elements are added one at a time as files are examined, and
// PrintJsonTail closes it.
void PrintJsonHead(JsonWriter &json, const Report &r)
{
    json.Text("directory", r.directory);
    json.Text("library", r.libraryPath);
    json.Key("libraryPathTooLong", r.libraryPathTooLong);
    json.Key("directoryAccess", AccessJson(r.directoryAccess));
    json.BeginArray("files");
}

// The totals follow the files because they are complete only once the last file has been examined.
// The array must be closed before further keys are written.
void PrintJsonTail(JsonWriter &json, const Report &r)
{
    json.EndArray();
    Json notSearched = Json::array();
    for (const auto &m : r.notSearched) {
        Json miss = Json::object();
        PutText(miss, "name", m.name);
        miss["reason"] = JsonText(m.reason);
        miss["windows"] = m.windows ? JsonText(*m.windows) : Json(nullptr);
        notSearched.push_back(std::move(miss));
    }
    json.Key("notSearched", notSearched);
    json.Key("failing", r.failing);
    json.Key("unreadableByOthers", r.unreadableByOthers);
    json.End();
}

} // namespace

// Settles the directory and the pointer widths, then lets CheckDirectory drive the output through
// two callbacks, and closes the report with its totals.
int RunCheck(const Options &o)
{
    std::string dir;
    std::optional<std::string> library;
    // With a directory given, the library is not opened through OpenLibrary and the optional stays
    // empty.
    if (o.operand) {
        dir = *o.operand;
    } else {
        library = OpenLibrary(o).path();
        dir = DirectoryOf(*library);
    }
    CheckSettings settings;
    settings.library = library;
    View view;
    view.problems = o.problems;
    view.widths = {kOwnBits};
    if (o.layout == Layout::Bits32 || o.layout == Layout::Bits64) {
        view.widths = {o.layout == Layout::Bits32 ? 32u : 64u};
    } else if (o.layout == Layout::Both) {
        // The two widths add up to 96, so the subtraction gives the other one: 96 - 64 = 32 and 96
        // - 32 = 64.
        view.widths = {kOwnBits, 96 - kOwnBits};
    } else {
        // A directory whose library is of the other width (the i386 one
        // on a 64-bit system) is that width's first.
        std::optional<unsigned> bits = LibraryBits(
            library ? *library : InDirectory(dir, QPI_TOOL_LIBRARY_FILE));
        // Being first, the library's width is the one that "needed" refers to. When the width
        // cannot be told, the tool's own stays alone.
        if (bits && *bits != kOwnBits)
            view.widths = {*bits, kOwnBits};
    }
    Report report;
    Out &out = StdOut();
    // Written as the files are examined: a file's findings are dropped
    // once they are out.
    std::optional<JsonWriter> json;
    // The JSON writer is created here and not earlier; the code below tells from its presence
    // whether JSON is being written.
    auto begin = [&](const Report &r) {
        if (o.json) {
            json.emplace(out);
            PrintJsonHead(*json, r);
        } else if (o.lines) {
            PrintProblemsHead(out, r);
        } else {
            PrintHead(out, r);
        }
    };
    // In JSON form with o.lines off, a file without problems fails the first test in the problems
    // view, and the last test keeps it from being printed as text.
    auto each = [&](const FileReport &f) {
        if (json && (!view.problems || HasProblem(f)))
            json->Element(FileJson(view, f));
        else if (o.lines)
            PrintProblems(out, report, f);
        else if (!json)
            PrintFile(out, view, f);
    };
    // The directory is added to the message while NoInput and Unavailable keep their types, so
    // handlers further up can still tell them apart. Running out of memory becomes Unavailable.
    try {
        CheckDirectory(dir, settings, report, begin, each);
    } catch (const NoInput &e) {
        throw NoInput("cannot examine " + dir + ": " + e.what());
    } catch (const Unavailable &e) {
        throw Unavailable("cannot examine " + dir + ": " + e.what());
    } catch (const std::bad_alloc &) {
        throw Unavailable("cannot examine " + dir + ": out of memory");
    }
    if (json)
        PrintJsonTail(*json, report);
    else if (!o.lines)
        PrintTail(out, report);
    // Judged from the whole report, so the chosen view or output form does not change the exit
    // code.
    return FindsFault(report) ? kExitFault : kExitOk;
}

} // namespace qpiinfo
