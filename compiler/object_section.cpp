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

// Reports a section closed before every LatRange entry had its object.
void CheckRangesResolved() {
    if (RangeNum < LastRange + 1) FatalError("Unresolved 'LatRange' definition");
}

// EndSec: closes the section without writing anything.
void CompileEndSec() {
    if (RangeList == 1) {
        FatalError("'EndSec' within LatRange definition");
        return;
    }
    if (InRange == 1) {
        FatalError("'EndSec' within Range object");
        return;
    }
    SecNum = -1;
    CheckRangesResolved();
}

// EOR: a 0 byte that closes the range list, a range object or the section.
void CompileEor() {
    SeekOut(AbsPtr);
    PutByte(0);
    AbsPtr += 1;
    if (RangeList == 1) {
        LastRange = static_cast<int16_t>(RangeNum - 1);
        RangeList = 0;
        RangeNum = 0;
        InRange = 0;
    } else if (InRange == 1) {
        RangeNum += 1;
        InRange = 0;
    } else {
        SecNum = -1;
        CheckRangesResolved();
    }
}

// ":": opens the range object of the next LatRange entry and points the
// entry at it.
void CompileRangeObject() {
    if (RangeList == 1 || RangeNum > LastRange) {
        FatalError("Undefined 'LatRange' object : %d", RangeNum);
        return;
    }
    OpenCommand = 0;                    // an unclosed command is abandoned
    AutoVec = 0;
    InRange = 1;
    PatchLong(RangePtr[RangeNum], static_cast<int32_t>(static_cast<uint32_t>(AbsPtr) -
                                                       static_cast<uint32_t>(SecPtr)));
}

// An object command: the first keyword table, then the second.
void CompileRangeCommand() {
    if (InRange == 1 && (CompileObjectCommand() != 0 || CompileExtendedCommand() != 0)) return;
    LineError("Unrecognized command word %s", Token[0]);
}

}  // namespace

void CompileObjectLine() {
    const char* word = Token[0];
    if (Same(word, "LatRange"))
        CompileLatRange();
    else if (Same(word, "EndSec"))
        CompileEndSec();
    else if (Same(word, "EOR"))
        CompileEor();
    else if (Same(word, ":"))
        CompileRangeObject();
    else
        CompileRangeCommand();
}
