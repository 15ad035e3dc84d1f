// The source writer: a VISTAC source that compiles back to the same file.
//
// The header statements come first, then the sections in file order, each
// rebuilt from its statements: range entries, ":" lines, records, EOR. What
// no statement can write is kept all the same:
//
// - In the object section, a record that no statement writes exactly (bytes
//   that no record explains, fields without a text, a jump whose target is
//   not where a tag line can stand) is written with Binary, after a comment
//   that says why.
// - Jumps get generated tags named after the target's offset (":J1A2B" or,
//   from 0x10000000 on, ":1A2B3C4D"); a jump whose tag never came (distance
//   0) names the tag ":none", which is never defined. A tag line stands where
//   no drawing is open, so a drawing that a tag interrupts is ended there
//   (EndLine, EndDraw) and its next records are written with Binary. At most
//   100 jumps wait for their tags at any time, as in the compiler.
// - A section that cannot be rebuilt from statements, a section the compiler
//   does not build, and bytes that no section slot reaches are copied with
//   `Section n <file>` from side files of at most 60000 bytes each. Bytes
//   that no slot reaches are copied under the number of the next section,
//   whose own statement then points the slot at itself. A side file is named
//   after the output, <stem>-section-<n>.bin or <stem>-bytes-<offset>.bin,
//   with blanks, tabs, control characters and a leading ';' of the stem made
//   '_', so that the compiler reads the name back as one word.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "vistac.h"
#include "vistacdump_model.h"

namespace dump {

namespace {

constexpr Offset BinaryPerLine = 16;
constexpr Offset HeaderSize = 128;

// The tag line of a jump target: ':' and at most 8 more characters.
std::string TagName(Offset target) {
    char text[24];
    if (target < 0x10000000)
        std::snprintf(text, sizeof text, ":J%llX", static_cast<unsigned long long>(target));
    else
        std::snprintf(text, sizeof text, ":%08llX", static_cast<unsigned long long>(target & 0xFFFFFFFFu));
    return text;
}

// The drawing state bit of an OpenCommand value.
unsigned StateBit(int state) {
    switch (state) {
        case 5: return InSurface;
        case 7: return InLine;
        case 16: return InDraw;
        default: return InIdle;
    }
}

// The source words of a line, without the listing's extras.
std::string SourceWords(const std::vector<Word>& words) {
    std::string text;
    for (const Word& word : words) {
        if (word.listingOnly) continue;
        if (!text.empty()) text += ' ';
        text += word.text;
    }
    return text;
}

// True when some statement of a list has no exact statement of its own.
bool AnyProblem(const std::vector<Statement>& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const Statement& s) { return s.keyword.empty() || !s.problem.empty(); });
}

class SourceWriter;

// Writes the range objects of one object section: pass one decides which
// records go out as Binary, pass two writes the lines with their tags.
class ObjectEmitter {
public:
    ObjectEmitter(SourceWriter& writer, const Image& image, const Section& section)
        : writer_(writer), image_(image), section_(section) {}
    void Emit();

private:
    struct Item {
        const Statement* statement;
        bool binary;
        std::string why;
    };
    struct Span {
        Offset start;
        Offset length;
        bool binary;
    };

    SourceWriter& writer_;
    const Image& image_;
    const Section& section_;
    std::vector<std::vector<Item>> preludes_, records_;
    std::vector<Span> spans_;                   // every item, in file order
    std::vector<Offset> ends_;                  // the objects' 0 bytes
    std::map<Offset, int> waiting_;             // target -> jumps waiting for it
    int outstanding_ = 0;                       // jumps waiting, tagless ones too
    int state_ = 0;                             // OpenCommand's drawing state

    void Prepare();
    std::vector<Item> Items(const std::vector<Statement>& list);
    bool Placeable(Offset target, Offset from) const;
    void EmitItems(const std::vector<Item>& items);
    std::string EmitStatement(const std::vector<Item>& items, size_t i);
    void EmitBinary(const Statement& s, const std::string& why);
    void EmitTags(Offset at);
    void CloseDrawing();
    void Line(const std::string& text);
};

class SourceWriter {
public:
    SourceWriter(const Image& image, const File& file, const std::string& name, const std::string& outputPath)
        : image_(image), file_(file), name_(name), outputPath_(outputPath) {}

    Source Write();
    void Line(const std::string& text) { source_.text += text + "\n"; }
    void Comment(const std::string& text) { Line("; " + text); }

private:
    const Image& image_;
    const File& file_;
    std::string name_;
    std::string outputPath_;
    Source source_;
    std::map<std::string, int> sideNames_;

    void Missing(const std::string& text) {
        Comment(text);
        source_.complete = false;
    }
    void Header();
    void WriteSection(const dump::Section& s, bool last, int next);
    bool ObjectSection(const dump::Section& s, bool last);
    bool AreaSection(const dump::Section& s, bool last);
    bool BlockSection(const dump::Section& s, bool last);
    void WriteEntries(const dump::Section& s);
    void WriteClosing(const dump::Section& s);
    void Copy(int number, Offset from, Offset to, int next, const std::string& what);
    std::string SideFileName(const std::string& base, Offset from, Offset to);
};

// ---- Object sections ---------------------------------------------------------

// The items of a list of statements, and their spans for the tags.
std::vector<ObjectEmitter::Item> ObjectEmitter::Items(const std::vector<Statement>& list) {
    std::vector<Item> items;
    for (const Statement& s : list) {
        bool binary = s.keyword.empty() || !s.problem.empty();
        items.push_back({&s, binary, s.keyword.empty() ? "bytes that no record explains (" + s.problem + ")"
                                                       : s.keyword + ": " + s.problem});
        spans_.push_back({s.offset, s.length, binary});
    }
    return items;
}

// True when a tag line can stand at `target` for a jump from `from`: at a
// record's start, inside bytes written with Binary, or before an EOR.
bool ObjectEmitter::Placeable(Offset target, Offset from) const {
    if (target <= from) return false;
    if (std::binary_search(ends_.begin(), ends_.end(), target)) return true;
    auto after = std::upper_bound(spans_.begin(), spans_.end(), target,
                                  [](Offset at, const Span& span) { return at < span.start; });
    if (after == spans_.begin()) return false;
    const Span& span = *(after - 1);
    return span.start == target || (span.binary && target < span.start + span.length);
}

// Pass one: the items of every object, and Binary for the jumps whose
// target no tag line can reach.
void ObjectEmitter::Prepare() {
    for (const RangeObject& obj : section_.objects) {
        preludes_.push_back(Items(obj.prelude));
        records_.push_back(Items(obj.records));
        if (obj.hasEnd) ends_.push_back(obj.endAt);
    }
    for (auto* lists : {&preludes_, &records_}) {
        for (std::vector<Item>& items : *lists) {
            for (Item& item : items) {
                if (item.binary) continue;
                for (const Word& word : item.statement->words) {
                    if (!word.jump || word.unresolved || Placeable(word.target, item.statement->offset)) continue;
                    item.binary = true;
                    item.why = item.statement->keyword + ": its jump leads to " + OffsetText(word.target) +
                               ", where no tag line can stand";
                }
            }
        }
    }
}

void ObjectEmitter::Line(const std::string& text) { writer_.Line(text); }

// Ends an open drawing, so that a tag line or an idle statement may follow.
void ObjectEmitter::CloseDrawing() {
    if (state_ == 7) Line("EndLine");
    if (state_ == 16) Line("EndDraw");
    state_ = 0;
}

// The tag line of the jumps waiting for `at`, if any.
void ObjectEmitter::EmitTags(Offset at) {
    auto waiting = waiting_.find(at);
    if (waiting == waiting_.end()) return;
    CloseDrawing();
    Line(TagName(at));
    outstanding_ -= waiting->second;
    waiting_.erase(waiting);
}

// The bytes of a statement as Binary lines, split where tags stand.
void ObjectEmitter::EmitBinary(const Statement& s, const std::string& why) {
    CloseDrawing();
    writer_.Comment(OffsetText(s.offset) + ": " + why + "; written as raw bytes");
    std::string line;
    Offset inLine = 0;
    auto flush = [&] {
        if (inLine > 0) Line("Binary" + line);
        line.clear();
        inLine = 0;
    };
    for (Offset at = s.offset; at < s.offset + s.length; ++at) {
        if (at > s.offset && waiting_.count(at)) {
            flush();
            EmitTags(at);
        }
        char item[8];
        std::snprintf(item, sizeof item, " %02X", image_.U8(at));
        line += item;
        if (++inLine == BinaryPerLine) flush();
    }
    flush();
}

// One statement with its continuation lines; returns why it must go out as
// Binary after all, or "" when it went out as a statement.
std::string ObjectEmitter::EmitStatement(const std::vector<Item>& items, size_t i) {
    const Statement& s = *items[i].statement;
    if ((s.accepts & StateBit(state_)) == 0) {
        CloseDrawing();
        if ((s.accepts & InIdle) == 0) return s.keyword + " outside its drawing (a jump tag or raw bytes ended it)";
    }
    if (s.enters == 5) {                        // Surface: only MoveToPt may follow
        bool follows = i + 1 < items.size() && !items[i + 1].binary &&
                       items[i + 1].statement->keyword == "MoveToPt" &&
                       waiting_.count(items[i + 1].statement->offset) == 0;
        if (!follows) return "Surface without its MoveToPt right behind it";
    }
    int jumps = static_cast<int>(std::count_if(s.words.begin(), s.words.end(), [](const Word& w) { return w.jump; }));
    if (outstanding_ + jumps > MaxJumps) return s.keyword + ": more than 100 jumps would wait for their tags";
    std::string text = s.keyword;
    for (const Word& word : s.words) {
        if (word.listingOnly) continue;
        std::string value = word.text;
        if (word.jump) {
            value = word.unresolved ? ":none" : TagName(word.target);
            if (!word.unresolved) waiting_[word.target] += 1;
            outstanding_ += 1;
        }
        text += " " + value;
    }
    Line(text);
    for (const dump::Line& line : s.lines)
        if (!line.standard) Line("  " + SourceWords(line.words));
    if (s.closed) Line("/");
    if (s.enters >= 0) state_ = s.enters;
    return "";
}

// The statements of a list, each with the tag lines in front of it.
void ObjectEmitter::EmitItems(const std::vector<Item>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const Statement& s = *items[i].statement;
        EmitTags(s.offset);
        if (items[i].binary) {
            EmitBinary(s, items[i].why);
        } else if (std::string why = EmitStatement(items, i); !why.empty()) {
            EmitBinary(s, why);
        }
    }
}

// Pass two: each object's ":" line, its prelude, its records, its EOR.
void ObjectEmitter::Emit() {
    Prepare();
    for (size_t k = 0; k < section_.objects.size(); ++k) {
        const RangeObject& obj = section_.objects[k];
        Line(":");
        state_ = 0;                             // ":" ends any open command
        if (!preludes_[k].empty()) {
            writer_.Comment("written before the object's entry was pointed at " + OffsetText(obj.start));
            EmitItems(preludes_[k]);
            Line(":");
            state_ = 0;
        }
        EmitItems(records_[k]);
        if (obj.hasEnd) {
            EmitTags(obj.endAt);
            Line("EOR");
        }
    }
}

// ---- Sections ----------------------------------------------------------------

// The entry lines of a section and the EOR that ends its list.
void SourceWriter::WriteEntries(const dump::Section& s) {
    for (const RangeEntry& e : s.entries) Line(e.statement.keyword + " " + SourceWords(e.statement.words));
    if (s.listEnded) Line(s.kind == SectionKind::Areas ? "EndArea" : "EOR");
}

// The line that closes the section, if any.
void SourceWriter::WriteClosing(const dump::Section& s) {
    if (s.closing == dump::Closing::Eor) Line("EOR");
    if (s.closing == dump::Closing::EndSec) Line("EndSec");
}

// True when every entry has its object, or the source ended inside the
// section (only the last section of a file can end so).
bool ObjectsComplete(const dump::Section& s, bool last) {
    if (s.closing == Closing::Missing) return last;
    return s.objects.size() == s.entries.size() || s.kind == SectionKind::Areas;
}

// Section 9 from its statements; false when it must be copied.
bool SourceWriter::ObjectSection(const dump::Section& s, bool last) {
    if (!s.compiledLayout && s.listEnded) return false;
    if (!ObjectsComplete(s, last) || s.entries.size() > static_cast<size_t>(MaxRanges)) return false;
    for (const RangeEntry& e : s.entries)
        if (!e.statement.problem.empty()) return false;
    Line("Section 9");
    WriteEntries(s);
    if (!s.listEnded) return true;
    ObjectEmitter(*this, image_, s).Emit();
    WriteClosing(s);
    return true;
}

// Writes the statements of an area or block object; Setup records bring
// their Description line, which must begin the line.
void PutZeroEndedObject(SourceWriter& w, const RangeObject& obj) {
    w.Line(":");
    auto put = [&w](const Statement& s) {
        w.Line(s.keyword + " " + SourceWords(s.words));
        for (const dump::Line& line : s.lines) w.Line(SourceWords(line.words));
    };
    if (!obj.prelude.empty()) {
        for (const Statement& s : obj.prelude) put(s);
        w.Line(":");
    }
    for (const Statement& s : obj.records) put(s);
    if (obj.hasEnd) w.Line("EOR");
}

// Section 11 from its statements; false when it must be copied.
bool SourceWriter::AreaSection(const dump::Section& s, bool last) {
    if (!s.compiledLayout && s.listEnded) return false;
    if (!ObjectsComplete(s, last)) return false;
    for (const RangeEntry& e : s.entries)
        if (!e.statement.problem.empty()) return false;
    for (const RangeObject& obj : s.objects)
        if (AnyProblem(obj.prelude) || AnyProblem(obj.records)) return false;
    Line("Section 11");
    WriteEntries(s);
    if (!s.listEnded) return true;
    for (const RangeObject& obj : s.objects) PutZeroEndedObject(*this, obj);
    WriteClosing(s);
    return true;
}

// Sections 1 to 6 from their statements; false when they must be copied.
bool SourceWriter::BlockSection(const dump::Section& s, bool last) {
    if (!s.compiledLayout && s.listEnded) return false;
    if (!ObjectsComplete(s, last)) return false;
    for (const RangeObject& obj : s.objects)
        if (AnyProblem(obj.prelude) || AnyProblem(obj.records)) return false;
    Line("Section " + std::to_string(s.number));
    WriteEntries(s);
    if (!s.listEnded) return true;
    for (const RangeObject& obj : s.objects) PutZeroEndedObject(*this, obj);
    WriteClosing(s);
    return true;
}

// The stem of a path as one source word: blanks, tabs, control characters
// and a leading ';' (which would start a comment) become '_'.
std::string WordStem(const std::string& path) {
    std::string stem = std::filesystem::path(path).stem().string();
    for (size_t i = 0; i < stem.size(); ++i) {
        auto c = static_cast<unsigned char>(stem[i]);
        if (c <= ' ' || c == 0x7F || (i == 0 && c == ';')) stem[i] = '_';
    }
    return stem;
}

// Names a side file for [from, to) after the output and records it; the
// name is relative to the source's folder.
std::string SourceWriter::SideFileName(const std::string& base, Offset from, Offset to) {
    std::string name = WordStem(outputPath_.empty() ? name_ : outputPath_) + "-" + base;
    int& uses = sideNames_[name];
    if (++uses > 1) name += "-" + std::to_string(uses);
    name += ".bin";
    if (outputPath_.empty()) Comment("the side file " + name + " is not written: give an output file to write it");
    source_.sideFiles.push_back({name, from, to});
    return name;
}

// Copies [from, to) with Section statements: the first piece under `number`
// (-1: under `next` like the others), the further pieces under `next`, the
// number of the following section, which points its slot at itself later.
void SourceWriter::Copy(int number, Offset from, Offset to, int next, const std::string& what) {
    if (from == to) {                           // an empty section: opened, never closed
        if (next >= 0) return Missing("section " + std::to_string(number) + " holds no bytes and is not reproduced");
        Line("Section " + std::to_string(number));
        return;
    }
    for (Offset at = from; at < to; at += static_cast<Offset>(MaxFileSize)) {
        Offset end = std::min<Offset>(to, at + static_cast<Offset>(MaxFileSize));
        int as = at == from && number >= 0 ? number : next;
        if (as < 0)
            return Missing("bytes " + OffsetText(at) + " to " + OffsetText(to - 1) + " (" + what +
                           ") are not reproduced: no later section can carry them");
        std::string base = number >= 0 ? "section-" + std::to_string(number) : "bytes-" + OffsetText(at);
        Comment(what + ", " + OffsetText(at) + " to " + OffsetText(end - 1) + ", copied from a side file");
        Line("Section " + std::to_string(as) + " " + SideFileName(base, at, end));
    }
}

// One section, rebuilt from statements or copied, and the bytes behind it
// that no slot reaches.
void SourceWriter::WriteSection(const dump::Section& s, bool last, int next) {
    Line("");
    bool rebuilt = false;                       // a broken range list is copied whole
    if (s.undecoded == 0 && s.kind == SectionKind::Objects) rebuilt = ObjectSection(s, last);
    if (s.undecoded == 0 && s.kind == SectionKind::Areas) rebuilt = AreaSection(s, last);
    if (s.undecoded == 0 && s.kind == SectionKind::Blocks) rebuilt = BlockSection(s, last);
    if (!rebuilt) {
        std::string what = s.kind == SectionKind::Copied ? "section " + std::to_string(s.number)
                                                         : "section " + std::to_string(s.number) +
                                                               ", which no statements rebuild";
        Copy(s.number, s.start, s.bound, last ? -1 : next, what);
        return;
    }
    if (s.end == s.bound) return;
    if (last && file_.hasRemnant && file_.remnantStart == s.end) return;  // the description leaves it again
    Copy(-1, s.end, s.bound, last ? -1 : next, "bytes that no section slot reaches");
}

// ID and the four bounds; fields left at zero need no statement.
void SourceWriter::Header() {
    if (file_.size < HeaderSize) return Missing("the file is shorter than its header");
    if (file_.id != 0) Line("ID " + std::to_string(static_cast<int16_t>(file_.id)));
    const struct {
        Offset at;
        const char* keyword;
        bool latitude;
    } bounds[] = {{2, "MaxNorth", true}, {6, "MinNorth", true}, {10, "MaxEast", false}, {14, "MinEast", false}};
    for (const auto& bound : bounds) {
        if (image_.U32(bound.at) == 0) continue;
        const uint8_t* field = image_.Bytes(bound.at);
        std::string text = bound.latitude ? LatText(field, "Lm") : LonText(field, "Du");
        if (text.empty())
            Missing(std::string(bound.keyword) + " bytes " + HexBytes(field, 4) + " have no text; not reproduced");
        else
            Line(std::string(bound.keyword) + " " + text);
    }
}

// The whole source, with its side files.
Source SourceWriter::Write() {
    Comment("VISTAC source rebuilt by vistacdump from " + name_);
    Header();
    for (const Note& note : file_.notes) Missing(OffsetText(note.offset) + ": " + note.text);
    if (!file_.compilerBanner && file_.size >= HeaderSize)
        Missing("the banner is not this compiler's: the compiled file will differ");
    std::vector<const dump::Section*> regions;
    for (const dump::Section& s : file_.sections) {
        if (s.sameAs >= 0)
            Missing("section " + std::to_string(s.number) + " starts where section " + std::to_string(s.sameAs) +
                    " starts; its slot is not reproduced");
        else
            regions.push_back(&s);
    }
    Offset first = regions.empty() ? file_.size : regions[0]->start;
    if (file_.compilerBanner && file_.bannerEnd < first)
        Copy(-1, file_.bannerEnd, first, regions.empty() ? -1 : regions[0]->number,
             "bytes that no section slot reaches");
    for (size_t i = 0; i < regions.size(); ++i) {
        bool last = i + 1 == regions.size();
        WriteSection(*regions[i], last, last ? -1 : regions[i + 1]->number);
    }
    return std::move(source_);
}

}  // namespace

Source WriteSource(const Image& image, const File& file, const std::string& name, const std::string& outputPath) {
    return SourceWriter(image, file, name, outputPath).Write();
}

}  // namespace dump
