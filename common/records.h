// The records of an FS5 scenery file and the statements that write them,
// described once: the compiler writes every record from here, and the
// reader reads them back from here. For each record: its keyword, opcode,
// size and fields (offset, width, unit, default), its word tables, and for
// each keyword the drawing states that take it, the state it enters, the
// number of parameters it uses and the routine that compiles it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "vistac.h"

namespace rec {

// ---- Encoded fields ------------------------------------------------------------
// Positions, altitudes and angles are fields cut from one 48-bit fixed-point
// value: a 32-bit whole part above a 16-bit fraction word. A unit code picks
// the lowest bit written and the number of bytes.
constexpr double LatScaleIu = 55565.277;         // "Iu" and "I2" units per degree of latitude
constexpr double LatScaleDu = 14224710.912;      // "Du" units per degree of latitude
constexpr double LatScaleMetres = 111130.55;     // "Lm" and "Mu": metres per degree of latitude
constexpr double LonScale = 11930464.71111;      // units per degree east; one turn is close to 2^32
constexpr double MetreScale = 65536.0;           // altitude units per metre
constexpr double FootScale = 19660.8;            // altitude units per foot
constexpr double AngleScale = 182.0444444444;    // angle units per degree; one turn is close to 65536

// Where a unit code's field lies in the 48-bit value, and the whole units
// of its measure: per degree for positions and angles, per metre for
// altitudes.
struct UnitCode {
    const char* unit;
    int lowBit;                         // first bit written
    int length;                         // bytes written
    double scale;
};

// Latitude fields: whole units of the scale, "Mu" with 16 fraction bits.
inline constexpr UnitCode LatUnits[] = {
    {"Iu", 16, 3, LatScaleIu},
    {"I2", 24, 2, LatScaleIu},
    {"Du", 16, 4, LatScaleDu},
    {"Lm", 16, 4, LatScaleMetres},
    {"Mu", 0, 6, LatScaleMetres},
};

// Longitude fields: one scale.
inline constexpr UnitCode LonUnits[] = {
    {"Iu", 24, 3, LonScale},
    {"I2", 32, 2, LonScale},
    {"Du", 16, 4, LonScale},
    {"Lm", 16, 4, LonScale},
    {"Mu", 0, 6, LonScale},
};

// Altitude fields; the whole part is the sum in altitude units.
inline constexpr UnitCode AltUnits[] = {
    {"Iu", 32, 2, MetreScale},
    {"Du", 24, 4, MetreScale},
    {"Mu", 16, 4, MetreScale},
};

constexpr int32_t AngleSize = 2;        // an angle field
// An angle field: the low 16 bits of the whole part.
inline constexpr UnitCode AngleUnit = {"", 16, AngleSize, AngleScale};

// The row of a unit code, or null when the table has none.
template <size_t N>
constexpr const UnitCode* FindUnit(const UnitCode (&table)[N], const char* unit) {
    for (const UnitCode& row : table)
        if (Same(unit, row.unit)) return &row;
    return nullptr;
}

// ---- Decoding encoded fields ---------------------------------------------------
// The inverse of the field storage: the bytes of a field stand for the
// 48-bit values [value, value + step), counted in fraction units (1/65536
// of a whole unit). The bits below the field's are unknown; the bits above
// it repeat a latitude's sign, else are 0. Each reader takes from the span
// the value it needs.
constexpr int FractionBits = 16;
constexpr int64_t FractionOne = int64_t{1} << FractionBits;
constexpr int ValueBits = 48;

// The values whose truncation toward zero is one of the whole parts
// [low, high): (from, to) in whole units, for the source texts of a field.
struct Truncated {
    long double from;
    long double to;
};
constexpr Truncated TruncationOf(int64_t low, int64_t high) {
    // Truncation folds (-1, 1) onto 0.
    return {low > 0 ? static_cast<long double>(low) : low - 1.0L,
            high - 1 >= 0 ? static_cast<long double>(high) : high - 1.0L};
}

// The values a field stands for, and the scale of its measure.
struct FieldSpan {
    int64_t value = 0;                  // the lowest value, in fraction units
    int64_t step = FractionOne;
    double scale = 1;                   // whole units per degree or metre
    bool beyond = false;                // bits above the 48-bit value are set: no encoder writes them

    uint16_t Fraction() const { return static_cast<uint16_t>(value & (FractionOne - 1)); }
    // The whole parts (the encoder's truncated values) it stands for: [WholeLow, WholeHigh).
    int64_t WholeLow() const { return value >> FractionBits; }
    int64_t WholeHigh() const { return (value + step + FractionOne - 1) >> FractionBits; }
    // The values whose truncation toward zero is one of those whole parts.
    Truncated Sources() const { return TruncationOf(WholeLow(), WholeHigh()); }
    // The lowest value and the middle in degrees or metres, worked out in `Real`.
    template <typename Real>
    Real Low() const {
        return static_cast<Real>(value) / static_cast<Real>(FractionOne) / static_cast<Real>(scale);
    }
    template <typename Real>
    Real Middle() const {
        return static_cast<Real>(value + step / 2) / static_cast<Real>(FractionOne) / static_cast<Real>(scale);
    }
};

// The span of the `code.length` bytes of a field at `bytes`; `sign` when
// the field's top bit is a latitude's sign.
constexpr FieldSpan DecodeField(const UnitCode& code, const uint8_t* bytes, bool sign) {
    uint64_t bits = 0;
    for (int i = 0; i < code.length; ++i) bits |= uint64_t{bytes[i]} << (8 * i);
    int inside = ValueBits - code.lowBit < 8 * code.length ? ValueBits - code.lowBit : 8 * code.length;
    FieldSpan span;
    span.beyond = (bits >> inside) != 0;
    bits &= (uint64_t{1} << inside) - 1;
    uint64_t top = uint64_t{1} << (inside - 1);
    if (sign && (bits & top)) bits |= ~((top << 1) - 1);
    span.value = static_cast<int64_t>(bits << code.lowBit);
    span.step = int64_t{1} << code.lowBit;
    span.scale = code.scale;
    return span;
}

// A unit code's row, or for one the table lacks the 4-byte whole part of
// `fallback`.
template <size_t N>
const UnitCode& UnitRow(const UnitCode (&table)[N], const char* unit, const char* fallback) {
    const UnitCode* row = FindUnit(table, unit);
    return row ? *row : *FindUnit(table, fallback);
}

// Latitudes (degrees north), longitudes (degrees east), altitudes (metres)
// and angles (degrees) of a unit code's field.
inline FieldSpan LatSpan(const uint8_t* bytes, const char* unit) {
    return DecodeField(UnitRow(LatUnits, unit, "Lm"), bytes, true);
}
inline FieldSpan LonSpan(const uint8_t* bytes, const char* unit) {
    return DecodeField(UnitRow(LonUnits, unit, "Du"), bytes, false);
}
inline FieldSpan AltSpan(const uint8_t* bytes, const char* unit) {
    return DecodeField(UnitRow(AltUnits, unit, "Mu"), bytes, false);
}
constexpr FieldSpan AngleSpan(const uint8_t* bytes) { return DecodeField(AngleUnit, bytes, false); }

// The scale pair of a reference point holds the scale's reciprocal in 16.16
// fixed point: the fraction F for a scale above 1, else the integer I.
constexpr double ScaleFractionUnit = 65536.0;  // F and I are 65536 / (65536 I + F) = the scale

// The reciprocals a scale pair stands for, [low, high) in fraction units:
// an integer stands for a whole reciprocal's span, a fraction for 1/65536.
struct ScaleSpan {
    double low;
    double high;

    // The scale of a reciprocal; 0 for none.
    static double ScaleAt(double reciprocal) { return reciprocal == 0 ? 0 : ScaleFractionUnit / reciprocal; }
    double Largest() const { return ScaleAt(low); }
    double Middle() const { return ScaleAt((low + high) / 2); }
};
constexpr ScaleSpan DecodeScale(uint16_t fraction, uint16_t integer) {
    double low = integer * ScaleFractionUnit + fraction;
    return {low, low + (integer != 0 ? ScaleFractionUnit : 1)};
}

// ---- The file header ---------------------------------------------------------
constexpr int32_t HeaderSize = 128;     // then the banner, then the sections
constexpr int32_t IdOffset = 0;         // the identifier word

// A bound of the area the scenery covers.
struct Bound {
    const char* keyword;
    int32_t offset;
    bool latitude;                      // else a longitude
    const char* unit;                   // encoder unit code of the field
};
inline constexpr Bound Bounds[] = {
    {"MaxNorth", 2, true, "Lm"},
    {"MinNorth", 6, true, "Lm"},
    {"MaxEast", 10, false, "Du"},
    {"MinEast", 14, false, "Du"},
};

// Header offset of the 4-byte file position of a section.
constexpr int32_t SectionSlot(int section) {
    if (section == 0) return 18;
    if (section <= 15) return 22 + 4 * section;
    return 38 + 4 * section;
}

// The sections that are compiled from statements; any other section is
// copied from a compiled file.
constexpr int ObjectSectionNumber = 9;  // objects, by bands of latitude
constexpr int AreaSectionNumber = 11;   // areas, by name
constexpr bool IsBlockSection(int section) { return section >= 1 && section <= 6; }

// ---- Range lists ---------------------------------------------------------------
// A range entry of a section's list: its opcode, its size and where the
// position of its object lies, relative to the section's start.
struct RangeEntry {
    uint8_t opcode;
    int32_t size;
    int32_t pointer;
};

// Section 9: a band of two latitudes.
inline constexpr RangeEntry LatRange = {0x15, 9, 5};
constexpr int32_t LatRangeFirst = 1;    // the two latitudes, unit "I2"
constexpr int32_t LatRangeSecond = 3;
inline constexpr const char* LatRangeUnit = "I2";

// Sections 1 to 6: a band by its number.
inline constexpr RangeEntry BlockRange = {0x16, 7, 3};
constexpr int32_t BlockRangeValue = 1;  // 16 bits

// Section 11: an area by its name, which follows the head.
inline constexpr RangeEntry AreaEntry = {0x01, 7, 3};
constexpr int32_t AreaLengthOffset = 1; // 16-bit length of the entry

// ---- Area and block records --------------------------------------------------
// The Setup record of an area object; a Description rewrites its length and
// its text.
struct SetupLayout {
    uint8_t opcode = 0x03;
    int32_t size = 37;
    int32_t length = 1;                 // 16-bit length of the record
    int32_t lat = 3, lon = 7, alt = 11; // 4 bytes each, unit "Du"
    int32_t heading = 15;               // 2 bytes
    int32_t text = 27;                  // NUL-terminated text
    const char* unit = "Du";
    const char* defaultText = "undefined";
};
inline constexpr SetupLayout Setup{};

// A Block record of sections 1 to 6.
struct BlockLayout {
    uint8_t opcode = 0x04;
    int32_t size = 10;
    int32_t lonUnit = 1;                // 16 bits, decimal
    int32_t selector2 = 3, selector3 = 4;  // a byte each, hexadecimal
    int32_t type = 5;                   // 16 bits, hexadecimal
    int32_t alt = 8;                    // 16 bits, decimal; the byte at 7 is 0
};
inline constexpr BlockLayout Block{};

// ---- Object section: drawing states --------------------------------------------
// OpenCommand holds one of these while a drawing is open.
constexpr uint8_t Idle = 0;
constexpr uint8_t SurfaceState = 5;     // after Surface: MoveToPt only
constexpr uint8_t LineState = 7;        // after MoveTo: LineTo until EndLine
constexpr uint8_t DrawState = 16;       // after MoveToPt: DrawToPt until EndDraw

// The states a keyword is taken in, as a set of bits.
constexpr unsigned InIdle = 1;
constexpr unsigned InSurface = 2;
constexpr unsigned InLine = 4;
constexpr unsigned InDraw = 8;
constexpr unsigned AnyState = ~0u;      // statements outside the object tables

// The bit of a drawing state; 0 for any other OpenCommand (an open list or
// runway), which no keyword of the object tables is taken in.
constexpr unsigned StateBit(int state) {
    switch (state) {
        case Idle: return InIdle;
        case SurfaceState: return InSurface;
        case LineState: return InLine;
        case DrawState: return InDraw;
        default: return 0;
    }
}

constexpr int KeepState = -1;           // the statement leaves OpenCommand alone
constexpr int VariesInSize = -1;        // the record's size follows from its words

// ---- Object section: record layouts ----------------------------------------------
// One layout per record: its size (or its head's, for a list that entries
// follow), the offsets of its fields from the record's first byte and their
// defaults; the opcode where one keyword alone writes the record, else the
// statement rows give it. Values are 16-bit little-endian unless said
// otherwise; a point is East, altitude, North. Most records open with the
// opcode word: the opcode and a 0 byte.

// The bytes of a field of a unit code, from its unit table; 0 when the
// table lacks the code.
template <size_t N>
constexpr int32_t UnitLength(const UnitCode (&table)[N], const char* unit) {
    for (const UnitCode& row : table)   // no row pointer: the sanitizers forbid testing one at compile time
        if (Same(unit, row.unit)) return row.length;
    return 0;
}

// The unit code of the positions and altitudes of RefPoint and Runway, and
// the bytes of each of those fields.
inline constexpr const char* PlacementUnit = "Mu";
constexpr int32_t PlacementLatLength = UnitLength(LatUnits, PlacementUnit);
constexpr int32_t PlacementLonLength = UnitLength(LonUnits, PlacementUnit);
constexpr int32_t PlacementAltLength = UnitLength(AltUnits, PlacementUnit);

// Stop: a single 0 byte.
struct StopLayout {
    uint8_t opcode = 0x00;
    int32_t size = 1;
};
inline constexpr StopLayout Stop{};

// The opcode word alone: Surface, EndSurface, Return and the others.
struct OpcodeWordLayout {
    int32_t size = 2;
};
inline constexpr OpcodeWordLayout OpcodeWord{};

// The opcode word and one value: MoveToPt, DrawToPt, Brightness.
struct ValueLayout {
    int32_t size = 4;
    int32_t value = 2;
};
inline constexpr ValueLayout Value{};

// The opcode word and three values: MoveTo, LineTo, Dot and the others.
struct TripleLayout {
    int32_t size = 8;
    int32_t values = 2;
};
inline constexpr TripleLayout Triple{};

// ShadedColor, LineColor, SurfaceColor: the colour byte, then the second byte.
struct ColorLayout {
    int32_t size = 4;
    int32_t color = 2;
};
inline constexpr ColorLayout Color{};

// The head of every jump but FarJump: the opcode word and the distance to
// the jump target; Jump and the calls are the head alone, the other
// jumping records have their own values behind it.
struct JumpLayout {
    int32_t size = 4;
    int32_t distance = 2;
    int32_t values = 4;                 // a jump's own values follow its head
};
inline constexpr JumpLayout Jump{};

// FarJump: the opcode byte, the position, the range and the distance.
struct FarJumpLayout {
    int32_t size = 12;
    int32_t lat = 1;                    // unit latUnit
    int32_t lon = 5;                    // unit lonUnit
    const char* latUnit = "Lm";
    const char* lonUnit = "Du";
    int32_t range = 9;                  // a byte: the range in units of FarJumpKmPerUnit
    int32_t distance = 10;              // to the jump target
};
inline constexpr FarJumpLayout FarJump{};

// A 12-byte name field: eight name characters, '.', three extension
// characters, blanks where unused.
constexpr int32_t NameFieldSize = 12;
constexpr int32_t NameFieldDot = 8;
constexpr int32_t NameFieldExtension = 9;

// Bitmap name [p2] [p3] [p4]: the opcode word, a 0 word, p2, p4, p3, the
// name field, a 0 word.
struct BitmapLayout {
    uint8_t opcode = 0x18;
    int32_t size = 24;
    int32_t p2 = 4, p4 = 6, p3 = 8;
    int32_t name = 10;
    int16_t p4Default = 1;              // p2 and p3 default to 0
};
inline constexpr BitmapLayout Bitmap{};

// Palette name: the opcode word, the name field, a 0 word.
struct PaletteLayout {
    uint8_t opcode = 0x19;
    int32_t size = 16;
    int32_t name = 2;
};
inline constexpr PaletteLayout Palette{};

// A point of a list or a record: East, altitude, North.
struct PointLayout {
    int32_t size = 6;
    int32_t east = 0, alt = 2, north = 4;
};
inline constexpr PointLayout Point{};

// Points and VecPoints: the first point number and the count, then the
// entries, each a point (VecPoints: and its vector).
struct PointListLayout {
    int32_t head = 6;
    int32_t first = 2;
    int32_t count = 4;
    int32_t pointEntry = Point.size;
    int32_t vecPointEntry = 2 * Point.size;   // a point and its vector
};
inline constexpr PointListLayout PointList{};

// Polygon heads: the count, then VecPoly's centre and vector or a plane
// polygon's vector and 32-bit distance (TextureWindow: its range); then the
// entries, point numbers (TexPoly: and bitmap X, Y).
struct PolyLayout {
    int32_t count = 2;
    int32_t fields = 4;                 // behind the count: the centre or the vector
    int32_t vecPolyVector = 10;         // behind VecPoly's centre
    int32_t vecPolyHead = 16;
    int32_t planeDistance = 10;
    int32_t planeHead = 14;             // TexPoly, ShadedPoly, 3DPoly, TextureWindow
    int32_t pointNumberEntry = 2;
    int32_t texPointEntry = 6;          // point number, bitmap X, Y
};
inline constexpr PolyLayout Poly{};

// VarRangeJump type min max tag: the jump head, then the three values.
struct VarRangeJumpLayout {
    uint8_t opcode = 0x24;
    int32_t size = 10;
};
inline constexpr VarRangeJumpLayout VarRangeJump{};

// VecRangeJump vE vA vN range tag: the jump head, the vector, the range.
struct VecRangeJumpLayout {
    uint8_t opcode = 0x25;
    int32_t size = 14;
    int32_t range = 10;                 // 32 bits, behind the vector
};
inline constexpr VecRangeJumpLayout VecRangeJump{};

// SetVar var value.
struct SetVarLayout {
    uint8_t opcode = 0x26;
    int32_t size = 6;
    int32_t var = 2;
    int32_t value = 4;
};
inline constexpr SetVarLayout SetVar{};

// RefPoint, RefPoint77 lat lon alt scale tag: the jump head, zeros, the
// scale pair, the position and the altitude (unit PlacementUnit), zeros.
struct RefPointLayout {
    int32_t size = 32;
    int32_t scale = 10;                 // 16-bit fraction F, then the integer I
    int32_t lat = 14, lon = 20, alt = 26;
};
inline constexpr RefPointLayout RefPoint{};

// RotatedCall x y z tag: the jump head and three angles.
struct RotatedCallLayout {
    uint8_t opcode = 0x33;
    int32_t size = 10;
};
inline constexpr RotatedCallLayout RotatedCall{};

// DotLine: the two points and the number of dots.
struct DotLineLayout {
    uint8_t opcode = 0x35;
    int32_t size = 16;
    int32_t from = 2, to = 8;
    int32_t dots = 14;
};
inline constexpr DotLineLayout DotLine{};

// JumpOnVarNot type value tag: the jump head, the type and the value.
struct JumpOnVarNotLayout {
    uint8_t opcode = 0x39;
    int32_t size = 8;
};
inline constexpr JumpOnVarNotLayout JumpOnVarNot{};

// Building dE dA dN height width length [p7 [p8]]: p7 and p8 come first.
struct BuildingLayout {
    uint8_t opcode = 0x49;
    int32_t size = 18;
    int32_t p7 = 2, p8 = 4;
    int32_t box = 6;                    // the point, then height, width, length
    int32_t height = 12;
    int32_t width = 14;                 // north-south
    int32_t length = 16;                // east-west
    int16_t p8Default = 31;             // p7 defaults to 0
};
inline constexpr BuildingLayout Building{};

// RunwayCall: the opcode word and four fixed words.
struct RunwayCallLayout {
    uint8_t opcode = 0x74;
    int32_t size = 10;
    uint16_t words[4] = {10, 24, 13, 70};   // behind the opcode word, always these
};
inline constexpr RunwayCallLayout RunwayCall{};

// RoadMoveTo, RoadMoveTo2, TaxiMoveTo dE dA dN dW: the width comes first.
struct RoadMoveToLayout {
    int32_t size = 10;
    int32_t width = 2;
    int32_t point = 4;
};
inline constexpr RoadMoveToLayout RoadMoveTo{};

// Runway lat lon alt hdg: the record the Runway statement writes whole;
// each sub-statement then patches its own field in it.
struct RunwayLayout {
    uint8_t opcode = 0x44;
    int32_t size = 64;
    int32_t lat = 2, lon = 8, alt = 14; // unit PlacementUnit
    int32_t heading = 20;               // after 2 zero bytes at 18
    int32_t defaultsAt = 22;            // the fields the sub-statements patch
    int32_t length = 22, width = 24;    // 2 bytes each, feet
    int32_t identifier = 27;            // the number and side letter
    int32_t surface = 30;               // 2 bytes, SurfaceWords
};
inline constexpr RunwayLayout Runway{};

// ---- Statements ------------------------------------------------------------------
// One keyword of a statement table, in the order the tables are tried.
struct Statement {
    const char* keyword;
    void (*compile)(uint8_t opcode);    // null: the keyword writes nothing
    uint8_t opcode = 0;                 // given to `compile`; for the object tables the record's
    int32_t size = 0;                   // bytes written, or of the list's head; VariesInSize
    int32_t entry = 0;                  // bytes per entry of the list the statement opens
    int uses = HandlerCounts;           // parameters the statement uses
    unsigned accepts = AnyState;        // drawing states that take it
    int enters = KeepState;             // drawing state it enters before `compile` runs
    void (*continuation)() = nullptr;   // the lines of the list or runway it opens
    bool tagLine = false;               // stands for every word that begins with ':'
};

// The top-level statements, which fill the header and open the sections.
inline constexpr Statement TopLevel[] = {
    {"ID", CompileId, 0, 2, 0, 1},
    {"MaxNorth", CompileBound, 0, 4, 0, 1},
    {"MinNorth", CompileBound, 1, 4, 0, 1},
    {"MaxEast", CompileBound, 2, 4, 0, 1},
    {"MinEast", CompileBound, 3, 4, 0, 1},
    {"Section", CompileSection, 0, 4, 0, 2},
};

// The structure of section 9: its range list, its range objects and its end.
inline constexpr Statement ObjectSection[] = {
    {"LatRange", [](uint8_t) { CompileLatRange(); }, LatRange.opcode, LatRange.size, 0, 2},
    {"EndSec", [](uint8_t) { CompileRangeEndSec(); }, 0, 0, 0, 0},
    {"EOR", [](uint8_t) { CompileRangeEor(); }, 0, 1, 0, 0},
    {":", [](uint8_t) { CompileRangeObject(); }, 0, 0, 0, 0},
};

// The first keyword table of the object section. ORDER: the dispatcher
// tries the rows from the top.
inline constexpr Statement FirstTable[] = {
    {"Stop", [](uint8_t) { CompileStop(); }, Stop.opcode, Stop.size, 0, 0, InIdle},
    {"FarJump", [](uint8_t) { CompileFarJump(); }, 0x00, FarJump.size, 0, 4, InIdle},
    {"FarJump05", CompileFarJumpFixed, 0x05, FarJump.size, 0, 4, InIdle},
    {"FarJump08", CompileFarJumpFixed, 0x08, FarJump.size, 0, 4, InIdle},
    {"FarJump0B", CompileFarJumpFixed, 0x0B, FarJump.size, 0, 4, InIdle},
    {":", [](uint8_t) { DefineJumpTag(Token[0]); }, 0x00, 0, 0, 0, InIdle, KeepState, nullptr, true},
    {"Surface", CompileOpcode, 0x05, OpcodeWord.size, 0, 0, InIdle, SurfaceState},
    {"MoveTo", CompileTriple, 0x06, Triple.size, 0, 3, InIdle, LineState},
    {"LineTo", CompileTriple, 0x07, Triple.size, 0, 3, InLine},
    {"EndLine", nullptr, 0x00, 0, 0, 0, InLine, Idle},
    {"EndSurface", CompileOpcode, 0x08, OpcodeWord.size, 0, 0, InDraw, Idle},
    {"Jump", CompileJump, 0x0D, Jump.size, 0, 1, InIdle},
    {"MoveToPt", CompilePointRef, 0x0F, Value.size, 0, 1, InIdle | InSurface, DrawState},
    {"DrawToPt", CompilePointRef, 0x10, Value.size, 0, 1, InDraw},
    {"EndDraw", nullptr, 0x00, 0, 0, 0, InDraw, Idle},
    {"Call16", CompileJump, 0x16, Jump.size, 0, 1, InIdle},
    {"Bitmap", CompileBitmap, Bitmap.opcode, Bitmap.size, 0, 4, InIdle},
    {"Palette", CompilePalette, Palette.opcode, Palette.size, 0, 1, InIdle},
    {"Points", CompilePoints, 0x1A, PointList.head, PointList.pointEntry, 1, InIdle, KeepState, CompilePointLine},
    {"VecPoly", CompileVecPoly, 0x1D, Poly.vecPolyHead, Poly.pointNumberEntry, HandlerCounts, InIdle, KeepState, CompilePolyLine},
    {"TexPoly", CompilePlanePoly, 0x20, Poly.planeHead, Poly.texPointEntry, HandlerCounts, InIdle, KeepState, CompileTexPointLine},
    {"TexPoly7a", CompilePlanePoly, 0x7A, Poly.planeHead, Poly.texPointEntry, HandlerCounts, InIdle, KeepState, CompileTexPointLine},
    {"Return", CompileOpcode, 0x22, OpcodeWord.size, 0, 0, InIdle},
    {"Call", CompileJump, 0x23, Jump.size, 0, 1, InIdle},
    {"VarRangeJump", CompileVarRangeJump, VarRangeJump.opcode, VarRangeJump.size, 0, 4, InIdle},
    {"VecRangeJump", CompileVecRangeJump, VecRangeJump.opcode, VecRangeJump.size, 0, 5, InIdle},
    {"SetVar", CompileSetVar, SetVar.opcode, SetVar.size, 0, 2, InIdle},
    {"Link", CompileLink, 0x00, VariesInSize, 0, 1, InIdle},
};

// The second keyword table, tried for every word the first does not know;
// its keywords are taken only while no drawing is open. ORDER MATTERS.
inline constexpr Statement SecondTable[] = {
    {"TextureWindow", CompileTextureWindow, 0x27, Poly.planeHead, Poly.pointNumberEntry, 4, InIdle, KeepState, CompilePolyLine},
    {"VecPoints", CompilePoints, 0x29, PointList.head, PointList.vecPointEntry, 1, InIdle, KeepState, CompileVecPointLine},
    {"ShadedPoly", CompilePlanePoly, 0x2A, Poly.planeHead, Poly.pointNumberEntry, HandlerCounts, InIdle, KeepState, CompilePolyLine},
    {"RefPoint", CompileRefPoint, 0x2F, RefPoint.size, 0, 5, InIdle},
    {"Brightness", CompileBrightness, 0x30, Value.size, 0, 1, InIdle},
    {"PerspectiveCall", CompileJump, 0x32, Jump.size, 0, 1, InIdle},
    {"Perspective", CompileOpcode, 0x76, OpcodeWord.size, 0, 0, InIdle},
    {"RotatedCall", CompileRotatedCall, RotatedCall.opcode, RotatedCall.size, 0, 4, InIdle},
    {"DotLine", CompileDotLine, DotLine.opcode, DotLine.size, 0, 7, InIdle},
    {"Dot", CompileTriple, 0x37, Triple.size, 0, 3, InIdle},
    {"ConcavePoly", CompileOpcode, 0x38, OpcodeWord.size, 0, 0, InIdle},
    {"JumpOnVarNot", CompileJumpOnVarNot, JumpOnVarNot.opcode, JumpOnVarNot.size, 0, 3, InIdle},
    {"3DPoly", CompilePlanePoly, 0x3E, Poly.planeHead, Poly.pointNumberEntry, HandlerCounts, InIdle, KeepState, CompilePolyLine},
    {"ShadowCall", CompileJump, 0x3F, Jump.size, 0, 1, InIdle},
    {"Runway", CompileRunway, Runway.opcode, Runway.size, 0, 4, InIdle, KeepState, CompileRunwayLine},
    {"Building", CompileBuilding, Building.opcode, Building.size, 0, 8, InIdle},
    {"ShadedColor", CompileColor, 0x50, Color.size, 0, 2, InIdle},
    {"LineColor", CompileColor, 0x51, Color.size, 0, 2, InIdle},
    {"SurfaceColor", CompileColor, 0x52, Color.size, 0, 2, InIdle},
    {"RunwayCall", CompileRunwayCall, RunwayCall.opcode, RunwayCall.size, 0, 0, InIdle},
    {"Binary", CompileBinary, 0x00, VariesInSize, 0, HandlerCounts, InIdle},
    {"TexPolyShading", CompileTriple, 0x68, Triple.size, 0, 3, InIdle},
    {"RoadMoveTo", CompileRoadMoveTo, 0x69, RoadMoveTo.size, 0, 4, InIdle},
    {"RoadLineTo", CompileTriple, 0x6A, Triple.size, 0, 3, InIdle},
    {"RoadMoveTo2", CompileRoadMoveTo, 0x6B, RoadMoveTo.size, 0, 4, InIdle},
    {"RoadLineTo2", CompileTriple, 0x6C, Triple.size, 0, 3, InIdle},
    {"TaxiMoveTo", CompileRoadMoveTo, 0x6E, RoadMoveTo.size, 0, 4, InIdle},
    {"TaxiLineTo", CompileTriple, 0x6F, Triple.size, 0, 3, InIdle},
    {"RefPoint77", CompileRefPoint, 0x77, RefPoint.size, 0, 5, InIdle},
};

// The area section (section 11).
inline constexpr Statement AreaSection[] = {
    {"Area", [](uint8_t) { CompileArea(); }, AreaEntry.opcode, VariesInSize, 0, HandlerCounts},  // the rest of the line
    {"EndArea", [](uint8_t) { CompileEndArea(); }, 0, 1, 0, 0},
    {"EOR", [](uint8_t) { CompileAreaEor(); }, 0, 1, 0, 0},
    {":", [](uint8_t) { CompileAreaObject(); }, 0, 0, 0, 0},
    {"Setup", [](uint8_t) { CompileSetup(); }, Setup.opcode, Setup.size, 0, 4},
    {"Description", [](uint8_t) { CompileDescription(); }, 0, VariesInSize, 0, HandlerCounts},
};

// The block sections (sections 1 to 6).
inline constexpr Statement BlockSection[] = {
    {"LatRange", [](uint8_t) { CompileBlockLatRange(); }, BlockRange.opcode, BlockRange.size, 0, 1},
    {"EndSec", [](uint8_t) { CompileRangeEndSec(); }, 0, 0, 0, 0},
    {"EOR", [](uint8_t) { CompileRangeEor(); }, 0, 1, 0, 0},
    {":", [](uint8_t) { OpenRangeObject("LatRange"); }, 0, 0, 0, 0},
    {"Block", [](uint8_t) { CompileBlock(); }, Block.opcode, Block.size, 0, 5},
};

// ---- FarJump --------------------------------------------------------------------
constexpr int FarJumpKmPerUnit = 2;     // the range byte holds half the range in km
constexpr int16_t MaxFarRange = 255;    // km

// The opcode of a range in km: its class.
struct RangeClass {
    uint8_t opcode;
    int16_t fromKm;                     // the class's smallest range
};
inline constexpr RangeClass FarJumpClasses[] = {{0x0B, 70}, {0x08, 23}, {0x05, -32768}};
constexpr uint8_t FarJumpOpcode(int range) {
    for (const RangeClass& c : FarJumpClasses)
        if (range >= c.fromKm) return c.opcode;
    return FarJumpClasses[std::size(FarJumpClasses) - 1].opcode;
}

// ---- Runway ---------------------------------------------------------------------------
// The fields of the Runway record that its sub-statements patch.
constexpr int32_t NearEnd = 40;         // the runway end blocks, 12 bytes each
constexpr int32_t FarEnd = 52;
constexpr int32_t NearThreshold = 32;   // the displaced thresholds, 4 bytes each
constexpr int32_t FarThreshold = 36;

// Offsets 22 to 63 as the opening statement leaves them.
inline constexpr uint8_t RunwayDefaults[] = {
    0xE8, 0x03,                         // length 1000
    0x64, 0x00,                         // width 100
    0x1E,                               // markers 30
    0x00,                               // identifier
    0x01, 0x00,                         // edge lights on
    0x02, 0x00,                         // asphalt
    0, 0, 0, 0, 0, 0, 0, 0,             // displaced thresholds
    // near end, then far end: threshold lights on, MALSF, 16 strobes, no VASI
    0x01, 0x02, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
    0x01, 0x02, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
};
static_assert(Runway.size == Runway.defaultsAt + static_cast<int32_t>(sizeof RunwayDefaults));

// A word of a keyword-valued parameter and the code it stands for.
struct WordCode {
    const char* word;
    uint8_t code;
};
inline constexpr WordCode SurfaceWords[] = {{"Mud", 0}, {"Concrete", 1}, {"Asphalt", 2}, {"Grass", 3}};
inline constexpr WordCode EdgeLightWords[] = {{"HIRL", 2}, {"On", 1}, {"Off", 0}};
// The identifier byte: the number, and its side letter in the top two bits.
constexpr uint8_t LeftSide = 0x40;
constexpr uint8_t RightSide = 0x80;
constexpr uint8_t CentreSide = 0xC0;
constexpr uint8_t SideBits = 0xC0;
struct SideLetter {
    char letter;
    uint8_t bits;
};
inline constexpr SideLetter RunwaySides[] = {{'L', LeftSide}, {'R', RightSide}, {'C', CentreSide}};
// The side letter of an identifier byte, or 0 for none.
constexpr char RunwaySideOf(uint8_t identifier) {
    for (const SideLetter& side : RunwaySides)
        if ((identifier & SideBits) == side.bits) return side.letter;
    return 0;
}
// The number of an identifier byte: the low six bits when a side letter
// takes the top two.
constexpr int RunwayNumberOf(uint8_t identifier) {
    return RunwaySideOf(identifier) ? identifier & ~SideBits & 0xFF : identifier;
}
constexpr uint8_t CenterLineBit = 0x40; // CenterLineWord as the fourth word of EdgeLight
inline constexpr const char* CenterLineWord = "CenterLine";
inline constexpr WordCode ThresholdLightWords[] = {{"On", 1}, {"Off", 0}};
constexpr uint8_t ReilBit = 0x40;       // ReilWord as the fourth word of ThresholdLights
inline constexpr const char* ReilWord = "REIL";
// "none" is the documented word of code 0, which any word the table lacks
// writes too.
inline constexpr WordCode ApproachLightWords[] = {
    {"flash", 1}, {"MALSF", 2}, {"MALSR", 3}, {"ALSF-1", 6},
    {"ALSF-2", 7}, {"running", 8}, {"09", 9}, {"ICAO3", 10}, {"none", 0},
};
inline constexpr const char* NearWord = "Near";   // any other end word is the far end
inline constexpr const char* FarWord = "Far";

// How a runway sub-statement writes its field.
enum class RunwayValue {
    Word,                               // a 16-bit decimal number
    Byte,                               // the low byte of a decimal number
    Identifier,                         // the number and side letter
    EdgeLight,                          // EdgeLightWords, CenterLine
    Surface,                            // SurfaceWords
    Threshold,                          // two 16-bit numbers, the second optional
    ThresholdLights,                    // ThresholdLightWords, REIL
    ApproachLights,                     // ApproachLightWords, 0 (none) for any other word
    Slope,                              // an angle
};

// Bytes of a runway field of each kind.
constexpr int32_t FieldWidth(RunwayValue value) {
    switch (value) {
        case RunwayValue::Byte:
        case RunwayValue::Identifier:
        case RunwayValue::ThresholdLights:
        case RunwayValue::ApproachLights: return 1;
        case RunwayValue::Threshold: return 4;
        default: return 2;
    }
}

// One runway sub-statement. End statements take the end word as parameter
// 1 and write at the near or far offset; the others have one offset.
struct RunwayField {
    bool selectsEnd;
    const char* labels[2];              // required parameters; "" = no label
    int32_t nearOffset;
    int32_t farOffset;
    RunwayValue value;
};
inline constexpr RunwayField RunwayFields[] = {
    {false, {"length"}, Runway.length, Runway.length, RunwayValue::Word},
    {false, {"width"}, Runway.width, Runway.width, RunwayValue::Word},
    {false, {""}, 26, 26, RunwayValue::Byte},
    {false, {""}, Runway.identifier, Runway.identifier, RunwayValue::Identifier},
    {false, {""}, 28, 28, RunwayValue::EdgeLight},
    {false, {""}, Runway.surface, Runway.surface, RunwayValue::Surface},
    {true, {"near/far", "feet"}, NearThreshold, FarThreshold, RunwayValue::Threshold},
    {true, {"near/far", "on/off"}, NearEnd, FarEnd, RunwayValue::ThresholdLights},
    {true, {"near/far", "type"}, NearEnd + 1, FarEnd + 1, RunwayValue::ApproachLights},
    {true, {"near/far", "number"}, NearEnd + 2, FarEnd + 2, RunwayValue::Byte},
    {true, {"near/far", "# of bars"}, NearEnd + 3, FarEnd + 3, RunwayValue::Byte},
    {true, {"near/far", "degree"}, NearEnd + 4, FarEnd + 4, RunwayValue::Slope},
    {true, {"near/far", "feet"}, NearEnd + 6, FarEnd + 6, RunwayValue::Word},
    {true, {"near/far", "feet"}, NearEnd + 8, FarEnd + 8, RunwayValue::Word},
    {true, {"near/far", "feet"}, NearEnd + 10, FarEnd + 10, RunwayValue::Word},
};

// The runway's sub-statements: the opcode is the row of RunwayFields.
// ORDER MATTERS: the first equal keyword is carried out.
inline constexpr Statement RunwayStatements[] = {
    {"Length", CompileRunwayField, 0, 2, 0, 1},
    {"Width", CompileRunwayField, 1, 2, 0, 1},
    {"Markers", CompileRunwayField, 2, 1, 0, 1},
    {"ID", CompileRunwayField, 3, 1, 0, 1},
    {"EdgeLight", CompileRunwayField, 4, 2, 0, 3},
    {"Surface", CompileRunwayField, 5, 2, 0, 1},
    {"DisplacedThreshold", CompileRunwayField, 6, 4, 0, 3},
    {"ThresholdLights", CompileRunwayField, 7, 1, 0, 3},
    {"ApproachLights", CompileRunwayField, 8, 1, 0, 2},
    {"Strobes", CompileRunwayField, 9, 1, 0, 2},
    {"VASI", CompileRunwayField, 10, 1, 0, 2},
    {"VASISlope", CompileRunwayField, 11, 2, 0, 2},
    {"VASIOffsetX", CompileRunwayField, 12, 2, 0, 2},
    {"VASIOffsetY", CompileRunwayField, 13, 2, 0, 2},
    {"VASISpace", CompileRunwayField, 14, 2, 0, 2},
};
// Each sub-statement's row belongs to its field: its opcode is the row of
// RunwayFields, its size the field's width.
constexpr bool RunwayRowsMatchFields() {
    if (std::size(RunwayStatements) != std::size(RunwayFields)) return false;
    for (size_t i = 0; i < std::size(RunwayStatements); ++i)
        if (RunwayStatements[i].opcode != i || RunwayStatements[i].size != FieldWidth(RunwayFields[i].value))
            return false;
    return true;
}
static_assert(RunwayRowsMatchFields());

// The offset of the field that the sub-statement `keyword` writes; -1 when
// no sub-statement has that keyword.
constexpr int32_t RunwayFieldOf(const char* keyword) {
    for (const Statement& row : RunwayStatements)
        if (Same(row.keyword, keyword)) return RunwayFields[row.opcode].nearOffset;
    return -1;
}
// The named fields are the ones their sub-statements write.
static_assert(RunwayFieldOf("Length") == Runway.length && RunwayFieldOf("Width") == Runway.width &&
              RunwayFieldOf("ID") == Runway.identifier && RunwayFieldOf("Surface") == Runway.surface);

}  // namespace rec
