// The runway: the opening statement writes the whole 64-byte record with its
// defaults, and each sub-statement then patches its own field in place.
#include <cstddef>
#include <string>

#include "vistac.h"

namespace {

constexpr uint8_t RunwayOpcode = 0x44;
constexpr int32_t RunwayLength = 64;
constexpr int32_t NearEnd = 40;             // runway end blocks in the record
constexpr int32_t FarEnd = 52;
constexpr int32_t NearThreshold = 32;       // displaced thresholds
constexpr int32_t FarThreshold = 36;

// Offsets 22 to 63 as the opening statement leaves them.
constexpr uint8_t RunwayDefaults[] = {
    0xE8, 0x03,                             // length 1000
    0x64, 0x00,                             // width 100
    0x1E,                                   // markers 30
    0x00,                                   // identifier
    0x01, 0x00,                             // edge lights on
    0x02, 0x00,                             // asphalt
    0, 0, 0, 0, 0, 0, 0, 0,                 // displaced thresholds
    // near end, then far end: threshold lights on, MALSF, 16 strobes, no VASI
    0x01, 0x02, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
    0x01, 0x02, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
};
static_assert(sizeof RunwayDefaults == RunwayLength - 22);

// A word of a keyword-valued parameter and the code it stands for.
struct WordCode {
    const char* word;
    uint8_t code;
};

constexpr WordCode SurfaceCodes[] = {
    {"Mud", 0}, {"Concrete", 1}, {"Asphalt", 2}, {"Grass", 3},
};
constexpr WordCode EdgeLightCodes[] = {
    {"HIRL", 2}, {"On", 1}, {"Off", 0},
};
constexpr WordCode ThresholdLightCodes[] = {
    {"On", 1}, {"Off", 0},
};
constexpr WordCode ApproachLightCodes[] = {
    {"flash", 1}, {"MALSF", 2}, {"MALSR", 3}, {"ALSF-1", 6},
    {"ALSF-2", 7}, {"running", 8}, {"09", 9}, {"ICAO3", 10},
};

// The code of a word in a word table, or -1 when the table lacks it, which
// is reported as a likely mistake.
template <size_t N>
int CodeOf(const WordCode (&table)[N], const char* word) {
    for (const WordCode& entry : table)
        if (Same(word, entry.word)) return entry.code;
    if (Options.warnings) {
        std::string words;
        for (const WordCode& entry : table) words.append(words.empty() ? "" : " ").append(entry.word);
        Warn(Trap::UnknownWord, Token[0], word, words.c_str());
    }
    return -1;
}

// The identifier byte: the number's low 8 bits, the side letter in bits 6, 7.
uint8_t RunwayIdentifier(const char* word) {
    uint16_t number = 0;
    uint8_t identifier = 0;
    for (; *word >= '0' && *word <= '9'; ++word) {
        number = static_cast<uint16_t>(number * 10u + static_cast<unsigned>(*word - '0'));
        identifier = static_cast<uint8_t>(number);
    }
    if (*word == 'L') identifier |= 0x40;
    if (*word == 'R') identifier |= 0x80;
    if (*word == 'C') identifier |= 0xC0;
    return identifier;
}

// Field writers: each writes at the current position (the field) the value
// of its line; `value` is the first parameter after the end word, if any.
void PutNumberWord(const char* value) { PutWord(static_cast<uint16_t>(Dec16(value))); }

void PutNumberByte(const char* value) { PutByte(Dec8(value)); }

void PutIdentifier(const char* value) { PutByte(RunwayIdentifier(value)); }

// Edge lights; "CenterLine" counts only as the fourth word of the line.
void PutEdgeLight(const char* value) {
    int mode = CodeOf(EdgeLightCodes, value);
    if (mode < 0) return;                   // unknown mode: field unchanged
    if (Same(Token[3], "CenterLine")) mode += 0x40;
    PutWord(static_cast<uint16_t>(mode));
}

void PutSurface(const char* value) {
    int surface = CodeOf(SurfaceCodes, value);
    if (surface >= 0) PutWord(static_cast<uint16_t>(surface));  // unknown: unchanged
}

// The threshold and its second value, which is 0 when absent.
void PutDisplacedThreshold(const char* value) {
    PutNumberWord(value);
    PutNumberWord(Token[3]);
}

void PutThresholdLights(const char* value) {
    int lights = CodeOf(ThresholdLightCodes, value);
    if (lights < 0) return;                 // neither On nor Off: unchanged
    if (Same(Token[3], "REIL")) lights |= 0x40;
    PutByte(static_cast<uint8_t>(lights));
}

void PutApproachLights(const char* value) {
    int code = CodeOf(ApproachLightCodes, value);
    PutByte(static_cast<uint8_t>(code < 0 ? 0 : code));
}

void PutSlope(const char* value) { ZeroIfRejected(WriteDeg(value), 2); }

// One runway sub-statement. End statements take the end word as parameter 1
// and write at the near or far offset; the others have one offset.
struct RunwayStatement {
    const char* keyword;
    bool selectsEnd;
    int uses;                               // parameters of the line
    const char* labels[2];                  // required parameters; "" = no label
    int32_t nearOffset;
    int32_t farOffset;
    void (*put)(const char* value);
};

// ORDER MATTERS: the first equal keyword is carried out.
constexpr RunwayStatement RunwayStatements[] = {
    {"Length", false, 1, {"length"}, 22, 22, PutNumberWord},
    {"Width", false, 1, {"width"}, 24, 24, PutNumberWord},
    {"Markers", false, 1, {""}, 26, 26, PutNumberByte},
    {"ID", false, 1, {""}, 27, 27, PutIdentifier},
    {"EdgeLight", false, 3, {""}, 28, 28, PutEdgeLight},
    {"Surface", false, 1, {""}, 30, 30, PutSurface},
    {"DisplacedThreshold", true, 3, {"near/far", "feet"}, NearThreshold, FarThreshold,
     PutDisplacedThreshold},
    {"ThresholdLights", true, 3, {"near/far", "on/off"}, NearEnd, FarEnd, PutThresholdLights},
    {"ApproachLights", true, 2, {"near/far", "type"}, NearEnd + 1, FarEnd + 1, PutApproachLights},
    {"Strobes", true, 2, {"near/far", "number"}, NearEnd + 2, FarEnd + 2, PutNumberByte},
    {"VASI", true, 2, {"near/far", "# of bars"}, NearEnd + 3, FarEnd + 3, PutNumberByte},
    {"VASISlope", true, 2, {"near/far", "degree"}, NearEnd + 4, FarEnd + 4, PutSlope},
    {"VASIOffsetX", true, 2, {"near/far", "feet"}, NearEnd + 6, FarEnd + 6, PutNumberWord},
    {"VASIOffsetY", true, 2, {"near/far", "feet"}, NearEnd + 8, FarEnd + 8, PutNumberWord},
    {"VASISpace", true, 2, {"near/far", "feet"}, NearEnd + 10, FarEnd + 10, PutNumberWord},
};


// Reports the first missing required parameter of a sub-statement; true when
// one is missing.
bool MissingLabels(const RunwayStatement& statement) {
    if (statement.labels[1] == nullptr) return MissingParameter({statement.labels[0]});
    return MissingParameter({statement.labels[0], statement.labels[1]});
}

// Patches the field of one sub-statement inside the open record.
void CompileRunwayStatement(const RunwayStatement& statement) {
    if (MissingLabels(statement)) return;
    bool nearEnd = !statement.selectsEnd || Same(Token[1], "Near");
    if (statement.selectsEnd && !nearEnd && !Same(Token[1], "Far"))
        Warn(Trap::UnknownWord, Token[0], Token[1], "Near Far");   // any other word is the far end
    SeekOut(OpenPtr + (nearEnd ? statement.nearOffset : statement.farOffset));
    statement.put(statement.selectsEnd ? Token[2] : Token[1]);
    CheckExtraWords(statement.uses);
}

}  // namespace

// Runway lat lon alt hdg: writes the whole record with its defaults and opens
// the runway for its sub-statements.
void CompileRunway() {
    if (MissingParameter({"Lat", "Lon", "Alt", "Hdg"})) return;
    OpenCommand = RunwayOpcode;
    OpenPtr = AbsPtr;
    SeekOut(AbsPtr);
    PutWord(RunwayOpcode);
    ZeroIfRejected(WriteLat(Token[1], "Mu"), 6);
    ZeroIfRejected(WriteLon(Token[2], "Mu"), 6);
    ZeroIfRejected(WriteAlt(Token[3], "Mu"), 4);
    PutWord(0);
    ZeroIfRejected(WriteDeg(Token[4]), 2);
    PutBytes(RunwayDefaults, sizeof RunwayDefaults);
    AbsPtr += RunwayLength;
}

// One line of an open runway: a closing line, or a sub-statement that patches
// its field; never moves AbsPtr.
void CompileRunwayLine() {
    if (Token[0][0] == '/') {
        OpenPtr = 0;
        OpenCommand = 0;
        return;
    }
    for (const RunwayStatement& statement : RunwayStatements) {
        if (Same(Token[0], statement.keyword)) return CompileRunwayStatement(statement);
    }
    FatalError("Syntax error : %s missing '/' after point def.", Token[0]);
}
