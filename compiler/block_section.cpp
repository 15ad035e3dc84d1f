// The block sections (sections 1 to 6): a list of LatRange entries, then one
// range object of Block records per entry. All six are compiled alike.
#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

namespace {

// The parameters of Block, in order, with the words their messages use.
constexpr const char* BlockParameterNames[] = {"Lon unit", "selector 2", "selector 3", "type",
                                               "Alt"};

// The writers below fill the records field after field.
static_assert(rec::BlockRange.pointer == rec::BlockRangeValue + 2 && rec::BlockRange.size == rec::BlockRange.pointer + 4);
static_assert(rec::Block.lonUnit == 1 && rec::Block.selector2 == 3 && rec::Block.selector3 == 4 &&
              rec::Block.type == 5 && rec::Block.alt == 8 && rec::Block.size == 10);

}  // namespace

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
    RangePtr[RangeNum] = AbsPtr + rec::BlockRange.pointer;
    BeginRecord();
    PutByte(rec::BlockRange.opcode);
    PutWord(static_cast<uint16_t>(Dec16(Token[1])));
    PutLong(0);                                  // filled in by the object's ":"
    RangeNum += 1;
    EndRecord(rec::BlockRange.size);
}

// Block <lon unit> <selector 2> <selector 3> <type> <alt>: a 10-byte record.
void CompileBlock() {
    if (InRange != 1) {
        LineError("Unrecognized command word %s", Token[0]);
        return;
    }
    if (int i = FirstMissingParameter(1, 5)) {
        FatalError("Missing parameter %d (%s) %s", i, BlockParameterNames[i - 1], Token[0]);
        return;
    }
    BeginRecord();
    PutByte(rec::Block.opcode);
    PutWord(static_cast<uint16_t>(Dec16(Token[1])));
    PutByte(static_cast<uint8_t>(HexValue(Token[2])));
    PutByte(static_cast<uint8_t>(HexValue(Token[3])));
    PutWord(static_cast<uint16_t>(HexValue(Token[4])));
    PutByte(0);
    PutWord(static_cast<uint16_t>(Dec16(Token[5])));
    EndRecord(rec::Block.size);
}

// The section number does not matter: sections 1 to 6 share one layout.
void CompileBlockLine(int) {
    static constexpr StatementTable block(rec::BlockSection);
    if (!CompileStatement(block)) LineError("Unrecognized command word %s", Token[0]);
}
