// What vistacdump reads out of a scenery file: the file in memory with
// bounded reads, the decoded header, sections, range objects and records, and
// the routines that fill and print them. The listing and the source writer
// read the same model, so both tell the same story about a file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dump {

using Offset = uint64_t;                // file offset; wide, so sums never wrap

// The scenery file in memory. Every read is checked against the size and
// gives 0 past the end, so no decoder can read outside the file.
class Image {
public:
    explicit Image(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Offset Size() const { return bytes_.size(); }
    bool Has(Offset at, Offset count) const { return at <= Size() && count <= Size() - at; }
    uint8_t U8(Offset at) const { return at < Size() ? bytes_[at] : 0; }
    uint16_t U16(Offset at) const { return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8)); }
    int16_t S16(Offset at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(Offset at) const { return U16(at) | (static_cast<uint32_t>(U16(at + 2)) << 16); }
    int32_t S32(Offset at) const { return static_cast<int32_t>(U32(at)); }
    // The bytes [at, at + count), which must lie in the file (see Has).
    const uint8_t* Bytes(Offset at) const { return bytes_.data() + at; }

private:
    std::vector<uint8_t> bytes_;
};

// One word of a statement: its label and text in the listing, its text in
// the source. A jump word stands for the target's file offset, which the
// source writer turns into a jump tag.
struct Word {
    Word() = default;
    Word(std::string label_, std::string text_, std::string shown_ = "")
        : label(std::move(label_)), text(std::move(text_)), shown(std::move(shown_)) {}

    std::string label;                  // "" = shown bare in the listing
    std::string text;                   // as the source writes it
    std::string shown;                  // listing text when it differs, else ""
    bool listingOnly = false;           // e.g. a list's count
    bool jump = false;
    bool unresolved = false;            // distance 0: the tag never came
    Offset target = 0;
};

// A continuation line of a list or a runway sub-statement.
struct Line {
    Offset offset = 0;                  // first byte it stands for
    std::vector<Word> words;            // the first word is the sub-statement
    bool standard = false;              // repeats the runway's default
};

// One record decoded: the statement that writes it, or raw bytes.
struct Statement {
    Offset offset = 0;
    Offset length = 0;
    std::string keyword;                // "" = bytes that no record explains
    std::vector<Word> words;
    std::vector<Line> lines;            // continuation lines
    bool closed = false;                // a "/" line ends it
    std::string problem;                // why no statement writes exactly these bytes
    unsigned accepts = 1;               // drawing states that accept it (bits)
    int enters = -1;                    // drawing state it enters, -1 = none
};

// Drawing states of the object section, as bits of Statement::accepts.
constexpr unsigned InIdle = 1;          // no drawing open
constexpr unsigned InSurface = 2;       // after Surface (state 5)
constexpr unsigned InLine = 4;          // after MoveTo (state 7)
constexpr unsigned InDraw = 8;          // after MoveToPt (state 16)

// A note on something in the file that is not as the compiler writes it.
struct Note {
    Offset offset;
    std::string text;
};

// An entry of a range list (LatRange, Area) and the range object it names.
struct RangeEntry {
    Statement statement;                // the entry as a statement
    Offset pointerAt = 0;               // its 32-bit object offset field
    uint32_t pointer = 0;               // relative to the section start
    bool valid = false;                 // points at an object inside the section
    Offset target = 0;                  // section start + pointer
};

// A range object: its records up to its 0 byte. Bytes between the end of the
// previous object (or of the list) and the object's start are its prelude:
// records written for it before its entry was pointed at the later start.
struct RangeObject {
    int entry = 0;                      // index of the first entry naming it
    Offset preludeStart = 0;
    Offset start = 0;
    std::vector<Statement> prelude;
    std::vector<Statement> records;
    bool hasEnd = false;                // its 0 byte was found
    Offset endAt = 0;                   // offset of that 0 byte
};

enum class SectionKind { Objects, Areas, Blocks, Copied };
enum class Closing { Eor, EndSec, Missing };

// A section decoded from its start up to the next section (its bound).
struct Section {
    int number = 0;
    int sameAs = -1;                    // another slot points at the same start
    SectionKind kind = SectionKind::Copied;
    Offset start = 0;
    Offset bound = 0;                   // next section start or end of file
    Offset end = 0;                     // first byte after what was decoded
    Offset undecoded = 0;               // if not 0: [undecoded, bound) broke the range list
    std::vector<RangeEntry> entries;
    bool listEnded = false;
    Offset listEndAt = 0;               // the 0 byte ending the list
    std::vector<RangeObject> objects;   // in file order
    Closing closing = Closing::Missing;
    Offset closingAt = 0;               // the closing 0 byte (Eor)
    std::vector<Note> notes;
    bool compiledLayout = false;        // laid out exactly as the compiler lays it out
};

// Where a section slot of the header points.
struct Slot {
    int number = 0;
    Offset at = 0;                      // header offset of the slot
    uint32_t value = 0;                 // file position it holds
    bool valid = false;                 // behind the header and inside the file
};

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
};

// Field texts (vistacdump_fields.cpp): the shortest text that the
// compiler's encoder turns back into exactly the field's bytes, or "" when no
// text does. `full` asks for degrees, minutes and seconds all shown.
std::string LatText(const uint8_t* field, const char* unit, bool full = false);
std::string LonText(const uint8_t* field, const char* unit, bool full = false);
std::string AltText(const uint8_t* field, const char* unit);
std::string DegText(const uint8_t* field);
std::string ScaleText(uint16_t fraction, uint16_t integer);
std::string NameFieldWord(const uint8_t* field);     // Bitmap, Palette names
std::string HexBytes(const uint8_t* bytes, size_t count);
std::string QuotedText(const std::string& text);     // "..." with \xNN escapes
std::string OffsetText(Offset offset);               // "0001A2"
int FieldBytes(const char* unit, bool altitude);     // width of a unit code's field

// Words of a statement (vistacdump_fields.cpp). Each adds one word; the
// encoded ones set the statement's problem when no text fits.
void AddNumber(Statement& s, const char* label, long long value);
void AddHex(Statement& s, const char* label, unsigned value);
void AddCount(Statement& s, long long count);        // listing only
void AddLat(Statement& s, const char* label, const Image& image, Offset at, const char* unit);
void AddLon(Statement& s, const char* label, const Image& image, Offset at, const char* unit);
void AddAlt(Statement& s, const char* label, const Image& image, Offset at, const char* unit);
void AddDeg(Statement& s, const char* label, const Image& image, Offset at);
void AddJump(Statement& s, Offset recordStart, uint16_t distance);
void SetProblem(Statement& s, const std::string& problem);  // keeps the first

// Records (vistacdump_objects.cpp): decodes the records of [from, to) into
// statements. Bytes that no record explains become one raw statement that
// runs to `to`. Area and block records stop at the 0 byte that ends their
// object.
void DecodeObjectRecords(const Image& image, Offset from, Offset to, std::vector<Statement>& out);
void DecodeAreaRecords(const Image& image, Offset from, Offset to, std::vector<Statement>& out);
void DecodeBlockRecords(const Image& image, Offset from, Offset to, std::vector<Statement>& out);
// True when the byte at `at` ends an area or block object (no record of
// theirs begins with 0).
bool EndsObject(const Image& image, Offset at);
// Why `keyword`, a blank and `text` cannot be a source line, or "".
std::string LineTextProblem(const std::string& keyword, const std::string& text, bool needsWord);

// Sections and the file (vistacdump_sections.cpp).
File ReadFile(const Image& image);
Section DecodeSection(const Image& image, int number, Offset start, Offset bound);

// Output (vistacdump_listing.cpp, vistacdump_source.cpp).
// Writes the listing to `out`. Returns false when it had to mark bytes that
// it could not read as records or a line with "!" (see the listing's file).
bool WriteListing(const Image& image, const File& file, const std::string& name, std::string& out);

// Bytes [from, to) of the scenery file, which the source copies with
// `Section n <name>`; the name is one word, relative to the source's folder.
struct SideFile {
    std::string name;
    Offset from;
    Offset to;
};

// A source written for a scenery file.
struct Source {
    std::string text;
    std::vector<SideFile> sideFiles;
    bool complete = true;               // every byte is reproduced, given the side files
};

// The source of the file. Side files are named after `outputPath`, or after
// `name` when the source goes to standard output (outputPath empty); the
// source then says that they are not written.
Source WriteSource(const Image& image, const File& file, const std::string& name, const std::string& outputPath);

}  // namespace dump
