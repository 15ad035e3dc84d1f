// The scenery file header and the sections: the top-level statements, the
// section slots and the hand-off of lines to the open section's compiler.
#include <cstdio>
#include <cstring>

#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

namespace {

// MaxNorth, MinNorth: a latitude bound in the header. Once both are set,
// a MaxNorth south of MinNorth is likely a swap.
void CompileLatBound(const rec::Bound& row) {
    if (IsEmpty(Token[1])) {
        LineError("Missing Lat Value");
        return;
    }
    SeekOut(row.offset);
    if (WriteLat(Token[1], row.unit) == -1) {
        Fail = 1;
        return;
    }
    if (!Options.warnings) return;          // the bounds are kept only for their warning
    uint8_t field[EncodedFieldSize];
    EncodeLat(Token[1], row.unit, field);
    LatBound& bound = &row == &rec::Bounds[0] ? Bounds.north : Bounds.south;
    bound = {true, static_cast<int32_t>(field[0] | field[1] << 8 | field[2] << 16 | uint32_t{field[3]} << 24),
             Token[1]};
    if (Bounds.north.set && Bounds.south.set && Bounds.north.value < Bounds.south.value)
        Warn(Trap::BoundsCrossed, Bounds.north.text.c_str(), Bounds.south.text.c_str());
}

// MaxEast, MinEast: a longitude bound in the header.
void CompileLonBound(const rec::Bound& row) {
    if (IsEmpty(Token[1])) {
        LineError("Missing Lon. Value");
        return;
    }
    SeekOut(row.offset);
    if (WriteLon(Token[1], row.unit) == -1) {
        Fail = 1;
        return;
    }
    if (!Options.warnings) return;          // the bounds are kept only for the warnings
    uint8_t field[EncodedFieldSize];
    EncodeLon(Token[1], row.unit, field);
    LatBound& bound = &row == &rec::Bounds[2] ? Bounds.east : Bounds.west;
    bound = {true, static_cast<int32_t>(field[0] | field[1] << 8 | field[2] << 16 | uint32_t{field[3]} << 24),
             Token[1]};
}

// Passes a line to the compiler of the open section.
void CompileSectionLine() {
    if (SecNum == rec::ObjectSectionNumber)
        CompileObjectLine();
    else if (SecNum == rec::AreaSectionNumber)
        CompileAreaLine();
    else if (rec::IsBlockSection(SecNum))
        CompileBlockLine(SecNum);
    else
        LineError("Unsupported section %s", Token[1]);
}

}  // namespace

// ID <number>: the identifier word at offset 0.
void CompileId(uint8_t) {
    int16_t value = Dec16(Token[1]);
    if (value == 0) {
        LineError("Illegal ID word %s", Token[1]);
        return;
    }
    Echo("\rID word %d\r\n", value);
    PatchWord(rec::IdOffset, static_cast<uint16_t>(value));
}

// MaxNorth, MinNorth, MaxEast, MinEast: a bound of the header.
void CompileBound(uint8_t bound) {
    const rec::Bound& row = rec::Bounds[bound];
    if (row.latitude)
        CompileLatBound(row);
    else
        CompileLonBound(row);
}

// Section <n> [file]: opens section n, or copies a compiled file as section n.
void CompileSection(uint8_t) {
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
    EndRecord(length);
}

int32_t SectionSlot(int section) { return rec::SectionSlot(section); }

void CompileLine() {
    if (IsEmpty(Token[0])) return;
    if (SecNum != -1) {
        CompileSectionLine();
        return;
    }
    static constexpr StatementTable topLevel(rec::TopLevel);
    if (!CompileStatement(topLevel)) LineError("Unrecognized command word %s", Token[0]);
}

void ResetObjectSection() {
    ResetRanges();
    RangeList = 1;                      // the section's range list opens
    ResetOpenCommand();
    ResetJumpTable();
}
