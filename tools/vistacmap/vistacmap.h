// VISTACMAP: draws what a scenery file places, top down, as an SVG picture
// or as an HTML page to pan and zoom. The declarations its files share: how
// the records are read, the items that a walk over the file hands out, the
// writer of the markup and the parts of the map.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "scenery_reader.h"

namespace vmap {

using reader::Image;                      // the file in memory, every read bounded
using reader::MaxSceneryFile;
using reader::Offset;

// ---- Scales of the encoders -------------------------------------------------
constexpr double MetresPerDegree = rec::LatScaleMetres;  // of latitude
constexpr double MetresPerFoot = 0.3048;                 // a runway's length and width are in feet
constexpr double MetresPerRangeUnit = 1000.0 * rec::FarJumpKmPerUnit;

// ---- Limits -----------------------------------------------------------------
constexpr size_t MaxListEntries = 65536;            // entries read of one range list
constexpr int MaxCallDepth = 32;                    // calls followed inside one object
constexpr Offset MaxStretch = 65536;                // a jump distance has 16 bits
constexpr size_t MaxListedBlocks = 48;              // block entries the legend names per section
constexpr size_t MaxNameShown = 80;                 // characters of an area's name or text drawn
constexpr int MinWidth = 400;                       // --width
constexpr int MaxWidth = 20000;

// ---- Records of the object section ------------------------------------------
// What a record does for the map, by its first byte.
enum class Role : uint8_t {
    Plain,                              // read past, draws nothing
    Stop, Jump, Call, Return,
    FarJump, RefPoint, Runway, RunwayCall,
    Points,                             // Points, VecPoints: defines points
    NumberPoly,                         // VecPoly, ShadedPoly, 3DPoly, TextureWindow
    TexPoly,                            // TexPoly, TexPoly7a: point, X, Y entries
    Surface, EndSurface, MoveToPt, DrawToPt,
    MoveTo, LineTo, StrokeMove, StrokeLine,
    DotLine, Building, Colour,
};

// One record found in the file: where it is, how long, what it does.
struct Record {
    Offset at = 0;
    Offset length = 0;
    uint8_t opcode = 0;
    Role role = Role::Plain;
    const rec::Statement* statement = nullptr;  // the statement that writes it
};

// Reads the record at `at`, which must end by `bound`; `previous` is the
// opcode of the record before it (-1 for none), which tells EndSurface
// from FarJump08. False when no record of the object section begins there.
bool ReadRecord(const Image& image, Offset at, Offset bound, int previous, Record& record);

// Encoded fields of a unit code, in degrees (north and east positive), as
// the unit table decodes them: the lowest value the field stands for, or
// the middle of the values (a band's latitudes, whose field keeps only the
// high bits).
double Lat(const Image& image, Offset at, const char* unit);
double LatMiddle(const Image& image, Offset at, const char* unit);
double Lon(const Image& image, Offset at, const char* unit);     // east up to 180, else west
double Degrees(const Image& image, Offset at);                   // a WriteDeg angle
// Metres per point unit of a reference point's scale pair; 0 when both are 0.
double ScaleOf(uint16_t fraction, uint16_t integer);

// ---- What a walk over the file hands out ------------------------------------
enum class Kind { Bounds, Band, FarJump, RefPoint, Polygon, Line, Building, Runway, Area };
constexpr int KindCount = 9;
const char* KindName(Kind kind);        // as data-kind writes it

// A place on the earth, in decimal degrees.
struct Position {
    double lat = 0;
    double lon = 0;
};

// A point of an object: metres east and north of its reference point.
struct Local {
    double east;
    double north;
};

// One shape of an object, drawn from a run of records.
struct Shape {
    Kind kind;                          // Polygon, Line or Building
    const char* style;                  // its class: face, surface, line, road, taxi, dots
    Offset offset;                      // its first record
    Offset end;                         // behind its last record
    int colour;                         // palette index, -1 before any colour record
    int dots;                           // a dot line's number of dots
    size_t first;                       // its points in Geometry::points
    size_t count;
};

// What a reference point's object draws, around the reference point.
struct Geometry {
    std::vector<Shape> shapes;
    std::vector<Local> points;
    double west = 0, east = 0, south = 0, north = 0;    // extent of the points, metres
    bool spanned = false;               // the extent holds a point
    void Clear();
    void Extend(const Local& point);
};

struct Bounds {
    double north, south, east, west;    // degrees
};

struct Band {
    Offset offset;                      // its LatRange entry
    int index;
    double first, second;               // the latitudes as written
    uint32_t pointer;                   // its object, from the section start; 0 = none
    Offset target;
};

struct FarJump {
    Offset offset;
    Position at;
    double radius;                      // metres
};

struct RefPoint {
    Offset offset;
    Position at;
    double metresPerUnit;               // 0: only the marker is drawn
    const Geometry* geometry;           // the object; empty when not walked
};

struct Runway {
    Offset offset;
    Position at;
    double heading;                     // degrees true
    double length, width;               // metres
    int number;                         // 0: no numbers
    char side;                          // 'L', 'R', 'C' or 0
    int surface;                        // 0 mud, 1 concrete, 2 asphalt, 3 grass
};

struct Area {
    Offset entry;                       // its Area entry
    Offset object;                      // where the entry points
    Offset offset;                      // its Setup record
    Offset length;
    Position at;
    double heading;
    std::string name;
    std::string description;
};

// The entries of a block section: numbers that the map cannot place.
struct BlockList {
    int section;
    std::vector<int> numbers;           // the first MaxListedBlocks
    size_t count;                       // all of them
};

// Where a walk found bytes or records it could not draw.
struct Findings {
    long unreadable = 0;                // places where no record explains the bytes
    Offset firstUnreadable = 0;
    long unplaced = 0;                  // records with a latitude beyond 90 degrees
    Offset firstUnplaced = 0;
    long missingPoints = 0;             // shapes naming points no point list gave
    long deepCalls = 0;                 // calls not followed: nested too deep
    long cutLists = 0;                  // range lists cut at MaxListEntries
    reader::Damage damage;              // the reader's verdict: the first place it cannot read
    void Unreadable(Offset at);
    void Unplaced(Offset at);
};

// Receives the items of a walk, in file order within each kind's section.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool WantsGeometry() const { return true; }     // walk the objects of reference points
    virtual void OnBounds(const Bounds&) {}
    virtual void OnBand(const Band&) {}
    virtual void OnFarJump(const FarJump&) {}
    virtual void OnRefPoint(const RefPoint&) {}
    virtual void OnRunway(const Runway&) {}
    virtual void OnArea(const Area&) {}
};

// The sections of a file as the walks read them.
struct Scene {
    explicit Scene(const Image& image_) : image(image_) {}
    struct AreaObject {
        Offset entry, start, limit;
        std::string name;
    };

    const Image& image;
    bool hasBounds = false;
    Bounds bounds{};
    std::vector<Band> bands;
    std::vector<reader::ObjectSpan> objects;    // the range objects of section 9
    Offset objectBound = 0;             // where section 9 ends
    std::vector<AreaObject> areas;
    std::vector<BlockList> blocks;
    std::vector<int> copied;            // sections taken whole, not drawn
    Findings findings;                  // of the range lists
};

Scene ReadScene(const Image& image);

// What the map finds likely wrong, by the offset of the record it concerns:
// a runway numbered more than 60 degrees from its heading, a reference point
// or far jump outside its range entry's band or the header's bounds, a far
// jump whose circle leaves out an object it leads to.
// Each is kept as its figures, a few words of memory, and worded when written.
struct Problem {
    enum class What : uint8_t { NumberOffHeading, OutsideBand, OutsideBounds, LeftOut };
    Offset at;                          // the record it concerns
    What what;
    char side;                          // NumberOffHeading: the runway's side letter
    int number;                         // NumberOffHeading: the runway's number; OutsideBand: the band's index
    Offset other;                       // LeftOut: the record of the object left out
    const char* kind;                   // LeftOut: what that object is
    double a, b, c;                     // the figures its text gives, in its order
};
using Problems = std::vector<Problem>;  // in the order of their records' offsets
Problems FindProblems(const Scene& scene);
// The text of a problem, as the GeoJSON and the page give it.
std::string ProblemText(const Problem& problem);
// Hands every item of the scene to the sink: bounds, bands, the records of
// section 9 and the areas; returns what could not be drawn.
Findings WalkScene(const Scene& scene, Sink& sink);

// ---- Output -----------------------------------------------------------------
// Buffered markup going to a file; a failed write is kept and reported by Finish.
class Writer {
public:
    explicit Writer(std::FILE* file) : file_(file) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    Writer& Put(std::string_view text);
    Writer& Put(char c);
    Writer& Fixed(double value, int decimals);  // trailing zeros cut
    Writer& Int(long long value);
    Writer& Hex(Offset offset);                 // as the listing writes offsets
    Writer& Escaped(std::string_view text);     // for a text or an attribute
    bool Finish();                              // false when a byte did not land

private:
    void Drain();
    std::FILE* file_;
    char buffer_[1 << 16];
    size_t used_ = 0;
    bool failed_ = false;
};

// "1 place", "2 places".
std::string Counted(long count, const char* thing);

// Text from the file as UTF-8: bytes read as Latin-1, control characters
// as '?', at most MaxNameShown characters and an ellipsis.
std::string ShownText(std::string_view raw);

// ---- The map ----------------------------------------------------------------
// What the picture frames: what is placed (runways, objects, areas),
// everything drawn, or a span around a centre.
enum class Fit { Placed, All, Centre };

struct MapOptions {
    std::string name;                   // the scenery file's name, as drawn
    bool html = false;
    bool geojson = false;
    Fit fit = Fit::Placed;
    Position centre;                    // with Fit::Centre
    double span = 0;                    // metres across, with Fit::Centre
    int width = 1200;
    bool hasPalette = false;
    uint8_t palette[768] = {};          // a raw palette, when given
};

// The 256 colours of the map's palette as "#rrggbb"; shapes drawn before
// any colour record are NoColour.
struct Palette {
    std::string colours[256];
    explicit Palette(const MapOptions& options);
    const char* Of(int index, const char* none) const { return index < 0 ? none : colours[index & 255].c_str(); }
};
constexpr const char* NoColour = "#8a8f98";
constexpr const char* LineColour = "#444444";     // lines before any colour record
constexpr const char* SurfaceNames[] = {"mud", "concrete", "asphalt", "grass"};

// The corners of a runway in metres around its centre: the near end's left,
// the far end's left, the far end's right, the near end's right, as seen
// facing the heading from the end it starts from.
std::array<Local, 4> RunwayCorners(const Runway& r);
// A runway number as painted: two digits and the side letter.
std::string NumberText(int number, char side);
// The number painted at the far end; "" for numbers that are no heading.
std::string OppositeNumber(const Runway& r);

// The notes of what has no place on the map (block entries, sections taken
// whole) and of what could not be drawn, as the legend and the page say them.
std::vector<std::string> SceneNotes(const Scene& scene, const Findings& findings);

// Draws the scenery as an SVG document in the frame the options choose;
// returns what could not be drawn.
Findings WriteMap(const Image& image, const MapOptions& options, Writer& out);

// ---- Longitudes and positions (frame.cpp) ------------------------------------
// A longitude moved by whole turns to within 180 degrees of `middle`.
double Around(double lon, double middle);
// The middle of the smallest arc of longitude that holds all of `lons`.
double MiddleLongitude(std::vector<double> lons);
// The middle longitude of what a scene places (of all it draws when it
// places nothing).
double SceneMiddle(const Scene& scene);
// Decimal degrees, north and east positive, or the compiler's position
// words; false when the word is neither or lies off the earth.
bool ReadDegrees(const std::string& word, bool latitude, double& degrees);

// ---- GeoJSON (geojson.cpp) ----------------------------------------------------
// Writes a FeatureCollection of every drawn element; `page` keeps the
// longitudes around the scene's middle instead of splitting at the 180th
// meridian, for the page's own map; `notes`, when given, receives the
// notes of what was left out. Returns what could not be drawn.
Findings WriteGeoJson(const Image& image, const MapOptions& options, Writer& out, bool page = false,
                      std::vector<std::string>* notes = nullptr);
// The length of the UTF-8 character that begins at text[i]; 0 when none does.
size_t Utf8Length(std::string_view text, size_t i);
// A text as a JSON string, quoted; bytes that are no UTF-8 as '?', and '<'
// escaped so that the text may stand inside a page's script.
void PutJsonText(Writer& out, std::string_view text);

// ---- The HTML page (page.cpp) -----------------------------------------------
// The page: one self-contained file with the web map library, the features
// of WriteGeoJson as its data, the side panel and the script that draws
// them; returns what could not be drawn.
Findings WritePage(const Image& image, const MapOptions& options, Writer& out);
// The page's own style and script (page_script.cpp).
extern const char PageStyle[];
extern const char PageScript[];
// The lines that the listing of vistacdump gives for the records of
// [from, to), one per line, without the listing's indent of the object.
std::string RecordLines(const Image& image, Offset from, Offset to);
std::string BoundsLines(const Image& image);
std::string BandLines(const Image& image, const Band& band);
std::string AreaLines(const Image& image, const Area& area);

// The web map library, put into the program at build time
// (embed_library.cmake): its script, its style and its licence notice.
extern const std::string_view LibraryScript;
extern const std::string_view LibraryStyle;
extern const std::string_view LibraryNotice;

// The whole program, with its command line (argv[0] is the program name).
int RunVistacMap(int argc, const char* const* argv);

}  // namespace vmap
