// The records of the object section, the area section and the block
// sections, read back into the statements that write them.
//
// The object section's records are found by their first byte in one table,
// one row per statement, each row naming the routine that reads its record
// shape. Two first bytes have two rows: 05 is Surface (05 00) or FarJump05
// (12 bytes), 08 is EndSurface (08 00) or FarJump08; ChooseRecord says which.
//
// A reader checks the record's shape first and then adds its words; when
// only the lengths are wanted (a layout walk), it stops after the shape.
#include <cstring>
#include <initializer_list>
#include <string>

#include "vistac.h"
#include "vistacdump_model.h"

namespace dump {

namespace {

// A record being read: its start and the end of the bytes it may use.
struct RecordView {
    const Image& image;
    Offset start;
    Offset bound;

    bool Fits(Offset length) const { return length <= bound - start; }
    Offset At(Offset offset) const { return start + offset; }
    uint8_t U8(Offset offset) const { return image.U8(start + offset); }
    uint16_t U16(Offset offset) const { return image.U16(start + offset); }
    int16_t S16(Offset offset) const { return image.S16(start + offset); }
    int32_t S32(Offset offset) const { return image.S32(start + offset); }
    bool Zero(Offset offset, Offset count) const {
        for (Offset i = 0; i < count; ++i)
            if (U8(offset + i) != 0) return false;
        return true;
    }
};

using ReadFunction = bool (*)(const RecordView& r, PackedStatement& s);

// Reports zero bytes that are not zero; the compiler always writes them 0.
void RequireZero(const RecordView& r, PackedStatement& s, Offset offset, Offset count) {
    if (!r.Zero(offset, count))
        SetProblem(s, "bytes at +" + std::to_string(offset) + " are not zero: " +
                          HexBytes(r.image.Bytes(r.At(offset)), static_cast<size_t>(count)));
}

// A record whose opcode is a 16-bit word: fits `length` bytes, high byte 0.
bool OpcodeWord(const RecordView& r, PackedStatement& s, Offset length) {
    if (!r.Fits(length)) {
        s.problem = "the record runs past " + OffsetText(r.bound);
        return false;
    }
    if (r.U8(1) != 0) {
        s.problem = "the byte after the opcode is not 0";
        return false;
    }
    s.length = length;
    return true;
}

// A list of `count` entries of `size` bytes behind a header of `head` bytes.
bool ListFits(const RecordView& r, PackedStatement& s, Offset head, Offset count, Offset size) {
    Offset length = head + count * size;
    if (!r.Fits(length)) {
        s.problem = "a list of " + std::to_string(count) + " entries runs past " + OffsetText(r.bound);
        return false;
    }
    s.length = length;
    s.closed = true;
    return true;
}

// Adds continuation lines of `perLine` 16-bit numbers each, from `from` on,
// `total` numbers in all.
void AddNumberLines(const RecordView& r, PackedStatement& s, Offset from, Offset total, Offset perLine) {
    if (!s.textWanted) return;
    for (Offset first = 0; first < total; first += perLine) {
        s.BeginLine(r.At(from + 2 * first), false);
        for (Offset i = first; i < total && i < first + perLine; ++i) AddNumber(s, "", r.S16(from + 2 * i));
    }
}

// Stop: a single 0 byte.
bool ReadStop(const RecordView&, PackedStatement& s) {
    s.length = 1;
    return true;
}

bool ReadOpcodeOnly(const RecordView& r, PackedStatement& s) { return OpcodeWord(r, s, 2); }

// MoveToPt, DrawToPt, Brightness: the opcode and one 16-bit value.
bool ReadValue(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 4)) return false;
    AddNumber(s, "", r.S16(2));
    return true;
}

// MoveTo, LineTo, Dot and the other triples: three 16-bit values.
bool ReadTriple(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 8)) return false;
    for (Offset at : {2, 4, 6}) AddNumber(s, "", r.S16(at));
    return true;
}

// Jump, Call16, Call and the other calls: a distance.
bool ReadJump(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 4)) return false;
    AddJump(s, r.start, r.U16(2));
    return true;
}

// The range in km that FarJump turns into this opcode and range byte (half
// the range, in its class of opcode), or 0 when there is none; the fixed
// variants then write the byte as it is.
int FarJumpKilometres(uint8_t opcode, uint8_t rangeByte) {
    auto classOf = [](int km) { return km > 69 ? 0x0B : km > 22 ? 0x08 : 0x05; };
    for (int km : {2 * rangeByte, 2 * rangeByte + 1})
        if (km >= 1 && km <= 255 && classOf(km) == opcode) return km;
    return 0;
}

// The FarJump family: latitude, longitude, range byte, distance at +10.
bool ReadFarJump(const RecordView& r, PackedStatement& s) {
    if (!r.Fits(12)) {
        s.problem = "the record runs past " + OffsetText(r.bound);
        return false;
    }
    s.length = 12;
    uint8_t opcode = r.U8(0), rangeByte = r.U8(9);
    int km = FarJumpKilometres(opcode, rangeByte);
    if (km) s.keyword = "FarJump";
    if (!s.textWanted) return true;
    AddLat(s, "lat", r.image, r.At(1), "Lm");
    AddLon(s, "lon", r.image, r.At(5), "Du");
    if (km) {
        s.AddWord("range", std::to_string(km), std::to_string(km) + "km");
    } else {
        AddHex(s, "range", rangeByte);
    }
    AddJump(s, r.start, r.U16(10));
    return true;
}

// Bitmap name [a] [c] [b]: trailing parameters at their defaults are left out.
bool ReadBitmap(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 24)) return false;
    if (!s.textWanted) return true;
    RequireZero(r, s, 2, 2);
    RequireZero(r, s, 22, 2);
    std::string name = NameFieldWord(r.image.Bytes(r.At(10)));
    if (name.empty()) SetProblem(s, "the name field has no file name");
    std::string_view field(reinterpret_cast<const char*>(r.image.Bytes(r.At(10))), 12);
    s.AddQuotedWord("name", name.empty() ? "?" : name, field);
    int16_t values[3] = {r.S16(4), r.S16(8), r.S16(6)};  // parameters 2, 3, 4
    const int16_t defaults[3] = {0, 0, 1};
    const std::string_view labels[3] = {"p2", "p3", "p4"};
    bool trailing[3];                   // this one and all behind it at their defaults
    for (int i = 2; i >= 0; --i) trailing[i] = values[i] == defaults[i] && (i == 2 || trailing[i + 1]);
    for (int i = 0; i < 3; ++i) s.AddWord(labels[i], std::to_string(values[i]), {}, trailing[i]);
    return true;
}

// Palette name: the name field at +2.
bool ReadPalette(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 16)) return false;
    if (!s.textWanted) return true;
    RequireZero(r, s, 14, 2);
    std::string name = NameFieldWord(r.image.Bytes(r.At(2)));
    if (name.empty()) SetProblem(s, "the name field has no file name");
    std::string_view field(reinterpret_cast<const char*>(r.image.Bytes(r.At(2))), 12);
    s.AddQuotedWord("name", name.empty() ? "?" : name, field);
    return true;
}

// SetVar var value: two hexadecimal words.
bool ReadSetVar(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 6)) return false;
    AddHex(s, "var", r.U16(2));
    AddHex(s, "value", r.U16(4));
    return true;
}

// VarRangeJump type min max tag.
bool ReadVarRangeJump(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 10)) return false;
    AddNumber(s, "type", r.S16(4));
    AddNumber(s, "min", r.S16(6));
    AddNumber(s, "max", r.S16(8));
    AddJump(s, r.start, r.U16(2));
    return true;
}

// VecRangeJump vE vA vN range tag, the range 32-bit.
bool ReadVecRangeJump(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 14)) return false;
    AddNumber(s, "vE", r.S16(4));
    AddNumber(s, "vA", r.S16(6));
    AddNumber(s, "vN", r.S16(8));
    AddNumber(s, "range", r.S32(10));
    AddJump(s, r.start, r.U16(2));
    return true;
}

// Points, VecPoints: the first point number, then one line per point.
bool ReadPointList(const RecordView& r, PackedStatement& s, Offset entrySize) {
    if (!OpcodeWord(r, s, 6)) return false;
    Offset count = r.U16(4);
    AddNumber(s, "first", r.S16(2));
    AddCount(s, static_cast<long long>(count));
    if (!ListFits(r, s, 6, count, entrySize)) return false;
    AddNumberLines(r, s, 6, count * entrySize / 2, entrySize / 2);
    return true;
}

bool ReadPoints(const RecordView& r, PackedStatement& s) { return ReadPointList(r, s, 6); }

bool ReadVecPoints(const RecordView& r, PackedStatement& s) { return ReadPointList(r, s, 12); }

constexpr Offset NumbersPerLine = 16;

// VecPoly: centre and vector, then the point numbers.
bool ReadVecPoly(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 16)) return false;
    Offset count = r.U16(2);
    AddCount(s, static_cast<long long>(count));
    const std::string_view labels[] = {"dE", "dA", "dN", "vE", "vA", "vN"};
    for (int i = 0; i < 6; ++i) AddNumber(s, labels[i], r.S16(4 + 2 * i));
    if (!ListFits(r, s, 16, count, 2)) return false;
    AddNumberLines(r, s, 16, count, NumbersPerLine);
    return true;
}

// ShadedPoly, 3DPoly, TextureWindow: vector and distance, point numbers.
bool ReadPlanePoly(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 14)) return false;
    Offset count = r.U16(2);
    AddCount(s, static_cast<long long>(count));
    AddNumber(s, "vE", r.S16(4));
    AddNumber(s, "vA", r.S16(6));
    AddNumber(s, "vN", r.S16(8));
    AddNumber(s, r.U8(0) == 0x27 ? "range" : "dist", r.S32(10));
    if (!ListFits(r, s, 14, count, 2)) return false;
    AddNumberLines(r, s, 14, count, NumbersPerLine);
    return true;
}

// TexPoly, TexPoly7a: vector and distance, then point number, X, Y lines.
bool ReadTexPoly(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 14)) return false;
    Offset count = r.U16(2);
    AddCount(s, static_cast<long long>(count));
    AddNumber(s, "vE", r.S16(4));
    AddNumber(s, "vA", r.S16(6));
    AddNumber(s, "vN", r.S16(8));
    AddNumber(s, "dist", r.S32(10));
    if (!ListFits(r, s, 14, count, 6)) return false;
    for (Offset i = 0; i < count; ++i) AddNumberLines(r, s, 14 + 6 * i, 3, 3);
    return true;
}

// ShadedColor, LineColor, SurfaceColor: two colour bytes.
bool ReadColor(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 4)) return false;
    AddHex(s, "", r.U8(2));
    AddHex(s, "", r.U8(3));
    return true;
}

// RefPoint, RefPoint77: position, altitude, scale and a jump.
bool ReadRefPoint(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 32)) return false;
    if (!s.textWanted) return true;
    RequireZero(r, s, 4, 6);
    RequireZero(r, s, 30, 2);
    AddLat(s, "lat", r.image, r.At(14), "Mu");
    AddLon(s, "lon", r.image, r.At(20), "Mu");
    AddAlt(s, "alt", r.image, r.At(26), "Mu");
    std::string scale = ScaleText(r.U16(10), r.U16(12));
    if (scale.empty()) SetProblem(s, "the scale fields " + HexBytes(r.image.Bytes(r.At(10)), 4) + " have no scale");
    s.AddWord("scale", scale.empty() ? "?" : scale);
    AddJump(s, r.start, r.U16(2));
    return true;
}

// RotatedCall x y z tag: three angles and a call.
bool ReadRotatedCall(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 10)) return false;
    AddDeg(s, "x", r.image, r.At(4));
    AddDeg(s, "y", r.image, r.At(6));
    AddDeg(s, "z", r.image, r.At(8));
    AddJump(s, r.start, r.U16(2));
    return true;
}

// DotLine: two points and the number of dots.
bool ReadDotLine(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 16)) return false;
    const std::string_view labels[] = {"from dE", "from dA", "from dN", "to dE", "to dA", "to dN", "dots"};
    for (int i = 0; i < 7; ++i) AddNumber(s, labels[i], r.S16(2 + 2 * i));
    return true;
}

// JumpOnVarNot type value tag.
bool ReadJumpOnVarNot(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 8)) return false;
    AddNumber(s, "type", r.S16(4));
    AddNumber(s, "value", r.S16(6));
    AddJump(s, r.start, r.U16(2));
    return true;
}

// Building: the two optional last parameters are left out at their defaults.
bool ReadBuilding(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 18)) return false;
    if (!s.textWanted) return true;
    const std::string_view labels[] = {"dE", "dA", "dN", "height", "width", "length"};
    for (int i = 0; i < 6; ++i) AddNumber(s, labels[i], r.S16(6 + 2 * i));
    int16_t seventh = r.S16(2), eighth = r.S16(4);
    bool eighthLeftOut = eighth == 31;
    s.AddWord("p7", std::to_string(seventh), {}, eighthLeftOut && seventh == 0);
    s.AddWord("p8", std::to_string(eighth), {}, eighthLeftOut);
    return true;
}

// RunwayCall: only its ten fixed bytes.
bool ReadRunwayCall(const RecordView& r, PackedStatement& s) {
    static const uint8_t fixed[] = {0x74, 0, 10, 0, 24, 0, 13, 0, 70, 0};
    if (!r.Fits(sizeof fixed) || std::memcmp(r.image.Bytes(r.start), fixed, sizeof fixed) != 0) {
        s.problem = "the bytes are not the record's ten fixed bytes";
        return false;
    }
    s.length = sizeof fixed;
    return true;
}

// RoadMoveTo, RoadMoveTo2, TaxiMoveTo dE dA dN dW: delta W comes first.
bool ReadRoadMoveTo(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 10)) return false;
    AddNumber(s, "dE", r.S16(4));
    AddNumber(s, "dA", r.S16(6));
    AddNumber(s, "dN", r.S16(8));
    AddNumber(s, "dW", r.S16(2));
    return true;
}

// ---- Runway ------------------------------------------------------------------

// A code of a runway field and the word that sets it.
struct CodeWord {
    unsigned code;
    const char* word;
};

constexpr CodeWord SurfaceWords[] = {{0, "Mud"}, {1, "Concrete"}, {2, "Asphalt"}, {3, "Grass"}};
constexpr CodeWord ApproachWords[] = {{0, "none"}, {1, "flash"}, {2, "MALSF"}, {3, "MALSR"}, {6, "ALSF-1"},
                                      {7, "ALSF-2"}, {8, "running"}, {9, "09"}, {10, "ICAO3"}};
constexpr CodeWord EdgeWords[] = {{0, "Off"}, {1, "On"}, {2, "HIRL"}};

// The word of a code, or null.
template <size_t N>
const char* WordOf(const CodeWord (&table)[N], unsigned code) {
    for (const CodeWord& entry : table)
        if (entry.code == code) return entry.word;
    return nullptr;
}

// Adds a runway sub-statement line for the field at `offset`.
void AddRunwayLine(const RecordView& r, PackedStatement& s, Offset offset, std::initializer_list<std::string> words,
                   bool standard) {
    s.BeginLine(r.At(offset), standard);
    for (const std::string& word : words) s.AddWord("", word);
}

// The runway identifier word: the number, then L, R or C for bits 6 and 7.
std::string RunwayIdWord(uint8_t identifier) {
    static const char* const sides[] = {"", "L", "R", "C"};
    unsigned side = identifier >> 6;
    return std::to_string(side ? identifier & 0x3F : identifier) + sides[side];
}

// The displaced threshold of one end and its second value (0 when absent).
void AddThreshold(const RecordView& r, PackedStatement& s, const char* end, Offset threshold) {
    int16_t displaced = r.S16(threshold), second = r.S16(threshold + 2);
    if (second != 0)
        AddRunwayLine(r, s, threshold, {"DisplacedThreshold", end, std::to_string(displaced), std::to_string(second)},
                      false);
    else
        AddRunwayLine(r, s, threshold, {"DisplacedThreshold", end, std::to_string(displaced)}, displaced == 0);
}

// The sub-statements of one runway end block, at `block`.
void AddRunwayEnd(const RecordView& r, PackedStatement& s, const char* end, Offset block) {
    uint8_t lights = r.U8(block);
    if ((lights & ~0x41u) != 0)
        SetProblem(s, "threshold lights " + HexBytes(r.image.Bytes(r.At(block)), 1) + " have no word");
    std::string onOff = lights & 1 ? "On" : "Off";
    if (lights & 0x40)
        AddRunwayLine(r, s, block, {"ThresholdLights", end, onOff, "REIL"}, false);
    else
        AddRunwayLine(r, s, block, {"ThresholdLights", end, onOff}, lights == 1);
    const char* approach = WordOf(ApproachWords, r.U8(block + 1));
    if (!approach) SetProblem(s, "approach lights code " + std::to_string(r.U8(block + 1)) + " has no word");
    AddRunwayLine(r, s, block + 1, {"ApproachLights", end, approach ? approach : "?"}, r.U8(block + 1) == 2);
    AddRunwayLine(r, s, block + 2, {"Strobes", end, std::to_string(r.U8(block + 2))}, r.U8(block + 2) == 16);
    AddRunwayLine(r, s, block + 3, {"VASI", end, std::to_string(r.U8(block + 3))}, r.U8(block + 3) == 0);
    std::string slope = DegText(r.image.Bytes(r.At(block + 4)));
    if (slope.empty()) SetProblem(s, "VASI slope has no text");
    AddRunwayLine(r, s, block + 4, {"VASISlope", end, slope.empty() ? "?" : slope}, r.U16(block + 4) == 0);
    const char* offsets[] = {"VASIOffsetX", "VASIOffsetY", "VASISpace"};
    for (int i = 0; i < 3; ++i) {
        int16_t value = r.S16(block + 6 + 2 * i);
        AddRunwayLine(r, s, block + 6 + 2 * i, {offsets[i], end, std::to_string(value)}, value == 0);
    }
}

// Runway lat lon alt heading, then one sub-statement line per field; the
// lines that repeat a default are marked standard.
bool ReadRunway(const RecordView& r, PackedStatement& s) {
    if (!OpcodeWord(r, s, 64)) return false;
    s.closed = true;
    if (!s.textWanted) return true;
    AddLat(s, "lat", r.image, r.At(2), "Mu");
    AddLon(s, "lon", r.image, r.At(8), "Mu");
    AddAlt(s, "alt", r.image, r.At(14), "Mu");
    RequireZero(r, s, 18, 2);
    AddDeg(s, "heading", r.image, r.At(20));
    AddRunwayLine(r, s, 22, {"Length", std::to_string(r.S16(22))}, r.S16(22) == 1000);
    AddRunwayLine(r, s, 24, {"Width", std::to_string(r.S16(24))}, r.S16(24) == 100);
    AddRunwayLine(r, s, 26, {"Markers", std::to_string(r.U8(26))}, r.U8(26) == 30);
    AddRunwayLine(r, s, 27, {"ID", RunwayIdWord(r.U8(27))}, r.U8(27) == 0);
    uint16_t edge = r.U16(28);
    const char* mode = WordOf(EdgeWords, edge & ~0x40u);
    if (!mode) SetProblem(s, "edge lights " + std::to_string(edge) + " have no word");
    if (edge & 0x40)
        AddRunwayLine(r, s, 28, {"EdgeLight", mode ? mode : "?", "-", "CenterLine"}, false);
    else
        AddRunwayLine(r, s, 28, {"EdgeLight", mode ? mode : "?"}, edge == 1);
    const char* surface = WordOf(SurfaceWords, r.U16(30));
    if (!surface) SetProblem(s, "surface " + std::to_string(r.U16(30)) + " has no word");
    AddRunwayLine(r, s, 30, {"Surface", surface ? surface : "?"}, r.U16(30) == 2);
    AddThreshold(r, s, "Near", 32);
    AddThreshold(r, s, "Far", 36);
    AddRunwayEnd(r, s, "Near", 40);
    AddRunwayEnd(r, s, "Far", 52);
    return true;
}

// ---- The table -----------------------------------------------------------------

constexpr int NoState = -1;

// One statement of the object section: the first byte of its record, the
// routine that reads the record, and the drawing states around it.
struct ObjectRecord {
    uint8_t opcode;
    std::string_view keyword;
    ReadFunction read;
    unsigned accepts;
    int enters;
};

// ORDER: by first byte; for 05 and 08 the drawing record comes first.
constexpr ObjectRecord ObjectRecords[] = {
    {0x00, "Stop", ReadStop, InIdle, NoState},
    {0x05, "Surface", ReadOpcodeOnly, InIdle, 5},
    {0x05, "FarJump05", ReadFarJump, InIdle, NoState},
    {0x06, "MoveTo", ReadTriple, InIdle, 7},
    {0x07, "LineTo", ReadTriple, InLine, NoState},
    {0x08, "EndSurface", ReadOpcodeOnly, InDraw, 0},
    {0x08, "FarJump08", ReadFarJump, InIdle, NoState},
    {0x0B, "FarJump0B", ReadFarJump, InIdle, NoState},
    {0x0D, "Jump", ReadJump, InIdle, NoState},
    {0x0F, "MoveToPt", ReadValue, InIdle | InSurface, 16},
    {0x10, "DrawToPt", ReadValue, InDraw, NoState},
    {0x16, "Call16", ReadJump, InIdle, NoState},
    {0x18, "Bitmap", ReadBitmap, InIdle, NoState},
    {0x19, "Palette", ReadPalette, InIdle, NoState},
    {0x1A, "Points", ReadPoints, InIdle, NoState},
    {0x1D, "VecPoly", ReadVecPoly, InIdle, NoState},
    {0x20, "TexPoly", ReadTexPoly, InIdle, NoState},
    {0x22, "Return", ReadOpcodeOnly, InIdle, NoState},
    {0x23, "Call", ReadJump, InIdle, NoState},
    {0x24, "VarRangeJump", ReadVarRangeJump, InIdle, NoState},
    {0x25, "VecRangeJump", ReadVecRangeJump, InIdle, NoState},
    {0x26, "SetVar", ReadSetVar, InIdle, NoState},
    {0x27, "TextureWindow", ReadPlanePoly, InIdle, NoState},
    {0x29, "VecPoints", ReadVecPoints, InIdle, NoState},
    {0x2A, "ShadedPoly", ReadPlanePoly, InIdle, NoState},
    {0x2F, "RefPoint", ReadRefPoint, InIdle, NoState},
    {0x30, "Brightness", ReadValue, InIdle, NoState},
    {0x32, "PerspectiveCall", ReadJump, InIdle, NoState},
    {0x33, "RotatedCall", ReadRotatedCall, InIdle, NoState},
    {0x35, "DotLine", ReadDotLine, InIdle, NoState},
    {0x37, "Dot", ReadTriple, InIdle, NoState},
    {0x38, "ConcavePoly", ReadOpcodeOnly, InIdle, NoState},
    {0x39, "JumpOnVarNot", ReadJumpOnVarNot, InIdle, NoState},
    {0x3E, "3DPoly", ReadPlanePoly, InIdle, NoState},
    {0x3F, "ShadowCall", ReadJump, InIdle, NoState},
    {0x44, "Runway", ReadRunway, InIdle, NoState},
    {0x49, "Building", ReadBuilding, InIdle, NoState},
    {0x50, "ShadedColor", ReadColor, InIdle, NoState},
    {0x51, "LineColor", ReadColor, InIdle, NoState},
    {0x52, "SurfaceColor", ReadColor, InIdle, NoState},
    {0x68, "TexPolyShading", ReadTriple, InIdle, NoState},
    {0x69, "RoadMoveTo", ReadRoadMoveTo, InIdle, NoState},
    {0x6A, "RoadLineTo", ReadTriple, InIdle, NoState},
    {0x6B, "RoadMoveTo2", ReadRoadMoveTo, InIdle, NoState},
    {0x6C, "RoadLineTo2", ReadTriple, InIdle, NoState},
    {0x6E, "TaxiMoveTo", ReadRoadMoveTo, InIdle, NoState},
    {0x6F, "TaxiLineTo", ReadTriple, InIdle, NoState},
    {0x74, "RunwayCall", ReadRunwayCall, InIdle, NoState},
    {0x76, "Perspective", ReadOpcodeOnly, InIdle, NoState},
    {0x77, "RefPoint77", ReadRefPoint, InIdle, NoState},
    {0x7A, "TexPoly7a", ReadTexPoly, InIdle, NoState},
};

// The rows of each first byte: the first and, for 05 and 08, the second.
struct RowsByOpcode {
    const ObjectRecord* rows[256][2] = {};
    constexpr RowsByOpcode() {
        for (const ObjectRecord& row : ObjectRecords) {
            auto& slot = rows[row.opcode];
            (slot[0] ? slot[1] : slot[0]) = &row;
        }
    }
};
constexpr RowsByOpcode RowsOf{};

// The first and, for 05 and 08, the second row of a first byte.
const ObjectRecord* FindRow(uint8_t opcode, int which) { return RowsOf.rows[opcode][which]; }

// True when 12 bytes from `at` can be a far jump: a latitude the encoder can
// write and a distance that reaches past the record (or is still 0).
bool LooksLikeFarJump(const Image& image, Offset at, Offset bound) {
    if (bound - at < 12) return false;
    int32_t latitude = image.S32(at + 1);
    uint16_t distance = image.U16(at + 10);
    return latitude <= 10001750 && latitude >= -10001750 && (distance == 0 || distance >= 12);
}

// The row that reads the record at `at`. 05 00 is Surface when a MoveToPt
// (0F 00) follows, since only MoveToPt may follow Surface; 08 00 is
// EndSurface after a MoveToPt or DrawToPt. Otherwise 05 and 08 begin a far
// jump when the bytes look like one.
const ObjectRecord* ChooseRecord(const Image& image, Offset at, Offset bound, int previous) {
    uint8_t opcode = image.U8(at);
    const ObjectRecord* first = FindRow(opcode, 0);
    const ObjectRecord* second = FindRow(opcode, 1);
    if (!second) return first;
    bool drawing = bound - at >= 2 && image.U8(at + 1) == 0;
    bool follows = opcode == 0x05 ? bound - at >= 4 && image.U8(at + 2) == 0x0F && image.U8(at + 3) == 0
                                  : previous == 0x0F || previous == 0x10;
    if (drawing && follows) return first;
    if (LooksLikeFarJump(image, at, bound)) return second;
    return drawing ? first : second;
}

// Makes `s` the bytes [at, to) that no record explains.
void RawBytes(PackedStatement& s, Offset at, Offset to, const std::string& why) {
    s.Reset(at);
    s.length = to - at;
    s.problem = why;
}

}  // namespace

// The next statement of the reader's section kind.
bool RecordReader::Next(PackedStatement& s) {
    if (ended_ || at_ >= to_) return false;
    switch (kind_) {
        case SectionKind::Objects: return NextObjectRecord(s);
        case SectionKind::Areas: return NextAreaRecord(s);
        case SectionKind::Blocks: return NextBlockRecord(s);
        case SectionKind::Copied: break;
    }
    return false;
}

// The object record at the cursor; what no record explains becomes raw bytes.
bool RecordReader::NextObjectRecord(PackedStatement& s) {
    const ObjectRecord* row = ChooseRecord(image_, at_, to_, previous_);
    s.Reset(at_);
    if (!row) {
        RawBytes(s, at_, to_, "no record begins with " + HexBytes(image_.Bytes(at_), 1));
        ended_ = true;
        return true;
    }
    s.keyword = row->keyword;
    s.accepts = row->accepts;
    s.enters = row->enters;
    if (!row->read(RecordView{image_, at_, to_}, s)) {
        RawBytes(s, at_, to_, std::string(row->keyword) + ": " + s.problem);
        ended_ = true;
        return true;
    }
    previous_ = row->opcode;
    at_ += s.length;
    return true;
}

namespace {

// Decodes [from, to) into Statements, as a RecordReader reads them.
void DecodeRecords(const Image& image, SectionKind kind, Offset from, Offset to, std::vector<Statement>& out) {
    RecordReader reader(image, kind, from, to);
    PackedStatement s;
    while (reader.Next(s)) out.push_back(Unpack(s));
}

}  // namespace

// Object records of [from, to) as Statements.
void DecodeObjectRecords(const Image& image, Offset from, Offset to, std::vector<Statement>& out) {
    DecodeRecords(image, SectionKind::Objects, from, to, out);
}

// Area records of [from, to) as Statements.
void DecodeAreaRecords(const Image& image, Offset from, Offset to, std::vector<Statement>& out) {
    DecodeRecords(image, SectionKind::Areas, from, to, out);
}

// Block records of [from, to) as Statements.
void DecodeBlockRecords(const Image& image, Offset from, Offset to, std::vector<Statement>& out) {
    DecodeRecords(image, SectionKind::Blocks, from, to, out);
}

// No area or block record begins with 0, so a 0 byte ends their object.
bool EndsObject(const Image& image, Offset at) { return image.U8(at) == 0; }

// The line must stay one line of at most 999 characters and 100 words, as
// the compiler splits it; `needsWord` asks for a first word after the keyword.
std::string LineTextProblem(const std::string& keyword, const std::string& text, bool needsWord) {
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return "the text holds a line break or a 0 byte";
    std::string line = keyword + " " + text;
    if (line.size() > static_cast<size_t>(LineSize - 1)) return "the text is too long for a source line";
    int words = 0;
    bool inWord = false;
    for (char c : line) {
        bool blank = c == ' ' || c == '\t';
        if (!inWord && !blank && c == ';') break;     // a comment starts here
        if (!inWord && !blank) ++words;
        inWord = !blank;
    }
    if (words > MaxTokens) return "the text has too many words for a source line";
    if (needsWord && words < 2) return "the text has no word";
    return "";
}


// Setup lat lon alt heading, and its Description line unless the text is
// the default "undefined".
bool RecordReader::NextAreaRecord(PackedStatement& s) {
    if (EndsObject(image_, at_)) return false;
    RecordView r{image_, at_, to_};
    Offset length = r.U16(1);
    if (r.U8(0) != 3 || !r.Fits(3) || length < 28 || !r.Fits(length)) {
        RawBytes(s, at_, to_, r.U8(0) != 3 ? "no record begins with " + HexBytes(image_.Bytes(at_), 1)
                                           : "the Setup record's length runs past " + OffsetText(to_));
        ended_ = true;
        return true;
    }
    s.Reset(at_);
    s.length = length;
    s.keyword = "Setup";
    AddLat(s, "lat", image_, r.At(3), "Du");
    AddLon(s, "lon", image_, r.At(7), "Du");
    AddAlt(s, "alt", image_, r.At(11), "Du");
    AddDeg(s, "heading", image_, r.At(15));
    RequireZero(r, s, 17, 10);
    std::string text(reinterpret_cast<const char*>(image_.Bytes(r.At(27))), static_cast<size_t>(length - 28));
    if (r.U8(length - 1) != 0 || text.find('\0') != std::string::npos)
        SetProblem(s, "the description does not end at the record's end");
    if (length != 37 || text != "undefined") {
        if (std::string why = LineTextProblem("Description", text, true); !why.empty()) SetProblem(s, why);
        s.BeginLine(r.At(27), false);
        s.AddWord("", "Description");
        s.AddQuotedWord("", text, text);
    }
    at_ += length;
    return true;
}

// Block lon-unit selector2 selector3 type alt: 10 bytes, opcode 4.
bool RecordReader::NextBlockRecord(PackedStatement& s) {
    if (EndsObject(image_, at_)) return false;
    RecordView r{image_, at_, to_};
    if (r.U8(0) != 4 || !r.Fits(10)) {
        RawBytes(s, at_, to_, r.U8(0) != 4 ? "no record begins with " + HexBytes(image_.Bytes(at_), 1)
                                           : "the Block record runs past " + OffsetText(to_));
        ended_ = true;
        return true;
    }
    s.Reset(at_);
    s.length = 10;
    s.keyword = "Block";
    AddNumber(s, "lon", r.S16(1));
    AddHex(s, "sel2", r.U8(3));
    AddHex(s, "sel3", r.U8(4));
    AddHex(s, "type", r.U16(5));
    AddNumber(s, "alt", r.S16(8));
    RequireZero(r, s, 7, 1);
    at_ += 10;
    return true;
}

}  // namespace dump
