// The second keyword table of the object section (in records.h) and the
// handlers of its drawing and placement commands: texture windows,
// reference points, rotated calls, dot lines, variable jumps, buildings, raw
// bytes and road strokes.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

// The writers below put the fields one behind the other, in the order of
// their records' layouts.
static_assert(rec::Jump.values + 3 * rec::AngleSize == rec::RotatedCall.size);
static_assert(rec::DotLine.from == rec::OpcodeWord.size && rec::DotLine.to == rec::DotLine.from + rec::Point.size &&
              rec::DotLine.dots == rec::DotLine.to + rec::Point.size && rec::DotLine.dots + 2 == rec::DotLine.size);
static_assert(rec::Jump.values + 4 == rec::JumpOnVarNot.size);
static_assert(rec::Building.p7 == rec::OpcodeWord.size && rec::Building.p8 == rec::Building.p7 + 2 &&
              rec::Building.box == rec::Building.p8 + 2 && rec::Building.height == rec::Building.box + rec::Point.size &&
              rec::Building.width == rec::Building.height + 2 && rec::Building.length == rec::Building.width + 2 &&
              rec::Building.length + 2 == rec::Building.size);
static_assert(rec::RoadMoveTo.width == rec::OpcodeWord.size && rec::RoadMoveTo.point == rec::RoadMoveTo.width + 2 &&
              rec::RoadMoveTo.point + rec::Point.size == rec::RoadMoveTo.size);
static_assert(rec::OpcodeWord.size + 2 * static_cast<int32_t>(std::size(rec::RunwayCall.words)) == rec::RunwayCall.size);
static_assert(rec::RefPoint.scale + 4 == rec::RefPoint.lat &&
              rec::RefPoint.lon == rec::RefPoint.lat + rec::PlacementLatLength &&
              rec::RefPoint.alt == rec::RefPoint.lon + rec::PlacementLonLength &&
              rec::RefPoint.alt + rec::PlacementAltLength <= rec::RefPoint.size);

// Brightness: the dispatcher reads the value itself; a missing word reads 0.
void CompileBrightness(uint8_t opcode) { PutValueRecord(opcode, Dec16(Token[1])); }

namespace {

// The scale word of a reference point, read as a decimal number up to its
// first other character; a word that does not start with one (0x10, inf,
// nan) reads 0.
double ScaleValue(const char* word) {
    return ReadDecimal(word);
}

// Low 16 bits of a quotient truncated toward zero; huge or infinite
// quotients are multiples of 65536 and give 0.
uint16_t TruncatedLow16(double quotient) {
    if (!std::isfinite(quotient)) return 0;
    double low = std::fmod(std::trunc(quotient), 65536.0);
    return static_cast<uint16_t>(static_cast<int32_t>(low));
}

}  // namespace

ScalePair EncodeScale(double scale) {
    if (scale > 1) return {TruncatedLow16(rec::ScaleFractionUnit / scale), 0};
    return {0, TruncatedLow16(1.0 / scale)};
}

// Looks the command word up in the second keyword table; 1 when it is one of
// its keywords (whatever the handler then reported), 0 otherwise.
int CompileExtendedCommand() {
    static constexpr StatementTable second(rec::SecondTable);
    return CompileStatement(second) ? 1 : 0;
}

// TextureWindow vE vA vN range: a plane-polygon head that opens a
// point-number list.
void CompileTextureWindow(uint8_t opcode) {
    if (MissingParameter({"vE", "vA", "vN", "range"})) return;
    AutoVec = 0;                            // no automatic vector for a window
    int16_t east = Dec16(Token[1]), alt = Dec16(Token[2]), north = Dec16(Token[3]);  // read in order
    OpenPlaneList(opcode, east, alt, north, DecValue(Token[4]));
}

// RefPoint, RefPoint77 lat lon alt scale tag: a reference point with the
// reciprocal of its scale and a jump, 32 bytes.
void CompileRefPoint(uint8_t opcode) {
    if (MissingParameter({"Lat.", "Lon.", "MSL Alt.", "scale", "jump target"})) return;
    double scale = ScaleValue(Token[4]);
    if (scale == 0.0) {
        FatalError("Syntax error : %s invalid scale factor 0.0", Token[0]);
        return;
    }
    ScalePair pair = EncodeScale(scale);
    BeginRecord();
    PutJumpHead(opcode, Token[5]);
    PutZeros(rec::RefPoint.scale - rec::Jump.size);
    PutWord(pair.fraction);
    PutWord(pair.integer);
    ZeroIfRejected(WriteLat(Token[1], rec::PlacementUnit), rec::PlacementLatLength);
    CheckPlacement(Token[1], Token[2]);
    ZeroIfRejected(WriteLon(Token[2], rec::PlacementUnit), rec::PlacementLonLength);
    ZeroIfRejected(WriteAlt(Token[3], rec::PlacementUnit), rec::PlacementAltLength);
    PutZeros(rec::RefPoint.size - rec::RefPoint.alt - rec::PlacementAltLength);
    EndRecord(rec::RefPoint.size);
}

// RotatedCall x y z tag: a call with three rotation angles, 10 bytes.
void CompileRotatedCall(uint8_t opcode) {
    if (MissingParameter({"x-rotation", "y-rotation", "z-rotation", "call target"})) return;
    BeginRecord();
    PutJumpHead(opcode, Token[4]);
    for (int axis = 1; axis <= 3; ++axis) ZeroIfRejected(WriteDeg(Token[axis]), rec::AngleSize);
    EndRecord(rec::RotatedCall.size);
}

// DotLine from-dE from-dA from-dN to-dE to-dA to-dN dots: 16 bytes.
void CompileDotLine(uint8_t opcode) {
    if (MissingParameter({"from dE", "from dA", "from dN", "to dE", "to dA", "to dN", "dot #"}))
        return;
    BeginRecord();
    PutOpcode(opcode);
    PutTokenTriple(1);
    PutTokenTriple(4);
    PutWord(static_cast<uint16_t>(Dec16(Token[7])));
    EndRecord(rec::DotLine.size);
}

// JumpOnVarNot type value tag: a jump on a variable's value, 8 bytes.
void CompileJumpOnVarNot(uint8_t opcode) {
    if (MissingParameter({"Var Type", "Var Value", "Jump Target"})) return;
    BeginRecord();
    PutJumpHead(opcode, Token[3]);
    PutWord(static_cast<uint16_t>(Dec16(Token[1])));
    PutWord(static_cast<uint16_t>(Dec16(Token[2])));
    EndRecord(rec::JumpOnVarNot.size);
}

// Building dE dA dN height width length [p7 [p8]]: a box building, 18 bytes.
void CompileBuilding(uint8_t opcode) {
    if (MissingParameter({"dE", "dA", "dN", "dHeight", "dN-S Width", "dE-W Length"})) return;
    bool hasSeventh = !IsEmpty(Token[7]);
    int16_t seventh = hasSeventh ? Dec16(Token[7]) : 0;
    int16_t eighth = (hasSeventh && !IsEmpty(Token[8])) ? Dec16(Token[8]) : rec::Building.p8Default;
    BeginRecord();
    PutOpcode(opcode);
    PutWord(static_cast<uint16_t>(seventh));
    PutWord(static_cast<uint16_t>(eighth));
    PutTokenTriple(1);
    PutTokenTriple(4);
    EndRecord(rec::Building.size);
}

// RunwayCall: a fixed 10-byte record; words on the line are ignored.
void CompileRunwayCall(uint8_t opcode) {
    BeginRecord();
    PutOpcode(opcode);
    for (uint16_t value : rec::RunwayCall.words) PutWord(value);
    EndRecord(rec::RunwayCall.size);
}

// Binary hex...: one byte per parameter, up to the first word that does not
// begin with a hexadecimal digit; each byte ends as a record of its own, so
// that the bytes before a bad word stay written.
void CompileBinary(uint8_t) {
    BeginRecord();
    for (int i = 1; i < MaxTokens && !IsEmpty(Token[i]); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(Token[i][0]))) {
            FatalError("Syntax error : invalid value %s", Token[i]);
            return;
        }
        PutByte(static_cast<uint8_t>(HexValue(Token[i])));
        EndRecord(1);
    }
}

// RoadMoveTo, RoadMoveTo2, TaxiMoveTo dE dA dN dW: the start of a road or
// taxiway stroke, 10 bytes.
void CompileRoadMoveTo(uint8_t opcode) {
    if (MissingParameter({"delta E", "delta A", "delta N", "delta W"})) return;
    BeginRecord();
    PutOpcode(opcode);
    int16_t east = Dec16(Token[1]), alt = Dec16(Token[2]), north = Dec16(Token[3]);  // read in order
    PutWord(static_cast<uint16_t>(Dec16(Token[4])));
    PutTriple(east, alt, north);
    EndRecord(rec::RoadMoveTo.size);
}
