// The file's layout read back: the header and its section slots, the banner,
// and for sections 9, 11 and 1 to 6 the range list, the range objects and
// how the section is closed. Every read is bounded by the file (Image) and
// by the section's bound, the next section start; every loop moves forward.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "vistac.h"
#include "vistacdump_model.h"

namespace dump {

namespace {

constexpr Offset HeaderSize = 128;
constexpr char DefaultText[] = "undefined";         // a Setup record's text
constexpr Offset SetupSize = 37;
constexpr Offset SetupTextOffset = 27;

using EntryReader = bool (*)(const Image& image, Offset at, Offset bound, RangeEntry& entry);
using RecordsReader = void (*)(const Image& image, Offset from, Offset to, std::vector<Statement>& out);

// How the sections with a range list differ: their entries and records.
struct RangeKind {
    SectionKind kind;
    uint8_t entryOpcode;
    const char* entryName;
    size_t maxEntries;                  // the compiler's limit
    EntryReader readEntry;
    RecordsReader readRecords;
};

// LatRange lat lat: 9 bytes, 0x15, two "I2" latitudes, the object offset.
bool ReadObjectEntry(const Image& image, Offset at, Offset bound, RangeEntry& e) {
    if (bound - at < 9) return false;
    e.statement.offset = at;
    e.statement.length = 9;
    e.statement.keyword = "LatRange";
    AddLat(e.statement, "", image, at + 1, "I2");
    AddLat(e.statement, "", image, at + 3, "I2");
    e.pointerAt = at + 5;
    return true;
}

// LatRange n: 7 bytes, 0x16, a 16-bit number, the object offset.
bool ReadBlockEntry(const Image& image, Offset at, Offset bound, RangeEntry& e) {
    if (bound - at < 7) return false;
    e.statement.offset = at;
    e.statement.length = 7;
    e.statement.keyword = "LatRange";
    AddNumber(e.statement, "", image.S16(at + 1));
    e.pointerAt = at + 3;
    return true;
}

// Area name: 0x01, the entry's length, the object offset, the name and a 0.
bool ReadAreaEntry(const Image& image, Offset at, Offset bound, RangeEntry& e) {
    Offset length = image.U16(at + 1);
    if (bound - at < 8 || length < 8 || length > bound - at) return false;
    e.statement.offset = at;
    e.statement.length = length;
    e.statement.keyword = "Area";
    std::string name(reinterpret_cast<const char*>(image.Bytes(at + 7)), static_cast<size_t>(length - 8));
    e.statement.words.push_back({"", name, QuotedText(name)});
    if (image.U8(at + length - 1) != 0 || name.find('\0') != std::string::npos)
        SetProblem(e.statement, "the name does not end at the entry's end");
    else if (name.empty())
        SetProblem(e.statement, "the name is empty");
    else if (std::string why = LineTextProblem("Area", name, false); !why.empty())
        SetProblem(e.statement, why);
    e.pointerAt = at + 3;
    return true;
}

constexpr RangeKind ObjectKind{SectionKind::Objects, 0x15, "LatRange", MaxRanges, ReadObjectEntry,
                               DecodeObjectRecords};
constexpr RangeKind AreaKind{SectionKind::Areas, 0x01, "Area", MaxAreas, ReadAreaEntry, DecodeAreaRecords};
constexpr RangeKind BlockKind{SectionKind::Blocks, 0x16, "LatRange", MaxBlockRanges, ReadBlockEntry,
                              DecodeBlockRecords};

// The range kind of a section number, or null for sections that are copied.
const RangeKind* KindOf(int number) {
    if (number == 9) return &ObjectKind;
    if (number == 11) return &AreaKind;
    if (number >= 1 && number <= 6) return &BlockKind;
    return nullptr;
}

// Where a section or an object gives out: the next section, or the file's end.
std::string BoundText(const Image& image, Offset bound) {
    return bound >= image.Size() ? "the end of the file" : "the next section at " + OffsetText(bound);
}

// The end of the last statement, or `from` when there is none.
Offset CoveredTo(const std::vector<Statement>& records, Offset from) {
    return records.empty() ? from : records.back().offset + records.back().length;
}

// True when every byte was explained by a record.
bool Clean(const std::vector<Statement>& records) {
    return std::none_of(records.begin(), records.end(),
                        [](const Statement& s) { return s.keyword.empty(); });
}

// Decodes [from, to) whole: records, then raw bytes for what they leave.
void DecodeSpan(const Image& image, const RangeKind& kind, Offset from, Offset to, std::vector<Statement>& out) {
    kind.readRecords(image, from, to, out);
    Offset covered = CoveredTo(out, from);
    if (covered < to) {
        Statement raw;
        raw.offset = covered;
        raw.length = to - covered;
        raw.problem = "bytes after the object's 0 byte";
        out.push_back(raw);
    }
}

// The entries up to the 0 byte that ends the list.
void ReadRangeList(const Image& image, const RangeKind& kind, Section& s) {
    Offset at = s.start;
    while (true) {
        if (at >= s.bound) {
            s.notes.push_back({at, std::string("the range list runs to ") + BoundText(image, s.bound) +
                                       " without its 0 byte"});
            s.end = s.bound;
            return;
        }
        if (image.U8(at) == 0) {
            s.listEnded = true;
            s.listEndAt = at;
            s.end = at + 1;
            return;
        }
        RangeEntry e;
        if (image.U8(at) != kind.entryOpcode || !kind.readEntry(image, at, s.bound, e)) {
            s.notes.push_back({at, image.U8(at) != kind.entryOpcode
                                       ? "byte " + HexBytes(image.Bytes(at), 1) + " begins no " + kind.entryName +
                                             " entry"
                                       : std::string("the ") + kind.entryName + " entry runs past " +
                                             BoundText(image, s.bound)});
            s.undecoded = at;
            s.end = s.bound;
            return;
        }
        e.pointer = image.U32(e.pointerAt);
        e.target = s.start + e.pointer;
        s.entries.push_back(e);
        at += e.statement.length;
    }
}

// Object records of [from, to) up to the first Stop, which is taken as the
// object's 0 byte; false when no Stop comes.
bool ReadUpToStop(const Image& image, Offset from, Offset to, RangeObject& obj) {
    std::vector<Statement> records;
    DecodeObjectRecords(image, from, to, records);
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].keyword == "Stop") {
            obj.records.assign(records.begin(), records.begin() + static_cast<long>(i));
            obj.hasEnd = true;
            obj.endAt = records[i].offset;
            return true;
        }
    }
    obj.records = records;
    return false;
}

// The records of an object-section range object from `obj.start` to `limit`
// (the next object's start, or the section's bound for the last object). A
// 0 byte right before the limit is the object's end when the records fit
// in front of it; a last object whose records end in a lone Stop is taken
// to end at that Stop, the section then being closed by EOR. When the
// records do not fit, the first Stop ends the object; when none comes, the
// 0 byte before the limit still does, with bytes that no record explains in
// front of it. The last object always runs to the 0 byte before the bound
// (or to the one before that, when both are 0 and its records do not fit),
// so that no byte of the section is left over.
void ReadObjectContent(const Image& image, Offset limit, bool last, RangeObject& obj) {
    bool zeroBefore = limit > obj.start && image.U8(limit - 1) == 0;
    std::vector<Statement> records;
    if (zeroBefore) DecodeObjectRecords(image, obj.start, limit - 1, records);
    if (zeroBefore && (last || Clean(records))) {
        obj.records = records;
        obj.hasEnd = true;
        obj.endAt = limit - 1;
        if (last && !obj.records.empty() && obj.records.back().keyword == "Stop") {
            obj.endAt = obj.records.back().offset;
            obj.records.pop_back();
        } else if (last && !Clean(records) && limit - 1 > obj.start && image.U8(limit - 2) == 0) {
            obj.records.clear();                // two 0 bytes: the object's and EOR's
            DecodeObjectRecords(image, obj.start, limit - 2, obj.records);
            obj.endAt = limit - 2;
        }
        return;
    }
    if (ReadUpToStop(image, obj.start, limit, obj) || !zeroBefore) return;
    obj.records = records;
    obj.hasEnd = true;
    obj.endAt = limit - 1;
}

// The records of an area or block object up to its 0 byte.
void ReadZeroEndedContent(const Image& image, const RangeKind& kind, Offset limit, RangeObject& obj) {
    kind.readRecords(image, obj.start, limit, obj.records);
    Offset covered = CoveredTo(obj.records, obj.start);
    if (Clean(obj.records) && covered < limit && EndsObject(image, covered)) {
        obj.hasEnd = true;
        obj.endAt = covered;
    }
}

// Checks each entry's object offset; the objects are the distinct targets.
void CheckPointers(const Image& image, const RangeKind& kind, Section& s) {
    for (size_t i = 0; i < s.entries.size(); ++i) {
        RangeEntry& e = s.entries[i];
        std::string which = std::string(kind.entryName) + " entry " + std::to_string(i);
        if (e.pointer == 0) {
            if (kind.kind != SectionKind::Areas) s.notes.push_back({e.pointerAt, which + " has no range object"});
        } else if (e.target <= s.listEndAt || e.target >= s.bound) {
            s.notes.push_back({e.pointerAt, which + " points at " + OffsetText(e.target) + ", outside " +
                                                (e.target >= image.Size() ? "the file" : "its section")});
        } else {
            e.valid = true;
        }
    }
}

// The range objects, in file order, each from its start to its 0 byte, with
// the bytes before it since the previous one as its prelude.
void ReadRangeObjects(const Image& image, const RangeKind& kind, Section& s) {
    CheckPointers(image, kind, s);
    std::vector<Offset> targets;
    for (const RangeEntry& e : s.entries)
        if (e.valid) targets.push_back(e.target);
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    std::map<Offset, int> firstEntry;          // target -> first entry naming it
    for (size_t i = s.entries.size(); i-- > 0;)
        if (s.entries[i].valid) firstEntry[s.entries[i].target] = static_cast<int>(i);
    Offset cursor = s.listEndAt + 1;
    for (size_t k = 0; k < targets.size(); ++k) {
        RangeObject obj;
        obj.start = targets[k];
        obj.entry = firstEntry[obj.start];
        if (cursor > obj.start) s.notes.push_back({obj.start, "the range object begins inside the one before it"});
        obj.preludeStart = std::min(cursor, obj.start);
        if (cursor < obj.start) DecodeSpan(image, kind, cursor, obj.start, obj.prelude);
        bool last = k + 1 == targets.size();
        Offset limit = last ? s.bound : targets[k + 1];
        if (kind.kind == SectionKind::Objects)
            ReadObjectContent(image, limit, last, obj);
        else
            ReadZeroEndedContent(image, kind, limit, obj);
        if (!obj.hasEnd) {
            std::string before = last ? BoundText(image, limit) : "the next range object at " + OffsetText(limit);
            s.notes.push_back({obj.start, "the range object has no 0 byte before " + before});
        }
        cursor = obj.hasEnd ? obj.endAt + 1 : std::max(cursor, CoveredTo(obj.records, obj.start));
        s.objects.push_back(obj);
    }
    s.end = std::max(s.end, cursor);
}

// How the section ends: the closing 0 byte of EOR, or nothing (EndSec, or
// the source ended). The area section is only closed by EOR.
void ReadClosing(const Image& image, const RangeKind& kind, Section& s) {
    bool objectsEnded = s.objects.empty() || s.objects.back().hasEnd;
    bool allOpened = std::all_of(s.entries.begin(), s.entries.end(), [](const RangeEntry& e) { return e.valid; });
    if (!objectsEnded) {
        s.closing = Closing::Missing;
    } else if (s.end < s.bound && image.U8(s.end) == 0) {
        s.closing = Closing::Eor;
        s.closingAt = s.end;
        s.end += 1;
    } else if (kind.kind == SectionKind::Areas || (!allOpened && s.end == s.bound)) {
        s.closing = Closing::Missing;
    } else {
        s.closing = Closing::EndSec;
    }
}

// True when the section is laid out as the compiler lays out a source: the
// objects in entry order, each right behind the one before, every entry with
// its object (areas: the entries without one come last).
bool IsCompiledLayout(const RangeKind& kind, const Section& s) {
    if (s.entries.size() > kind.maxEntries) return false;
    for (const RangeEntry& e : s.entries)
        if (!e.statement.problem.empty()) return false;
    size_t opened = 0;
    while (opened < s.entries.size() && s.entries[opened].valid) ++opened;
    for (size_t i = opened; i < s.entries.size(); ++i)
        if (s.entries[i].pointer != 0) return false;
    if (opened != s.objects.size()) return false;
    for (size_t i = 0; i < s.objects.size(); ++i) {
        if (s.objects[i].entry != static_cast<int>(i)) return false;
        if (i > 0 && s.objects[i].preludeStart != s.objects[i - 1].endAt + 1) return false;
        if (i + 1 < s.objects.size() && !s.objects[i].hasEnd) return false;
    }
    return s.objects.empty() || s.objects[0].preludeStart == s.listEndAt + 1;
}

// The unwritten header bytes (offsets 22, 86 and 126 on) must be zero.
void CheckHeaderGaps(const Image& image, File& f) {
    const Offset gaps[][2] = {{22, 4}, {86, 16}, {126, 2}};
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

// The non-zero section slots.
void ReadSlots(const Image& image, File& f) {
    for (int n = 0; n <= MaxSection; ++n) {
        Slot slot;
        slot.number = n;
        slot.at = static_cast<Offset>(SectionSlot(n));
        slot.value = image.U32(slot.at);
        if (slot.value == 0) continue;
        slot.valid = slot.value >= HeaderSize && slot.value <= f.size;
        if (!slot.valid)
            f.notes.push_back({slot.at, "section " + std::to_string(n) + " slot points at " +
                                            OffsetText(slot.value) + ", " +
                                            (slot.value > f.size ? "outside the file" : "inside the header")});
        f.slots.push_back(slot);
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

// The sections in file order, each bounded by the next section start.
void ReadSections(const Image& image, File& f) {
    std::vector<Slot> slots;
    for (const Slot& slot : f.slots)
        if (slot.valid) slots.push_back(slot);
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.value < b.value; });
    for (size_t i = 0; i < slots.size(); ++i) {
        Offset start = slots[i].value;
        if (i > 0 && slots[i - 1].value == start) {
            Section same;
            same.number = slots[i].number;
            same.sameAs = f.sections.back().sameAs >= 0 ? f.sections.back().sameAs : f.sections.back().number;
            same.start = same.end = same.bound = start;
            f.sections.push_back(same);
            continue;
        }
        Offset bound = f.size;
        for (size_t j = i + 1; j < slots.size(); ++j)
            if (slots[j].value > start) {
                bound = slots[j].value;
                break;
            }
        f.sections.push_back(DecodeSection(image, slots[i].number, start, bound));
    }
}

// The last Setup record of the file, or null.
const Statement* LastSetup(const File& f) {
    const Statement* last = nullptr;
    for (const Section& s : f.sections)
        for (const RangeObject& obj : s.objects)
            for (const auto* list : {&obj.prelude, &obj.records})
                for (const Statement& st : *list)
                    if (st.keyword == "Setup" && (!last || st.offset > last->offset)) last = &st;
    return last;
}

// True when [from, size) is what a short description leaves of the default
// text of the file's last Setup record.
bool IsRemnant(const Image& image, const File& f, Offset from, Offset& setup) {
    const Statement* last = LastSetup(f);
    if (!last || last->offset + SetupSize != f.size || from < last->offset + SetupTextOffset) return false;
    for (Offset at = from; at < f.size; ++at)
        if (image.U8(at) != static_cast<uint8_t>(DefaultText[at - last->offset - SetupTextOffset])) return false;
    setup = last->offset;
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

// One section from its start to its bound.
Section DecodeSection(const Image& image, int number, Offset start, Offset bound) {
    Section s;
    s.number = number;
    s.start = start;
    s.bound = bound;
    s.end = bound;
    const RangeKind* kind = KindOf(number);
    if (!kind) return s;
    s.kind = kind->kind;
    ReadRangeList(image, *kind, s);
    if (!s.listEnded) return s;
    ReadRangeObjects(image, *kind, s);
    ReadClosing(image, *kind, s);
    s.compiledLayout = IsCompiledLayout(*kind, s);
    return s;
}

// The whole file.
File ReadFile(const Image& image) {
    File f;
    f.size = image.Size();
    if (f.size < HeaderSize)
        f.notes.push_back({0, "the file is shorter than its 128-byte header"});
    f.id = image.U16(0);
    CheckHeaderGaps(image, f);
    ReadSlots(image, f);
    ReadBanner(image, f);
    ReadSections(image, f);
    FindGaps(image, f);
    return f;
}

}  // namespace dump
