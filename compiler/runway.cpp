// The runway: the opening statement writes the whole 64-byte record with its
// defaults, and each sub-statement then patches its own field in place. The
// record, its defaults, its word tables and the sub-statements are described
// in records.h.
#include <cstddef>
#include <string>

#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

// The opening statement writes the fields one behind the other, in the
// order of the record's layout.
static_assert(rec::Runway.lat == rec::OpcodeWord.size && rec::Runway.lon == rec::Runway.lat + rec::PlacementLatLength &&
              rec::Runway.alt == rec::Runway.lon + rec::PlacementLonLength &&
              rec::Runway.heading == rec::Runway.alt + rec::PlacementAltLength + 2 &&
              rec::Runway.defaultsAt == rec::Runway.heading + rec::AngleSize);

namespace {

using rec::WordCode;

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
    for (const rec::SideLetter& side : rec::RunwaySides)
        if (*word == side.letter) identifier |= side.bits;
    return identifier;
}

// Field writers: each writes at the current position (the field) the value
// of its line; `value` is the first parameter after the end word, if any.
void PutNumberWord(const char* value) { PutWord(static_cast<uint16_t>(Dec16(value))); }

void PutNumberByte(const char* value) { PutByte(Dec8(value)); }

void PutIdentifier(const char* value) {
    uint8_t identifier = RunwayIdentifier(value);
    CheckRunwayNumber(value, rec::RunwayNumberOf(identifier));
    PutByte(identifier);
}

// Edge lights; CenterLineWord counts only as the fourth word of the line.
void PutEdgeLight(const char* value) {
    int mode = CodeOf(rec::EdgeLightWords, value);
    if (mode < 0) return;                   // unknown mode: field unchanged
    if (Same(Token[3], rec::CenterLineWord)) mode += rec::CenterLineBit;
    PutWord(static_cast<uint16_t>(mode));
}

void PutSurface(const char* value) {
    int surface = CodeOf(rec::SurfaceWords, value);
    if (surface >= 0) PutWord(static_cast<uint16_t>(surface));  // unknown: unchanged
}

// The threshold and its second value, which is 0 when absent.
void PutDisplacedThreshold(const char* value) {
    PutNumberWord(value);
    PutNumberWord(Token[3]);
}

void PutThresholdLights(const char* value) {
    int lights = CodeOf(rec::ThresholdLightWords, value);
    if (lights < 0) return;                 // neither On nor Off: unchanged
    if (Same(Token[3], rec::ReilWord)) lights |= rec::ReilBit;
    PutByte(static_cast<uint8_t>(lights));
}

void PutApproachLights(const char* value) {
    int code = CodeOf(rec::ApproachLightWords, value);
    PutByte(static_cast<uint8_t>(code < 0 ? 0 : code));
}

void PutSlope(const char* value) { ZeroIfRejected(WriteDeg(value), rec::AngleSize); }

// The writer of each kind of field value.
void PutValue(rec::RunwayValue kind, const char* value) {
    switch (kind) {
        case rec::RunwayValue::Word: return PutNumberWord(value);
        case rec::RunwayValue::Byte: return PutNumberByte(value);
        case rec::RunwayValue::Identifier: return PutIdentifier(value);
        case rec::RunwayValue::EdgeLight: return PutEdgeLight(value);
        case rec::RunwayValue::Surface: return PutSurface(value);
        case rec::RunwayValue::Threshold: return PutDisplacedThreshold(value);
        case rec::RunwayValue::ThresholdLights: return PutThresholdLights(value);
        case rec::RunwayValue::ApproachLights: return PutApproachLights(value);
        case rec::RunwayValue::Slope: return PutSlope(value);
    }
}

// Reports the first missing required parameter of a sub-statement; true when
// one is missing.
bool MissingLabels(const rec::RunwayField& statement) {
    if (statement.labels[1] == nullptr) return MissingParameter({statement.labels[0]});
    return MissingParameter({statement.labels[0], statement.labels[1]});
}

}  // namespace

// A sub-statement: patches its field inside the open record.
void CompileRunwayField(uint8_t field) {
    const rec::RunwayField& statement = rec::RunwayFields[field];
    if (MissingLabels(statement)) return;
    bool nearEnd = !statement.selectsEnd || Same(Token[1], rec::NearWord);
    if (statement.selectsEnd && !nearEnd && !Same(Token[1], rec::FarWord))
        Warn(Trap::UnknownWord, Token[0], Token[1], "Near Far");   // any other word is the far end
    SeekOut(OpenPtr + (nearEnd ? statement.nearOffset : statement.farOffset));
    PutValue(statement.value, statement.selectsEnd ? Token[2] : Token[1]);
}

// Runway lat lon alt hdg: writes the whole record with its defaults and opens
// the runway for its sub-statements.
void CompileRunway(uint8_t opcode) {
    if (MissingParameter({"Lat", "Lon", "Alt", "Hdg"})) return;
    OpenCommand = opcode;
    OpenPtr = AbsPtr;
    BeginRecord();
    PutOpcode(opcode);
    ZeroIfRejected(WriteLat(Token[1], rec::PlacementUnit), rec::PlacementLatLength);
    ZeroIfRejected(WriteLon(Token[2], rec::PlacementUnit), rec::PlacementLonLength);
    ZeroIfRejected(WriteAlt(Token[3], rec::PlacementUnit), rec::PlacementAltLength);
    PutWord(0);
    ZeroIfRejected(WriteDeg(Token[4]), rec::AngleSize);
    uint8_t heading[EncodedFieldSize] = {};
    OpenHeading = EncodeDeg(Token[4], heading) < 0 ? 0 : rec::AngleSpan(heading).Low<double>();
    PutBytes(rec::RunwayDefaults, sizeof rec::RunwayDefaults);
    EndRecord(rec::Runway.size);
}

// One line of an open runway: a closing line, or a sub-statement that patches
// its field; never moves AbsPtr.
void CompileRunwayLine() {
    if (Token[0][0] == '/') {
        OpenPtr = 0;
        OpenCommand = 0;
        return;
    }
    static constexpr StatementTable statements(rec::RunwayStatements);
    if (!CompileStatement(statements)) FatalError("Syntax error : %s missing '/' after point def.", Token[0]);
}
