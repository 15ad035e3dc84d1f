// The records of the object section as the map reads them: each record is
// recognised, and its length found, by the scenery-file reader, so that the
// map and the listing read a file the same way; what a record does for the
// map follows from the statement that writes it. And the encoded fields
// turned into degrees by the unit table's decoder.
#include <functional>
#include <iterator>
#include <string_view>

#include "records.h"
#include "vistac.h"
#include "vistacmap.h"

namespace vmap {

namespace {

// What a record does for the map, by the statement that writes it; a
// record not named here is read past.
struct RoleOf {
    std::string_view keyword;
    Role role;
};
constexpr RoleOf Roles[] = {
    {"Stop", Role::Stop},           {"Surface", Role::Surface},       {"MoveTo", Role::MoveTo},
    {"LineTo", Role::LineTo},       {"EndSurface", Role::EndSurface}, {"FarJump05", Role::FarJump},
    {"FarJump08", Role::FarJump},   {"FarJump0B", Role::FarJump},     {"Jump", Role::Jump},
    {"MoveToPt", Role::MoveToPt},   {"DrawToPt", Role::DrawToPt},     {"Call16", Role::Call},
    {"Points", Role::Points},       {"VecPoly", Role::NumberPoly},    {"TexPoly", Role::TexPoly},
    {"Return", Role::Return},       {"Call", Role::Call},             {"TextureWindow", Role::NumberPoly},
    {"VecPoints", Role::Points},    {"ShadedPoly", Role::NumberPoly}, {"RefPoint", Role::RefPoint},
    {"DotLine", Role::DotLine},     {"3DPoly", Role::NumberPoly},     {"Runway", Role::Runway},
    {"Building", Role::Building},   {"ShadedColor", Role::Colour},    {"LineColor", Role::Colour},
    {"SurfaceColor", Role::Colour}, {"RoadMoveTo", Role::StrokeMove}, {"RoadLineTo", Role::StrokeLine},
    {"RoadMoveTo2", Role::StrokeMove}, {"RoadLineTo2", Role::StrokeLine}, {"TaxiMoveTo", Role::StrokeMove},
    {"TaxiLineTo", Role::StrokeLine}, {"RunwayCall", Role::RunwayCall}, {"RefPoint77", Role::RefPoint},
    {"TexPoly7a", Role::TexPoly},
};

// The role of a keyword.
constexpr Role RoleFor(std::string_view keyword) {
    for (const RoleOf& r : Roles)
        if (r.keyword == keyword) return r.role;
    return Role::Plain;
}

// The roles of the rows of a statement table, row by row.
template <size_t N>
struct TableRoles {
    Role roles[N] = {};
    constexpr explicit TableRoles(const rec::Statement (&table)[N]) {
        for (size_t i = 0; i < N; ++i) roles[i] = RoleFor(table[i].keyword);
    }
};
constexpr TableRoles FirstRoles(rec::FirstTable);
constexpr TableRoles SecondRoles(rec::SecondTable);

// The role of a row of the object tables, looked up by its place.
Role RoleOfRow(const rec::Statement* row) {
    std::less<const rec::Statement*> before;
    if (!before(row, std::begin(rec::FirstTable)) && before(row, std::end(rec::FirstTable)))
        return FirstRoles.roles[row - std::begin(rec::FirstTable)];
    return SecondRoles.roles[row - std::begin(rec::SecondTable)];
}

// True when every keyword of the roles names a statement of the object tables.
constexpr bool RolesNameStatements() {
    for (const RoleOf& r : Roles) {
        bool found = false;
        for (const rec::Statement& s : rec::FirstTable) found = found || r.keyword == s.keyword;
        for (const rec::Statement& s : rec::SecondTable) found = found || r.keyword == s.keyword;
        if (!found) return false;
    }
    return true;
}
static_assert(RolesNameStatements(), "a role names no statement");

}  // namespace

// The record at `at` with its length; false when none fits before `bound`.
bool ReadRecord(const Image& image, Offset at, Offset bound, int previous, Record& record) {
    Offset length = 0;
    const rec::Statement* statement = reader::ObjectRecordAt(image, at, bound, previous, length);
    if (!statement) return false;
    record.at = at;
    record.length = length;
    record.opcode = statement->opcode;
    record.role = RoleOfRow(statement);
    record.statement = statement;
    return true;
}

namespace {

// Degrees east from 0 to 360, given as east up to 180 and west beyond.
double EastOrWest(double east) { return east > 180 ? east - 360 : east; }

// The bytes of a field at `at`, read with the image's bounded reads.
struct FieldBytes {
    uint8_t bytes[EncodedFieldSize];
    FieldBytes(const Image& image, Offset at) { image.Field(at, bytes, EncodedFieldSize); }
};

}  // namespace

double Lat(const Image& image, Offset at, const char* unit) {
    return rec::LatSpan(FieldBytes(image, at).bytes, unit).Low<double>();
}

double LatMiddle(const Image& image, Offset at, const char* unit) {
    return rec::LatSpan(FieldBytes(image, at).bytes, unit).Middle<double>();
}

double Lon(const Image& image, Offset at, const char* unit) {
    return EastOrWest(rec::LonSpan(FieldBytes(image, at).bytes, unit).Low<double>());
}

double Degrees(const Image& image, Offset at) { return rec::AngleSpan(FieldBytes(image, at).bytes).Low<double>(); }

double ScaleOf(uint16_t fraction, uint16_t integer) { return rec::DecodeScale(fraction, integer).Largest(); }

}  // namespace vmap
