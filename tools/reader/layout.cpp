// The file's layout read back: the header and its section slots, the banner,
// and for sections 9, 11 and 1 to 6 the range list, the range objects and
// how the section is closed. Every read is bounded by the file (Image) and
// by the section's bound, the next section start; every loop moves forward.
//
// Nothing is kept per entry, object or record: a section keeps what the
// listing and the source must know before they write it (its end, how it is
// closed, whether it is laid out as compiled, how many notes it has), and
// the walks read the entries, objects and statements again as they are
// written. The objects come in the order of their targets, which a walk
// finds in batches of at most BatchTargets, one pass over the list each.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "vistac.h"
#include "scenery_reader.h"

namespace reader {

namespace {

constexpr Offset HeaderSize = rec::HeaderSize;
constexpr const char* DefaultText = rec::Setup.defaultText;
constexpr Offset SetupSize = rec::Setup.size;
constexpr Offset SetupTextOffset = rec::Setup.text;
constexpr size_t BatchTargets = size_t{1} << 19;
constexpr size_t MaxKeptObjects = 4096;             // per section

using EntryReader = bool (*)(const Image& image, Offset at, Offset bound, RangeEntry& entry);

// How the sections with a range list differ: their entries.
struct RangeKind {
    SectionKind kind;
    uint8_t entryOpcode;
    const char* entryName;
    uint64_t maxEntries;                // the compiler's limit
    EntryReader readEntry;
};

// LatRange lat lat: two latitudes and the object offset.
bool ReadObjectEntry(const Image& image, Offset at, Offset bound, RangeEntry& e) {
    constexpr rec::RangeEntry entry = rec::LatRange;
    if (bound - at < entry.size) return false;
    e.statement.Reset(at);
    e.statement.length = entry.size;
    e.statement.keyword = "LatRange";
    AddLat(e.statement, "", image, at + rec::LatRangeFirst, rec::LatRangeUnit);
    AddLat(e.statement, "", image, at + rec::LatRangeSecond, rec::LatRangeUnit);
    e.pointerAt = at + entry.pointer;
    return true;
}

// LatRange n: a 16-bit number and the object offset.
bool ReadBlockEntry(const Image& image, Offset at, Offset bound, RangeEntry& e) {
    constexpr rec::RangeEntry entry = rec::BlockRange;
    if (bound - at < entry.size) return false;
    e.statement.Reset(at);
    e.statement.length = entry.size;
    e.statement.keyword = "LatRange";
    AddNumber(e.statement, "", image.S16(at + rec::BlockRangeValue));
    e.pointerAt = at + entry.pointer;
    return true;
}

// Area name: the entry's length, the object offset, then the name and a 0.
bool ReadAreaEntry(const Image& image, Offset at, Offset bound, RangeEntry& e) {
    constexpr Offset head = rec::AreaEntry.size;
    Offset length = image.U16(at + rec::AreaLengthOffset);
    if (bound - at < head + 1 || length < head + 1 || length > bound - at) return false;
    e.statement.Reset(at);
    e.statement.length = length;
    e.statement.keyword = "Area";
    e.pointerAt = at + rec::AreaEntry.pointer;
    if (!e.statement.textWanted) return true;
    std::string name(reinterpret_cast<const char*>(image.Bytes(at + head)), static_cast<size_t>(length - head - 1));
    e.statement.AddQuotedWord("", name, name);
    if (image.U8(at + length - 1) != 0 || name.find('\0') != std::string::npos)
        SetProblem(e.statement, "the name does not end at the entry's end");
    else if (name.empty())
        SetProblem(e.statement, "the name is empty");
    else if (std::string why = LineTextProblem("Area", name, false); !why.empty())
        SetProblem(e.statement, why);
    return true;
}

constexpr RangeKind ObjectKind{SectionKind::Objects, rec::LatRange.opcode, "LatRange", MaxRanges, ReadObjectEntry};
constexpr RangeKind AreaKind{SectionKind::Areas, rec::AreaEntry.opcode, "Area", MaxAreas, ReadAreaEntry};
constexpr RangeKind BlockKind{SectionKind::Blocks, rec::BlockRange.opcode, "LatRange", MaxBlockRanges, ReadBlockEntry};

// The range kind of a section number, or null for sections that are copied.
const RangeKind* KindOf(int number) {
    if (number == rec::ObjectSectionNumber) return &ObjectKind;
    if (number == rec::AreaSectionNumber) return &AreaKind;
    if (rec::IsBlockSection(number)) return &BlockKind;
    return nullptr;
}

// Where a section or an object gives out: the next section, or the file's end.
std::string BoundText(const Image& image, Offset bound) {
    return bound >= image.Size() ? "the end of the file" : "the next section at " + OffsetText(bound);
}

// True when a statement is the object section's Stop.
bool IsStop(const Statement& s) { return s.keyword == "Stop"; }

// What the tail of a prelude is when its records end before the object.
constexpr const char* AfterObjectEnd = "bytes after the object's 0 byte";

// The place of bytes that no record explains, as the listing names them.
Note UnexplainedNote(Offset at, const std::string& why) {
    return {at, "bytes that no record explains (" + why + ")"};
}

}  // namespace

// Keeps the note when it comes before the one kept.
void Damage::Add(const Note& note) {
    if (found && first.offset <= note.offset) return;
    found = true;
    first = note;
}

// ---- Entries --------------------------------------------------------------------

EntryWalk::EntryWalk(const Image& image, const Section& section, bool text)
    : image_(image), section_(section), at_(section.start), text_(text) {}

// The next entry, up to the list's 0 byte or the first byte that begins none.
bool EntryWalk::Next(RangeEntry& e) {
    const RangeKind* kind = KindOf(section_.number);
    if (!kind || at_ >= section_.bound || image_.U8(at_) != kind->entryOpcode) return false;
    e.statement.textWanted = text_;
    if (!kind->readEntry(image_, at_, section_.bound, e)) return false;
    e.index = index_++;
    e.pointer = image_.U32(e.pointerAt);
    e.target = section_.start + e.pointer;
    at_ += e.statement.length;
    return true;
}

// An object offset that is not 0 and names a byte behind the list, in the section.
bool PointsIntoSection(const Section& s, const RangeEntry& e) {
    return e.pointer != 0 && e.target > s.listEndAt && e.target < s.bound;
}

// "entry n has no range object" (not for areas) or "points at ..., outside ...".
bool PointerNote(const Image& image, const Section& s, const RangeEntry& e, Note& note) {
    const RangeKind* kind = KindOf(s.number);
    std::string which = std::string(kind->entryName) + " entry " + std::to_string(e.index);
    if (e.pointer == 0) {
        note = {e.pointerAt, which + " has no range object"};
        return kind->kind != SectionKind::Areas;
    }
    if (PointsIntoSection(s, e)) return false;
    note = {e.pointerAt, which + " points at " + OffsetText(e.target) + ", outside " +
                             (e.target >= image.Size() ? "the file" : "its section")};
    return true;
}

// ---- Object spans ---------------------------------------------------------------

// The spans are found from the targets, each with the first entry naming
// it. One batch of the smallest targets not handed out yet is kept at a time.
ObjectSpans::ObjectSpans(const Image& image, const Section& section) : image_(image), section_(section) {}

// The next target and its first entry, up to the target after it.
bool ObjectSpans::Next(ObjectSpan& span) {
    if (!Ready()) return false;
    Target t = batch_[next_++];
    floor_ = t.pointer;
    handedOut_ = true;
    span.entry = t.entry;
    span.start = section_.start + t.pointer;
    span.last = !Ready();
    span.limit = span.last ? section_.bound : section_.start + batch_[next_].pointer;
    return true;
}

// True when a target is waiting in the batch, after loading the next
// batch when this one is used up.
bool ObjectSpans::Ready() {
    if (next_ < batch_.size()) return true;
    if (loaded_ && !more_) return false;
    Load();
    return next_ < batch_.size();
}

// Sorts the batch by target, keeps each target's first entry and cuts
// it to BatchTargets; true when it had to cut.
bool ObjectSpans::Compact() {
    std::sort(batch_.begin(), batch_.end(), [](const Target& a, const Target& b) {
        return a.pointer != b.pointer ? a.pointer < b.pointer : a.entry < b.entry;
    });
    batch_.erase(std::unique(batch_.begin(), batch_.end(),
                             [](const Target& a, const Target& b) { return a.pointer == b.pointer; }),
                 batch_.end());
    if (batch_.size() <= BatchTargets) return false;
    batch_.resize(BatchTargets);
    return true;
}

// The smallest targets behind the ones handed out, one walk over the list.
void ObjectSpans::Load() {
    batch_.clear();
    next_ = 0;
    loaded_ = true;
    more_ = false;
    uint64_t cutoff = uint64_t{1} << 32;    // targets from here on wait for a later batch
    EntryWalk walk(image_, section_, false);
    RangeEntry e;
    while (walk.Next(e)) {
        if (!PointsIntoSection(section_, e) || (handedOut_ && e.pointer <= floor_) || e.pointer >= cutoff) continue;
        batch_.push_back({e.pointer, static_cast<uint32_t>(e.index)});
        if (batch_.size() < 2 * BatchTargets || !Compact()) continue;
        more_ = true;
        cutoff = batch_.back().pointer;
    }
    if (Compact()) more_ = true;
}

// ---- Range objects --------------------------------------------------------------

namespace {

// How the statements of [from, to) end: all explained by records or not,
// and where the last one begins when it is a Stop.
struct RecordsEnd {
    bool clean = true;
    bool lastIsStop = false;
    Offset lastAt = 0;
    Offset covered = 0;                 // behind the last statement
    Damage unexplained;                 // where the records broke off, when they did
};

// Reads [from, to) for its lengths only. Bytes that no record explains
// end the reading, so there is at most one place of them.
RecordsEnd ScanRecords(const Image& image, SectionKind kind, Offset from, Offset to, Statement& s) {
    RecordsEnd end;
    end.covered = from;
    RecordReader reader(image, kind, from, to);
    while (reader.Next(s)) {
        end.clean = end.clean && !s.keyword.empty();
        end.lastIsStop = IsStop(s);
        end.lastAt = s.offset;
        end.covered = s.offset + s.length;
        if (s.keyword.empty()) end.unexplained.Add(UnexplainedNote(s.offset, s.problem));
    }
    return end;
}

// The first Stop among the object records of [from, to), if any; the bytes
// that no record explains, when they come before any Stop.
bool FirstStop(const Image& image, Offset from, Offset to, Statement& s, Offset& stop, Damage& unexplained) {
    RecordReader reader(image, SectionKind::Objects, from, to);
    while (reader.Next(s)) {
        if (s.keyword.empty()) unexplained.Add(UnexplainedNote(s.offset, s.problem));
        if (!IsStop(s)) continue;
        stop = s.offset;
        return true;
    }
    return false;
}

// The first bytes of a prelude [from, to) that no record explains: records
// that break off, or bytes behind an area or block object's 0 byte.
Damage PreludeDamage(const Image& image, SectionKind kind, Offset from, Offset to, Statement& s) {
    RecordsEnd records = ScanRecords(image, kind, from, to, s);
    if (records.clean && records.covered < to)
        records.unexplained.Add(UnexplainedNote(records.covered, AfterObjectEnd));
    return records.unexplained;
}

// Ends an object's records at its 0 byte `at`.
void EndAt(RangeObject& obj, Offset at, Offset recordsTo) {
    obj.hasEnd = true;
    obj.endAt = at;
    obj.cut = at;
    obj.recordsTo = recordsTo;
}

// Lays out an object-section range object from `obj.start` to `obj.limit`
// (the next object's start, or the section's bound for the last object);
// returns the end of its records. A 0 byte right before the limit is the
// object's end when the records fit in front of it; a last object whose
// records end in a lone Stop is taken to end at that Stop, the section then
// being closed by EOR. When the records do not fit, the first Stop ends the
// object; when none comes, the 0 byte before the limit still does, with
// bytes that no record explains in front of it. The last object always runs
// to the 0 byte before the bound (or to the one before that, when both are
// 0 and its records do not fit), so that no byte of the section is left over.
// The bytes that no record explains are those of the records as laid out.
Offset LayObjectContent(const Image& image, RangeObject& obj, Statement& s) {
    Offset limit = obj.limit;
    bool zeroBefore = limit > obj.start && image.U8(limit - 1) == 0;
    RecordsEnd records;
    if (zeroBefore) records = ScanRecords(image, SectionKind::Objects, obj.start, limit - 1, s);
    if (zeroBefore && (obj.last || records.clean)) {
        EndAt(obj, limit - 1, limit - 1);
        if (obj.last && records.lastIsStop) {
            obj.endAt = obj.cut = records.lastAt;
        } else if (obj.last && !records.clean && limit - 1 > obj.start && image.U8(limit - 2) == 0) {
            EndAt(obj, limit - 2, limit - 2);  // two 0 bytes: the object's and EOR's
            records = ScanRecords(image, SectionKind::Objects, obj.start, limit - 2, s);
        }
        obj.unexplained = records.unexplained;
        return obj.endAt;
    }
    Offset stop = 0;
    Damage unexplained;
    if (FirstStop(image, obj.start, limit, s, stop, unexplained)) {
        EndAt(obj, stop, limit);
    } else if (zeroBefore) {
        EndAt(obj, limit - 1, limit - 1);
        obj.unexplained = records.unexplained;
    } else {
        obj.recordsTo = obj.cut = limit;
        obj.unexplained = unexplained;
    }
    return limit;
}

// Lays out an area or block object up to its 0 byte; returns the end of its records.
Offset LayZeroEndedContent(const Image& image, SectionKind kind, RangeObject& obj, Statement& s) {
    RecordsEnd records = ScanRecords(image, kind, obj.start, obj.limit, s);
    obj.recordsTo = obj.cut = obj.limit;
    obj.unexplained = records.unexplained;
    if (records.clean && records.covered < obj.limit && EndsObject(image, records.covered)) {
        obj.hasEnd = true;
        obj.endAt = records.covered;
    }
    return records.covered;
}

}  // namespace

ObjectWalk::ObjectWalk(const Image& image, const Section& section)
    : image_(image), section_(section), spans_(image, section), cursor_(section.listEndAt + 1) {}

// The next object in file order, from its target to its 0 byte, with the
// bytes before it since the previous one as its prelude.
bool ObjectWalk::Next(RangeObject& obj) {
    if (section_.objectsKept) {
        if (kept_ == section_.keptObjects.size()) return false;
        obj = section_.keptObjects[kept_++];
        cursor_ = obj.hasEnd ? obj.endAt + 1 : std::max(cursor_, obj.covered);
        return true;
    }
    ObjectSpan span;
    if (!spans_.Next(span)) return false;
    obj = RangeObject{};
    obj.entry = span.entry;
    obj.start = span.start;
    obj.last = span.last;
    obj.limit = span.limit;
    obj.beginsInside = cursor_ > obj.start;
    obj.preludeStart = std::min(cursor_, obj.start);
    Statement& s = scratch_;
    s.textWanted = false;
    obj.covered = section_.kind == SectionKind::Objects ? LayObjectContent(image_, obj, s)
                                                        : LayZeroEndedContent(image_, section_.kind, obj, s);
    if (obj.preludeStart < obj.start)
        obj.unexplained.Add(PreludeDamage(image_, section_.kind, obj.preludeStart, obj.start, s));
    cursor_ = obj.hasEnd ? obj.endAt + 1 : std::max(cursor_, obj.covered);
    return true;
}

// "begins inside the one before it", "has no 0 byte before ...".
std::vector<Note> ObjectNotes(const Image& image, const RangeObject& obj) {
    std::vector<Note> notes;
    if (obj.beginsInside) notes.push_back({obj.start, "the range object begins inside the one before it"});
    if (!obj.hasEnd) {
        std::string before = obj.last ? BoundText(image, obj.limit) : "the next range object at " + OffsetText(obj.limit);
        notes.push_back({obj.start, "the range object has no 0 byte before " + before});
    }
    return notes;
}

ObjectStatements::ObjectStatements(const Image& image, SectionKind kind, const RangeObject& obj, bool prelude)
    : reader_(image, kind, prelude ? obj.preludeStart : obj.start, prelude ? obj.start : obj.recordsTo),
      cut_(prelude ? obj.start : obj.cut),
      prelude_(prelude),
      preludeEnd_(obj.start),
      covered_(obj.preludeStart) {}

// The next statement; a prelude's records are followed by the bytes they
// leave before the object, as raw bytes.
bool ObjectStatements::Next(Statement& s) {
    if (done_) return false;
    if (reader_.Next(s) && s.offset < cut_) {
        covered_ = s.offset + s.length;
        return true;
    }
    done_ = true;
    if (!prelude_ || covered_ >= preludeEnd_) return false;
    s.Reset(covered_);
    s.length = preludeEnd_ - covered_;
    s.problem = AfterObjectEnd;
    return true;
}

// ---- Sections -------------------------------------------------------------------

namespace {

// Walks the range list: how many entries, and how it ends.
void ReadRangeList(const Image& image, Section& s) {
    EntryWalk walk(image, s, false);
    RangeEntry e;
    while (walk.Next(e)) continue;
    EndList(image, walk, s);
}

// What the layout check needs of the entries: they name their objects in
// the leading entries only, and every entry reads back as its statement.
struct EntryOrder {
    uint64_t opened = 0;                // the leading entries that point into the section
    bool restEmpty = true;              // the entries behind them have no object offset
};

// Checks each entry's object offset; counts the notes on those that point
// at no object in the section.
EntryOrder CheckPointers(const Image& image, Section& s) {
    EntryOrder order;
    EntryWalk walk(image, s, false);
    RangeEntry e;
    Note note;
    while (walk.Next(e)) {
        bool valid = PointsIntoSection(s, e);
        if (valid && order.opened == e.index) ++order.opened;
        if (!valid) s.allOpened = false;
        if (e.index >= order.opened && e.pointer != 0) order.restEmpty = false;
        if (!valid && PointerNote(image, s, e, note)) {
            ++s.pointerNotes;
            s.damage.Add(note);
        }
    }
    return order;
}


// Whether the objects, in file order, stay laid out as the compiler lays
// them out: in entry order, each right behind the one before.
struct LayoutCheck {
    bool inOrder = true;
    Offset previousEnd = 0;
    bool previousEnded = true;

    // Checks the next object, the index-th in file order.
    void Add(const Section& s, uint64_t index, const RangeObject& obj) {
        if (obj.entry != index) inOrder = false;
        Offset expected = index == 0 ? s.listEndAt + 1 : previousEnd + 1;
        if (obj.preludeStart != expected || !previousEnded) inOrder = false;
        previousEnd = obj.endAt;
        previousEnded = obj.hasEnd;
    }
};

// The range objects: how many, the notes on them, where they end, and
// whether they are laid out as compiled. Returns whether the last one ended.
bool ReadRangeObjects(const Image& image, Section& s, LayoutCheck& layout) {
    ObjectWalk walk(image, s);
    RangeObject obj;
    bool lastEnded = true;
    std::vector<RangeObject> kept;
    while (walk.Next(obj)) {
        layout.Add(s, s.objects, obj);
        std::vector<Note> notes = ObjectNotes(image, obj);
        for (const Note& note : notes) s.damage.Add(note);
        s.damage.Add(obj.unexplained);
        s.objectNotes += notes.size();
        lastEnded = obj.hasEnd;
        ++s.objects;
        if (s.objects <= MaxKeptObjects) kept.push_back(obj);
    }
    s.end = std::max(s.end, walk.Cursor());
    if (s.objects <= MaxKeptObjects) {
        s.keptObjects = std::move(kept);
        s.objectsKept = true;
    }
    return lastEnded;
}

// How the section ends: the closing 0 byte of EOR, or nothing (EndSec, or
// the source ended). The area section is only closed by EOR.
void ReadClosing(const Image& image, const RangeKind& kind, bool objectsEnded, Section& s) {
    if (!objectsEnded) {
        s.closing = Closing::Missing;
    } else if (s.end < s.bound && image.U8(s.end) == 0) {
        s.closing = Closing::Eor;
        s.closingAt = s.end;
        s.end += 1;
    } else if (kind.kind == SectionKind::Areas || (!s.allOpened && s.end == s.bound)) {
        s.closing = Closing::Missing;
    } else {
        s.closing = Closing::EndSec;
    }
}

// The header bytes that no statement writes: [offset, offset + count) runs
// around the identifier, the bounds and the section slots.
std::vector<std::array<Offset, 2>> HeaderGaps() {
    std::array<bool, rec::HeaderSize> written{};
    auto mark = [&](int32_t offset, int32_t count) {
        for (int32_t i = 0; i < count; ++i) written[static_cast<size_t>(offset + i)] = true;
    };
    mark(rec::IdOffset, 2);
    for (const rec::Bound& bound : rec::Bounds) mark(bound.offset, 4);
    for (int n = 0; n <= MaxSection; ++n) mark(rec::SectionSlot(n), 4);
    std::vector<std::array<Offset, 2>> gaps;
    for (Offset at = 0; at < HeaderSize; ++at) {
        if (written[at]) continue;
        if (gaps.empty() || gaps.back()[0] + gaps.back()[1] != at) gaps.push_back({at, 0});
        gaps.back()[1] += 1;
    }
    return gaps;
}

// The unwritten header bytes must be zero.
void CheckHeaderGaps(const Image& image, File& f) {
    static const std::vector<std::array<Offset, 2>> gaps = HeaderGaps();
    for (const auto& gap : gaps) {
        for (Offset i = 0; i < gap[1]; ++i) {
            if (image.U8(gap[0] + i) != 0) {
                f.notes.push_back({gap[0], "header bytes " + OffsetText(gap[0]) + " to " +
                                               OffsetText(gap[0] + gap[1] - 1) +
                                               " are not zero, though no statement writes them"});
                break;
            }
        }
    }
}

// Notes on the slots that point inside the header or outside the file.
void SlotNotes(File& f) {
    for (const Slot& slot : f.slots) {
        if (slot.valid) continue;
        f.notes.push_back({slot.at, "section " + std::to_string(slot.number) + " slot points at " +
                                        OffsetText(slot.value) + ", " +
                                        (slot.value > f.size ? "outside the file" : "inside the header")});
    }
}

// The banner runs from the header to the first section; when it begins
// with this compiler's banner, only that much is banner.
void ReadBanner(const Image& image, File& f) {
    Offset first = f.size;
    for (const Slot& slot : f.slots)
        if (slot.valid) first = std::min<Offset>(first, slot.value);
    Offset length = std::strlen(BannerText);
    f.compilerBanner = image.Has(HeaderSize, length) && first >= HeaderSize + length &&
                       std::memcmp(image.Bytes(HeaderSize), BannerText, length) == 0;
    Offset header = std::min(HeaderSize, f.size);
    f.bannerEnd = f.compilerBanner ? HeaderSize + length : std::max(std::min(first, f.size), header);
}

// The sections in file order, each bounded by the next section start; a
// slot that shares its start with the one before it has an empty section.
void ReadSections(const Image& image, File& f) {
    for (const SectionPlace& place : SectionPlaces(f.slots, f.size)) {
        if (place.sameAs < 0) {
            f.sections.push_back(DecodeSection(image, place.number, place.start, place.bound));
            continue;
        }
        Section same;
        same.number = place.number;
        same.sameAs = place.sameAs;
        same.start = same.end = same.bound = place.start;
        f.sections.push_back(same);
    }
}

// The offset of the last Setup record of the file; false when there is none.
bool LastSetup(const Image& image, const File& f, Offset& last) {
    bool found = false;
    Statement s;
    s.textWanted = false;
    for (const Section& section : f.sections) {
        if (section.kind != SectionKind::Areas || !section.listEnded) continue;
        ObjectWalk walk(image, section);
        RangeObject obj;
        while (walk.Next(obj)) {
            for (bool prelude : {true, false}) {
                ObjectStatements statements(image, section.kind, obj, prelude);
                while (statements.Next(s)) {
                    if (s.keyword != "Setup" || (found && s.offset <= last)) continue;
                    found = true;
                    last = s.offset;
                }
            }
        }
    }
    return found;
}

// True when [from, size) is what a short description leaves of the default
// text of the file's last Setup record.
bool IsRemnant(const Image& image, const File& f, Offset from, Offset& setup) {
    Offset last = 0;
    if (!LastSetup(image, f, last) || last + SetupSize != f.size || from < last + SetupTextOffset) return false;
    for (Offset at = from; at < f.size; ++at)
        if (image.U8(at) != static_cast<uint8_t>(DefaultText[at - last - SetupTextOffset])) return false;
    setup = last;
    return true;
}

// The bytes that neither the banner nor a section explains.
void FindGaps(const Image& image, File& f) {
    Offset cursor = f.bannerEnd;
    for (const Section& s : f.sections) {
        if (s.sameAs >= 0) continue;
        if (cursor < s.start) f.gaps.push_back({cursor, s.start});
        cursor = std::max(cursor, s.end);
    }
    if (cursor >= f.size) return;
    if (!f.sections.empty() && IsRemnant(image, f, cursor, f.remnantSetup)) {
        f.hasRemnant = true;
        f.remnantStart = cursor;
    } else {
        f.gaps.push_back({cursor, f.size});
    }
}

}  // namespace

// The list's end at the walk's cursor: its 0 byte, the bound, or a byte
// that begins no entry or an entry that does not fit.
void EndList(const Image& image, const EntryWalk& walk, Section& s) {
    const RangeKind& kind = *KindOf(s.number);
    s.entries = walk.Count();
    Offset at = walk.At();
    if (at >= s.bound) {
        s.listNotes.push_back({at, std::string("the range list runs to ") + BoundText(image, s.bound) +
                                       " without its 0 byte"});
        s.end = s.bound;
    } else if (image.U8(at) == 0) {
        s.listEnded = true;
        s.listEndAt = at;
        s.end = at + 1;
    } else {
        s.listNotes.push_back({at, image.U8(at) != kind.entryOpcode
                                       ? "byte " + HexBytes(image.Bytes(at), 1) + " begins no " + kind.entryName +
                                             " entry"
                                       : std::string("the ") + kind.entryName + " entry runs past " +
                                             BoundText(image, s.bound)});
        s.undecoded = at;
        s.end = s.bound;
    }
}

// The slots whose value is not 0, each checked against the header and the file.
std::vector<Slot> ReadSlots(const Image& image) {
    std::vector<Slot> slots;
    for (int n = 0; n <= MaxSection; ++n) {
        Slot slot;
        slot.number = n;
        slot.at = static_cast<Offset>(rec::SectionSlot(n));
        slot.value = image.U32(slot.at);
        if (slot.value == 0) continue;
        slot.valid = slot.value >= HeaderSize && slot.value <= image.Size();
        slots.push_back(slot);
    }
    return slots;
}

// The valid slots by start, each up to the next greater start.
std::vector<SectionPlace> SectionPlaces(const std::vector<Slot>& slots, Offset size) {
    std::vector<Slot> valid;
    for (const Slot& slot : slots)
        if (slot.valid) valid.push_back(slot);
    std::stable_sort(valid.begin(), valid.end(), [](const Slot& a, const Slot& b) { return a.value < b.value; });
    std::vector<SectionPlace> places;
    for (size_t i = 0; i < valid.size(); ++i) {
        SectionPlace place{valid[i].number, valid[i].value, size, -1};
        for (size_t j = i + 1; j < valid.size(); ++j)
            if (valid[j].value > place.start) {
                place.bound = valid[j].value;
                break;
            }
        if (i > 0 && valid[i - 1].value == place.start)
            place.sameAs = places.back().sameAs >= 0 ? places.back().sameAs : places.back().number;
        places.push_back(place);
    }
    return places;
}

// The section's number, kind and place.
Section PlacedSection(int number, Offset start, Offset bound) {
    Section s;
    s.number = number;
    s.start = start;
    s.bound = bound;
    s.end = bound;
    if (const RangeKind* kind = KindOf(number)) s.kind = kind->kind;
    return s;
}

// One section from its start to its bound.
Section DecodeSection(const Image& image, int number, Offset start, Offset bound) {
    Section s = PlacedSection(number, start, bound);
    const RangeKind* kind = KindOf(number);
    if (!kind) return s;
    ReadRangeList(image, s);
    for (const Note& note : s.listNotes) s.damage.Add(note);
    if (s.undecoded != 0) s.damage.Add({s.undecoded, "bytes that are not part of a range list"});
    if (!s.listEnded) return s;
    EntryOrder order = CheckPointers(image, s);
    LayoutCheck layout;
    bool lastEnded = ReadRangeObjects(image, s, layout);
    ReadClosing(image, *kind, lastEnded, s);
    if (s.closing == Closing::Missing) s.damage.Add({s.end, "the section ends without being closed"});
    // Laid out as compiled: every entry with its object (areas: the entries
    // without one come last), the objects in entry order, each right behind
    // the one before.
    s.compiledLayout = s.entries <= kind->maxEntries && order.restEmpty && order.opened == s.objects &&
                       layout.inOrder && EntriesWritable(image, s);
    return s;
}

// True when every entry of a range list reads back as the statement that
// writes it.
bool EntriesWritable(const Image& image, const Section& s) {
    EntryWalk walk(image, s, true);
    RangeEntry e;
    while (walk.Next(e))
        if (!e.statement.problem.empty()) return false;
    return true;
}

// The whole file.
File ReadFile(const Image& image) {
    File f;
    f.size = image.Size();
    if (f.size < HeaderSize)
        f.notes.push_back({0, "the file is shorter than its 128-byte header"});
    f.id = image.U16(rec::IdOffset);
    CheckHeaderGaps(image, f);
    f.slots = ReadSlots(image);
    SlotNotes(f);
    ReadBanner(image, f);
    ReadSections(image, f);
    FindGaps(image, f);
    for (const Note& note : f.notes) f.damage.Add(note);
    for (const Section& s : f.sections) f.damage.Add(s.damage);
    return f;
}

}  // namespace reader
