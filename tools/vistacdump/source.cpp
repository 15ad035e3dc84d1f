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
//
// The object section goes out as it is read: whether a tag line can stand
// at a jump's target is known once the statements up to the target have
// been read, at most 65535 bytes past the jump, and no more of them are held.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "vistac.h"
#include "writers.h"

namespace dump {

namespace {

constexpr Offset BinaryPerLine = 16;
constexpr Offset HeaderSize = rec::HeaderSize;

// The tag line of a jump target: ':' and at most 8 more characters,
// ":J1A2B" or, from 0x10000000 on, ":1A2B3C4D".
std::string TagName(Offset target) {
    static const char digits[] = "0123456789ABCDEF";
    bool low = target < 0x10000000;
    uint64_t value = low ? target : target & 0xFFFFFFFFu;
    char text[16];
    char* first = text + sizeof text;
    do {
        *--first = digits[value & 15];
        value >>= 4;
    } while (value != 0 || (!low && first > text + sizeof text - 8));
    if (low) *--first = 'J';
    *--first = ':';
    return std::string(first, static_cast<size_t>(text + sizeof text - first));
}

// Writes the source words of line `line` (-1: the statement's own), without
// the listing's extras, separated by blanks.
void PutSourceWords(TextOut& text, const Statement& s, long line) {
    bool any = false;                   // text has been written for the line
    auto [first, last] = s.LineWords(line);
    for (size_t i = first; i < last; ++i) {
        const Statement::Word& word = s.words[i];
        if (word.listingOnly) continue;
        if (any) text.Put(' ');
        text.Put(s.Text(word));
        any = any || !s.Text(word).empty();
    }
}

// Writes the source line of a statement outside the object section, and its
// continuation lines.
void PutPlainLines(TextOut& text, const Statement& s) {
    text.Put(s.keyword);
    text.Put(' ');
    PutSourceWords(text, s, -1);
    text.Put('\n');
    for (size_t i = 0; i < s.lines.size(); ++i) {
        PutSourceWords(text, s, static_cast<long>(i));
        text.Put('\n');
    }
}

// True when no statement writes exactly the bytes of `s`.
bool HasProblem(const Statement& s) { return s.keyword.empty() || !s.problem.empty(); }

class SourceWriter;

// One step of an object section as the source writes it: an object's ":"
// line, the ":" line behind its prelude, one of its statements, or its EOR.
struct Step {
    enum Kind { Open, PreludeEnd, Record, End };
    Kind kind = Record;
    Offset offset = 0;                  // the record; Open: the object's start; End: its 0 byte
    Offset length = 0;
    bool prelude = false;               // Open: a prelude follows
    // Record:
    std::string_view keyword;           // a literal; empty: raw bytes
    unsigned accepts = InIdle;
    int enters = rec::KeepState;
    bool binary = false;                // no statement writes it exactly
    std::string why;                    // why it goes out as Binary
    Statement statement;                // the statement that writes it
    bool jump = false;                  // it names a jump tag
    bool unresolved = false;            // the tag never came
    Offset target = 0;
};

// Steps read ahead, oldest first, in slots that keep their storage from one
// step to the next; the number of slots is a power of two.
class StepRing {
public:
    size_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    Step& operator[](size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    // A slot behind the last step, for the next one read.
    Step& Push() {
        if (count_ == slots_.size()) Grow();
        ++count_;
        return (*this)[count_ - 1];
    }
    void PopBack() { --count_; }
    // Drops the oldest step; its slot comes round again.
    void PopFront() {
        head_ = (head_ + 1) & (slots_.size() - 1);
        --count_;
    }

private:
    // Twice the slots, the steps moved to the front.
    void Grow() {
        std::vector<Step> slots(std::max<size_t>(64, 2 * slots_.size()));
        for (size_t i = 0; i < count_; ++i) slots[i] = std::move((*this)[i]);
        slots_.swap(slots);
        head_ = 0;
    }

    std::vector<Step> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

// The steps of an object section in file order, read as they are asked for.
class StepReader {
public:
    StepReader(const Image& image, const Section& section) : image_(image), section_(section), walk_(image, section) {}
    bool Next(Step& step);              // false after the last step

private:
    enum class Phase { NextObject, Prelude, Records };
    void MakeRecord(Step& step) const;

    const Image& image_;
    const Section& section_;
    ObjectWalk walk_;
    RangeObject obj_;
    std::optional<ObjectStatements> statements_;
    Phase phase_ = Phase::NextObject;
};

// The next step in file order; false after the last.
bool StepReader::Next(Step& step) {
    step.jump = false;                  // a slot still holds the step it held before
    while (true) {
        if (phase_ == Phase::NextObject) {
            if (!walk_.Next(obj_)) return false;
            step.kind = Step::Open;
            step.offset = obj_.start;
            step.prelude = obj_.preludeStart < obj_.start;
            phase_ = step.prelude ? Phase::Prelude : Phase::Records;
            statements_.emplace(image_, section_.kind, obj_, step.prelude);
            return true;
        }
        step.statement.shownWanted = false;
        if (statements_->Next(step.statement)) {
            MakeRecord(step);
            return true;
        }
        if (phase_ == Phase::Prelude) {
            step.kind = Step::PreludeEnd;
            phase_ = Phase::Records;
            statements_.emplace(image_, section_.kind, obj_, false);
            return true;
        }
        phase_ = Phase::NextObject;
        if (obj_.hasEnd) {
            step.kind = Step::End;
            step.offset = obj_.endAt;
            return true;
        }
    }
}

// The record step of the statement just read into it.
void StepReader::MakeRecord(Step& step) const {
    const Statement& s = step.statement;
    step.kind = Step::Record;
    step.offset = s.offset;
    step.length = s.length;
    step.keyword = s.keyword;
    step.accepts = s.accepts;
    step.enters = s.enters;
    step.binary = HasProblem(s);
    step.why.clear();
    if (step.binary)
        step.why = step.keyword.empty() ? "bytes that no record explains (" + s.problem + ")"
                                        : std::string(step.keyword) + ": " + s.problem;
    step.jump = !s.jumps.empty();
    step.unresolved = step.jump && s.jumps.front().unresolved;
    step.target = step.jump ? s.jumps.front().target : 0;
}

// Writes the lines of an object-section statement as the source writes
// them: its line with the tag of its jump, its continuation lines that do
// not repeat a default, and the "/" that closes a list.
void PutObjectLines(TextOut& text, const Statement& s) {
    text.Put(s.keyword);
    auto [first, last] = s.LineWords(-1);
    for (size_t i = first; i < last; ++i) {
        const Statement::Word& word = s.words[i];
        if (word.listingOnly) continue;
        text.Put(' ');
        if (!word.jump)
            text.Put(s.Text(word));
        else
            text.Put(s.JumpOf(i).unresolved ? ":none" : TagName(s.JumpOf(i).target));
    }
    text.Put('\n');
    for (size_t i = 0; i < s.lines.size(); ++i) {
        if (s.lines[i].standard) continue;
        text.Put("  ");
        PutSourceWords(text, s, static_cast<long>(i));
        text.Put('\n');
    }
    if (s.closed) text.Put("/\n");
}

// Writes the range objects of one object section. Steps are read ahead
// until every record that a jump of the first one may lead to is known:
// then whether its jump target is where a tag line can stand is settled,
// and the first step goes out with its tag lines.
class ObjectEmitter {
public:
    ObjectEmitter(SourceWriter& writer, const Image& image, const Section& section)
        : writer_(writer), image_(image), steps_(image, section) {}
    void Emit();

private:
    // A record's bytes, and whether they go out as Binary from the start.
    struct Span {
        Offset start;
        Offset length;
        bool binary;
    };

    SourceWriter& writer_;
    const Image& image_;
    StepReader steps_;
    StepRing ahead_;                    // the steps read but not written yet
    std::deque<Span> spans_;            // of the records in ahead_
    std::deque<Offset> ends_;           // of the objects' 0 bytes in ahead_
    bool read_ = false;                 // every step has been read
    Offset readTo_ = 0;                 // the last record or 0 byte read
    std::map<Offset, int> waiting_;     // target -> jumps waiting for it
    int outstanding_ = 0;               // jumps waiting, tagless ones too
    int state_ = 0;                     // OpenCommand's drawing state

    bool ReadStep();
    void ReadAhead();
    void Settle(Step& step) const;
    bool Placeable(Offset target, Offset from) const;
    void Write(Step& step, const Step* next);
    void EmitRecord(Step& step, const Step* next);
    std::string EmitStatement(const Step& step, const Step* next);
    void EmitBinary(const Step& step, const std::string& why);
    void EmitTags(Offset at);
    void CloseDrawing();
    void Line(const std::string& text);
};

class SourceWriter {
public:
    SourceWriter(const Image& image, const File& file, const std::string& name, const std::string& outputPath,
                 TextOut& out)
        : image_(image), file_(file), name_(name), outputPath_(outputPath), out_(out) {}

    Source Write();
    // One line of the source.
    void Line(std::string_view text) {
        out_.Line(text);
        out_.Pass();
    }
    // A statement outside the object section, with its continuation lines.
    void PlainStatement(const Statement& s) {
        PutPlainLines(out_, s);
        out_.Pass();
    }
    // A statement of the object section, as PutObjectLines writes it.
    void ObjectStatement(const Statement& s) {
        PutObjectLines(out_, s);
        out_.Pass();
    }
    void Comment(const std::string& text) { Line("; " + text); }

private:
    const Image& image_;
    const File& file_;
    std::string name_;
    std::string outputPath_;
    TextOut& out_;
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
    bool ObjectsWritable(const dump::Section& s);
    void WriteEntries(const dump::Section& s);
    void WriteZeroEndedObjects(const dump::Section& s);
    void WriteClosing(const dump::Section& s);
    void Copy(int number, Offset from, Offset to, int next, const std::string& what);
    std::string SideFileName(const std::string& base, Offset from, Offset to);
};

// ---- Object sections ---------------------------------------------------------

// Reads one more step into ahead_; false when there is none.
bool ObjectEmitter::ReadStep() {
    if (read_) return false;
    Step& step = ahead_.Push();
    if (!steps_.Next(step)) {
        ahead_.PopBack();
        read_ = true;
        return false;
    }
    if (step.kind == Step::Record) spans_.push_back({step.offset, step.length, step.binary});
    if (step.kind == Step::End) ends_.push_back(step.offset);
    if (step.kind == Step::Record || step.kind == Step::End) readTo_ = step.offset;
    return true;
}

// Reads until the first step is settled: the one behind it is known, and
// every record up to where its jump leads.
void ObjectEmitter::ReadAhead() {
    while (ahead_.Size() < 2 && ReadStep()) {
    }
    if (ahead_.Empty() || !ahead_[0].jump || ahead_[0].unresolved || ahead_[0].binary) return;
    Offset target = ahead_[0].target;
    while (readTo_ <= target && ReadStep()) {
    }
}

// True when a tag line can stand at `target` for a jump from `from`: at a
// record's start, inside bytes written with Binary, or before an EOR. The
// records from `from` on are the spans read ahead.
bool ObjectEmitter::Placeable(Offset target, Offset from) const {
    if (target <= from) return false;
    if (std::binary_search(ends_.begin(), ends_.end(), target)) return true;
    auto after = std::upper_bound(spans_.begin(), spans_.end(), target,
                                  [](Offset at, const Span& span) { return at < span.start; });
    if (after == spans_.begin()) return false;
    const Span& span = *(after - 1);
    return span.start == target || (span.binary && target < span.start + span.length);
}

// Binary for a record whose jump target no tag line can reach.
void ObjectEmitter::Settle(Step& step) const {
    if (step.kind != Step::Record || step.binary || !step.jump || step.unresolved) return;
    if (Placeable(step.target, step.offset)) return;
    step.binary = true;
    step.why = std::string(step.keyword) + ": its jump leads to " + OffsetText(step.target) +
               ", where no tag line can stand";
}

void ObjectEmitter::Line(const std::string& text) { writer_.Line(text); }

// Ends an open drawing, so that a tag line or an idle statement may follow.
void ObjectEmitter::CloseDrawing() {
    if (state_ == rec::LineState) Line("EndLine");
    if (state_ == rec::DrawState) Line("EndDraw");
    state_ = rec::Idle;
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

// The bytes of a record as Binary lines, split where tags stand.
void ObjectEmitter::EmitBinary(const Step& step, const std::string& why) {
    CloseDrawing();
    writer_.Comment(OffsetText(step.offset) + ": " + why + "; written as raw bytes");
    static const char digits[] = "0123456789ABCDEF";
    std::string line;
    Offset inLine = 0;
    auto flush = [&] {
        if (inLine > 0) Line("Binary" + line);
        line.clear();
        inLine = 0;
    };
    for (Offset at = step.offset; at < step.offset + step.length; ++at) {
        if (at > step.offset && waiting_.count(at)) {
            flush();
            EmitTags(at);
        }
        uint8_t byte = image_.U8(at);
        line += ' ';
        line += digits[byte >> 4];
        line += digits[byte & 15];
        if (++inLine == BinaryPerLine) flush();
    }
    flush();
}

// One statement with its continuation lines; returns why it must go out as
// Binary after all, or "" when it went out as a statement. `next` is the
// step behind it, if any.
std::string ObjectEmitter::EmitStatement(const Step& step, const Step* next) {
    if ((step.accepts & rec::StateBit(state_)) == 0) {
        CloseDrawing();
        if ((step.accepts & InIdle) == 0)
            return std::string(step.keyword) + " outside its drawing (a jump tag or raw bytes ended it)";
    }
    if (step.enters == rec::SurfaceState) {     // Surface: only MoveToPt may follow
        // MoveToPt names no jump, so its Binary is settled as it was read.
        bool follows = next && next->kind == Step::Record && next->keyword == "MoveToPt" && !next->binary &&
                       waiting_.count(next->offset) == 0;
        if (!follows) return "Surface without its MoveToPt right behind it";
    }
    int jumps = step.jump ? 1 : 0;
    if (outstanding_ + jumps > MaxJumps)
        return std::string(step.keyword) + ": more than 100 jumps would wait for their tags";
    if (step.jump) {
        if (!step.unresolved) waiting_[step.target] += 1;
        outstanding_ += 1;
    }
    writer_.ObjectStatement(step.statement);
    if (step.enters != rec::KeepState) state_ = step.enters;
    return "";
}

// A record with the tag lines in front of it.
void ObjectEmitter::EmitRecord(Step& step, const Step* next) {
    EmitTags(step.offset);
    if (step.binary) {
        EmitBinary(step, step.why);
    } else if (std::string why = EmitStatement(step, next); !why.empty()) {
        EmitBinary(step, why);
    }
}

// Writes one step: each object's ":" line, its prelude and the ":" behind
// it, its records, its EOR.
void ObjectEmitter::Write(Step& step, const Step* next) {
    switch (step.kind) {
        case Step::Open:
            Line(":");
            state_ = 0;                         // ":" ends any open command
            if (step.prelude) writer_.Comment("written before the object's entry was pointed at " + OffsetText(step.offset));
            break;
        case Step::PreludeEnd:
            Line(":");
            state_ = 0;
            break;
        case Step::Record:
            EmitRecord(step, next);
            spans_.pop_front();
            break;
        case Step::End:
            EmitTags(step.offset);
            Line("EOR");
            ends_.pop_front();
            break;
    }
}

// Every step of the section, each settled and written in turn.
void ObjectEmitter::Emit() {
    while (true) {
        ReadAhead();
        if (ahead_.Empty()) return;
        Step& step = ahead_[0];
        Settle(step);
        Write(step, ahead_.Size() > 1 ? &ahead_[1] : nullptr);
        step.statement.Shrink();
        ahead_.PopFront();
    }
}

// ---- Sections ----------------------------------------------------------------

// The entry lines of a section and the EOR that ends its list.
void SourceWriter::WriteEntries(const dump::Section& s) {
    EntryWalk entries(image_, s, true);
    RangeEntry e;
    e.statement.shownWanted = false;
    while (entries.Next(e)) PlainStatement(e.statement);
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
    return s.objects == s.entries || s.kind == SectionKind::Areas;
}

// True when statements write every record of the objects and their preludes.
bool SourceWriter::ObjectsWritable(const dump::Section& s) {
    if (!s.listEnded) return true;
    ObjectWalk objects(image_, s);
    RangeObject obj;
    Statement statement;
    while (objects.Next(obj)) {
        for (bool prelude : {true, false}) {
            if (prelude && obj.preludeStart == obj.start) continue;
            ObjectStatements statements(image_, s.kind, obj, prelude);
            while (statements.Next(statement))
                if (HasProblem(statement)) return false;
        }
    }
    return true;
}

// Section 9 from its statements; false when it must be copied.
bool SourceWriter::ObjectSection(const dump::Section& s, bool last) {
    if (!s.compiledLayout && s.listEnded) return false;
    if (!ObjectsComplete(s, last) || s.entries > static_cast<uint64_t>(MaxRanges)) return false;
    if (!EntriesWritable(image_, s)) return false;
    Line("Section 9");
    WriteEntries(s);
    if (!s.listEnded) return true;
    ObjectEmitter(*this, image_, s).Emit();
    WriteClosing(s);
    return true;
}

// Writes the statements of the area or block objects; Setup records bring
// their Description line, which must begin the line.
void SourceWriter::WriteZeroEndedObjects(const dump::Section& s) {
    ObjectWalk objects(image_, s);
    RangeObject obj;
    Statement statement;
    statement.shownWanted = false;
    while (objects.Next(obj)) {
        Line(":");
        if (obj.preludeStart < obj.start) {
            ObjectStatements prelude(image_, s.kind, obj, true);
            while (prelude.Next(statement)) PlainStatement(statement);
            Line(":");
        }
        ObjectStatements records(image_, s.kind, obj, false);
        while (records.Next(statement)) PlainStatement(statement);
        if (obj.hasEnd) Line("EOR");
    }
}

// Section 11 from its statements; false when it must be copied.
bool SourceWriter::AreaSection(const dump::Section& s, bool last) {
    if (!s.compiledLayout && s.listEnded) return false;
    if (!ObjectsComplete(s, last)) return false;
    if (!EntriesWritable(image_, s) || !ObjectsWritable(s)) return false;
    Line("Section 11");
    WriteEntries(s);
    if (!s.listEnded) return true;
    WriteZeroEndedObjects(s);
    WriteClosing(s);
    return true;
}

// Sections 1 to 6 from their statements; false when they must be copied.
bool SourceWriter::BlockSection(const dump::Section& s, bool last) {
    if (!s.compiledLayout && s.listEnded) return false;
    if (!ObjectsComplete(s, last)) return false;
    if (!ObjectsWritable(s)) return false;
    Line("Section " + std::to_string(s.number));
    WriteEntries(s);
    if (!s.listEnded) return true;
    WriteZeroEndedObjects(s);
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
    for (const rec::Bound& bound : rec::Bounds) {
        if (image_.U32(static_cast<Offset>(bound.offset)) == 0) continue;
        const uint8_t* field = image_.Bytes(static_cast<Offset>(bound.offset));
        std::string text = bound.latitude ? LatText(field, bound.unit) : LonText(field, bound.unit);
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

Source WriteSource(const Image& image, const File& file, const std::string& name, const std::string& outputPath,
                   TextOut& out) {
    return SourceWriter(image, file, name, outputPath, out).Write();
}

}  // namespace dump
