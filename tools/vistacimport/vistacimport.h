// vistacimport: runways of the public airport database's CSV files turned
// into a scenery source an author would write. The pieces, one file each:
// the CSV reader (csv.cpp), the columns and rows of both files (rows.cpp),
// the selection (selection.cpp), the great-circle geometry (geometry.cpp),
// the surface spellings (surfaces.cpp), ASCII text (ascii.cpp), the notes
// (notes.cpp), the runways placed from the rows (placement.cpp), the source
// (source_writer.cpp) and the command line (command.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vimport {

// ---- CSV (csv.cpp) -----------------------------------------------------------------
constexpr size_t MaxField = 1 << 16;    // bytes of one field; more is cut, with a note
constexpr size_t MaxFields = 256;       // fields of one record; more are dropped, with a note

// One record of a CSV file: its fields and the line it starts on (the
// header is line 1). The fields are good until the next record is read.
struct Record {
    std::vector<std::string_view> fields;
    uint64_t line = 0;
    bool unterminated = false;          // the file ended inside a quoted field
    bool cut = false;                   // a field or the record ran past its limit
};

// Reads RFC 4180 records from an open file, one at a time: fields split by
// commas, quoted fields with doubled quotes, commas and line breaks inside
// quotes. A record ends at a line feed (a carriage return before it is
// dropped) outside quotes.
class CsvReader {
public:
    explicit CsvReader(std::FILE* file) : file_(file) {}
    // Fills `record` with the next record; false at the end of the file.
    bool Next(Record& record);
    bool Failed() const { return failed_; }     // the file could not be read

private:
    bool Fill();
    int Get();
    void TakePlain(std::string& field, Record& record);
    const char* LineEnd();
    bool NextPlain(Record& record);
    size_t NextQuoted(Record& record);
    std::FILE* file_;
    std::vector<char> buffer_ = std::vector<char>(size_t{1} << 16);
    std::vector<std::string> owned_;    // the fields of a record read byte by byte
    std::string scratch_;               // a field past MaxFields
    size_t at_ = 0, held_ = 0;
    uint64_t line_ = 1;
    bool failed_ = false;
};

// ---- The two files' columns (rows.cpp) -------------------------------------------
// The runway file's columns that the importer reads.
enum RunwayColumn {
    RAirportIdent, RLength, RWidth, RSurface, RLighted, RClosed,
    RLeIdent, RLeLat, RLeLon, RLeElevation, RLeHeading, RLeDisplaced,
    RHeIdent, RHeLat, RHeLon, RHeElevation, RHeHeading, RHeDisplaced,
    RunwayColumns
};
// The airport file's columns that the importer reads.
enum AirportColumn { AIdent, AName, ALat, ALon, AElevation, ACountry, ARegion, AMunicipality, AirportColumns };

extern const char* const RunwayColumnNames[RunwayColumns];
extern const char* const AirportColumnNames[AirportColumns];

// Where each wanted column stands in a file's records.
struct ColumnMap {
    std::vector<size_t> at;             // by wanted column
    size_t count = 0;                   // fields of the header
};

// Finds the wanted columns in a header record; "" or the missing ones
// named ("le_ident, he_ident").
std::string MapColumns(const Record& header, const char* const* names, size_t wanted, ColumnMap& map);

// The field of a wanted column, "" when the record is short of it.
std::string_view FieldOf(const Record& record, const ColumnMap& map, size_t column);

// A number field: false when it is empty or no number.
bool NumberOf(std::string_view text, double& value);

// An airport of the airport file.
struct AirportInfo {
    std::string ident;
    std::string name;                   // ASCII
    std::string country, region, municipality;
    double lat = 0, lon = 0;
    bool hasPoint = false;
    double elevation = 0;
    bool hasElevation = false;
    uint64_t line = 0;
};

// The airport file read whole, by ident.
struct AirportTable {
    std::vector<AirportInfo> airports; // sorted by ident
    const AirportInfo* Find(std::string_view ident) const;
};

// Reads the whole airport file; "" or what is wrong with it.
std::string ReadAirports(std::FILE* file, AirportTable& table);

// ---- Geometry (geometry.cpp) ---------------------------------------------------------
constexpr double EarthRadiusMetres = 6371008.8;
constexpr double MetresPerFoot = 0.3048;

struct LatLon {
    double lat;                         // degrees north
    double lon;                         // degrees east
};

LatLon Midpoint(LatLon a, LatLon b);                // of the great circle through a and b
double BearingDegrees(LatLon from, LatLon to);      // initial true bearing, [0, 360)
double DistanceMetres(LatLon a, LatLon b);          // along the great circle
double NormalLon(double lon);                       // into [-180, 180)
double AngleBetween(double a, double b);            // of two headings, [0, 180]

// ---- Surfaces (surfaces.cpp) ----------------------------------------------------------
constexpr int UnknownSurface = -1;
constexpr int WaterSurface = -2;
// The record's surface code of a spelling (ASCII), UnknownSurface or WaterSurface.
int SurfaceOf(std::string_view spelling);
const char* SurfaceWord(int code);  // the Surface sub-statement's word

// ---- ASCII text (ascii.cpp) ---------------------------------------------------------
// UTF-8 text in ASCII: letters with marks lose them, others become '?',
// line breaks, tabs and other control characters become one blank each;
// cut at `limit` characters.
std::string Ascii(std::string_view utf8, size_t limit = 200);

// ---- Notes (notes.cpp) -----------------------------------------------------------------
// The notes on the rows, on standard error: each with the CSV file, the line
// its record starts on, the airport and the reason.
class Notes {
public:
    Notes(std::string file, bool quiet, std::FILE* out) : file_(std::move(file)), quiet_(quiet), out_(out) {}
    void Row(uint64_t line, std::string_view airport, std::string_view runway, const std::string& reason);
    void Say(const std::string& text);                  // a note on no one row
    uint64_t Count() const { return count_; }

private:
    std::string file_;
    bool quiet_;
    std::FILE* out_;
    uint64_t count_ = 0;
};

// ---- Selection (selection.cpp) ---------------------------------------------------------
struct Box {
    double west, south, east, north;    // west > east crosses the 180th meridian
};

// What the command line selects. Within one kind the choices add up; each
// kind given narrows.
struct Selection {
    std::vector<std::string> idents;    // upper case
    std::vector<std::string> prefixes;
    std::vector<Box> boxes;
    std::vector<std::string> countries;
    std::vector<std::string> regions;
    bool Empty() const;
    bool NeedsAirports() const { return !countries.empty() || !regions.empty(); }
};

bool InBox(const Box& box, LatLon point);
// True when the airport passes every kind but the boxes.
bool AirportSelected(const Selection& s, std::string_view ident, const AirportInfo* airport);
// True when a point passes the boxes (or none are given); a row with no
// point passes only when no box is given.
bool PointSelected(const Selection& s, const LatLon* point);
std::string UpperCase(std::string_view text);

// ---- Placement (placement.cpp) ---------------------------------------------------------
constexpr size_t IdentSize = 12;        // an airport ident and its NUL
constexpr size_t DesignatorSize = 8;    // a runway end's designator and its NUL

// A runway as the source places it, small: the world's runways are all
// held at once.
struct Placed {
    double lat, lon;                    // the centre
    uint64_t line;
    double heading;                     // true, or magnetic from the designator
    int32_t altitudeFt;
    char airport[IdentSize];
    char le[DesignatorSize], he[DesignatorSize];
    int16_t length, width;              // feet
    int16_t nearThreshold, farThreshold;
    int8_t surface;                     // UnknownSurface: none written
    uint8_t idNumber;                   // the ID word's number; 0: none written
    char idSide;                        // its side letter, or 0
    bool magnetic;                      // placed by --approximate
    bool lighted;
};

// The ID sub-statement's word of a runway ("09L"), "" for none.
std::string IdWord(const Placed& p);

// What placing needs beyond the row.
struct PlaceOptions {
    bool includeClosed = false;
    bool approximate = false;
    const AirportTable* airports = nullptr;
};

// The row counts the summary gives.
struct Counts {
    uint64_t rows = 0, selected = 0, placed = 0, skipped = 0, noted = 0;
};

// The coordinates of a row's two ends, read once for the selection and
// the placing.
struct RowEnds {
    LatLon le{}, he{};
    LatLon mid{};                       // when it has both
    bool hasLe = false, hasHe = false;
};
RowEnds EndsOf(const Record& row, const ColumnMap& map);

// Places the runway of one selected row, or says why not (a note); false
// when it is skipped.
bool PlaceRunway(const Record& row, const ColumnMap& map, const RowEnds& ends, const PlaceOptions& options,
                 Notes& notes, Counts& counts, Placed& placed);
// The midpoint of a row's ends, the one end it has, or the airport's point;
// false when it has none of them.
bool RowPoint(const RowEnds& ends, const AirportInfo* airport, LatLon& point);
// Keeps one runway of each airport and designator pair, sorted by airport
// and line; a note for each one dropped.
void DropDuplicates(std::vector<Placed>& runways, Notes& notes, Counts& counts);

// ---- The source (source_writer.cpp) ------------------------------------------------------
// An airport of the source: its runways [first, last) in the sorted list.
struct AirportGroup {
    uint32_t first, last;
    LatLon centre;
    const AirportInfo* info;            // null without the airport file
    int16_t rangeKm;
    int16_t band;                       // the whole degree south of its centre
    int16_t longest;
};

struct SourceOptions {
    std::string csvName;                // the runway file's name, for the comments
    int rangeKm = 25;
    const AirportTable* airports = nullptr;
    std::string commandLine;            // the command that wrote the source, for its head
};

constexpr int MaxFarRangeKm = 254;      // the even ranges the range byte holds
constexpr size_t MaxAreaEntries = 100;

// Groups the sorted runways by airport.
std::vector<AirportGroup> GroupAirports(const std::vector<Placed>& runways, const SourceOptions& options, Notes& notes);
// Writes the whole source; false when it could not be written.
bool WriteSource(std::FILE* out, const std::vector<Placed>& runways, const std::vector<AirportGroup>& groups,
                 const SourceOptions& options, Notes& notes);

// ---- The program (command.cpp) ----------------------------------------------------------
int RunVistacImport(int argc, const char* const* argv);

}  // namespace vimport
