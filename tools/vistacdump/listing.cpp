// The listing: the scenery file line by line, each line with the file
// offset of the bytes it explains.
//
// How the reader lays the file out (the source writer and the map walk the
// same layout):
//
// - Sections. Each non-zero slot names a section; a section runs from its
//   start to the next section start or the end of the file (its bound).
//   Sections 9, 11 and 1 to 6 are decoded; the others were copied whole by
//   the compiler and are shown as bytes. Bytes that no slot reaches (a section
//   whose slot a later section of the same number took over) are shown as
//   bytes between the sections.
// - Banner. From the header to the first section. When it begins with this
//   compiler's banner, only that much is banner.
// - Range objects. An object runs from where its entry points to its 0 byte.
//   In section 9 the 0 byte is ambiguous: Stop is a single 0 byte too. The
//   0 byte right before the next object's start is taken as the end when
//   the records fit in front of it; otherwise the first Stop ends the
//   object. The last object runs to the 0 byte right before the section's
//   bound (the next section or the end of the file), whatever it holds, so
//   that no byte is left over; when its records then end in a lone Stop, or
//   do not fit and the two last bytes are both 0, it ends one byte earlier
//   and the section is closed by EOR rather than EndSec. Either reading
//   gives the same bytes. Records written before an entry was pointed at a
//   later start (a second ":" line) show as the object's prelude. Area and
//   block records never begin with 0, so their objects end at the first 0.
// - Records. 05 00 is Surface when a MoveToPt (0F 00) follows, and 08 00 is
//   EndSurface after a MoveToPt or DrawToPt, as the compiler only lets those
//   follow each other; otherwise 05 and 08 begin FarJump05 and FarJump08
//   when the 12 bytes look like a far jump. Bytes copied by Link carry no
//   mark of their own: they are read as the records they hold.
// - Bytes that no record explains are shown as hexadecimal with their
//   offset, and the listing goes on at the next range object.
// - Jumps show the offset they lead to (record start plus distance);
//   a distance of 0 is a jump whose tag never came.
// - Inconsistencies (pointers outside the file or the section, counts that
//   run past the object, bytes the compiler would have written as 0) are
//   lines beginning with "!".
// - The listing is marked when it shows bytes that no record explains,
//   bytes that are not part of a range list, or a line beginning with "!":
//   then some bytes could not be read as records, or the file is not laid
//   out as a compiled scenery file. Sections copied whole, bytes that no
//   section slot reaches and a banner of another compiler are shown as they
//   are and leave it unmarked. The reader's layout walk finds every such
//   place but records whose bytes no statement writes (the file's damage,
//   which the map reports too); the listing finds those as it writes them.
#include <algorithm>
#include <cstring>
#include <string>

#include "writers.h"

namespace dump {

namespace {

constexpr size_t BytesPerLine = 16;
constexpr Offset HeaderSize = rec::HeaderSize;
constexpr Offset MaxShownBytes = 1024;  // of one run of bytes; the rest is counted

// The listing as it goes out, and whether it showed a record whose bytes
// no statement writes.
struct Listing {
    TextOut& out;
    bool unwritten = false;
};

// Appends one line.
void Put(Listing& out, const std::string& text) {
    out.out.Line(text);
    out.out.Pass();
}

// Begins a line "  OFFSET  " at an indent level.
TextOut& StartAt(Listing& out, int indent, Offset offset) {
    constexpr int MaxIndent = 4;
    char text[2 * MaxIndent + MaxOffsetDigits + 2];
    auto blanks = static_cast<size_t>(2 * std::min(indent, MaxIndent));
    std::memset(text, ' ', blanks);
    size_t length = blanks + FormatOffset(offset, text + blanks);
    text[length++] = ' ';
    text[length++] = ' ';
    out.out.Put(std::string_view(text, length));
    return out.out;
}

// "  OFFSET  text" at an indent level.
void PutAt(Listing& out, int indent, Offset offset, std::string_view text) {
    StartAt(out, indent, offset).Line(text);
    out.out.Pass();
}

// "! OFFSET: text" for an inconsistency.
void PutNote(Listing& out, int indent, const Note& note) {
    Put(out, std::string(static_cast<size_t>(2 * indent), ' ') + "! " + OffsetText(note.offset) + ": " + note.text);
}

// Bytes [from, to) as hexadecimal lines; long runs are cut short.
void PutBytes(Listing& out, int indent, const Image& image, Offset from, Offset to) {
    Offset shownTo = to - from > MaxShownBytes ? from + MaxShownBytes : to;
    for (Offset at = from; at < shownTo; at += BytesPerLine) {
        Offset count = std::min<Offset>(BytesPerLine, shownTo - at);
        PutAt(out, indent, at, HexBytes(image.Bytes(at), static_cast<size_t>(count)));
    }
    if (shownTo < to)
        Put(out, std::string(static_cast<size_t>(2 * indent), ' ') + "... " + std::to_string(to - shownTo) +
                     " more bytes up to " + OffsetText(to));
}

// Writes the words of a line separated by blanks, each as label=text or as
// the text alone. No blank goes before the first word that shows anything;
// `lead` puts one there, behind a keyword.
class WordJoiner {
public:
    WordJoiner(TextOut& out, bool lead) : out_(out), lead_(lead) {}

    // One more word; an empty label shows the text bare.
    void Add(std::string_view label, std::string_view text) {
        if (any_) {
            out_.Put(' ');
        } else if (label.empty() && text.empty()) {
            return;
        } else if (lead_) {
            out_.Put(' ');
        }
        if (!label.empty()) {
            out_.Put(label);
            out_.Put('=');
        }
        out_.Put(text);
        any_ = true;
    }

private:
    TextOut& out_;
    bool lead_;
    bool any_ = false;                  // a word has shown something
};

// Writes the words [first, last) as the listing shows them, and `tail`
// behind them when it is not empty.
void PutWords(TextOut& text, const Statement& s, std::pair<size_t, size_t> words, bool lead,
              std::string_view tail = {}) {
    WordJoiner joiner(text, lead);
    for (size_t i = words.first; i < words.second; ++i) {
        const Statement::Word& word = s.words[i];
        joiner.Add(word.jump ? std::string_view() : word.Label(), s.Shown(word));
    }
    if (!tail.empty()) joiner.Add({}, tail);
}

// One statement, its continuation lines and, for bytes that no statement
// writes, the bytes themselves. `tail` is one more word for its first line.
void PutStatement(Listing& out, int indent, const Image& image, const Statement& s,
                  std::string_view tail = {}) {
    if (s.keyword.empty()) {
        PutAt(out, indent, s.offset, "bytes that no record explains (" + s.problem + "):");
        PutBytes(out, indent + 1, image, s.offset, s.offset + s.length);
        return;
    }
    TextOut& text = StartAt(out, indent, s.offset);
    text.Put(s.keyword);
    PutWords(text, s, s.LineWords(-1), true, tail);
    text.Put('\n');
    for (size_t i = 0; i < s.lines.size(); ++i) {
        PutWords(StartAt(out, indent + 1, s.lines[i].offset), s, s.LineWords(static_cast<long>(i)), false);
        text.Put('\n');
    }
    out.out.Pass();
    if (!s.problem.empty()) {
        Put(out, std::string(static_cast<size_t>(2 * indent + 2), ' ') + "! no statement writes these bytes: " +
                     s.problem);
        out.unwritten = true;
        PutBytes(out, indent + 1, image, s.offset, s.offset + s.length);
    }
}

// The statements of a prelude or of an object's records, in order.
void PutStatements(Listing& out, const Image& image, const Section& section, const RangeObject& obj, bool prelude,
                   Statement& s) {
    ObjectStatements statements(image, section.kind, obj, prelude);
    while (statements.Next(s)) PutStatement(out, 2, image, s);
}

// What the listing calls a section kind.
const char* KindName(SectionKind kind) {
    switch (kind) {
        case SectionKind::Objects: return "object section";
        case SectionKind::Areas: return "area section";
        case SectionKind::Blocks: return "block section";
        case SectionKind::Copied: break;
    }
    return "not decoded: copied whole by the compiler";
}

// The entries of the range list, each with the object it points at.
void PutEntries(Listing& out, const Image& image, const Section& s) {
    EntryWalk entries(image, s, true);
    RangeEntry e;
    while (entries.Next(e)) {
        std::string target = e.pointer == 0 ? "(no object)" : "-> " + OffsetText(e.target);
        PutStatement(out, 1, image, e.statement, target);
    }
}

// The range objects in file order, each with its prelude.
void PutObjects(Listing& out, const Image& image, const Section& s) {
    ObjectWalk objects(image, s);
    RangeObject obj;
    Statement statement;
    while (objects.Next(obj)) {
        if (obj.preludeStart < obj.start) {
            Put(out, "  written for object " + std::to_string(obj.entry) + " before its entry was pointed at " +
                         OffsetText(obj.start) + ":");
            PutStatements(out, image, s, obj, true, statement);
        }
        Put(out, "  range object " + std::to_string(obj.entry) + " at " + OffsetText(obj.start));
        PutStatements(out, image, s, obj, false, statement);
        if (obj.hasEnd) PutAt(out, 2, obj.endAt, "end of range object");
    }
}

// The range list, the range objects and the closing of a decoded section.
void PutRangeSection(Listing& out, const Image& image, const Section& s) {
    PutEntries(out, image, s);
    if (s.listEnded) PutAt(out, 1, s.listEndAt, "end of range list");
    if (s.undecoded != 0) {
        PutAt(out, 1, s.undecoded, "bytes that are not part of a range list:");
        PutBytes(out, 2, image, s.undecoded, s.bound);
    }
    if (!s.listEnded) return;
    PutObjects(out, image, s);
    if (s.closing == Closing::Eor)
        PutAt(out, 1, s.closingAt, "end of section (EOR)");
    else if (s.closing == Closing::EndSec)
        PutAt(out, 1, s.end, "end of section (EndSec, no closing byte)");
    else
        Put(out, "  ! " + OffsetText(s.end) + ": the section ends without being closed");
}

// The notes on a section: how its list broke off, the entries that point
// at no object in it, the objects without their 0 byte.
void PutSectionNotes(Listing& out, const Image& image, const Section& s) {
    for (const Note& note : s.listNotes) PutNote(out, 1, note);
    if (s.pointerNotes > 0) {
        EntryWalk entries(image, s, false);
        RangeEntry e;
        Note note;
        while (entries.Next(e))
            if (!PointsIntoSection(s, e) && PointerNote(image, s, e, note)) PutNote(out, 1, note);
    }
    if (s.objectNotes > 0) {
        ObjectWalk objects(image, s);
        RangeObject obj;
        while (objects.Next(obj))
            for (const Note& note : ObjectNotes(image, obj)) PutNote(out, 1, note);
    }
}

// One section with its head line and its notes.
void PutSection(Listing& out, const Image& image, const Section& s) {
    Put(out, "");
    std::string head = "Section " + std::to_string(s.number) + " at " + OffsetText(s.start);
    if (s.sameAs >= 0) {
        Put(out, head + ": the same bytes as section " + std::to_string(s.sameAs));
        return;
    }
    Put(out, head + ", " + std::to_string(s.end - s.start) + " bytes, " + KindName(s.kind));
    if (s.kind == SectionKind::Copied) {
        PutBytes(out, 1, image, s.start, s.end);
        return;
    }
    PutRangeSection(out, image, s);
    PutSectionNotes(out, image, s);
}

// The header: identifier, bounds, and every section slot that is not zero.
void PutHeader(Listing& out, const Image& image, const File& f) {
    Put(out, "Header");
    if (f.size < HeaderSize) {
        PutBytes(out, 1, image, 0, f.size);
        for (const Note& note : f.notes) PutNote(out, 1, note);
        return;
    }
    PutAt(out, 1, 0, "ID " + std::to_string(static_cast<int16_t>(f.id)));
    for (const rec::Bound& bound : rec::Bounds) {
        auto at = static_cast<Offset>(bound.offset);
        const uint8_t* field = image.Bytes(at);
        std::string text = bound.latitude ? LatText(field, bound.unit, true) : LonText(field, bound.unit, true);
        if (text.empty()) text = "?(" + HexBytes(field, 4) + ") no text gives these bytes";
        PutAt(out, 1, at, std::string(bound.keyword) + " " + text);
    }
    for (const Slot& slot : f.slots)
        PutAt(out, 1, slot.at, "section " + std::to_string(slot.number) + " at " + OffsetText(slot.value));
    for (const Note& note : f.notes)
        if (note.offset < HeaderSize) PutNote(out, 1, note);
}

// One line of the banner, [from, to), quoted; a long line goes out in pieces.
void PutBannerLine(Listing& out, const Image& image, Offset from, Offset to) {
    StartAt(out, 1, from).Put('"');
    for (Offset at = from; at < to; at += Image::MaxView) {
        auto length = static_cast<size_t>(std::min(Image::MaxView, to - at));
        out.out.PutQuoted(std::string_view(reinterpret_cast<const char*>(image.Bytes(at)), length));
        out.out.Pass();
    }
    out.out.Line("\"");
    out.out.Pass();
}

// The banner as text, one line per line of it.
void PutBanner(Listing& out, const Image& image, const File& f) {
    if (f.bannerEnd <= HeaderSize) return;
    Put(out, "");
    Put(out, "Banner at " + OffsetText(HeaderSize) + ", " + std::to_string(f.bannerEnd - HeaderSize) + " bytes" +
                 (f.compilerBanner ? "" : " (not this compiler's banner)"));
    Offset lineStart = HeaderSize;
    for (Offset at = HeaderSize; at < f.bannerEnd; ++at) {
        bool lineEnd = image.U8(at) == '\n' || at + 1 == f.bannerEnd;
        if (!lineEnd) continue;
        PutBannerLine(out, image, lineStart, at + 1);
        lineStart = at + 1;
    }
}

// Bytes between sections that no slot reaches.
void PutGap(Listing& out, const Image& image, const Gap& gap) {
    Put(out, "");
    Put(out, "Bytes " + OffsetText(gap.start) + " to " + OffsetText(gap.end - 1) + " (" +
                 std::to_string(gap.end - gap.start) + "): no section slot points at them");
    PutBytes(out, 1, image, gap.start, gap.end);
}

}  // namespace

// The whole listing: header, banner, sections and gaps in file order; false
// when it is marked: the file is damaged, or a record's bytes are not
// written by any statement.
bool WriteListing(const Image& image, const File& f, const std::string& name, TextOut& text) {
    Listing out{text};
    Put(out, "Scenery file " + name + ", " + std::to_string(f.size) + " bytes");
    Put(out, "");
    PutHeader(out, image, f);
    PutBanner(out, image, f);
    size_t gap = 0;
    for (const Section& s : f.sections) {
        while (gap < f.gaps.size() && f.gaps[gap].start <= s.start) PutGap(out, image, f.gaps[gap++]);
        PutSection(out, image, s);
    }
    while (gap < f.gaps.size()) PutGap(out, image, f.gaps[gap++]);
    if (f.hasRemnant) {
        Put(out, "");
        Put(out, "Bytes " + OffsetText(f.remnantStart) + " to " + OffsetText(f.size - 1) +
                     ": left of the default text of the Setup record at " + OffsetText(f.remnantSetup) +
                     " by its shorter description");
    }
    for (const Note& note : f.notes)
        if (note.offset >= HeaderSize) PutNote(out, 0, note);
    return !f.damage.found && !out.unwritten;
}

}  // namespace dump
