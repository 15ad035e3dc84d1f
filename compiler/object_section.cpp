// Structure of the object section (section 9): the range list of LatRange
// entries, the range objects opened by ":" and closed by EOR, and EndSec.
// Every other line inside a range object goes to the two keyword tables.
#include <algorithm>

#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

namespace {

// An object command: the first keyword table, then the second.
void CompileRangeCommand() {
    if (InRange == 1 && (CompileObjectCommand() != 0 || CompileExtendedCommand() != 0)) return;
    LineError("Unrecognized command word %s", Token[0]);
}

}  // namespace

// The span of latitudes that an entry's two fields stand for, for the
// warnings about what its object places; none when a field is refused.
void NoteRangeBand(RangeBand& band) {
    if (!Options.warnings) return;
    double south = 90, north = -90;
    for (const char* text : {Token[1], Token[2]}) {
        uint8_t bytes[EncodedFieldSize] = {};
        if (EncodeLat(text, rec::LatRangeUnit, bytes) < 0) return;
        rec::FieldSpan span = rec::LatSpan(bytes, rec::LatRangeUnit);
        double low = span.Low<double>(), high = 2 * span.Middle<double>() - low;
        south = std::min({south, low, high});
        north = std::max({north, low, high});
    }
    band = {south, north, Token[1], Token[2]};
}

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
    RangePtr[RangeNum] = AbsPtr + rec::LatRange.pointer;
    static const uint8_t blank[rec::LatRange.size - 1] = {};
    BeginRecord();
    PutByte(rec::LatRange.opcode);
    PutBytes(blank, sizeof blank);      // a rejected latitude leaves its field 0
    SeekOut(AbsPtr + rec::LatRangeFirst);
    WriteLat(Token[1], rec::LatRangeUnit);
    SeekOut(AbsPtr + rec::LatRangeSecond);
    WriteLat(Token[2], rec::LatRangeUnit);
    NoteRangeBand(RangeBands[RangeNum]);
    RangeNum += 1;
    EndRecord(rec::LatRange.size);
}

// ":": opens the range object of the next LatRange entry; a polygon still
// open loses its vector mode with it.
void CompileRangeObject() {
    if (OpenRangeObject("LatRange")) AutoVec = 0;
}

// The structure statements first, then the object commands.
void CompileObjectLine() {
    static constexpr StatementTable structure(rec::ObjectSection);
    if (!CompileStatement(structure)) CompileRangeCommand();
}
