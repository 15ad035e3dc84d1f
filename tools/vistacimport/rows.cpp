// The columns of the runway and airport files, their fields as numbers,
// and the airport file read into a table by ident.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "vistacimport.h"

namespace vimport {

// The order must follow enum RunwayColumn, since MapColumns stores each position under the index
// of its name here and FieldOf looks it up by the enum value.
const char* const RunwayColumnNames[RunwayColumns] = {
    "airport_ident", "length_ft", "width_ft", "surface", "lighted", "closed",
    "le_ident", "le_latitude_deg", "le_longitude_deg", "le_elevation_ft", "le_heading_degT", "le_displaced_threshold_ft",
    "he_ident", "he_latitude_deg", "he_longitude_deg", "he_elevation_ft", "he_heading_degT", "he_displaced_threshold_ft",
};

const char* const AirportColumnNames[AirportColumns] = {
    "ident", "name", "latitude_deg", "longitude_deg", "elevation_ft", "iso_country", "iso_region", "municipality",
};

// Finds each wanted column by its name in the header.
std::string MapColumns(const Record& header, const char* const* names, size_t wanted, ColumnMap& map) {
    map.at.assign(wanted, 0);
    map.count = header.fields.size();
    std::string missing;
    for (size_t column = 0; column < wanted; ++column) {
        // The match is exact, including case and blanks; if the header repeats a name, its first
        // column is taken.
        auto found = std::find(header.fields.begin(), header.fields.end(), names[column]);
        // A missing column keeps position 0, which is also a real column, so the map may be used
        // only when the returned text is empty.
        if (found == header.fields.end()) missing += (missing.empty() ? "" : ", ") + std::string(names[column]);
        else map.at[column] = static_cast<size_t>(found - header.fields.begin());
    }
    return missing;
}

std::string_view FieldOf(const Record& record, const ColumnMap& map, size_t column) {
    size_t at = map.at[column];
    // A record shorter than the header reads as having empty fields at its end, not as an error.
    return at < record.fields.size() ? record.fields[at] : std::string_view();
}

// A decimal number, blanks around it allowed; false for anything else.
bool NumberOf(std::string_view text, double& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so "+12.5" has to lose its plus
    // first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check turns down "12ft", where parsing stops after 12, and isfinite turns down "inf"
    // and "nan", which from_chars accepts. On false, value may already have been overwritten.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

const AirportInfo* AirportTable::Find(std::string_view ident) const {
    auto at = std::lower_bound(airports.begin(), airports.end(), ident,
                               [](const AirportInfo& a, std::string_view id) { return a.ident < id; });
    // lower_bound gives the first ident not less than the one sought, so equality still has to be
    // checked. The pointer goes into the vector and is good only until the table changes.
    return at != airports.end() && at->ident == ident ? &*at : nullptr;
}

// The airport of one record of the airport file; false for a record
// without an ident.
bool AirportOf(const Record& record, const ColumnMap& map, AirportInfo& a) {
    a.ident = std::string(FieldOf(record, map, AIdent));
    if (a.ident.empty()) return false;
    a.name = Ascii(FieldOf(record, map, AName), 80);
    a.country = Ascii(FieldOf(record, map, ACountry), 20);
    a.region = Ascii(FieldOf(record, map, ARegion), 20);
    a.municipality = Ascii(FieldOf(record, map, AMunicipality), 60);
    // lat and lon mean something only when hasPoint is true: a failed latitude skips the
    // longitude, which then keeps the previous record's value because ReadAirports reuses one
    // AirportInfo.
    a.hasPoint = NumberOf(FieldOf(record, map, ALat), a.lat) && NumberOf(FieldOf(record, map, ALon), a.lon) &&
                 std::fabs(a.lat) <= 90 && std::fabs(a.lon) <= 180;
    a.hasElevation = NumberOf(FieldOf(record, map, AElevation), a.elevation);
    a.line = record.line;
    return true;
}

// Reads the whole airport file; "" or what is wrong with it.
std::string ReadAirports(std::FILE* file, AirportTable& table) {
    CsvReader csv(file);
    Record record;
    if (!csv.Next(record)) return csv.Failed() ? "cannot be read" : "is empty: no header line";
    ColumnMap map;
    std::string missing = MapColumns(record, AirportColumnNames, AirportColumns, map);
    if (!missing.empty()) return "is not the airport file: it has no column " + missing;
    AirportInfo airport;
    while (csv.Next(record))
        if (AirportOf(record, map, airport)) table.airports.push_back(airport);
    // Next returns false both at the end of the file and on a read error; only Failed tells them
    // apart.
    if (csv.Failed()) return "cannot be read";
    // Find's binary search needs this order. Being stable, the sort keeps repeated idents in file
    // order, so Find returns the earliest.
    std::stable_sort(table.airports.begin(), table.airports.end(),
                     [](const AirportInfo& a, const AirportInfo& b) { return a.ident < b.ident; });
    return "";
}

}  // namespace vimport
