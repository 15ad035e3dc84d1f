// Object commands that do not draw: linked object files, bitmap and palette
// names, variables and the two range jumps.
#include <cstddef>

#include "vistac.h"

namespace {

constexpr uint8_t BitmapOpcode = 0x18;
constexpr uint8_t PaletteOpcode = 0x19;
constexpr uint8_t VarRangeJumpOpcode = 0x24;
constexpr uint8_t VecRangeJumpOpcode = 0x25;
constexpr uint8_t SetVarOpcode = 0x26;
constexpr int16_t JumpField = 2;

// Name field: eight name characters, '.', three extension characters.
constexpr int NameFieldSize = 12;
constexpr int DotPosition = 8;
constexpr int ExtensionPosition = 9;


// Writes the 12-byte name field of a file name: the name, blanks, '.', the
// extension, cut to fit.
void PutNameField(const char* name) {
    char field[NameFieldSize];
    for (char& c : field) c = ' ';
    int at = 0;
    for (const char* p = name; *p && at < NameFieldSize; ++p) {
        if (*p == '.')
            at = ExtensionPosition;
        else
            field[at++] = *p;
    }
    field[DotPosition] = '.';
    PutBytes(field, sizeof field);
}

// A decimal parameter, or its default when it is not given.
int16_t OptionalDec16(int slot, int16_t fallback) {
    return IsEmpty(Token[slot]) ? fallback : Dec16(Token[slot]);
}

// Writes the opcode word and a zero distance at AbsPtr and leaves a jump
// reference to the tag; the rest of the record follows at AbsPtr + 4.
void PutJumpHead(uint8_t opcode, const char* tag) {
    int32_t start = AbsPtr;
    PutOpcodeValue(opcode, 0);
    AddJumpRef(start, JumpField, tag);
    SeekOut(AbsPtr);
}

}  // namespace

// Link <file>: the bytes of a compiled file, unchanged.
void CompileLink() {
    if (MissingParameter({"object file name"})) return;
    int32_t length = CopyCompiledFile(Token[1]);
    if (length > 0) AbsPtr += length;
}

// Bitmap <file> [a] [b] [c]: a 24-byte record naming a bitmap file.
void CompileBitmap() {
    if (MissingParameter({"bitmap name"})) return;
    SeekOut(AbsPtr);
    PutByte(BitmapOpcode);
    PutByte(0);
    PutWord(0);
    PutTriple(OptionalDec16(2, 0), OptionalDec16(4, 1), OptionalDec16(3, 0));
    PutNameField(Token[1]);
    PutWord(0);
    AbsPtr += 24;
}

// Palette <file>: a 16-byte record naming a palette file.
void CompilePalette() {
    if (MissingParameter({"bitmap name"})) return;
    SeekOut(AbsPtr);
    PutByte(PaletteOpcode);
    PutByte(0);
    PutNameField(Token[1]);
    PutWord(0);
    AbsPtr += 16;
}

// SetVar <var> <value>: both hexadecimal, 6 bytes.
void CompileSetVar() {
    if (MissingParameter({"var #", "value"})) return;
    SeekOut(AbsPtr);
    PutByte(SetVarOpcode);
    PutByte(0);
    PutWord(static_cast<uint16_t>(HexValue(Token[1])));
    PutWord(static_cast<uint16_t>(HexValue(Token[2])));
    AbsPtr += 6;
}

// VarRangeJump <type> <min> <max> <tag>: 10 bytes.
void CompileVarRangeJump() {
    if (MissingParameter({"Var Type", "Min Value", "Max Value", "Jump Target"})) return;
    PutJumpHead(VarRangeJumpOpcode, Token[4]);
    PutTokenTriple(1);
    AbsPtr += 6;
}

// VecRangeJump <vE> <vA> <vN> <range> <tag>: 14 bytes, the range 32-bit.
void CompileVecRangeJump() {
    if (MissingParameter({"vE", "vA", "vN", "range", "Jump Target"})) return;
    PutJumpHead(VecRangeJumpOpcode, Token[5]);
    PutTokenTriple(1);
    PutLong(DecValue(Token[4]));
    AbsPtr += 10;
}
