// The records of the object section as the map reads them: by first byte,
// the record's length (a fixed head, or a head and a list of entries
// behind it) from the statement tables of the records' description, and
// what the record does for the map; and the encoded fields turned back
// into degrees.
//
// The records are told apart as the listing of vistacdump tells them, so
// that the map and the listing read a file the same way: 05 and 08 begin
// Surface and EndSurface or FarJump05 and FarJump08, and every record but
// Stop and the far jumps has a 0 byte behind its opcode.
#include <iterator>
#include <string_view>

#include "records.h"
#include "vistacmap.h"

namespace vmap {

namespace {

// What a record does for the map, by its first byte; a record not named
// here is read past.
struct RoleOf {
    uint8_t opcode;
    Role role;
};
constexpr RoleOf Roles[] = {
    {0x00, Role::Stop},       {0x05, Role::Surface},    {0x06, Role::MoveTo},     {0x07, Role::LineTo},
    {0x08, Role::EndSurface}, {0x0B, Role::FarJump},    {0x0D, Role::Jump},       {0x0F, Role::MoveToPt},
    {0x10, Role::DrawToPt},   {0x16, Role::Call},       {0x1A, Role::Points},     {0x1D, Role::NumberPoly},
    {0x20, Role::TexPoly},    {0x22, Role::Return},     {0x23, Role::Call},       {0x27, Role::NumberPoly},
    {0x29, Role::Points},     {0x2A, Role::NumberPoly}, {0x2F, Role::RefPoint},   {0x35, Role::DotLine},
    {0x3E, Role::NumberPoly}, {0x44, Role::Runway},     {0x49, Role::Building},   {0x50, Role::Colour},
    {0x51, Role::Colour},     {0x52, Role::Colour},     {0x69, Role::StrokeMove}, {0x6A, Role::StrokeLine},
    {0x6B, Role::StrokeMove}, {0x6C, Role::StrokeLine}, {0x6E, Role::StrokeMove}, {0x6F, Role::StrokeLine},
    {0x74, Role::RunwayCall}, {0x77, Role::RefPoint},   {0x7A, Role::TexPoly},
};

// The role of a first byte.
constexpr Role RoleFor(uint8_t opcode) {
    for (const RoleOf& r : Roles)
        if (r.opcode == opcode) return r.role;
    return Role::Plain;
}

// One record shape: its first byte, its role, the bytes of its head, and
// for lists the size of an entry and where the 16-bit count stands.
struct Row {
    uint8_t opcode = 0;
    Role role = Role::Plain;
    int32_t head = 0;
    int32_t entry = 0;
    int32_t countAt = 0;
};

// The rows by first byte, made from the statement tables of the records'
// description. 05 and 08 begin Surface and EndSurface, or a far jump:
// `farJump` is that other reading.
struct RowIndex {
    Row rows[256] = {};
    bool known[256] = {};
    Row farJump{0x05, Role::FarJump, rec::FarJumpSize, 0, 0};

    constexpr RowIndex() {
        for (const rec::Statement& s : rec::FirstTable) Add(s);
        for (const rec::Statement& s : rec::SecondTable) Add(s);
    }
    // A statement's record; statements that write no record of their own
    // size (tags, EndLine, Link, Binary) and FarJump, whose opcode follows
    // from its range, have none.
    constexpr void Add(const rec::Statement& s) {
        std::string_view keyword = s.keyword;
        if (s.size <= 0 || s.tagLine || keyword == "FarJump") return;
        if (keyword.starts_with("FarJump") && s.opcode != 0x0B) return;
        Role role = RoleFor(s.opcode);
        rows[s.opcode] = {s.opcode, role, s.size, s.entry, role == Role::Points ? rec::PointListCount : rec::PolyCount};
        known[s.opcode] = true;
    }
};
constexpr RowIndex Index;

constexpr int32_t LargestLatitude = 10001750;   // 90 degrees in "Lm" units

// True when 12 bytes from `at` can be a far jump: a latitude the encoder can
// write and a distance that reaches past the record (or is still 0).
bool LooksLikeFarJump(const Image& image, Offset at, Offset bound) {
    if (bound - at < rec::FarJumpSize) return false;
    int32_t latitude = image.S32(at + rec::FarJumpLat);
    uint16_t distance = image.U16(at + rec::FarJumpDistance);
    return latitude <= LargestLatitude && latitude >= -LargestLatitude && (distance == 0 || distance >= rec::FarJumpSize);
}

// The row of the record at `at`: 05 00 is Surface when MoveToPt (0F 00)
// follows, 08 00 EndSurface after MoveToPt or DrawToPt; otherwise 05 and 08
// begin a far jump when the bytes look like one.
const Row* ChooseRow(const Image& image, Offset at, Offset bound, int previous) {
    uint8_t opcode = image.U8(at);
    const Row* row = Index.known[opcode] ? &Index.rows[opcode] : nullptr;
    if (opcode != 0x05 && opcode != 0x08) return row;
    bool drawing = bound - at >= 2 && image.U8(at + 1) == 0;
    bool follows = opcode == 0x05 ? bound - at >= 4 && image.U8(at + 2) == 0x0F && image.U8(at + 3) == 0
                                  : previous == 0x0F || previous == 0x10;
    if (drawing && follows) return row;
    if (LooksLikeFarJump(image, at, bound)) return &Index.farJump;
    return drawing ? row : &Index.farJump;
}

// True when a RunwayCall record holds its fixed words behind its opcode word.
bool HoldsRunwayCallWords(const Image& image, Offset at) {
    for (size_t i = 0; i < std::size(rec::RunwayCallWords); ++i)
        if (image.U16(at + rec::OpcodeSize + 2 * i) != rec::RunwayCallWords[i]) return false;
    return true;
}

}  // namespace

// The record at `at` with its length; false when none fits before `bound`.
bool ReadRecord(const Image& image, Offset at, Offset bound, int previous, Record& record) {
    if (at >= bound) return false;
    const Row* row = ChooseRow(image, at, bound, previous);
    if (!row) return false;
    Offset length = row->head;
    if (row->entry != 0) length += Offset{image.U16(at + row->countAt)} * row->entry;
    if (length > bound - at) return false;
    bool opcodeWord = row->role != Role::Stop && row->role != Role::FarJump;
    if (opcodeWord && image.U8(at + 1) != 0) return false;      // the compiler writes 0 there
    if (row->role == Role::RunwayCall && !HoldsRunwayCallWords(image, at)) return false;
    record.at = at;
    record.length = length;
    record.opcode = image.U8(at);
    record.role = row->role;
    record.entry = static_cast<uint8_t>(row->entry);
    record.head = static_cast<uint8_t>(row->head);
    return true;
}

namespace {

// Degrees east from 0 to 360, given as east up to 180 and west beyond.
double EastOrWest(double east) { return east > 180 ? east - 360 : east; }

}  // namespace

double LatLm(const Image& image, Offset at) { return image.S32(at) / MetresPerDegree; }

// The 16 fraction bits come first.
double LatMu(const Image& image, Offset at) {
    return (image.S32(at + 2) + image.U16(at) / 65536.0) / MetresPerDegree;
}

double LatDu(const Image& image, Offset at) { return image.S32(at) / LatUnitsDu; }

// The field keeps bits 8 to 23 of the encoded value: the middle of the 256
// values it stands for.
double LatI2(const Image& image, Offset at) { return (image.S16(at) * 256.0 + 128) / LatUnitsI2; }

double LonDu(const Image& image, Offset at) { return EastOrWest(image.U32(at) / LonUnits); }

// The fraction word first here too.
double LonMu(const Image& image, Offset at) {
    return EastOrWest((image.U32(at + 2) + image.U16(at) / 65536.0) / LonUnits);
}

double Degrees(const Image& image, Offset at) { return image.U16(at) / AngleUnits; }

// The pair is the reciprocal of the scale in 16.16 fixed point.
double ScaleOf(uint16_t fraction, uint16_t integer) {
    double reciprocal = integer * 65536.0 + fraction;
    return reciprocal == 0 ? 0 : 65536.0 / reciprocal;
}

}  // namespace vmap
