// The second keyword table of the object section and the handlers of its
// drawing and placement commands: texture windows, reference points, rotated
// calls, dot lines, variable jumps, buildings, raw bytes and road strokes.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "keyword_index.h"
#include "vistac.h"

namespace {

// One keyword of the table: the handler gets the row's opcode. Handlers that
// serve one keyword fix their opcode themselves and ignore the argument.
struct ExtendedKeyword {
    const char* keyword;
    uint8_t opcode;
    void (*compile)(uint8_t opcode);
    int uses;                           // parameters, or HandlerCounts
};

// Brightness: the dispatcher reads the value itself; a missing word reads 0.
void CompileBrightness(uint8_t opcode) { PutOpcodeValue(opcode, Dec16(Token[1])); }

// ORDER MATTERS: the dispatcher tries the keywords from the top.
constexpr ExtendedKeyword ExtendedTable[] = {
    {"TextureWindow", 0x27, [](uint8_t) { CompileTextureWindow(); }, 4},
    {"VecPoints", 0x29, CompilePoints, 1},
    {"ShadedPoly", 0x2A, CompilePlanePoly, HandlerCounts},
    {"RefPoint", 0x2F, CompileRefPoint, 5},
    {"Brightness", 0x30, CompileBrightness, 1},
    {"PerspectiveCall", 0x32, CompileJump, 1},
    {"Perspective", 0x76, PutOpcode, 0},
    {"RotatedCall", 0x33, [](uint8_t) { CompileRotatedCall(); }, 4},
    {"DotLine", 0x35, [](uint8_t) { CompileDotLine(); }, 7},
    {"Dot", 0x37, CompileTriple, 3},
    {"ConcavePoly", 0x38, PutOpcode, 0},
    {"JumpOnVarNot", 0x39, [](uint8_t) { CompileJumpOnVarNot(); }, 3},
    {"3DPoly", 0x3E, CompilePlanePoly, HandlerCounts},
    {"ShadowCall", 0x3F, CompileJump, 1},
    {"Runway", 0x44, [](uint8_t) { CompileRunway(); }, 4},
    {"Building", 0x49, [](uint8_t) { CompileBuilding(); }, 8},
    {"ShadedColor", 0x50, CompileColor, 2},
    {"LineColor", 0x51, CompileColor, 2},
    {"SurfaceColor", 0x52, CompileColor, 2},
    {"RunwayCall", 0x74, [](uint8_t) { CompileRunwayCall(); }, 0},
    {"Binary", 0x00, [](uint8_t) { CompileBinary(); }, HandlerCounts},
    {"TexPolyShading", 0x68, CompileTriple, 3},
    {"RoadMoveTo", 0x69, CompileRoadMoveTo, 4},
    {"RoadLineTo", 0x6A, CompileTriple, 3},
    {"RoadMoveTo2", 0x6B, CompileRoadMoveTo, 4},
    {"RoadLineTo2", 0x6C, CompileTriple, 3},
    {"TaxiMoveTo", 0x6E, CompileRoadMoveTo, 4},
    {"TaxiLineTo", 0x6F, CompileTriple, 3},
    {"RefPoint77", 0x77, CompileRefPoint, 5},
};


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

// Looks the command word up in the second keyword table; 1 when it is one of
// its keywords (whatever the handler then reported), 0 otherwise.
int CompileExtendedCommand() {
    static const KeywordIndex index(ExtendedTable);
    const ExtendedKeyword* row = index.Find(Token[0]);
    if (!row) return 0;
    if (OpenCommand != 0) {
        SyntaxError();                      // a drawing state is open
        return 1;
    }
    row->compile(row->opcode);
    if (row->uses != HandlerCounts) CheckExtraWords(row->uses);
    return 1;
}

// TextureWindow vE vA vN range: a plane-polygon head with opcode 0x27 that
// opens a point-number list.
void CompileTextureWindow() {
    if (MissingParameter({"vE", "vA", "vN", "range"})) return;
    AutoVec = 0;                            // no automatic vector for a window
    int16_t east = Dec16(Token[1]), alt = Dec16(Token[2]), north = Dec16(Token[3]);  // read in order
    OpenPlaneList(0x27, east, alt, north, DecValue(Token[4]));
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
    uint16_t fraction = 0;
    uint16_t integer = 0;
    if (scale > 1)
        fraction = TruncatedLow16(65536.0 / scale);
    else
        integer = TruncatedLow16(1.0 / scale);
    int32_t start = AbsPtr;
    SeekOut(start);
    PutWord(opcode);
    PutWord(0);                             // distance, filled by the tag line
    AddJumpRef(start, 2, Token[5]);
    SeekOut(start + 4);
    PutZeros(6);
    PutWord(fraction);
    PutWord(integer);
    ZeroIfRejected(WriteLat(Token[1], "Mu"), 6);
    ZeroIfRejected(WriteLon(Token[2], "Mu"), 6);
    ZeroIfRejected(WriteAlt(Token[3], "Mu"), 4);
    PutZeros(2);
    AbsPtr = start + 32;
}

// RotatedCall x y z tag: a call with three rotation angles, 10 bytes.
void CompileRotatedCall() {
    if (MissingParameter({"x-rotation", "y-rotation", "z-rotation", "call target"})) return;
    int32_t start = AbsPtr;
    SeekOut(start);
    PutWord(0x33);
    PutWord(0);                             // distance, filled by the tag line
    AddJumpRef(start, 2, Token[4]);
    SeekOut(start + 4);
    for (int axis = 1; axis <= 3; ++axis) ZeroIfRejected(WriteDeg(Token[axis]), 2);
    AbsPtr = start + 10;
}

// DotLine from-dE from-dA from-dN to-dE to-dA to-dN dots: 16 bytes.
void CompileDotLine() {
    if (MissingParameter({"from dE", "from dA", "from dN", "to dE", "to dA", "to dN", "dot #"}))
        return;
    SeekOut(AbsPtr);
    PutWord(0x35);
    PutTokenTriple(1);
    PutTokenTriple(4);
    PutWord(static_cast<uint16_t>(Dec16(Token[7])));
    AbsPtr += 16;
}

// JumpOnVarNot type value tag: a jump on a variable's value, 8 bytes.
void CompileJumpOnVarNot() {
    if (MissingParameter({"Var Type", "Var Value", "Jump Target"})) return;
    int32_t start = AbsPtr;
    SeekOut(start);
    PutWord(0x39);
    PutWord(0);                             // distance, filled by the tag line
    AddJumpRef(start, 2, Token[3]);
    SeekOut(start + 4);
    PutWord(static_cast<uint16_t>(Dec16(Token[1])));
    PutWord(static_cast<uint16_t>(Dec16(Token[2])));
    AbsPtr = start + 8;
}

// Building dE dA dN height width length [p7 [p8]]: a box building, 18 bytes.
void CompileBuilding() {
    if (MissingParameter({"dE", "dA", "dN", "dHeight", "dN-S Width", "dE-W Length"})) return;
    bool hasSeventh = !IsEmpty(Token[7]);
    int16_t seventh = hasSeventh ? Dec16(Token[7]) : 0;
    int16_t eighth = (hasSeventh && !IsEmpty(Token[8])) ? Dec16(Token[8]) : 31;
    SeekOut(AbsPtr);
    PutWord(0x49);
    PutWord(static_cast<uint16_t>(seventh));
    PutWord(static_cast<uint16_t>(eighth));
    PutTokenTriple(1);
    PutTokenTriple(4);
    AbsPtr += 18;
}

// RunwayCall: a fixed 10-byte record; words on the line are ignored.
void CompileRunwayCall() {
    SeekOut(AbsPtr);
    for (uint16_t value : {0x74, 10, 24, 13, 70}) PutWord(value);
    AbsPtr += 10;
}

// Binary hex...: one byte per parameter, up to the first word that does not
// begin with a hexadecimal digit.
void CompileBinary() {
    SeekOut(AbsPtr);
    for (int i = 1; i < MaxTokens && !IsEmpty(Token[i]); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(Token[i][0]))) {
            FatalError("Syntax error : invalid value %s", Token[i]);
            return;
        }
        PutByte(static_cast<uint8_t>(HexValue(Token[i])));
        AbsPtr += 1;
    }
}

// RoadMoveTo, RoadMoveTo2, TaxiMoveTo dE dA dN dW: the start of a road or
// taxiway stroke, 10 bytes.
void CompileRoadMoveTo(uint8_t opcode) {
    if (MissingParameter({"delta E", "delta A", "delta N", "delta W"})) return;
    SeekOut(AbsPtr);
    PutWord(opcode);
    int16_t east = Dec16(Token[1]), alt = Dec16(Token[2]), north = Dec16(Token[3]);  // read in order
    PutWord(static_cast<uint16_t>(Dec16(Token[4])));
    PutTriple(east, alt, north);
    AbsPtr += 10;
}
