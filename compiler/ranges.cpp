// The range bookkeeping that the object, area and block sections share: the
// zero bytes that end lists and objects, and the ":" line that points a range
// entry at its object.
#include "vistac.h"

void PutEndByte() {
    BeginRecord();
    PutByte(0);
    EndRecord(1);
}

void CloseRangeList() {
    LastRange = static_cast<int16_t>(RangeNum - 1);
    RangeNum = 0;
    RangeList = 0;
    InRange = 0;
}

void CheckRangesResolved() {
    if (RangeNum < LastRange + 1) FatalError("Unresolved 'LatRange' definition");
}

bool OpenRangeObject(const char* kind) {
    if (RangeList == 1 || RangeNum > LastRange) {
        FatalError("Undefined '%s' object : %d", kind, RangeNum);
        return false;
    }
    OpenCommand = 0;                    // an unclosed command is abandoned
    InRange = 1;
    auto offset = static_cast<uint32_t>(AbsPtr) - static_cast<uint32_t>(SecPtr);
    PatchLong(RangePtr[RangeNum], static_cast<int32_t>(offset));
    return true;
}

bool CloseListOrObject() {
    PutEndByte();
    if (RangeList == 1) {
        CloseRangeList();
    } else if (InRange == 1) {
        RangeNum += 1;
        InRange = 0;
    } else {
        return false;
    }
    return true;
}

// EOR of the object and block sections.
void CompileRangeEor() {
    if (CloseListOrObject()) return;
    SecNum = -1;
    CheckRangesResolved();
}

// EndSec of the object and block sections: closes without writing.
void CompileRangeEndSec() {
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
