// The area section (section 11): the list of named Area entries, then one
// area object per entry holding its Setup record and description.
#include <algorithm>
#include <cstring>
#include <string>

#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

namespace {

constexpr size_t AreaNameStart = 5;       // "Area" and one separator, from the keyword
constexpr size_t DescriptionStart = 12;   // "Description" and one separator
constexpr size_t DefaultTextSize = std::char_traits<char>::length(rec::Setup.defaultText) + 1;
static_assert(rec::Setup.text + DefaultTextSize == rec::Setup.size);

// A piece of the raw line in buf.
struct LineText {
    const char* text;
    size_t length;
};

// The raw line from character `start` after the keyword's first character
// to its end, blanks and semicolons included; empty when the line is not
// that long. Counting from the keyword, an indented line reads as one that
// opens with it.
LineText TextFrom(size_t start) {
    FillLineBuffer();
    size_t length = static_cast<size_t>(std::find(buf, buf + LineSize - 1, '\0') - buf);
    start += std::strspn(buf, " \t");
    if (start >= length) return {"", 0};
    return {buf + start, length - start};
}

}  // namespace

// Area <name>: an entry with the name taken from the sixth character on,
// counted from the keyword.
void CompileArea() {
    if (RangeList != 1) {
        FatalError("Misplaced 'Area'");
        return;
    }
    if (RangeNum >= MaxAreas) {
        FatalError("Too many Area definitions");
        return;
    }
    LineText name = TextFrom(AreaNameStart);
    if (name.length == 0) FatalError("Area name missing");  // written all the same
    int32_t length = rec::AreaEntry.size + static_cast<int32_t>(name.length) + 1;
    RangePtr[RangeNum] = AbsPtr + rec::AreaEntry.pointer;
    BeginRecord();
    PutByte(rec::AreaEntry.opcode);
    PutWord(static_cast<uint16_t>(length));
    PutLong(0);                                  // filled in by the object's ":"
    PutBytes(name.text, name.length);
    PutByte(0);
    RangeNum += 1;
    EndRecord(length);
}

// EndArea: ends the Area list.
void CompileEndArea() {
    if (RangeList != 1) FatalError("'EndArea' within Area definition");
    if (InRange == 1) {
        FatalError("'EndArea' within Area object");
        return;
    }
    PutEndByte();
    CloseRangeList();
}

// EOR: ends the Area list, the open area object or the whole section.
void CompileAreaEor() {
    if (CloseListOrObject()) return;
    SecNum = -1;                                 // no check for missing objects here
    RangeNum = 0;
}

// ":": opens the area object of the next Area entry; it has no Setup yet.
void CompileAreaObject() {
    if (OpenRangeObject("Area")) SetupPtr = 0;
}

// Setup <lat> <lon> <alt> <heading>: the 37-byte record with the default text.
void CompileSetup() {
    if (InRange != 1) {
        FatalError("Setup defined out of 'Area' object");
        return;
    }
    if (MissingParameter({"", "", "", ""})) return;
    SetupPtr = AbsPtr;
    static const uint8_t zeros[rec::Setup.text - rec::Setup.lat] = {};
    BeginRecord();
    PutByte(rec::Setup.opcode);
    PutWord(rec::Setup.size);
    PutBytes(zeros, sizeof zeros);
    PutBytes(rec::Setup.defaultText, DefaultTextSize);
    // Each field is sought by itself: a rejected value writes nothing and
    // leaves its field zero without moving the fields after it.
    SeekOut(SetupPtr + rec::Setup.lat);
    WriteLat(Token[1], rec::Setup.unit);
    SeekOut(SetupPtr + rec::Setup.lon);
    WriteLon(Token[2], rec::Setup.unit);
    SeekOut(SetupPtr + rec::Setup.alt);
    WriteAlt(Token[3], rec::Setup.unit);
    SeekOut(SetupPtr + rec::Setup.heading);
    WriteDeg(Token[4]);
    EndRecord(rec::Setup.size);
}

// Description <text>: replaces the Setup record's text, taken from the
// thirteenth character on, counted from the keyword, and makes the record
// end right behind it: the one writer that sets AbsPtr itself, since the
// record it ends began at SetupPtr.
void CompileDescription() {
    if (InRange != 1) {
        FatalError("Description defined out of 'Area' object");
        return;
    }
    if (SetupPtr == 0) {
        FatalError("Description defined without 'Setup' definition");
        return;
    }
    if (IsEmpty(Token[1])) {
        FatalError("Description defined without actual description text");
        return;
    }
    LineText text = TextFrom(DescriptionStart);
    int32_t length = rec::Setup.text + static_cast<int32_t>(text.length) + 1;
    PatchWord(SetupPtr + rec::Setup.length, static_cast<uint16_t>(length));
    SeekOut(SetupPtr + rec::Setup.text);
    PutBytes(text.text, text.length);
    PutByte(0);
    AbsPtr = SetupPtr + length;
}

void CompileAreaLine() {
    static constexpr StatementTable area(rec::AreaSection);
    if (!CompileStatement(area)) LineError("Unrecognized command word %s", Token[0]);
}
