// The scenery-file reader: the file with bounded reads, the records decoded
// into statements, and the layout of the header, sections and range
// objects. The listing, the source writer and the map walk the same layout
// and decode the same statements, so all tell the same story about a file;
// none keeps more of the file than one walk needs, so a file of any size is
// read in bounded memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records.h"

namespace reader {

using Offset = uint64_t;                // file offset; wide, so sums never wrap
constexpr uint64_t MaxSceneryFile = 0xFFFFFFFFu;    // file positions have 32 bits

// The scenery file: held in memory whole, or read from an open file in
// windows as the reads reach them. Every read is checked against the size
// and gives 0 past the end, so no decoder can read outside the file.
class Image {
public:
    static constexpr Offset MaxView = Offset{1} << 16;  // bytes that Bytes(at) holds

    explicit Image(std::vector<uint8_t> bytes);
    // The open regular file `fd` of `size` bytes, which the image reads but
    // does not close. A read that fails throws ReadError.
    Image(int fd, Offset size);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Offset Size() const { return size_; }
    bool Has(Offset at, Offset count) const { return at <= Size() && count <= Size() - at; }
    uint8_t U8(Offset at) const {
        Offset i = at - base_;
        return i < held_ ? data_[i] : Fetch(at);
    }
    uint16_t U16(Offset at) const {
        Offset i = at - base_;
        return i < held_ && held_ - i >= 2 ? static_cast<uint16_t>(data_[i] | (data_[i + 1] << 8)) : Fetch16(at);
    }
    int16_t S16(Offset at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(Offset at) const { return U16(at) | (static_cast<uint32_t>(U16(at + 2)) << 16); }
    int32_t S32(Offset at) const { return static_cast<int32_t>(U32(at)); }
    // The field of `count` bytes at `at`, copied into `out`: 0 past the end.
    void Field(Offset at, uint8_t* out, int count) const {
        for (int i = 0; i < count; ++i) out[i] = U8(at + static_cast<Offset>(i));
    }
    // The bytes [at, at + count), which must lie in the file (see Has), for
    // a count of at most MaxView. The pointer is good until the next read.
    const uint8_t* Bytes(Offset at) const {
        Offset i = at - base_;
        return i < held_ && (held_ - i >= MaxView || base_ + held_ == size_) ? data_ + i : View(at);
    }

    struct ReadError {};                // the file could not be read to its size

private:
    // A piece of the file read from disk, and when it was last used.
    struct Window {
        Offset base = 0;
        Offset held = 0;                // 0: not read yet
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t used = 0;
    };

    uint8_t Fetch(Offset at) const;
    uint16_t Fetch16(Offset at) const;
    const uint8_t* View(Offset at) const;
    const Window& Load(Offset base) const;

    std::vector<uint8_t> whole_;        // the file, when held whole
    int fd_ = -1;
    Offset size_ = 0;
    mutable std::array<Window, 4> windows_;
    mutable uint64_t clock_ = 0;
    // The window that the last read used: [base_, base_ + held_) at data_.
    mutable const uint8_t* data_ = nullptr;
    mutable Offset base_ = 0;
    mutable Offset held_ = 0;
};

// ---- Statements ---------------------------------------------------------------

// The drawing state of no open drawing, as a bit of Statement::accepts.
using rec::InIdle;

// One record decoded: the statement that writes it, or raw bytes. Its
// words and lines are packed into buffers that are kept from one statement
// to the next, so that decoding a record allocates nothing once they have
// grown, and a walk over a file of any size holds one record's words. The
// words of all lines are in one list; the words before the first line's
// are the statement's own. A jump word stands for the target's file
// offset, which the source writer turns into a jump tag.
struct Statement {
    // A word: its label (a literal; "" = shown bare in the listing) and its
    // texts, [text, shown) for the source and [shown, end) for the listing
    // (empty: the same).
    struct Word {
        const char* label;
        uint32_t text;
        uint32_t shown;
        uint32_t end;
        uint8_t labelSize;
        bool listingOnly;               // e.g. a list's count
        bool jump;

        std::string_view Label() const { return {label, labelSize}; }
    };
    // A continuation line of a list or a runway sub-statement.
    struct Line {
        Offset offset;                  // first byte it stands for
        uint32_t firstWord;             // the first word is the sub-statement
        bool standard;                  // repeats the runway's default
    };
    // Where a jump word leads.
    struct Jump {
        uint32_t word;
        Offset target;
        bool unresolved;                // distance 0: the tag never came
    };

    Offset offset = 0;
    Offset length = 0;
    std::string_view keyword;           // a literal; empty = bytes that no record explains
    bool closed = false;                // a "/" line ends it
    std::string problem;                // why no statement writes exactly these bytes
    unsigned accepts = rec::InIdle;     // drawing states that accept it (bits)
    int enters = rec::KeepState;        // drawing state it enters
    bool textWanted = true;             // false: only lengths and keywords are wanted
    bool shownWanted = true;            // false: the listing's own texts are left out
    std::string chars;                  // the texts: [0, used), the rest is room
    uint32_t used = 0;
    std::vector<Word> words;
    std::vector<Line> lines;
    std::vector<Jump> jumps;

    // A fresh statement at `at`, the buffers kept.
    void Reset(Offset at);
    // Lets go of buffers that a long list has grown past the usual size.
    void Shrink();
    void AddWord(std::string_view label, std::string_view text, std::string_view shown = {}, bool listingOnly = false);
    // A word whose text is the number, decimal or hexadecimal.
    void AddNumberWord(std::string_view label, long long value, int base = 10, bool listingOnly = false);
    void AddQuotedWord(std::string_view label, std::string_view text, std::string_view raw);
    void AddJumpWord(Offset target, bool unresolved, std::string_view shown);
    void BeginLine(Offset at, bool standard);
    std::string_view Text(const Word& word) const { return {chars.data() + word.text, word.shown - word.text}; }
    // The listing's text of a word: its own when it has one, else its text.
    std::string_view Shown(const Word& word) const {
        return word.end > word.shown ? std::string_view(chars.data() + word.shown, word.end - word.shown) : Text(word);
    }
    // The words of line `line`, -1 being the statement's own: [first, last).
    std::pair<size_t, size_t> LineWords(long line) const;
    const Jump& JumpOf(size_t word) const;

private:
    // Room for `count` more characters of text behind the ones used.
    char* Room(size_t count) {
        if (chars.size() - used < count) chars.resize(2 * chars.size() + count);
        return chars.data() + used;
    }
};

// Field texts (fields.cpp): the shortest text that the compiler's encoder
// turns back into exactly the field's bytes, or "" when no text does. `full` asks for degrees, minutes and seconds all shown.
std::string LatText(const uint8_t* field, const char* unit, bool full = false);
std::string LonText(const uint8_t* field, const char* unit, bool full = false);
std::string AltText(const uint8_t* field, const char* unit);
std::string DegText(const uint8_t* field);
std::string ScaleText(uint16_t fraction, uint16_t integer);
std::string NameFieldWord(const uint8_t* field);     // Bitmap, Palette names
std::string HexBytes(const uint8_t* bytes, size_t count);
std::string QuotedText(const std::string& text);     // "..." with \xNN escapes
void AppendQuoted(std::string& out, std::string_view text);  // QuotedText without the quotes
std::string OffsetText(Offset offset);               // "0001A2"
void AppendOffset(std::string& out, Offset offset);  // OffsetText, appended
constexpr size_t MaxOffsetDigits = 16;
size_t FormatOffset(Offset offset, char* out);       // OffsetText into `out`; its length
int FieldBytes(const char* unit, bool altitude);     // width of a unit code's field

// Words of a statement (fields.cpp). Each adds one word; the encoded ones
// set the statement's problem when no text fits. A label is a
// literal: a word keeps only a view of it.
void AddNumber(Statement& s, std::string_view label, long long value);
void AddHex(Statement& s, std::string_view label, unsigned value);
void AddCount(Statement& s, long long count);  // listing only
void AddLat(Statement& s, std::string_view label, const Image& image, Offset at, const char* unit);
void AddLon(Statement& s, std::string_view label, const Image& image, Offset at, const char* unit);
void AddAlt(Statement& s, std::string_view label, const Image& image, Offset at, const char* unit);
void AddDeg(Statement& s, std::string_view label, const Image& image, Offset at);
void AddJump(Statement& s, Offset recordStart, uint16_t distance);
void SetProblem(Statement& s, const std::string& problem);  // keeps the first

// ---- Records (record_readers.cpp) -------------------------------------------

enum class SectionKind { Objects, Areas, Blocks, Copied };

// Reads the records of one section kind from `from` up to `to`, one
// statement at a time. Object records run to `to`, bytes that no record
// explains becoming one raw statement up to it; area and block records stop
// at the 0 byte that ends their object.
class RecordReader {
public:
    RecordReader(const Image& image, SectionKind kind, Offset from, Offset to)
        : image_(image), kind_(kind), at_(from), to_(to) {}
    // Fills `s` with the next statement; false when none is left.
    bool Next(Statement& s);

private:
    bool NextObjectRecord(Statement& s);
    bool NextAreaRecord(Statement& s);
    bool NextBlockRecord(Statement& s);

    const Image& image_;
    SectionKind kind_;
    Offset at_;
    Offset to_;
    int previous_ = -1;                 // opcode of the record before
    bool ended_ = false;                // raw bytes ran to `to`
};

// The statement that writes the object record at `at` and the record's
// length, as the listing reads it; null when no record fits before `bound`.
// `previous` is the opcode of the record before it (-1 for none), which
// tells EndSurface from FarJump08.
const rec::Statement* ObjectRecordAt(const Image& image, Offset at, Offset bound, int previous, Offset& length);

// True when the byte at `at` ends an area or block object (no record of
// theirs begins with 0).
bool EndsObject(const Image& image, Offset at);
// Why `keyword`, a blank and `text` cannot be a source line, or "".
std::string LineTextProblem(const std::string& keyword, const std::string& text, bool needsWord);

// ---- The layout (layout.cpp) ---------------------------------------

// A note on something in the file that is not as the compiler writes it.
struct Note {
    Offset offset;
    std::string text;
};

// The first place that the reader cannot read: where the listing marks
// bytes that no record explains, bytes that are not part of a range list or
// a note. The layout walk finds them all, so the listing and the map take
// their verdict on a file from the walk they do anyway. Records whose bytes
// no statement writes exactly are read, and are not damage.
struct Damage {
    bool found = false;
    Note first{};                       // the earliest in the file; of two at one place, the one found first

    void Add(const Note& note);
    void Add(const Damage& other) {
        if (other.found) Add(other.first);
    }
};

enum class Closing { Eor, EndSec, Missing };

// A range object: its records up to its 0 byte. Bytes between the end of the
// previous object (or of the list) and the object's start are its prelude:
// records written for it before its entry was pointed at the later start.
// Its records are those that begin before `cut`, read up to `recordsTo`.
struct RangeObject {
    uint64_t entry = 0;                 // index of the first entry naming it
    Offset preludeStart = 0;            // a prelude is [preludeStart, start)
    Offset start = 0;
    Offset limit = 0;                   // the next object's start, or the bound
    bool last = false;
    Offset recordsTo = 0;
    Offset cut = 0;
    bool hasEnd = false;                // its 0 byte was found
    Offset endAt = 0;                   // offset of that 0 byte
    Offset covered = 0;                 // the end of its records
    bool beginsInside = false;          // it begins inside the object before it
    Damage unexplained;                 // the first bytes of its prelude or records that no record explains
};

// A section from its start up to the next section (its bound), as a walk
// over it found it: what the listing and the source must know before they
// walk it again to write it.
struct Section {
    int number = 0;
    int sameAs = -1;                    // another slot points at the same start
    SectionKind kind = SectionKind::Copied;
    Offset start = 0;
    Offset bound = 0;                   // next section start or end of file
    Offset end = 0;                     // first byte after what was decoded
    Offset undecoded = 0;               // if not 0: [undecoded, bound) broke the range list
    uint64_t entries = 0;               // of the range list
    bool listEnded = false;
    Offset listEndAt = 0;               // the 0 byte ending the list
    std::vector<Note> listNotes;        // how the list broke off, if it did
    uint64_t pointerNotes = 0;          // entries without a range object in the section
    bool allOpened = true;              // every entry points at an object in the section
    uint64_t objects = 0;               // range objects: the distinct targets
    uint64_t objectNotes = 0;           // notes on the range objects
    Closing closing = Closing::Missing;
    Offset closingAt = 0;               // the closing 0 byte (Eor)
    bool compiledLayout = false;        // laid out exactly as the compiler lays it out
    // The objects as the walk laid them out, kept when there are at most
    // MaxKeptObjects of them, so that the walks that write them need not
    // lay them out again.
    std::vector<RangeObject> keptObjects;
    bool objectsKept = false;
    Damage damage;                      // the first place in it that the reader cannot read
};

// Where a section slot of the header points.
struct Slot {
    int number = 0;
    Offset at = 0;                      // header offset of the slot
    uint32_t value = 0;                 // file position it holds
    bool valid = false;                 // behind the header and inside the file
};

// The non-zero section slots of the header, by number: the first step of
// ReadFile, which reads the header only.
std::vector<Slot> ReadSlots(const Image& image);

// Where the section of a valid slot lies: from its start up to its bound,
// the next greater section start or the end of the file.
struct SectionPlace {
    int number = 0;
    Offset start = 0;
    Offset bound = 0;
    int sameAs = -1;                    // the first slot of this start, when it is another
};

// The sections of the valid slots in file order: by start, slots of one
// start by number.
std::vector<SectionPlace> SectionPlaces(const std::vector<Slot>& slots, Offset size);

// A section at its place before any of it is read: its kind, and its end
// at its bound.
Section PlacedSection(int number, Offset start, Offset bound);

// Bytes between sections that no section slot reaches: sections compiled
// earlier whose slot a later section of the same number took over.
struct Gap {
    Offset start;
    Offset end;
};

// The whole file: header fields, banner, sections in file order and the
// bytes that no section slot reaches.
struct File {
    Offset size = 0;
    uint16_t id = 0;
    std::vector<Slot> slots;            // the non-zero slots, by number
    Offset bannerEnd = 0;               // the compiler's banner, or up to the first section
    bool compilerBanner = false;        // the banner is this compiler's own
    std::vector<Section> sections;      // by start; one per valid slot
    std::vector<Gap> gaps;              // in file order
    // The tail of a Setup record's default text that a short description
    // left behind the last section: [remnantStart, size).
    bool hasRemnant = false;
    Offset remnantStart = 0;
    Offset remnantSetup = 0;
    std::vector<Note> notes;
    Damage damage;                      // the first place in the file that the reader cannot read
};

// An entry of a range list (LatRange, Area) and the range object it names.
struct RangeEntry {
    uint64_t index = 0;
    Statement statement;                // the entry as a statement
    Offset pointerAt = 0;               // its 32-bit object offset field
    uint32_t pointer = 0;               // relative to the section start
    Offset target = 0;                  // section start + pointer
};

// Reads the entries of a section's range list in order, up to the list's
// 0 byte or the first byte that begins no entry. With `text` false the
// entries' words are left out.
class EntryWalk {
public:
    EntryWalk(const Image& image, const Section& section, bool text);
    bool Next(RangeEntry& entry);       // false after the last entry
    Offset At() const { return at_; }   // where the next entry would begin
    uint64_t Count() const { return index_; }   // entries read

private:
    const Image& image_;
    const Section& section_;
    Offset at_;
    uint64_t index_ = 0;
    bool text_;
};

// How the range list of `s` ends where `walk` stopped, after all its
// entries or as many as the caller wanted: the list's count of entries and
// its 0 byte, or where and why it broke off.
void EndList(const Image& image, const EntryWalk& walk, Section& s);

// True when every entry of a range list reads back as the statement that
// writes it.
bool EntriesWritable(const Image& image, const Section& s);
// True when an entry points at an object inside its section, behind the list.
bool PointsIntoSection(const Section& s, const RangeEntry& e);
// The note on an entry that points at no object in its section, if any.
bool PointerNote(const Image& image, const Section& s, const RangeEntry& e, Note& note);

// Where a range object lies before it is laid out: from its start up to
// the next object's start, or the section's bound for the last one.
struct ObjectSpan {
    uint64_t entry = 0;                 // index of the first entry naming it
    Offset start = 0;
    Offset limit = 0;
    bool last = false;
};

// The spans of a section's range objects in file order: the distinct
// targets of the entries that point into the section, the list having
// ended. Needs only a batch of the targets in memory, however many entries
// the section has; reads no record.
class ObjectSpans {
public:
    ObjectSpans(const Image& image, const Section& section);
    bool Next(ObjectSpan& span);        // false after the last object

private:
    struct Target {
        uint32_t pointer;
        uint32_t entry;
    };

    bool Ready();
    bool Compact();
    void Load();

    const Image& image_;
    const Section& section_;
    std::vector<Target> batch_;
    size_t next_ = 0;
    bool loaded_ = false;
    bool more_ = false;                 // targets were left for a later batch
    bool handedOut_ = false;
    uint32_t floor_ = 0;                // the last target handed out
};

// The range objects of a section in file order, each laid out as its
// records allow. Needs only the list's entries and a batch of their
// targets in memory, however many entries and objects the section has.
class ObjectWalk {
public:
    ObjectWalk(const Image& image, const Section& section);
    bool Next(RangeObject& object);     // false after the last object
    Offset Cursor() const { return cursor_; }   // first byte behind what the objects hold

private:
    const Image& image_;
    const Section& section_;
    ObjectSpans spans_;
    Offset cursor_;
    size_t kept_ = 0;                   // the next of the section's kept objects
    Statement scratch_;                 // the statements read for the layout
};

// The notes on a range object, in the order the listing shows them.
std::vector<Note> ObjectNotes(const Image& image, const RangeObject& obj);

// The statements of a prelude or of a range object's records, one at a
// time: a prelude ends in raw bytes where its records leave off.
class ObjectStatements {
public:
    ObjectStatements(const Image& image, SectionKind kind, const RangeObject& obj, bool prelude);
    bool Next(Statement& s);      // false after the last statement

private:
    RecordReader reader_;
    Offset cut_;                        // statements begin before it
    bool prelude_;
    Offset preludeEnd_;
    Offset covered_;                    // behind the last statement
    bool done_ = false;
};

// The layout of the whole file: one walk over every section.
File ReadFile(const Image& image);
Section DecodeSection(const Image& image, int number, Offset start, Offset bound);

}  // namespace reader
