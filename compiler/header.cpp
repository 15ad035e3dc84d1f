// The scenery file header and the sections: the top-level statements, the
// section slots and the hand-off of lines to the open section's compiler.
#include <cstdio>
#include <cstring>

#include "vistac.h"

namespace {

constexpr int32_t IdOffset = 0;
constexpr int32_t MaxNorthOffset = 2;
constexpr int32_t MinNorthOffset = 6;
constexpr int32_t MaxEastOffset = 10;
constexpr int32_t MinEastOffset = 14;

// ID <number>: the identifier word at offset 0.
void CompileId() {
    int16_t value = Dec16(Token[1]);
    if (value == 0) {
        LineError("Illegal ID word %s", Token[1]);
        return;
    }
    Echo("\rID word %d\r\n", value);
    PatchWord(IdOffset, static_cast<uint16_t>(value));
}

// MaxNorth, MinNorth: a latitude bound in the header. Once both are set,
// a MaxNorth south of MinNorth is likely a swap.
void CompileLatBound(int32_t offset) {
    if (IsEmpty(Token[1])) {
        LineError("Missing Lat Value");
        return;
    }
    SeekOut(offset);
    if (WriteLat(Token[1], "Lm") == -1) {
        Fail = 1;
        return;
    }
    uint8_t field[EncodedFieldSize];
    EncodeLat(Token[1], "Lm", field);
    LatBound& bound = offset == MaxNorthOffset ? Bounds.north : Bounds.south;
    bound = {true, static_cast<int32_t>(field[0] | field[1] << 8 | field[2] << 16 | uint32_t{field[3]} << 24),
             Token[1]};
    if (Bounds.north.set && Bounds.south.set && Bounds.north.value < Bounds.south.value)
        Warn(Trap::BoundsCrossed, Bounds.north.text.c_str(), Bounds.south.text.c_str());
}

// MaxEast, MinEast: a longitude bound in the header.
void CompileLonBound(int32_t offset) {
    if (IsEmpty(Token[1])) {
        LineError("Missing Lon. Value");
        return;
    }
    SeekOut(offset);
    if (WriteLon(Token[1], "Du") == -1) Fail = 1;
}

// Section <n> [file]: opens section n, or copies a compiled file as section n.
void CompileSection() {
    if (IsEmpty(Token[1])) {
        FatalError("Missing Sec. Value");
        return;
    }
    int16_t n = Dec16(Token[1]);
    if (n < 0 || n > MaxSection) {
        FatalError("Invalid Sec. Value : %d", n);
        return;
    }
    if (IsEmpty(Token[2])) {
        ReportUndefinedJumps();         // their slots are freed now
        ResetObjectSection();
        SecNum = n;
        SecPtr = AbsPtr;
        PatchLong(SectionSlot(n), SecPtr);
        return;
    }
    int32_t length = CopyCompiledFile(Token[2]);
    if (length < 0) return;
    SecPtr = AbsPtr;
    PatchLong(SectionSlot(n), SecPtr);
    AbsPtr += length;
}

// Passes a line to the compiler of the open section.
void CompileSectionLine() {
    if (SecNum == 9)
        CompileObjectLine();
    else if (SecNum == 11)
        CompileAreaLine();
    else if (SecNum >= 1 && SecNum <= 6)
        CompileBlockLine(SecNum);
    else
        LineError("Unsupported section %s", Token[1]);
}

}  // namespace

int32_t SectionSlot(int section) {
    if (section == 0) return 18;
    if (section <= 15) return 22 + 4 * section;
    return 38 + 4 * section;
}

void CompileLine() {
    if (IsEmpty(Token[0])) return;
    if (SecNum != -1) {
        CompileSectionLine();
        return;
    }
    const char* word = Token[0];
    if (Same(word, "ID"))
        CompileId();
    else if (Same(word, "MaxNorth"))
        CompileLatBound(MaxNorthOffset);
    else if (Same(word, "MinNorth"))
        CompileLatBound(MinNorthOffset);
    else if (Same(word, "MaxEast"))
        CompileLonBound(MaxEastOffset);
    else if (Same(word, "MinEast"))
        CompileLonBound(MinEastOffset);
    else if (Same(word, "Section"))
        CompileSection();
    else
        return LineError("Unrecognized command word %s", word);
    CheckExtraWords(Same(word, "Section") ? 2 : 1);  // every other statement takes one
}

void ResetObjectSection() {
    ResetRanges();
    RangeList = 1;                      // the section's range list opens
    ResetOpenCommand();
    ResetJumpTable();
}
