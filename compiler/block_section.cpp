// The block sections (sections 1 to 6): a list of LatRange entries, then one
// range object of Block records per entry. All six are compiled alike.
#include "vistac.h"

namespace {

constexpr uint8_t BlockLatRangeOpcode = 0x16;
constexpr uint8_t BlockOpcode = 4;
constexpr int32_t LatRangeSize = 7;
constexpr int32_t LatRangePointerOffset = 3;  // object offset inside an entry
constexpr int32_t BlockSize = 10;

// The parameters of Block, in order, with the words their messages use.
constexpr const char* BlockParameterNames[] = {"Lon unit", "selector 2", "selector 3", "type",
                                               "Alt"};

// LatRange <value>: a 7-byte entry whose object offset is filled in later.
void CompileBlockLatRange() {
    if (RangeList != 1) {
        FatalError("Misplaced 'LatRange'");
        return;
    }
    if (IsEmpty(Token[1])) {
        FatalError("Missing LatRange parameter(s)");
        return;
    }
    if (RangeNum >= MaxBlockRanges) {
        FatalError("Too many LatRange definitions");
        return;
    }
    RangePtr[RangeNum] = AbsPtr + LatRangePointerOffset;
    SeekOut(AbsPtr);
    PutByte(BlockLatRangeOpcode);
    PutWord(static_cast<uint16_t>(Dec16(Token[1])));
    PutLong(0);                                  // filled in by the object's ":"
    RangeNum += 1;
    AbsPtr += LatRangeSize;
}

// Block <lon unit> <selector 2> <selector 3> <type> <alt>: a 10-byte record.
void CompileBlock() {
    if (InRange != 1) {
        LineError("Unrecognized command word %s", Token[0]);
        return;
    }
    for (int i = 1; i <= 5; ++i) {
        if (IsEmpty(Token[i])) {
            FatalError("Missing parameter %d (%s) %s", i, BlockParameterNames[i - 1], Token[0]);
            return;
        }
    }
    SeekOut(AbsPtr);
    PutByte(BlockOpcode);
    PutWord(static_cast<uint16_t>(Dec16(Token[1])));
    PutByte(static_cast<uint8_t>(HexValue(Token[2])));
    PutByte(static_cast<uint8_t>(HexValue(Token[3])));
    PutWord(static_cast<uint16_t>(HexValue(Token[4])));
    PutByte(0);
    PutWord(static_cast<uint16_t>(Dec16(Token[5])));
    AbsPtr += BlockSize;
}

// The statements of a block section, in the order they are tried.
struct BlockStatement {
    const char* keyword;
    void (*compile)();
    int uses;                           // parameters, or HandlerCounts
};

constexpr BlockStatement BlockStatements[] = {
    {"LatRange", CompileBlockLatRange, 1},
    {"EndSec", CompileRangeEndSec, 0},
    {"EOR", CompileRangeEor, 0},
    {":", [] { OpenRangeObject("LatRange"); }, 0},
    {"Block", CompileBlock, 5},
};

}  // namespace

// The section number does not matter: sections 1 to 6 share one layout.
void CompileBlockLine(int) {
    for (const BlockStatement& statement : BlockStatements) {
        if (Same(Token[0], statement.keyword)) {
            statement.compile();
            if (statement.uses != HandlerCounts) CheckExtraWords(statement.uses);
            return;
        }
    }
    LineError("Unrecognized command word %s", Token[0]);
}
