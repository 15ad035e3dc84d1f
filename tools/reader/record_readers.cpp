// The records of the object section, the area section and the block
// sections, read back into the statements that write them.
//
// The object section's records are found by their first byte. Each
// statement of the object tables (records.h) that writes a record of its
// own has a reader here, named by its keyword: a shape function and a
// words function, which take the record's opcode, size, field offsets,
// defaults and words from records.h. Two first bytes have two readers: 05
// is Surface (05 00) or FarJump05 (12 bytes), 08 is EndSurface (08 00) or
// FarJump08; ChooseRecord says which.
//
// The shape is checked first (the record's length, and whether its bytes
// can be its statement's at all); the words follow only when text is
// wanted, so a layout walk and the map read shapes alone.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "records.h"
#include "vistac.h"
#include "scenery_reader.h"

namespace reader {

namespace {

// A record being read: its statement's row, its start and the end of the
// bytes it may use.
struct RecordView {
    const Image& image;
    const rec::Statement& row;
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
    Offset Size() const { return static_cast<Offset>(row.size); }
    Offset Entry() const { return static_cast<Offset>(row.entry); }
};

// What a shape function finds out about a record.
struct Shape {
    Offset length = 0;
    bool closed = false;                // a "/" line ends the statement
    const char* keyword = nullptr;      // when not the row's own
    // Why the bytes do not fit, told by Problem().
    enum class Misfit : uint8_t { None, RunsPast, OpcodeByte, ListRunsPast, NotFixed } misfit = Misfit::None;
    Offset count = 0;                   // ListRunsPast: the list's entries

    std::string Problem(Offset bound) const {
        switch (misfit) {
            case Misfit::RunsPast: return "the record runs past " + OffsetText(bound);
            case Misfit::OpcodeByte: return "the byte after the opcode is not 0";
            case Misfit::ListRunsPast:
                return "a list of " + std::to_string(count) + " entries runs past " + OffsetText(bound);
            case Misfit::NotFixed: return "the bytes are not the record's ten fixed bytes";
            case Misfit::None: break;
        }
        return "";
    }
};
using ShapeFunction = bool (*)(const RecordView& r, Shape& s);
using WordsFunction = void (*)(const RecordView& r, Statement& s);

// Reports zero bytes that are not zero; the compiler always writes them 0.
void RequireZero(const RecordView& r, Statement& s, Offset offset, Offset count) {
    if (!r.Zero(offset, count))
        SetProblem(s, "bytes at +" + std::to_string(offset) + " are not zero: " +
                          HexBytes(r.image.Bytes(r.At(offset)), static_cast<size_t>(count)));
}

// A record whose opcode is a 16-bit word: fits its size, high byte 0.
bool OpcodeWord(const RecordView& r, Shape& s) {
    if (!r.Fits(r.Size())) {
        s.misfit = Shape::Misfit::RunsPast;
        return false;
    }
    if (r.U8(1) != 0) {
        s.misfit = Shape::Misfit::OpcodeByte;
        return false;
    }
    s.length = r.Size();
    return true;
}

// A list of `count` entries behind the record's head.
bool ListFits(const RecordView& r, Shape& s, Offset count) {
    Offset length = r.Size() + count * r.Entry();
    if (!r.Fits(length)) {
        s.misfit = Shape::Misfit::ListRunsPast;
        s.count = count;
        return false;
    }
    s.length = length;
    s.closed = true;
    return true;
}

// Adds continuation lines of `perLine` 16-bit numbers each, from `from` on,
// `total` numbers in all.
void AddNumberLines(const RecordView& r, Statement& s, Offset from, Offset total, Offset perLine) {
    if (!s.textWanted) return;
    for (Offset first = 0; first < total; first += perLine) {
        s.BeginLine(r.At(from + 2 * first), false);
        for (Offset i = first; i < total && i < first + perLine; ++i) AddNumber(s, "", r.S16(from + 2 * i));
    }
}

// Adds the 16-bit numbers at `from`, one word per label.
void AddNumbers(const RecordView& r, Statement& s, Offset from, std::initializer_list<std::string_view> labels) {
    for (std::string_view label : labels) {
        AddNumber(s, label, r.S16(from));
        from += 2;
    }
}

// The jump of a record with a distance field.
void AddDistance(const RecordView& r, Statement& s) { AddJump(s, r.start, r.U16(rec::Jump.distance)); }

// The range in km that FarJump turns into this opcode and range byte (half
// the range, in its class of opcode), or 0 when there is none; the fixed
// variants then write the byte as it is.
int FarJumpKilometres(uint8_t opcode, uint8_t rangeByte) {
    int low = rec::FarJumpKmPerUnit * rangeByte;   // the ranges that give the byte
    for (int km = low; km < low + rec::FarJumpKmPerUnit; ++km)
        if (km >= 1 && km <= rec::MaxFarRange && rec::FarJumpOpcode(km) == opcode) return km;
    return 0;
}

// ---- Shapes ----------------------------------------------------------------------
// A shape function checks that the record's bytes have its statement's
// shape and sets its length; false, with the problem, when they do not.

// Stop: a single 0 byte.
bool StopShape(const RecordView& r, Shape& s) {
    s.length = r.Size();
    return true;
}

// The FarJump family: no 0 byte behind the opcode. A fixed variant whose
// range byte some range in km gives is the FarJump of that range.
bool FarJumpShape(const RecordView& r, Shape& s) {
    if (!r.Fits(r.Size())) {
        s.misfit = Shape::Misfit::RunsPast;
        return false;
    }
    s.length = r.Size();
    if (FarJumpKilometres(r.U8(0), r.U8(rec::FarJump.range))) s.keyword = "FarJump";
    return true;
}

// Points, VecPoints: a head, then as many entries as its count says.
bool PointListShape(const RecordView& r, Shape& s) {
    return OpcodeWord(r, s) && ListFits(r, s, r.U16(rec::PointList.count));
}

// The polygons: a head, then as many point entries as its count says.
bool PolyShape(const RecordView& r, Shape& s) {
    return OpcodeWord(r, s) && ListFits(r, s, r.U16(rec::Poly.count));
}

// Runway: its fixed size; its sub-statements end with a "/" line.
bool RunwayShape(const RecordView& r, Shape& s) {
    if (!OpcodeWord(r, s)) return false;
    s.closed = true;
    return true;
}

// RunwayCall: only its fixed bytes.
bool RunwayCallShape(const RecordView& r, Shape& s) {
    bool fixed = r.Fits(r.Size()) && r.U8(0) == r.row.opcode && r.U8(1) == 0;
    for (size_t i = 0; fixed && i < std::size(rec::RunwayCall.words); ++i)
        fixed = r.U16(rec::OpcodeWord.size + 2 * i) == rec::RunwayCall.words[i];
    if (!fixed) {
        s.misfit = Shape::Misfit::NotFixed;
        return false;
    }
    s.length = r.Size();
    return true;
}

// ---- Words --------------------------------------------------------------------------
// A words function adds the words and lines of a record whose shape fits.

void NoWords(const RecordView&, Statement&) {}

// MoveToPt, DrawToPt, Brightness: one 16-bit value.
void ValueWords(const RecordView& r, Statement& s) { AddNumber(s, "", r.S16(rec::Value.value)); }

// MoveTo, LineTo, Dot and the other triples: three 16-bit values.
void TripleWords(const RecordView& r, Statement& s) { AddNumbers(r, s, rec::Triple.values, {"", "", ""}); }

// Jump, Call16, Call and the other calls: a distance.
void JumpWords(const RecordView& r, Statement& s) { AddDistance(r, s); }

// The FarJump family: latitude, longitude, range and distance; the range
// in km when the record is a FarJump, else the range byte.
void FarJumpWords(const RecordView& r, Statement& s) {
    uint8_t rangeByte = r.U8(rec::FarJump.range);
    int km = FarJumpKilometres(r.U8(0), rangeByte);
    AddLat(s, "lat", r.image, r.At(rec::FarJump.lat), rec::FarJump.latUnit);
    AddLon(s, "lon", r.image, r.At(rec::FarJump.lon), rec::FarJump.lonUnit);
    if (km) {
        s.AddWord("range", std::to_string(km), std::to_string(km) + "km");
    } else {
        AddHex(s, "range", rangeByte);
    }
    AddJump(s, r.start, r.U16(rec::FarJump.distance));
}

// The name word of a name field at `at`, quoted; a problem when no word gives it.
void AddNameField(const RecordView& r, Statement& s, Offset at) {
    std::string name = NameFieldWord(r.image.Bytes(r.At(at)));
    if (name.empty()) SetProblem(s, "the name field has no file name");
    std::string_view field(reinterpret_cast<const char*>(r.image.Bytes(r.At(at))), rec::NameFieldSize);
    s.AddQuotedWord("name", name.empty() ? "?" : name, field);
}

// Bitmap name [p2] [p3] [p4]: trailing parameters at their defaults are left out.
void BitmapWords(const RecordView& r, Statement& s) {
    RequireZero(r, s, rec::OpcodeWord.size, rec::Bitmap.p2 - rec::OpcodeWord.size);
    RequireZero(r, s, rec::Bitmap.name + rec::NameFieldSize, 2);
    AddNameField(r, s, rec::Bitmap.name);
    int16_t values[3] = {r.S16(rec::Bitmap.p2), r.S16(rec::Bitmap.p3), r.S16(rec::Bitmap.p4)};
    const int16_t defaults[3] = {0, 0, rec::Bitmap.p4Default};
    const std::string_view labels[3] = {"p2", "p3", "p4"};
    bool trailing[3];                   // this one and all behind it at their defaults
    for (int i = 2; i >= 0; --i) trailing[i] = values[i] == defaults[i] && (i == 2 || trailing[i + 1]);
    for (int i = 0; i < 3; ++i) s.AddWord(labels[i], std::to_string(values[i]), {}, trailing[i]);
}

// Palette name: the name field and a 0 word.
void PaletteWords(const RecordView& r, Statement& s) {
    RequireZero(r, s, rec::Palette.name + rec::NameFieldSize, 2);
    AddNameField(r, s, rec::Palette.name);
}

// SetVar var value: two hexadecimal words.
void SetVarWords(const RecordView& r, Statement& s) {
    AddHex(s, "var", r.U16(rec::SetVar.var));
    AddHex(s, "value", r.U16(rec::SetVar.value));
}

// VarRangeJump type min max tag.
void VarRangeJumpWords(const RecordView& r, Statement& s) {
    AddNumbers(r, s, rec::Jump.values, {"type", "min", "max"});
    AddDistance(r, s);
}

// VecRangeJump vE vA vN range tag, the range 32-bit.
void VecRangeJumpWords(const RecordView& r, Statement& s) {
    AddNumbers(r, s, rec::Jump.values, {"vE", "vA", "vN"});
    AddNumber(s, "range", r.S32(rec::VecRangeJump.range));
    AddDistance(r, s);
}

// Points, VecPoints: the first point number, then one line per entry.
void PointListWords(const RecordView& r, Statement& s) {
    Offset count = r.U16(rec::PointList.count);
    AddNumber(s, "first", r.S16(rec::PointList.first));
    AddCount(s, static_cast<long long>(count));
    AddNumberLines(r, s, r.Size(), count * r.Entry() / 2, r.Entry() / 2);
}

constexpr Offset NumbersPerLine = 16;

// The count of a polygon head.
Offset PolyCountOf(const RecordView& r, Statement& s) {
    Offset count = r.U16(rec::Poly.count);
    AddCount(s, static_cast<long long>(count));
    return count;
}

// VecPoly: centre and vector, then the point numbers.
void VecPolyWords(const RecordView& r, Statement& s) {
    Offset count = PolyCountOf(r, s);
    AddNumbers(r, s, rec::Poly.fields, {"dE", "dA", "dN"});
    AddNumbers(r, s, rec::Poly.vecPolyVector, {"vE", "vA", "vN"});
    AddNumberLines(r, s, r.Size(), count, NumbersPerLine);
}

// A plane polygon's head: its count, vector and 32-bit distance (labelled
// `last`); the count is returned.
Offset PlanePolyHead(const RecordView& r, Statement& s, std::string_view last) {
    Offset count = PolyCountOf(r, s);
    AddNumbers(r, s, rec::Poly.fields, {"vE", "vA", "vN"});
    AddNumber(s, last, r.S32(rec::Poly.planeDistance));
    return count;
}

// A plane polygon's head, its 32-bit field labelled `last`, then the point
// numbers.
void AddPlanePoly(const RecordView& r, Statement& s, std::string_view last) {
    Offset count = PlanePolyHead(r, s, last);
    AddNumberLines(r, s, r.Size(), count, NumbersPerLine);
}

// ShadedPoly, 3DPoly: vector and distance, then the point numbers.
void PlanePolyWords(const RecordView& r, Statement& s) { AddPlanePoly(r, s, "dist"); }

// TextureWindow: vector and range, then the point numbers.
void TextureWindowWords(const RecordView& r, Statement& s) { AddPlanePoly(r, s, "range"); }

// TexPoly, TexPoly7a: vector and distance, then point number, X, Y lines.
void TexPolyWords(const RecordView& r, Statement& s) {
    Offset count = PlanePolyHead(r, s, "dist");
    Offset perEntry = r.Entry() / 2;
    for (Offset i = 0; i < count; ++i) AddNumberLines(r, s, r.Size() + r.Entry() * i, perEntry, perEntry);
}

// ShadedColor, LineColor, SurfaceColor: two colour bytes.
void ColorWords(const RecordView& r, Statement& s) {
    AddHex(s, "", r.U8(rec::Color.color));
    AddHex(s, "", r.U8(rec::Color.color + 1));
}

// RefPoint, RefPoint77: position, altitude, scale and a jump.
void RefPointWords(const RecordView& r, Statement& s) {
    constexpr Offset altEnd = rec::RefPoint.alt + 4;
    RequireZero(r, s, rec::Jump.size, rec::RefPoint.scale - rec::Jump.size);
    RequireZero(r, s, altEnd, r.Size() - altEnd);
    AddLat(s, "lat", r.image, r.At(rec::RefPoint.lat), rec::PlacementUnit);
    AddLon(s, "lon", r.image, r.At(rec::RefPoint.lon), rec::PlacementUnit);
    AddAlt(s, "alt", r.image, r.At(rec::RefPoint.alt), rec::PlacementUnit);
    std::string scale = ScaleText(r.U16(rec::RefPoint.scale), r.U16(rec::RefPoint.scale + 2));
    if (scale.empty())
        SetProblem(s, "the scale fields " + HexBytes(r.image.Bytes(r.At(rec::RefPoint.scale)), 4) + " have no scale");
    s.AddWord("scale", scale.empty() ? "?" : scale);
    AddDistance(r, s);
}

// RotatedCall x y z tag: three angles and a call.
void RotatedCallWords(const RecordView& r, Statement& s) {
    Offset at = rec::Jump.values;
    for (std::string_view axis : {"x", "y", "z"}) {
        AddDeg(s, axis, r.image, r.At(at));
        at += rec::AngleSize;
    }
    AddDistance(r, s);
}

// DotLine: two points and the number of dots.
void DotLineWords(const RecordView& r, Statement& s) {
    AddNumbers(r, s, rec::DotLine.from, {"from dE", "from dA", "from dN"});
    AddNumbers(r, s, rec::DotLine.to, {"to dE", "to dA", "to dN"});
    AddNumber(s, "dots", r.S16(rec::DotLine.dots));
}

// JumpOnVarNot type value tag.
void JumpOnVarNotWords(const RecordView& r, Statement& s) {
    AddNumbers(r, s, rec::Jump.values, {"type", "value"});
    AddDistance(r, s);
}

// Building: the two optional last parameters are left out at their defaults.
void BuildingWords(const RecordView& r, Statement& s) {
    AddNumbers(r, s, rec::Building.box, {"dE", "dA", "dN", "height", "width", "length"});
    int16_t seventh = r.S16(rec::Building.p7), eighth = r.S16(rec::Building.p8);
    bool eighthLeftOut = eighth == rec::Building.p8Default;
    s.AddWord("p7", std::to_string(seventh), {}, eighthLeftOut && seventh == 0);
    s.AddWord("p8", std::to_string(eighth), {}, eighthLeftOut);
}

// RoadMoveTo, RoadMoveTo2, TaxiMoveTo dE dA dN dW: the width comes first.
void RoadMoveToWords(const RecordView& r, Statement& s) {
    AddNumbers(r, s, rec::RoadMoveTo.point, {"dE", "dA", "dN"});
    AddNumber(s, "dW", r.S16(rec::RoadMoveTo.width));
}

// ---- Runway ------------------------------------------------------------------

// The word of a code, or null.
template <size_t N>
const char* WordOf(const rec::WordCode (&table)[N], unsigned code) {
    for (const rec::WordCode& entry : table)
        if (entry.code == code) return entry.word;
    return nullptr;
}

// The runway identifier word: the number, then its side letter, if any.
std::string RunwayIdWord(uint8_t identifier) {
    std::string word = std::to_string(rec::RunwayNumberOf(identifier));
    if (char side = rec::RunwaySideOf(identifier)) word += side;
    return word;
}

// One sub-statement's field: where it is and the end word, if it has one.
struct RunwayFieldAt {
    const rec::Statement* statement;
    const rec::RunwayField* field;
    Offset offset;
    const char* end;                    // null: the field has no end
};

// The line of one field; `standard` when its bytes are the record's defaults.
void AddRunwayField(const RecordView& r, Statement& s, const RunwayFieldAt& at) {
    Offset offset = at.offset;
    auto width = static_cast<size_t>(rec::FieldWidth(at.field->value));
    bool standard = std::memcmp(r.image.Bytes(r.At(offset)), rec::RunwayDefaults + (offset - rec::Runway.defaultsAt),
                                width) == 0;
    std::string keyword = at.statement->keyword;
    auto line = [&](std::initializer_list<std::string> values, bool isStandard) {
        s.BeginLine(r.At(offset), isStandard);
        s.AddWord("", keyword);
        if (at.end) s.AddWord("", at.end);
        for (const std::string& value : values) s.AddWord("", value);
    };
    switch (at.field->value) {
        case rec::RunwayValue::Word: return line({std::to_string(r.S16(offset))}, standard);
        case rec::RunwayValue::Byte: return line({std::to_string(r.U8(offset))}, standard);
        case rec::RunwayValue::Identifier: return line({RunwayIdWord(r.U8(offset))}, standard);
        case rec::RunwayValue::EdgeLight: {
            uint16_t edge = r.U16(offset);
            const char* mode = WordOf(rec::EdgeLightWords, edge & ~unsigned{rec::CenterLineBit});
            if (!mode) SetProblem(s, "edge lights " + std::to_string(edge) + " have no word");
            if (edge & rec::CenterLineBit) return line({mode ? mode : "?", "-", rec::CenterLineWord}, false);
            return line({mode ? mode : "?"}, standard);
        }
        case rec::RunwayValue::Surface: {
            const char* surface = WordOf(rec::SurfaceWords, r.U16(offset));
            if (!surface) SetProblem(s, "surface " + std::to_string(r.U16(offset)) + " has no word");
            return line({surface ? surface : "?"}, standard);
        }
        case rec::RunwayValue::Threshold: {
            int16_t displaced = r.S16(offset), second = r.S16(offset + 2);
            if (second != 0) return line({std::to_string(displaced), std::to_string(second)}, false);
            return line({std::to_string(displaced)}, standard);
        }
        case rec::RunwayValue::ThresholdLights: {
            uint8_t lights = r.U8(offset);
            if ((lights & ~(1u | rec::ReilBit)) != 0)
                SetProblem(s, "threshold lights " + HexBytes(r.image.Bytes(r.At(offset)), 1) + " have no word");
            const char* onOff = WordOf(rec::ThresholdLightWords, lights & 1u);
            if (lights & rec::ReilBit) return line({onOff, rec::ReilWord}, false);
            return line({onOff}, standard);
        }
        case rec::RunwayValue::ApproachLights: {
            const char* approach = WordOf(rec::ApproachLightWords, r.U8(offset));   // 0 is "none"
            if (!approach) SetProblem(s, "approach lights code " + std::to_string(r.U8(offset)) + " has no word");
            return line({approach ? approach : "?"}, standard);
        }
        case rec::RunwayValue::Slope: {
            std::string slope = DegText(r.image.Bytes(r.At(offset)));
            if (slope.empty()) SetProblem(s, "VASI slope has no text");
            return line({slope.empty() ? "?" : slope}, standard);
        }
    }
}

// The fields of the sub-statements in the order they lie in the record; an
// end statement has a field at each end.
struct RunwayLayout {
    RunwayFieldAt fields[2 * std::size(rec::RunwayFields)] = {};
    size_t count = 0;
    RunwayLayout() {
        for (const rec::Statement& statement : rec::RunwayStatements) {
            const rec::RunwayField& field = rec::RunwayFields[statement.opcode];
            if (!field.selectsEnd) {
                fields[count++] = {&statement, &field, static_cast<Offset>(field.nearOffset), nullptr};
                continue;
            }
            fields[count++] = {&statement, &field, static_cast<Offset>(field.nearOffset), rec::NearWord};
            fields[count++] = {&statement, &field, static_cast<Offset>(field.farOffset), rec::FarWord};
        }
        std::stable_sort(fields, fields + count,
                         [](const RunwayFieldAt& a, const RunwayFieldAt& b) { return a.offset < b.offset; });
    }
};

// Runway lat lon alt heading, then one sub-statement line per field; the
// lines that repeat a default are marked standard.
void RunwayWords(const RecordView& r, Statement& s) {
    AddLat(s, "lat", r.image, r.At(rec::Runway.lat), rec::PlacementUnit);
    AddLon(s, "lon", r.image, r.At(rec::Runway.lon), rec::PlacementUnit);
    AddAlt(s, "alt", r.image, r.At(rec::Runway.alt), rec::PlacementUnit);
    RequireZero(r, s, rec::Runway.alt + 4, rec::Runway.heading - rec::Runway.alt - 4);
    AddDeg(s, "heading", r.image, r.At(rec::Runway.heading));
    static const RunwayLayout layout;
    for (size_t i = 0; i < layout.count; ++i) AddRunwayField(r, s, layout.fields[i]);
}

// ---- The table -----------------------------------------------------------------

// The reader of each statement that writes a record of its own: the shape
// of its record and its words. ORDER: for the first bytes 05 and 08 the
// drawing record comes first.
struct RecordReading {
    std::string_view keyword;
    ShapeFunction shape;
    WordsFunction words;
};
constexpr RecordReading Readings[] = {
    {"Stop", StopShape, NoWords},
    {"Surface", OpcodeWord, NoWords},
    {"FarJump05", FarJumpShape, FarJumpWords},
    {"MoveTo", OpcodeWord, TripleWords},
    {"LineTo", OpcodeWord, TripleWords},
    {"EndSurface", OpcodeWord, NoWords},
    {"FarJump08", FarJumpShape, FarJumpWords},
    {"FarJump0B", FarJumpShape, FarJumpWords},
    {"Jump", OpcodeWord, JumpWords},
    {"MoveToPt", OpcodeWord, ValueWords},
    {"DrawToPt", OpcodeWord, ValueWords},
    {"Call16", OpcodeWord, JumpWords},
    {"Bitmap", OpcodeWord, BitmapWords},
    {"Palette", OpcodeWord, PaletteWords},
    {"Points", PointListShape, PointListWords},
    {"VecPoly", PolyShape, VecPolyWords},
    {"TexPoly", PolyShape, TexPolyWords},
    {"Return", OpcodeWord, NoWords},
    {"Call", OpcodeWord, JumpWords},
    {"VarRangeJump", OpcodeWord, VarRangeJumpWords},
    {"VecRangeJump", OpcodeWord, VecRangeJumpWords},
    {"SetVar", OpcodeWord, SetVarWords},
    {"TextureWindow", PolyShape, TextureWindowWords},
    {"VecPoints", PointListShape, PointListWords},
    {"ShadedPoly", PolyShape, PlanePolyWords},
    {"RefPoint", OpcodeWord, RefPointWords},
    {"Brightness", OpcodeWord, ValueWords},
    {"PerspectiveCall", OpcodeWord, JumpWords},
    {"RotatedCall", OpcodeWord, RotatedCallWords},
    {"DotLine", OpcodeWord, DotLineWords},
    {"Dot", OpcodeWord, TripleWords},
    {"ConcavePoly", OpcodeWord, NoWords},
    {"JumpOnVarNot", OpcodeWord, JumpOnVarNotWords},
    {"3DPoly", PolyShape, PlanePolyWords},
    {"ShadowCall", OpcodeWord, JumpWords},
    {"Runway", RunwayShape, RunwayWords},
    {"Building", OpcodeWord, BuildingWords},
    {"ShadedColor", OpcodeWord, ColorWords},
    {"LineColor", OpcodeWord, ColorWords},
    {"SurfaceColor", OpcodeWord, ColorWords},
    {"TexPolyShading", OpcodeWord, TripleWords},
    {"RoadMoveTo", OpcodeWord, RoadMoveToWords},
    {"RoadLineTo", OpcodeWord, TripleWords},
    {"RoadMoveTo2", OpcodeWord, RoadMoveToWords},
    {"RoadLineTo2", OpcodeWord, TripleWords},
    {"TaxiMoveTo", OpcodeWord, RoadMoveToWords},
    {"TaxiLineTo", OpcodeWord, TripleWords},
    {"RunwayCall", RunwayCallShape, NoWords},
    {"Perspective", OpcodeWord, NoWords},
    {"RefPoint77", OpcodeWord, RefPointWords},
    {"TexPoly7a", PolyShape, TexPolyWords},
};

// The row of a keyword in a statement table; the keyword must be there.
template <size_t N>
constexpr const rec::Statement& RowIn(const rec::Statement (&table)[N], std::string_view keyword) {
    for (const rec::Statement& row : table)
        if (keyword == row.keyword) return row;
    throw "no such statement";
}

// The opcode of an object statement's row.
constexpr uint8_t OpcodeOf(std::string_view keyword) {
    for (const rec::Statement& row : rec::FirstTable)
        if (keyword == row.keyword) return row.opcode;
    for (const rec::Statement& row : rec::SecondTable)
        if (keyword == row.keyword) return row.opcode;
    throw "no such statement";
}

// The statements of the object tables that write no record of their own:
// FarJump is read as the fixed variant of its range, tag lines and the ends
// of drawings write nothing, and Link and Binary copy bytes of any shape.
constexpr bool WritesNoRecord(const rec::Statement& row) {
    return std::string_view(row.keyword) == "FarJump" || row.size == 0 || row.size == rec::VariesInSize;
}

// True when every statement that writes a record has a reader.
template <size_t N>
constexpr bool AllRead(const rec::Statement (&table)[N]) {
    for (const rec::Statement& row : table) {
        bool read = WritesNoRecord(row);
        for (const RecordReading& reading : Readings) read = read || reading.keyword == row.keyword;
        if (!read) return false;
    }
    return true;
}
static_assert(AllRead(rec::FirstTable) && AllRead(rec::SecondTable), "a record of the object tables has no reader");

// An object statement's row and its reader.
struct ObjectRecord {
    const rec::Statement* row;
    std::string_view keyword;           // the row's, its length counted once
    ShapeFunction shape;
    WordsFunction words;
};

// The readers of each first byte: the first and, for 05 and 08, the second.
struct RowsByOpcode {
    ObjectRecord rows[256][2] = {};
    int count[256] = {};
    constexpr RowsByOpcode() {
        for (const RecordReading& reading : Readings) {
            bool found = false;
            auto add = [&](const rec::Statement& row) {
                if (found || reading.keyword != row.keyword) return;
                found = true;
                rows[row.opcode][count[row.opcode]++] = {&row, row.keyword, reading.shape, reading.words};
            };
            for (const rec::Statement& row : rec::FirstTable) add(row);
            for (const rec::Statement& row : rec::SecondTable) add(row);
            if (!found) throw "a reader names no statement of the object tables";
        }
    }
};
constexpr RowsByOpcode RowsOf{};

// The first and, for 05 and 08, the second reader of a first byte.
const ObjectRecord* FindRow(uint8_t opcode, int which) {
    const ObjectRecord& found = RowsOf.rows[opcode][which];
    return found.row ? &found : nullptr;
}

constexpr uint8_t SurfaceOpcode = OpcodeOf("Surface");
constexpr uint8_t MoveToPtOpcode = OpcodeOf("MoveToPt");
constexpr uint8_t DrawToPtOpcode = OpcodeOf("DrawToPt");

constexpr double MaxLatitude = 90;     // degrees

// True when a far jump's bytes from `at` can be one: a latitude the encoder
// can write and a distance that reaches past the record (or is still 0).
bool LooksLikeFarJump(const Image& image, Offset at, Offset bound) {
    if (bound - at < rec::FarJump.size) return false;
    uint8_t field[EncodedFieldSize];
    image.Field(at + rec::FarJump.lat, field, EncodedFieldSize);
    rec::FieldSpan latitude = rec::LatSpan(field, rec::FarJump.latUnit);
    auto largest = static_cast<int64_t>(static_cast<int32_t>(MaxLatitude * latitude.scale + 1));
    uint16_t distance = image.U16(at + rec::FarJump.distance);
    return latitude.WholeLow() <= largest && latitude.WholeLow() >= -largest &&
           (distance == 0 || distance >= rec::FarJump.size);
}

// The reader of the record at `at`. Surface (05 00) is taken when a
// MoveToPt follows, since only MoveToPt may follow Surface; EndSurface
// (08 00) after a MoveToPt or DrawToPt. Otherwise 05 and 08 begin a far
// jump when the bytes look like one.
const ObjectRecord* ChooseRecord(const Image& image, Offset at, Offset bound, int previous) {
    uint8_t opcode = image.U8(at);
    const ObjectRecord* first = FindRow(opcode, 0);
    const ObjectRecord* second = FindRow(opcode, 1);
    if (!second) return first;
    bool drawing = bound - at >= 2 && image.U8(at + 1) == 0;
    bool follows = opcode == SurfaceOpcode
                       ? bound - at >= 4 && image.U8(at + 2) == MoveToPtOpcode && image.U8(at + 3) == 0
                       : previous == MoveToPtOpcode || previous == DrawToPtOpcode;
    if (drawing && follows) return first;
    if (LooksLikeFarJump(image, at, bound)) return second;
    return drawing ? first : second;
}

// True, with its length, when a record whose reader is OpcodeWord fits:
// OpcodeWord's check, made in line. Most records are such, and a walk then
// spares a call per record.
inline bool FitsAsOpcodeWord(const ObjectRecord& record, const Image& image, Offset at, Offset bound, Offset& length) {
    if (record.shape != OpcodeWord) return false;
    auto size = static_cast<Offset>(record.row->size);
    if (size > bound - at || image.U8(at + 1) != 0) return false;
    length = size;
    return true;
}

// Makes `s` the bytes [at, to) that no record explains.
void RawBytes(Statement& s, Offset at, Offset to, const std::string& why) {
    s.Reset(at);
    s.length = to - at;
    s.problem = why;
}

}  // namespace

// The next statement of the reader's section kind.
bool RecordReader::Next(Statement& s) {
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
bool RecordReader::NextObjectRecord(Statement& s) {
    const ObjectRecord* record = ChooseRecord(image_, at_, to_, previous_);
    s.Reset(at_);
    if (!record) {
        RawBytes(s, at_, to_, "no record begins with " + HexBytes(image_.Bytes(at_), 1));
        ended_ = true;
        return true;
    }
    const rec::Statement& row = *record->row;
    s.keyword = record->keyword;
    s.accepts = row.accepts;
    s.enters = row.enters;
    RecordView view{image_, row, at_, to_};
    Shape shape;
    if (!FitsAsOpcodeWord(*record, image_, at_, to_, shape.length) && !record->shape(view, shape)) {
        RawBytes(s, at_, to_, std::string(row.keyword) + ": " + shape.Problem(to_));
        ended_ = true;
        return true;
    }
    s.length = shape.length;
    s.closed = shape.closed;
    if (shape.keyword) s.keyword = shape.keyword;
    if (s.textWanted) record->words(view, s);
    previous_ = row.opcode;
    at_ += s.length;
    return true;
}

const rec::Statement* ObjectRecordAt(const Image& image, Offset at, Offset bound, int previous, Offset& length) {
    if (at >= bound) return nullptr;
    const ObjectRecord* record = ChooseRecord(image, at, bound, previous);
    if (!record) return nullptr;
    if (FitsAsOpcodeWord(*record, image, at, bound, length)) return record->row;
    Shape s;
    if (!record->shape(RecordView{image, *record->row, at, bound}, s)) return nullptr;
    length = s.length;
    return record->row;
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
// the default.
bool RecordReader::NextAreaRecord(Statement& s) {
    if (EndsObject(image_, at_)) return false;
    constexpr rec::SetupLayout setup = rec::Setup;
    static constexpr const rec::Statement& row = RowIn(rec::AreaSection, "Setup");
    RecordView r{image_, row, at_, to_};
    Offset length = r.U16(setup.length);
    if (r.U8(0) != setup.opcode || !r.Fits(setup.length + 2) || length < setup.text + 1 || !r.Fits(length)) {
        RawBytes(s, at_, to_, r.U8(0) != setup.opcode ? "no record begins with " + HexBytes(image_.Bytes(at_), 1)
                                                      : "the Setup record's length runs past " + OffsetText(to_));
        ended_ = true;
        return true;
    }
    s.Reset(at_);
    s.length = length;
    s.keyword = r.row.keyword;
    AddLat(s, "lat", image_, r.At(setup.lat), setup.unit);
    AddLon(s, "lon", image_, r.At(setup.lon), setup.unit);
    AddAlt(s, "alt", image_, r.At(setup.alt), setup.unit);
    AddDeg(s, "heading", image_, r.At(setup.heading));
    RequireZero(r, s, setup.heading + rec::AngleSize, setup.text - setup.heading - rec::AngleSize);
    std::string text(reinterpret_cast<const char*>(image_.Bytes(r.At(setup.text))),
                     static_cast<size_t>(length - setup.text - 1));
    if (r.U8(length - 1) != 0 || text.find('\0') != std::string::npos)
        SetProblem(s, "the description does not end at the record's end");
    if (length != static_cast<Offset>(setup.size) || text != setup.defaultText) {
        if (std::string why = LineTextProblem("Description", text, true); !why.empty()) SetProblem(s, why);
        s.BeginLine(r.At(setup.text), false);
        s.AddWord("", "Description");
        s.AddQuotedWord("", text, text);
    }
    at_ += length;
    return true;
}

// Block lon-unit selector2 selector3 type alt.
bool RecordReader::NextBlockRecord(Statement& s) {
    if (EndsObject(image_, at_)) return false;
    constexpr rec::BlockLayout block = rec::Block;
    static constexpr const rec::Statement& row = RowIn(rec::BlockSection, "Block");
    RecordView r{image_, row, at_, to_};
    if (r.U8(0) != block.opcode || !r.Fits(r.Size())) {
        RawBytes(s, at_, to_, r.U8(0) != block.opcode ? "no record begins with " + HexBytes(image_.Bytes(at_), 1)
                                                      : "the Block record runs past " + OffsetText(to_));
        ended_ = true;
        return true;
    }
    s.Reset(at_);
    s.length = r.Size();
    s.keyword = r.row.keyword;
    AddNumber(s, "lon", r.S16(block.lonUnit));
    AddHex(s, "sel2", r.U8(block.selector2));
    AddHex(s, "sel3", r.U8(block.selector3));
    AddHex(s, "type", r.U16(block.type));
    AddNumber(s, "alt", r.S16(block.alt));
    RequireZero(r, s, block.alt - 1, 1);
    at_ += r.Size();
    return true;
}

}  // namespace reader
