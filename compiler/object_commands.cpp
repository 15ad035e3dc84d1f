// The object commands' entry: the routing of continuation lines to an open
// multi-line command and the first keyword table (both in records.h), the
// simple commands and the small record writers that other commands share.
#include <array>
#include <cstddef>

#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

// The small records are written field by field, in the order of their layouts.
static_assert(rec::Value.value == rec::OpcodeWord.size && rec::Value.value + 2 == rec::Value.size);
static_assert(rec::Triple.values == rec::OpcodeWord.size && rec::Triple.values + 6 == rec::Triple.size);
static_assert(rec::Color.color == rec::OpcodeWord.size && rec::Color.color + 2 == rec::Color.size);
static_assert(rec::Jump.distance == rec::OpcodeWord.size && rec::Jump.distance + 2 == rec::Jump.size &&
              rec::Jump.values == rec::Jump.size);
static_assert(rec::Stop.size == 1);

namespace {

using LineHandler = void (*)();

// The continuation handler of the open multi-line command, or null: the
// rows of both object tables that open a list or a runway, by opcode.
LineHandler OpenContinuation() {
    static const auto handlers = [] {
        std::array<LineHandler, 256> byOpcode{};
        for (const rec::Statement& row : rec::FirstTable)
            if (row.continuation) byOpcode[row.opcode] = row.continuation;
        for (const rec::Statement& row : rec::SecondTable)
            if (row.continuation) byOpcode[row.opcode] = row.continuation;
        return byOpcode;
    }();
    return handlers[OpenCommand];
}

}  // namespace

// The continuation lines of an open list or runway, then the first table.
int CompileObjectCommand() {
    if (LineHandler continuation = OpenContinuation()) {
        continuation();
        return 1;
    }
    static constexpr StatementTable first(rec::FirstTable);
    return CompileStatement(first) ? 1 : 0;
}

// Surface, EndSurface, Return and the others: the opcode word alone.
void CompileOpcode(uint8_t opcode) {
    BeginRecord();
    PutOpcode(opcode);
    EndRecord(rec::OpcodeWord.size);
}

void PutJumpHead(uint8_t opcode, const char* tag) {
    PutOpcode(opcode);
    PutWord(0);                         // the distance, filled by the tag line
    AddJumpRef(AbsPtr, rec::Jump.distance, tag);
}

// Writes parameters first to first + 2 as 16-bit decimal values, read in
// order so that their warnings come in order too.
void PutTokenTriple(int first) {
    int16_t a = Dec16(Token[first]);
    int16_t b = Dec16(Token[first + 1]);
    int16_t c = Dec16(Token[first + 2]);
    PutTriple(a, b, c);
}

// <keyword> a b c: the opcode and three decimal 16-bit values, 8 bytes.
void CompileTriple(uint8_t opcode) {
    if (MissingParameter({"", "", ""})) return;
    BeginRecord();
    PutOpcode(opcode);
    PutTokenTriple(1);
    EndRecord(rec::Triple.size);
}

// <keyword> n: the opcode and a decimal point number, 4 bytes.
void CompilePointRef(uint8_t opcode) {
    if (MissingParameter({""})) return;
    PutValueRecord(opcode, Dec16(Token[1]));
}

// Stop: a single 0 byte.
void CompileStop() {
    BeginRecord();
    PutByte(rec::Stop.opcode);
    EndRecord(rec::Stop.size);
}

// MoveToPt, DrawToPt, Brightness: the opcode word and one value.
void PutValueRecord(uint8_t opcode, int16_t value) {
    BeginRecord();
    PutOpcode(opcode);
    PutWord(static_cast<uint16_t>(value));
    EndRecord(rec::Value.size);
}
