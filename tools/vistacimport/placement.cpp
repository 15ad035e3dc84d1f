// A runway placed from its row: what the data says, and nothing it does
// not. A row that cannot be placed is skipped with a note; a field that is
// missing or contradicts the ends' coordinates is corrected with a note
// that names the value written.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "vistacimport.h"

namespace vimport {

namespace {

constexpr double LengthTolerance = 0.2;     // a length this far off the ends' distance is replaced
constexpr double HeadingTolerance = 5;      // degrees between the table's heading and the bearing
constexpr double DesignatorTolerance = 60;  // degrees between the designator and the bearing
constexpr double SamePointMetres = 1;
constexpr int32_t MaxField16 = 32767;       // Length and Width are signed 16-bit fields
constexpr int32_t DefaultWidth = 100;       // the record's own
constexpr int32_t DefaultLength = 1000;

// A number as the notes show it: whole, or with one decimal.
std::string Shown(double value, int decimals = 0) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : "?";
}

// The notes on one row: each names the row's line, airport and runway.
struct RowNotes {
    Notes& notes;
    uint64_t line;
    std::string_view airport;
    std::string runway;
    bool noted = false;

    void Note(const std::string& reason) {
        notes.Row(line, airport, runway, reason);
        noted = true;
    }
};

// A designator split into its number and the rest: "27L" is 27 and "L".
struct Designator {
    bool numeric = false;
    int number = 0;
    std::string_view rest;
};

Designator DesignatorOf(std::string_view text) {
    Designator d;
    size_t digits = 0;
    while (digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    d.numeric = digits > 0 && (digits == text.size() || text[digits] < '0' || text[digits] > '9');
    if (d.numeric) std::from_chars(text.data(), text.data() + digits, d.number);
    d.rest = text.substr(digits);
    return d;
}

// True for a helipad's designator: H alone or H and a digit.
bool IsHelipad(std::string_view le) {
    return le == "H" || (le.size() >= 2 && (le[0] == 'H' || le[0] == 'h') && le[1] >= '0' && le[1] <= '9');
}

// Copies `text` into a fixed field, cut to fit.
template <size_t N>
void CopyInto(char (&field)[N], std::string_view text) {
    size_t n = std::min(text.size(), N - 1);
    if (n > 0) std::memcpy(field, text.data(), n);  // an empty field may have no data at all
    field[n] = '\0';
}

// One end's coordinates: false when the row does not give both.
bool EndOf(const Record& row, const ColumnMap& map, int latColumn, int lonColumn, LatLon& end) {
    return NumberOf(FieldOf(row, map, latColumn), end.lat) && std::fabs(end.lat) <= 90 &&
           NumberOf(FieldOf(row, map, lonColumn), end.lon) && std::fabs(end.lon) <= 180;
}

// Notes on the coordinate fields of an end that hold something that is no
// coordinate.
void NoteBadEnd(const Record& row, const ColumnMap& map, int latColumn, int lonColumn, RowNotes& n) {
    double value = 0;
    std::string_view lat = FieldOf(row, map, latColumn), lon = FieldOf(row, map, lonColumn);
    if (!lat.empty() && !(NumberOf(lat, value) && std::fabs(value) <= 90))
        n.Note(std::string(RunwayColumnNames[latColumn]) + " '" + Ascii(lat, 30) + "' is no latitude");
    if (!lon.empty() && !(NumberOf(lon, value) && std::fabs(value) <= 180))
        n.Note(std::string(RunwayColumnNames[lonColumn]) + " '" + Ascii(lon, 30) + "' is no longitude");
}

}  // namespace

std::string IdWord(const Placed& p) {
    if (p.idNumber == 0) return "";
    std::string word = (p.idNumber < 10 ? "0" : "") + std::to_string(p.idNumber);
    if (p.idSide) word += p.idSide;
    return word;
}

namespace {

// The ID word of a numeric designator: the number and a side letter; a
// note for anything the field cannot hold.
void PlaceDesignator(std::string_view le, double heading, bool magnetic, RowNotes& n, Placed& p) {
    Designator d = DesignatorOf(le);
    p.idNumber = 0;
    p.idSide = '\0';
    if (!d.numeric) {
        n.Note("designator '" + Ascii(le, 10) + "' is no number: ID 0");
        return;
    }
    p.idNumber = static_cast<uint8_t>(d.number);    // at most 3 digits; the field keeps the low 8 bits
    std::string_view rest = d.rest;
    if (!rest.empty() && (rest[0] == 'L' || rest[0] == 'R' || rest[0] == 'C')) {
        p.idSide = rest[0];
        rest.remove_prefix(1);
    }
    if (!rest.empty()) n.Note("designator " + Ascii(le, 10) + ": ID " + IdWord(p) + " (a side letter is L, R or C)");
    if (d.number < 1 || d.number > 36) {
        n.Note("designator " + Ascii(le, 10) + " is no heading (runway numbers run from 01 to 36)");
    } else if (!magnetic && AngleBetween(d.number * 10.0, heading) > DesignatorTolerance) {
        n.Note("designator " + Ascii(le, 10) + " is " + Shown(AngleBetween(d.number * 10.0, heading)) +
               " degrees from the runway's true bearing of " + Shown(heading, 1));
    }
}

// The length and width to write; false when the record cannot hold them.
bool PlaceSize(const Record& row, const ColumnMap& map, double distanceFt, bool fromEnds, RowNotes& n, Placed& p) {
    double length = 0, width = 0;
    bool hasLength = NumberOf(FieldOf(row, map, RLength), length) && length > 0;
    double feet = length;
    std::string ends = std::to_string(std::lround(distanceFt));
    if (!hasLength && fromEnds) {
        feet = distanceFt;
        n.Note("no length: Length " + ends + " written (the ends' distance)");
    } else if (!hasLength) {
        feet = DefaultLength;
        n.Note("no length: Length " + std::to_string(DefaultLength) + " written (the record's default)");
    } else if (fromEnds && (distanceFt > length * (1 + LengthTolerance) || distanceFt < length * (1 - LengthTolerance))) {
        feet = distanceFt;
        n.Note("length " + Shown(length) + " ft is " + Shown(std::fabs(distanceFt - length) / length * 100) +
               " % off the ends' distance: Length " + ends + " written");
    }
    if (std::lround(feet) > MaxField16) {
        n.Note("skipped: a length of " + Shown(feet) + " ft is more than the Length field holds");
        return false;
    }
    p.length = static_cast<int16_t>(std::lround(feet));
    if (!NumberOf(FieldOf(row, map, RWidth), width) || width <= 0) {
        width = DefaultWidth;
        n.Note("no width: Width " + std::to_string(DefaultWidth) + " written (the record's default)");
    } else if (std::lround(width) > MaxField16) {
        n.Note("skipped: a width of " + Shown(width) + " ft is more than the Width field holds");
        return false;
    }
    p.width = static_cast<int16_t>(std::lround(width));
    return true;
}

// The altitude: the mean of the ends' elevations, one end's, the
// airport's, or 0; never below 0, since the encoder has no sign.
void PlaceAltitude(const Record& row, const ColumnMap& map, const AirportInfo* airport, RowNotes& n, Placed& p) {
    double le = 0, he = 0;
    bool hasLe = NumberOf(FieldOf(row, map, RLeElevation), le), hasHe = NumberOf(FieldOf(row, map, RHeElevation), he);
    double feet = 0;
    if (hasLe && hasHe) {
        feet = (le + he) / 2;
    } else if (hasLe || hasHe) {
        feet = hasLe ? le : he;
    } else if (airport && airport->hasElevation) {
        feet = airport->elevation;
        n.Note("no end elevation: the airport's " + Shown(feet) + " ft written");
    } else {
        n.Note("no elevation: altitude 0 written");
    }
    if (feet < 0) {
        n.Note("elevation " + Shown(feet) + " ft is below sea level: altitude 0 written (the altitude has no sign)");
        feet = 0;
    }
    p.altitudeFt = static_cast<int32_t>(std::lround(feet));
}

// A displaced threshold, kept when it is shorter than the runway.
int16_t ThresholdOf(const Record& row, const ColumnMap& map, int column, const char* end, RowNotes& n, int32_t length) {
    double feet = 0;
    if (!NumberOf(FieldOf(row, map, column), feet) || feet <= 0) return 0;
    if (feet >= length) {
        n.Note("displaced threshold of " + Shown(feet) + " ft at the " + end + " end is not shorter than the runway: left out");
        return 0;
    }
    return static_cast<int16_t>(std::lround(feet));
}

// The surface word, or a note that the record's default stays.
void PlaceSurface(std::string_view spelling, RowNotes& n, Placed& p) {
    std::string ascii = Ascii(spelling, 60);
    p.surface = static_cast<int8_t>(SurfaceOf(ascii));
    if (p.surface == UnknownSurface)
        n.Note(ascii.empty() ? std::string("no surface: the record's default (Asphalt) stays")
                             : "surface '" + ascii + "' is not in the spelling table: the record's default (Asphalt) stays");
}

// Places a row without its ends at the airport's point, heading along its
// designator (--approximate); false when the designator gives no heading.
bool PlaceApproximately(std::string_view le, const AirportInfo& airport, RowNotes& n, Placed& p) {
    Designator d = DesignatorOf(le);
    if (!d.numeric || d.number < 1 || d.number > 36) {
        n.Note("skipped: no end coordinates, and designator '" + Ascii(le, 10) + "' gives no heading");
        return false;
    }
    p.lat = airport.lat;
    p.lon = airport.lon;
    p.heading = d.number == 36 ? 0 : d.number * 10.0;
    p.magnetic = true;
    n.Note("no end coordinates: placed at the airport's reference point, heading " + Shown(p.heading) +
           " (magnetic, from the designator)");
    return true;
}

// The reason a row is not imported at all, or "".
std::string SkipReason(const Record& row, const ColumnMap& map, const PlaceOptions& options, std::string_view ident) {
    if (row.unterminated) return "the file ends inside a quoted field";
    if (ident.empty()) return "no airport ident";
    if (ident.size() >= IdentSize) return "an airport ident longer than " + std::to_string(IdentSize - 1) + " characters";
    if (FieldOf(row, map, RClosed) == "1" && !options.includeClosed) return "closed (--include-closed takes it)";
    if (SurfaceOf(Ascii(FieldOf(row, map, RSurface), 60)) == WaterSurface)
        return "a water runway (surface '" + Ascii(FieldOf(row, map, RSurface), 30) + "')";
    if (IsHelipad(FieldOf(row, map, RLeIdent))) return "a helipad";
    return "";
}

}  // namespace

RowEnds EndsOf(const Record& row, const ColumnMap& map) {
    RowEnds ends;
    ends.hasLe = EndOf(row, map, RLeLat, RLeLon, ends.le);
    ends.hasHe = EndOf(row, map, RHeLat, RHeLon, ends.he);
    if (ends.hasLe && ends.hasHe) ends.mid = Midpoint(ends.le, ends.he);
    return ends;
}

bool RowPoint(const RowEnds& ends, const AirportInfo* airport, LatLon& point) {
    if (ends.hasLe && ends.hasHe) point = ends.mid;
    else if (ends.hasLe || ends.hasHe) point = ends.hasLe ? ends.le : ends.he;
    else if (airport && airport->hasPoint) point = {airport->lat, airport->lon};
    else return false;
    return true;
}

namespace {

// Places a runway at the great-circle midpoint of its ends with its bearing
// there; false (with the reason) when the ends are one point.
bool PlaceAtEnds(const Record& row, const ColumnMap& map, const RowEnds& ends, RowNotes& n, Placed& p,
                 double& distanceFt, std::string& reason) {
    double metres = DistanceMetres(ends.le, ends.he);
    if (metres < SamePointMetres) {
        reason = "both ends at one point";
        return false;
    }
    p.lat = ends.mid.lat;
    p.lon = ends.mid.lon;
    p.heading = BearingDegrees(ends.mid, ends.he);
    distanceFt = metres / MetresPerFoot;
    double table = 0;
    if (NumberOf(FieldOf(row, map, RLeHeading), table) && AngleBetween(table, p.heading) > HeadingTolerance)
        n.Note("the table's heading " + Shown(table, 1) + " is " + Shown(AngleBetween(table, p.heading), 1) +
               " degrees from the ends' bearing: " + Shown(p.heading, 2) + " written");
    return true;
}

// Why a row without both ends is not placed.
std::string MissingEnds(const RowEnds& ends, const PlaceOptions& options) {
    std::string which = ends.hasLe ? "the he end has no coordinates"
                        : ends.hasHe ? "the le end has no coordinates" : "no end coordinates";
    if (!options.approximate) return which;
    return which + (options.airports ? " and the airport file gives no point" : " (--approximate needs --airports)");
}

// Notes on a row whose record is not whole.
void NoteRecord(const Record& row, const ColumnMap& map, RowNotes& n) {
    if (row.fields.size() < map.count)
        n.Note("the row has " + std::to_string(row.fields.size()) + " of the header's " + std::to_string(map.count) +
               " fields; the missing ones are taken as empty");
    if (row.cut)
        n.Note("a field longer than " + std::to_string(MaxField) + " bytes or more than " + std::to_string(MaxFields) +
               " fields: cut");
}

}  // namespace

bool PlaceRunway(const Record& row, const ColumnMap& map, const RowEnds& ends, const PlaceOptions& options,
                 Notes& notes, Counts& counts, Placed& p) {
    std::string_view ident = FieldOf(row, map, RAirportIdent);
    std::string_view le = FieldOf(row, map, RLeIdent), he = FieldOf(row, map, RHeIdent);
    RowNotes n{notes, row.line, ident, std::string(le) + (he.empty() ? "" : "/" + std::string(he))};
    NoteRecord(row, map, n);
    std::string reason = SkipReason(row, map, options, ident);
    p = Placed{};
    CopyInto(p.airport, ident);
    CopyInto(p.le, le);
    CopyInto(p.he, he);
    p.line = row.line;
    p.lighted = FieldOf(row, map, RLighted) == "1";
    const AirportInfo* airport = options.airports ? options.airports->Find(ident) : nullptr;
    if (reason.empty() && !ends.hasLe) NoteBadEnd(row, map, RLeLat, RLeLon, n);
    if (reason.empty() && !ends.hasHe) NoteBadEnd(row, map, RHeLat, RHeLon, n);
    double distanceFt = 0;
    bool fromEnds = ends.hasLe && ends.hasHe;
    bool placed = false;
    if (!reason.empty()) {
        // not placed at all
    } else if (fromEnds) {
        placed = PlaceAtEnds(row, map, ends, n, p, distanceFt, reason);
    } else if (options.approximate && airport && airport->hasPoint) {
        placed = PlaceApproximately(le, *airport, n, p);
    } else {
        reason = MissingEnds(ends, options);
    }
    if (!reason.empty()) n.Note("skipped: " + reason);
    if (!placed || !PlaceSize(row, map, distanceFt, fromEnds, n, p)) {
        ++counts.skipped;
        return false;
    }
    PlaceAltitude(row, map, airport, n, p);
    PlaceDesignator(le, p.heading, p.magnetic, n, p);
    PlaceSurface(FieldOf(row, map, RSurface), n, p);
    p.nearThreshold = ThresholdOf(row, map, RLeDisplaced, "le", n, p.length);
    p.farThreshold = ThresholdOf(row, map, RHeDisplaced, "he", n, p.length);
    ++counts.placed;
    if (n.noted) ++counts.noted;
    return true;
}

void DropDuplicates(std::vector<Placed>& runways, Notes& notes, Counts& counts) {
    std::sort(runways.begin(), runways.end(), [](const Placed& a, const Placed& b) {
        int byAirport = std::strcmp(a.airport, b.airport);
        return byAirport != 0 ? byAirport < 0 : a.line < b.line;
    });
    size_t kept = 0;
    for (size_t i = 0, start = 0; i < runways.size(); ++i) {
        if (kept > 0 && std::strcmp(runways[kept - 1].airport, runways[i].airport) != 0) start = kept;
        else if (kept == 0) start = 0;
        const Placed& r = runways[i];
        auto same = std::find_if(runways.begin() + static_cast<long>(start), runways.begin() + static_cast<long>(kept),
                                 [&](const Placed& k) { return !std::strcmp(k.le, r.le) && !std::strcmp(k.he, r.he); });
        if (same != runways.begin() + static_cast<long>(kept)) {
            notes.Row(r.line, r.airport, std::string(r.le) + "/" + r.he,
                      "skipped: the same runway as line " + std::to_string(same->line));
            --counts.placed;
            ++counts.skipped;
            continue;
        }
        if (kept != i) runways[kept] = r;
        ++kept;
    }
    runways.resize(kept);
}

}  // namespace vimport
