// Object commands that do not draw: linked object files, bitmap and palette
// names, variables and the two range jumps.
#include <cstddef>

#include "records.h"
#include "vistac.h"

// The writers below put the fields one behind the other, in the order of
// their records' layouts.
static_assert(rec::Bitmap.p2 == rec::OpcodeWord.size + 2 && rec::Bitmap.p4 == rec::Bitmap.p2 + 2 &&
              rec::Bitmap.p3 == rec::Bitmap.p4 + 2 && rec::Bitmap.name == rec::Bitmap.p3 + 2 &&
              rec::Bitmap.name + rec::NameFieldSize + 2 == rec::Bitmap.size);
static_assert(rec::Palette.name == rec::OpcodeWord.size && rec::Palette.name + rec::NameFieldSize + 2 == rec::Palette.size);
static_assert(rec::SetVar.var == rec::OpcodeWord.size && rec::SetVar.value == rec::SetVar.var + 2 &&
              rec::SetVar.value + 2 == rec::SetVar.size);
static_assert(rec::Jump.values + 6 == rec::VarRangeJump.size);
static_assert(rec::VecRangeJump.range == rec::Jump.values + 6 && rec::VecRangeJump.range + 4 == rec::VecRangeJump.size);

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
    if (length > 0) EndRecord(length);
}

// Bitmap <file> [a] [b] [c]: a 24-byte record naming a bitmap file.
void CompileBitmap(uint8_t opcode) {
    if (MissingParameter({"bitmap name"})) return;
    BeginRecord();
    PutOpcode(opcode);
    PutWord(0);
    PutTriple(OptionalDec16(2, 0), OptionalDec16(4, rec::Bitmap.p4Default), OptionalDec16(3, 0));  // p2, p4, p3
    PutNameField(Token[1]);
    PutWord(0);
    EndRecord(rec::Bitmap.size);
}

// Palette <file>: a 16-byte record naming a palette file.
void CompilePalette(uint8_t opcode) {
    if (MissingParameter({"bitmap name"})) return;
    BeginRecord();
    PutOpcode(opcode);
    PutNameField(Token[1]);
    PutWord(0);
    EndRecord(rec::Palette.size);
}

// SetVar <var> <value>: both hexadecimal, 6 bytes.
void CompileSetVar(uint8_t opcode) {
    if (MissingParameter({"var #", "value"})) return;
    BeginRecord();
    PutOpcode(opcode);
    PutWord(static_cast<uint16_t>(HexValue(Token[1])));
    PutWord(static_cast<uint16_t>(HexValue(Token[2])));
    EndRecord(rec::SetVar.size);
}

// VarRangeJump <type> <min> <max> <tag>: 10 bytes.
void CompileVarRangeJump(uint8_t opcode) {
    if (MissingParameter({"Var Type", "Min Value", "Max Value", "Jump Target"})) return;
    BeginRecord();
    PutJumpHead(opcode, Token[4]);
    PutTokenTriple(1);
    EndRecord(rec::VarRangeJump.size);
}

// VecRangeJump <vE> <vA> <vN> <range> <tag>: 14 bytes, the range 32-bit.
void CompileVecRangeJump(uint8_t opcode) {
    if (MissingParameter({"vE", "vA", "vN", "range", "Jump Target"})) return;
    BeginRecord();
    PutJumpHead(opcode, Token[5]);
    PutTokenTriple(1);
    PutLong(DecValue(Token[4]));
    EndRecord(rec::VecRangeJump.size);
}
