// Object commands that do not draw: linked object files, bitmap and palette
// names, variables and the two range jumps.
#include <cstddef>

#include "records.h"
#include "vistac.h"

// The writers below put the fields one behind the other, in the order of
// their records' layouts.
static_assert(rec::BitmapP2 == rec::JumpSize && rec::BitmapP4 == rec::BitmapP2 + 2 &&
              rec::BitmapP3 == rec::BitmapP4 + 2 && rec::BitmapName == rec::BitmapP3 + 2 &&
              rec::BitmapName + rec::NameFieldSize + 2 == rec::BitmapSize);
static_assert(rec::PaletteName == rec::OpcodeSize && rec::PaletteName + rec::NameFieldSize + 2 == rec::PaletteSize);
static_assert(rec::SetVarVar == rec::OpcodeSize && rec::SetVarValue == rec::SetVarVar + 2 &&
              rec::SetVarValue + 2 == rec::SetVarSize);
static_assert(rec::JumpValues + 6 == rec::VarRangeJumpSize);
static_assert(rec::VecRangeJumpRange == rec::JumpValues + 6 && rec::VecRangeJumpRange + 4 == rec::VecRangeJumpSize);

namespace {


// Writes the 12-byte name field of a file name.
void PutNameField(const char* name) {
    char field[rec::NameFieldSize];
    EncodeNameField(name, field);
    PutBytes(field, sizeof field);
}

// A decimal parameter, or its default when it is not given.
int16_t OptionalDec16(int slot, int16_t fallback) {
    return IsEmpty(Token[slot]) ? fallback : Dec16(Token[slot]);
}

}  // namespace

void EncodeNameField(const char* name, char* field) {
    for (int i = 0; i < rec::NameFieldSize; ++i) field[i] = ' ';
    int at = 0;
    for (const char* p = name; *p && at < rec::NameFieldSize; ++p) {
        if (*p == '.')
            at = rec::NameFieldExtension;
        else
            field[at++] = *p;
    }
    field[rec::NameFieldDot] = '.';
}

// Link <file>: the bytes of a compiled file, unchanged.
void CompileLink(uint8_t) {
    if (MissingParameter({"object file name"})) return;
    int32_t length = CopyCompiledFile(Token[1]);
    if (length > 0) AbsPtr += length;
}

// Bitmap <file> [a] [b] [c]: a 24-byte record naming a bitmap file.
void CompileBitmap(uint8_t opcode) {
    if (MissingParameter({"bitmap name"})) return;
    SeekOut(AbsPtr);
    PutByte(opcode);
    PutByte(0);
    PutWord(0);
    PutTriple(OptionalDec16(2, 0), OptionalDec16(4, rec::BitmapP4Default), OptionalDec16(3, 0));  // p2, p4, p3
    PutNameField(Token[1]);
    PutWord(0);
    AbsPtr += rec::BitmapSize;
}

// Palette <file>: a 16-byte record naming a palette file.
void CompilePalette(uint8_t opcode) {
    if (MissingParameter({"bitmap name"})) return;
    SeekOut(AbsPtr);
    PutByte(opcode);
    PutByte(0);
    PutNameField(Token[1]);
    PutWord(0);
    AbsPtr += rec::PaletteSize;
}

// SetVar <var> <value>: both hexadecimal, 6 bytes.
void CompileSetVar(uint8_t opcode) {
    if (MissingParameter({"var #", "value"})) return;
    SeekOut(AbsPtr);
    PutByte(opcode);
    PutByte(0);
    PutWord(static_cast<uint16_t>(HexValue(Token[1])));
    PutWord(static_cast<uint16_t>(HexValue(Token[2])));
    AbsPtr += rec::SetVarSize;
}

// VarRangeJump <type> <min> <max> <tag>: 10 bytes.
void CompileVarRangeJump(uint8_t opcode) {
    if (MissingParameter({"Var Type", "Min Value", "Max Value", "Jump Target"})) return;
    PutJumpHead(opcode, Token[4]);
    PutTokenTriple(1);
    AbsPtr += rec::VarRangeJumpSize;
}

// VecRangeJump <vE> <vA> <vN> <range> <tag>: 14 bytes, the range 32-bit.
void CompileVecRangeJump(uint8_t opcode) {
    if (MissingParameter({"vE", "vA", "vN", "range", "Jump Target"})) return;
    PutJumpHead(opcode, Token[5]);
    PutTokenTriple(1);
    PutLong(DecValue(Token[4]));
    AbsPtr += rec::VecRangeJumpSize;
}
