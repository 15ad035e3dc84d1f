// Structure of the object section (section 9): the range list of LatRange
// entries, the range objects opened by ":" and closed by EOR, and EndSec.
// Every other line inside a range object goes to the two keyword tables.
#include "vistac.h"

namespace {

constexpr uint8_t LatRangeOpcode = 0x15;
constexpr int32_t LatRangeSize = 9;
constexpr int32_t FirstLatOffset = 1;
constexpr int32_t SecondLatOffset = 3;
constexpr int32_t ObjectPtrOffset = 5;

// LatRange <lat> <lat>: one 9-byte entry of the range list.
void CompileLatRange() {
    if (RangeList != 1) {
        FatalError("Misplaced 'LatRange'");
        return;
    }
    if (IsEmpty(Token[1]) || IsEmpty(Token[2])) {
        FatalError("Missing LatRange parameter(s)");
        return;
    }
    if (RangeNum >= MaxRanges) {
        FatalError("Too many LatRange definitions");
        return;
    }
    RangePtr[RangeNum] = AbsPtr + ObjectPtrOffset;
    static const uint8_t blank[LatRangeSize - 1] = {};
    SeekOut(AbsPtr);
    PutByte(LatRangeOpcode);
    PutBytes(blank, sizeof blank);      // a rejected latitude leaves its field 0
    SeekOut(AbsPtr + FirstLatOffset);
    WriteLat(Token[1], "I2");
    SeekOut(AbsPtr + SecondLatOffset);
    WriteLat(Token[2], "I2");
    RangeNum += 1;
    AbsPtr += LatRangeSize;
}

// ":": opens the range object of the next LatRange entry; a polygon still
// open loses its vector mode with it.
void CompileRangeObject() {
    if (OpenRangeObject("LatRange")) AutoVec = 0;
}

// An object command: the first keyword table, then the second.
void CompileRangeCommand() {
    if (InRange == 1 && (CompileObjectCommand() != 0 || CompileExtendedCommand() != 0)) return;
    LineError("Unrecognized command word %s", Token[0]);
}

}  // namespace

void CompileObjectLine() {
    const char* word = Token[0];
    if (Same(word, "LatRange")) {
        CompileLatRange();
        CheckExtraWords(2);
    } else if (Same(word, "EndSec")) {
        CompileRangeEndSec();
        CheckExtraWords(0);
    } else if (Same(word, "EOR")) {
        CompileRangeEor();
        CheckExtraWords(0);
    } else if (Same(word, ":")) {
        CompileRangeObject();
        CheckExtraWords(0);
    } else {
        CompileRangeCommand();
    }
}
