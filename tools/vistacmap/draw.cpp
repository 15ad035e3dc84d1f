// The picture: the projection fitted to its frame, and the SVG markup of
// every item, the graticule, the scale bar, the north arrow and the legend.
//
// Two walks measure the frame (what is placed, or everything drawn): the
// first its extent north and south, which gives the middle latitude and so
// the metres per degree of longitude, the second its extent east and west,
// longitudes taken around the middle of what is placed. A frame given by
// its centre and span needs no walk. Three more walks draw it
// layer by layer, so that runways and areas lie above the objects and the
// objects above the far-jump circles.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "records.h"
#include "vistacmap.h"

namespace vmap {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double FrameLeft = 76;        // room for the latitude labels
constexpr double FrameRight = 16;
constexpr double FrameTop = 26;         // room for the title
constexpr double BelowFrame = 30;       // the longitude labels
constexpr double Padding = 12;          // between the drawing and the frame
constexpr double PlacedPadding = 60;    // and around what is placed: room for numbers and names
constexpr double MinExtent = 200;       // metres across the smallest map
constexpr double LegendLine = 16;
constexpr double LegendCharWidth = 6.2; // of the legend's 11px text, on average
constexpr double SwatchWidth = 128;
constexpr int MaxGraticuleLines = 8;    // per direction
constexpr double DotBelow = 1;          // shapes narrower than this many units become a dot

// ---- Colours ------------------------------------------------------------------

// A colour as "#rrggbb".
std::string ColourText(int red, int green, int blue) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (int value : {red, green, blue}) {
        text += digits[value >> 4 & 15];
        text += digits[value & 15];
    }
    return text;
}

// The built-in palette: the 16 colours of the classic display cards, a
// cube of 6 by 6 by 6 colours, and 24 greys.
std::array<int, 3> BuiltInColour(int index) {
    static const int cards[16][3] = {{0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                     {170, 0, 0},    {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                     {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                     {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    if (index < 16) return {cards[index][0], cards[index][1], cards[index][2]};
    if (index < 232) {
        int cube = index - 16;
        return {levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
    }
    int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
}

}  // namespace

// The 256 colours of the palette: the given one or the built-in one.
Palette::Palette(const MapOptions& options) {
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = options.palette + 3 * i;
        std::array<int, 3> rgb =
            options.hasPalette ? std::array<int, 3>{entry[0], entry[1], entry[2]} : BuiltInColour(i);
        colours[i] = ColourText(rgb[0], rgb[1], rgb[2]);
    }
}

namespace {


}  // namespace

// ---- Geometry -------------------------------------------------------------------

// The corners of a runway in metres around its centre: the near end's left,
// the far end's left, the far end's right, the near end's right, as seen
// facing the heading from the end it starts from.
std::array<Local, 4> RunwayCorners(const Runway& r) {
    double h = r.heading * Pi / 180;
    Local along{std::sin(h) * r.length / 2, std::cos(h) * r.length / 2};
    Local across{std::cos(h) * r.width / 2, -std::sin(h) * r.width / 2};     // to the right
    return {Local{-along.east - across.east, -along.north - across.north},
            Local{along.east - across.east, along.north - across.north},
            Local{along.east + across.east, along.north + across.north},
            Local{-along.east + across.east, -along.north + across.north}};
}

// A runway number as painted: two digits and the side letter.
std::string NumberText(int number, char side) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return side ? text + std::string(1, side) : text;
}

// The number painted at the far end: the opposite heading, the side
// swapped; "" for numbers that are no heading.
std::string OppositeNumber(const Runway& r) {
    if (r.number < 1 || r.number > 36) return "";
    char side = r.side == 'L' ? 'R' : r.side == 'R' ? 'L' : r.side;
    return NumberText(r.number > 18 ? r.number - 18 : r.number + 18, side);
}

namespace {

// ---- Extent -----------------------------------------------------------------------

// Counts of what is drawn, by kind.
struct Counts {
    long kinds[KindCount] = {};
    long& operator[](Kind kind) { return kinds[static_cast<int>(kind)]; }
    long operator[](Kind kind) const { return kinds[static_cast<int>(kind)]; }
    void Add(const Counts& more) {
        for (int k = 0; k < KindCount; ++k) kinds[k] += more.kinds[k];
    }
};

// Measures what is drawn: north and south in the first walk (lonMetres 0),
// east and west in the second, in metres from the equator and the meridian,
// longitudes taken around `middle`. With `placedOnly` only runways,
// reference points with their objects and areas count.
class ExtentSink : public Sink {
public:
    ExtentSink(double lonMetres, double middle, bool placedOnly)
        : lonMetres_(lonMetres), middle_(middle), placedOnly_(placedOnly) {}
    bool Empty() const { return !any_; }
    double Low() const { return low_; }
    double High() const { return high_; }
    long objects = 0;                   // reference points whose object has shapes

    void OnBounds(const Bounds& b) override {
        if (placedOnly_) return;
        Add({b.north, b.east}, {0, 0});
        Add({b.south, b.west}, {0, 0});
    }
    void OnBand(const Band& band) override {
        if (lonMetres_ != 0 || placedOnly_) return;     // a band has no longitude
        Add({band.first, 0}, {0, 0});
        Add({band.second, 0}, {0, 0});
    }
    void OnFarJump(const FarJump& jump) override {
        if (placedOnly_) return;
        Add(jump.at, {-jump.radius, -jump.radius});
        Add(jump.at, {jump.radius, jump.radius});
    }
    void OnRefPoint(const RefPoint& point) override {
        Add(point.at, {0, 0});
        const Geometry& g = *point.geometry;
        if (g.spanned) {
            Add(point.at, {g.west, g.south});
            Add(point.at, {g.east, g.north});
        }
        if (!g.shapes.empty()) objects += 1;
    }
    void OnRunway(const Runway& runway) override {
        for (const Local& corner : RunwayCorners(runway)) Add(runway.at, corner);
    }
    void OnArea(const Area& area) override { Add(area.at, {0, 0}); }

private:
    double lonMetres_;
    double middle_;
    bool placedOnly_;
    bool any_ = false;
    double low_ = 0, high_ = 0;

    // Takes in a point `offset` metres from a position.
    void Add(const Position& at, const Local& offset) {
        double value = lonMetres_ == 0 ? at.lat * MetresPerDegree + offset.north
                                       : Around(at.lon, middle_) * lonMetres_ + offset.east;
        low_ = any_ ? std::min(low_, value) : value;
        high_ = any_ ? std::max(high_, value) : value;
        any_ = true;
    }
};

// ---- Projection ---------------------------------------------------------------------

// A local equirectangular projection around (lat0, lon0): metres north and
// east of it, divided by the metres per unit, from the frame's middle.
struct Projection {
    double lat0 = 0, lon0 = 0;
    double metresPerUnit = 1;
    double lonMetres = MetresPerDegree;     // metres per degree of longitude at lat0
    double width = 1200, height = 0;        // of the whole picture
    double left = FrameLeft, top = FrameTop, frameWidth = 0, frameHeight = 0;
    double cx = 0, cy = 0;

    double X(const Position& at, double east = 0) const {
        return cx + (Around(at.lon - lon0, 0) * lonMetres + east) / metresPerUnit;
    }
    double Y(const Position& at, double north = 0) const {
        return cy - ((at.lat - lat0) * MetresPerDegree + north) / metresPerUnit;
    }
    double LatAtY(double y) const { return lat0 + (cy - y) * metresPerUnit / MetresPerDegree; }
    double LonAtX(double x) const { return lon0 + (x - cx) * metresPerUnit / lonMetres; }
};

// Fits the measured extent into the frame, `width` units wide.
Projection FitExtent(const ExtentSink& north, const ExtentSink& east, double lonMetres, int width, double padding) {
    Projection p;
    p.width = width;
    p.frameWidth = width - FrameLeft - FrameRight;
    double northSpan = north.Empty() ? 0 : north.High() - north.Low();
    double eastSpan = east.Empty() ? 0 : east.High() - east.Low();
    p.lat0 = north.Empty() ? 0 : (north.Low() + north.High()) / 2 / MetresPerDegree;
    p.lonMetres = lonMetres;
    p.lon0 = east.Empty() ? 0 : (east.Low() + east.High()) / 2 / lonMetres;
    double inner = p.frameWidth - 2 * padding;
    double tallest = 1.5 * p.frameWidth - 2 * padding;
    p.metresPerUnit = std::max({eastSpan / inner, northSpan / tallest, MinExtent / inner});
    p.frameHeight = std::max(northSpan / p.metresPerUnit + 2 * padding, p.frameWidth / 4);
    p.cx = p.left + p.frameWidth / 2;
    p.cy = p.top + p.frameHeight / 2;
    return p;
}

// The metres per degree of longitude at a latitude; never quite 0.
double LonMetresAt(double lat) { return MetresPerDegree * std::max(std::cos(lat * Pi / 180), 0.01); }

// ---- Text -----------------------------------------------------------------------------

// Arc-seconds as 47°36′10″N: degrees, and minutes and seconds where not 0
// (or all three, `full`).
std::string DmsText(long long seconds, char positive, char negative, bool full) {
    char hemisphere = seconds < 0 ? negative : positive;
    seconds = std::llabs(seconds);
    char text[64];
    long long degrees = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    if (full || rest != 0)
        std::snprintf(text, sizeof text, "%lld\u00B0%02lld\u2032%02lld\u2033%c", degrees, minutes, rest, hemisphere);
    else if (minutes != 0)
        std::snprintf(text, sizeof text, "%lld\u00B0%02lld\u2032%c", degrees, minutes, hemisphere);
    else
        std::snprintf(text, sizeof text, "%lld\u00B0%c", degrees, hemisphere);
    return text;
}

// A length for the scale bar: "500 m", "2 km".
std::string LengthText(double metres) {
    char text[32];
    if (metres >= 1000)
        std::snprintf(text, sizeof text, "%g km", metres / 1000);
    else
        std::snprintf(text, sizeof text, "%g m", metres);
    return text;
}

// Splits a text into lines of at most `columns` characters, at blanks.
std::vector<std::string> Wrapped(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    std::string line;
    size_t from = 0;
    while (from < text.size()) {
        size_t blank = text.find(' ', from);
        std::string word = text.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
        from = blank == std::string::npos ? text.size() : blank + 1;
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

using reader::OffsetText;

}  // namespace

// "1 place", "2 places".
std::string Counted(long count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

namespace {

// The note of a damaged file: where the reader first could not read it.
std::string DamageNote(const Findings& f) {
    return "Damaged at " + OffsetText(f.damage.first.offset) + ": " + f.damage.first.text +
           ". What lies behind it may be left out or misplaced.";
}

// The notes of what a scene holds that has no place on the map, and of
// what the walk had to leave out.
std::vector<std::string> LeftOutNotes(const Scene& scene, const Findings& f) {
    std::vector<std::string> notes;
    for (const BlockList& list : scene.blocks) {
        std::string text = "Block section " + std::to_string(list.section) + ", LatRange entries (no place on the map):";
        for (size_t i = 0; i < list.numbers.size(); ++i) {
            text += i ? ", " : " ";
            text += std::to_string(list.numbers[i]);
        }
        if (list.count > list.numbers.size()) text += " and " + std::to_string(list.count - list.numbers.size()) + " more";
        notes.push_back(list.count == 0 ? text + " none." : text + ".");
    }
    if (!scene.copied.empty()) {
        std::string text = "Sections taken whole, not drawn:";
        for (size_t i = 0; i < scene.copied.size(); ++i) {
            text += i ? ", " : " ";
            text += std::to_string(scene.copied[i]);
        }
        notes.push_back(text + ".");
    }
    if (f.unreadable > 0)
        notes.push_back("Not drawn: bytes that no record explains, at " + Counted(f.unreadable, "place") +
                        ", the first at " + OffsetText(f.firstUnreadable) + ".");
    if (f.unplaced > 0)
        notes.push_back("Not drawn: " + Counted(f.unplaced, "record") + " with a latitude beyond 90 degrees, " +
                        "the first at " + OffsetText(f.firstUnplaced) + ".");
    if (f.missingPoints > 0)
        notes.push_back("Not drawn: " + Counted(f.missingPoints, "shape") +
                        " that name points no point list of their object gives.");
    if (f.deepCalls > 0)
        notes.push_back("Not followed: " + Counted(f.deepCalls, "call") + " nested deeper than " +
                        std::to_string(MaxCallDepth) + ".");
    if (f.cutLists > 0)
        notes.push_back("Not drawn: range lists beyond their first " + std::to_string(MaxListEntries) + " entries.");
    return notes;
}

}  // namespace

// The notes of a scene for the page and the GeoJSON: the damage first, then
// what was left out.
std::vector<std::string> SceneNotes(const Scene& scene, const Findings& f) {
    std::vector<std::string> notes;
    if (f.damage.found) notes.push_back(DamageNote(f));
    for (const std::string& note : LeftOutNotes(scene, f)) notes.push_back(note);
    return notes;
}

namespace {

// ---- The legend ---------------------------------------------------------------------------

// The legend's lines below the map, known before the map is drawn so that
// the picture's height is; the dot count comes in when it is written.
struct Legend {
    std::vector<std::string> lines;     // "{dots}" stands for the dot count
    int swatchRows = 1;
    double Height() const { return LegendLine * (swatchRows + lines.size()) + 10; }
};

// The notes of the legend: damage, projection, dots, block entries, what is not drawn.
Legend PlanLegend(const Scene& scene, const Findings& f, long objects, const Projection& p) {
    std::vector<std::string> notes;
    if (f.damage.found) notes.push_back(DamageNote(f));
    char scale[64];
    std::snprintf(scale, sizeof scale, "%.4g", p.metresPerUnit);
    notes.push_back("Equirectangular projection around " + DmsText(std::llround(p.lat0 * 3600), 'N', 'S', true) +
                    " " + DmsText(std::llround(p.lon0 * 3600), 'E', 'W', true) + ", " + scale +
                    " m per unit. Objects: point units times their reference point's scale, in metres east and "
                    "north of it.");
    if (objects > 0)
        notes.push_back("Polygons, lines and buildings smaller than one unit across at this scale are drawn as one "
                        "dot at their reference point instead: {dots} of " + std::to_string(objects) +
                        " reference points with objects.");
    for (const std::string& note : LeftOutNotes(scene, f)) notes.push_back(note);
    Legend legend;
    auto columns = static_cast<size_t>((p.width - 2 * FrameRight) / LegendCharWidth);
    for (const std::string& note : notes)
        for (const std::string& line : Wrapped(note, columns)) legend.lines.push_back(line);
    int perRow = std::max(1, static_cast<int>((p.width - 2 * FrameRight) / SwatchWidth));
    legend.swatchRows = (KindCount + perRow - 1) / perRow;
    return legend;
}

// ---- Drawing ---------------------------------------------------------------------------------

// Writes the items of one layer of a walk.
class DrawSink : public Sink {
public:
    enum class Layer { FarJumps, Objects, Top };

    DrawSink(Writer& out, const Projection& p, const Palette& palette, Layer layer)
        : out_(out), p_(p), palette_(palette), layer_(layer) {}
    Counts drawn;
    long dots = 0;                      // reference points drawn with a dot

    bool WantsGeometry() const override { return layer_ == Layer::Objects; }
    void OnFarJump(const FarJump& jump) override;
    void OnRefPoint(const RefPoint& point) override;
    void OnRunway(const Runway& runway) override;
    void OnArea(const Area& area) override;

private:
    Writer& out_;
    const Projection& p_;
    const Palette& palette_;
    Layer layer_;

    void Open(const char* tag, Kind kind, Offset offset);
    void PositionAttributes(const Position& at);
    void Point(const Position& at, const Local& local);
    bool Tiny(const Geometry& g, const Shape& shape) const;
    void DrawShape(const RefPoint& point, const Shape& shape);
};

// `<tag data-kind="..." data-offset="..."`: every drawn record opens so.
void DrawSink::Open(const char* tag, Kind kind, Offset offset) {
    out_.Put('<').Put(tag).Put(" data-kind=\"").Put(KindName(kind)).Put("\" data-offset=\"").Hex(offset).Put('"');
}

// data-lat and data-lon of a record's position.
void DrawSink::PositionAttributes(const Position& at) {
    out_.Put(" data-lat=\"").Fixed(at.lat, 9).Put("\" data-lon=\"").Fixed(at.lon, 9).Put('"');
}

// "x,y" of a point `local` metres from a position.
void DrawSink::Point(const Position& at, const Local& local) {
    out_.Fixed(p_.X(at, local.east), 2).Put(',').Fixed(p_.Y(at, local.north), 2);
}

// A dashed circle of the far jump's range around its position.
void DrawSink::OnFarJump(const FarJump& jump) {
    if (layer_ != Layer::FarJumps) return;
    Open("circle", Kind::FarJump, jump.offset);
    PositionAttributes(jump.at);
    out_.Put(" data-range-km=\"").Fixed(jump.radius / 1000, 0).Put("\" class=\"farjump\" cx=\"").Fixed(p_.X(jump.at), 2);
    out_.Put("\" cy=\"").Fixed(p_.Y(jump.at), 2).Put("\" r=\"").Fixed(jump.radius / p_.metresPerUnit, 2).Put('"');
    out_.Put("/>\n");
    drawn[Kind::FarJump] += 1;
}

// True when a shape is narrower than DotBelow units both ways.
bool DrawSink::Tiny(const Geometry& g, const Shape& shape) const {
    double west = g.points[shape.first].east, east = west;
    double south = g.points[shape.first].north, north = south;
    for (size_t i = shape.first + 1; i < shape.first + shape.count; ++i) {
        west = std::min(west, g.points[i].east);
        east = std::max(east, g.points[i].east);
        south = std::min(south, g.points[i].north);
        north = std::max(north, g.points[i].north);
    }
    return std::max(east - west, north - south) / p_.metresPerUnit < DotBelow;
}

// The shapes of the object, then the marker. Shapes smaller than a unit are
// left out; one dot in the marker, in the colour of the first, stands for them.
void DrawSink::OnRefPoint(const RefPoint& point) {
    if (layer_ != Layer::Objects) return;
    const Geometry& g = *point.geometry;
    const Shape* firstTiny = nullptr;
    for (const Shape& shape : g.shapes) {
        if (!Tiny(g, shape))
            DrawShape(point, shape);
        else if (!firstTiny)
            firstTiny = &shape;
    }
    Open("g", Kind::RefPoint, point.offset);
    PositionAttributes(point.at);
    out_.Put(" data-scale=\"").Fixed(point.metresPerUnit, 6).Put('"');
    if (firstTiny) out_.Put(" data-dot=\"1\"");
    double x = p_.X(point.at), y = p_.Y(point.at);
    out_.Put("><circle class=\"marker\" cx=\"").Fixed(x, 2).Put("\" cy=\"").Fixed(y, 2).Put("\" r=\"3.5\"/>");
    if (firstTiny) {
        out_.Put("<circle class=\"dot\" cx=\"").Fixed(x, 2).Put("\" cy=\"").Fixed(y, 2).Put("\" r=\"1.6\" fill=\"");
        out_.Put(palette_.Of(firstTiny->colour, NoColour)).Put("\"/>");
        dots += 1;
    }
    out_.Put("</g>\n");
    drawn[Kind::RefPoint] += 1;
}

// A polygon, a line or a building of an object, in its colour.
void DrawSink::DrawShape(const RefPoint& point, const Shape& shape) {
    bool line = shape.kind == Kind::Line;
    Open(line ? "polyline" : "polygon", shape.kind, shape.offset);
    out_.Put(" data-refpoint=\"").Hex(point.offset).Put("\" class=\"").Put(shape.style).Put("\" points=\"");
    for (size_t i = shape.first; i < shape.first + shape.count; ++i) {
        if (i > shape.first) out_.Put(' ');
        Point(point.at, point.geometry->points[i]);
    }
    bool fixedStroke = std::strcmp(shape.style, "road") == 0 || std::strcmp(shape.style, "taxi") == 0;
    if (!line)
        out_.Put("\" fill=\"").Put(palette_.Of(shape.colour, NoColour));
    else if (!fixedStroke)
        out_.Put("\" stroke=\"").Put(palette_.Of(shape.colour, "#444444"));
    out_.Put('"');
    if (shape.dots > 0) {                   // dots at even spaces: dashes of length 0
        const Local& a = point.geometry->points[shape.first];
        const Local& b = point.geometry->points[shape.first + 1];
        double length = std::hypot(b.east - a.east, b.north - a.north) / p_.metresPerUnit;
        double space = shape.dots > 1 ? length / (shape.dots - 1) : length + 1;
        out_.Put(" stroke-dasharray=\"0 ").Fixed(std::max(space, 0.01), 2).Put('"');
    }
    out_.Put("/>\n");
    drawn[shape.kind] += 1;
}

// The runway's rectangle, and its numbers beyond its two ends.
void DrawSink::OnRunway(const Runway& r) {
    if (layer_ != Layer::Top) return;
    std::array<Local, 4> corners = RunwayCorners(r);
    Open("polygon", Kind::Runway, r.offset);
    PositionAttributes(r.at);
    out_.Put(" data-heading=\"").Fixed(r.heading, 4).Put("\" data-length-ft=\"").Fixed(r.length / MetresPerFoot, 0);
    out_.Put("\" data-width-ft=\"").Fixed(r.width / MetresPerFoot, 0).Put("\" class=\"runway ");
    out_.Put(r.surface >= 0 && r.surface < 4 ? SurfaceNames[r.surface] : "other").Put("\" points=\"");
    for (size_t i = 0; i < corners.size(); ++i) {
        if (i) out_.Put(' ');
        Point(r.at, corners[i]);
    }
    out_.Put('"');
    out_.Put("/>\n");
    drawn[Kind::Runway] += 1;
    if (r.number == 0) return;
    double h = r.heading * Pi / 180, beyond = r.length / 2 + 9 * p_.metresPerUnit;
    const std::pair<double, std::string> ends[] = {{-beyond, NumberText(r.number, r.side)}, {beyond, OppositeNumber(r)}};
    for (const auto& [along, text] : ends) {
        if (text.empty()) continue;
        out_.Put("<text class=\"runway-number\" data-for=\"").Hex(r.offset).Put("\" x=\"");
        out_.Fixed(p_.X(r.at, along * std::sin(h)), 2).Put("\" y=\"").Fixed(p_.Y(r.at, along * std::cos(h)), 2);
        out_.Put("\">").Escaped(text).Put("</text>\n");
    }
}

// A marker with an arrow along the heading, the name and the description.
void DrawSink::OnArea(const Area& area) {
    if (layer_ != Layer::Top) return;
    double x = p_.X(area.at), y = p_.Y(area.at), h = area.heading * Pi / 180;
    Open("g", Kind::Area, area.offset);
    PositionAttributes(area.at);
    out_.Put(" data-heading=\"").Fixed(area.heading, 4).Put("\" class=\"area\"");
    out_.Put("><circle cx=\"").Fixed(x, 2).Put("\" cy=\"").Fixed(y, 2).Put("\" r=\"6\"/><path d=\"M");
    double tipX = x + 22 * std::sin(h), tipY = y - 22 * std::cos(h);       // from the ring out
    out_.Fixed(x + 6 * std::sin(h), 2).Put(' ').Fixed(y - 6 * std::cos(h), 2).Put('L').Fixed(tipX, 2).Put(' ');
    out_.Fixed(tipY, 2);
    for (double side : {-0.45, 0.45}) {
        out_.Put('M').Fixed(tipX, 2).Put(' ').Fixed(tipY, 2).Put('L');
        out_.Fixed(tipX - 6 * std::sin(h + side), 2).Put(' ').Fixed(tipY + 6 * std::cos(h + side), 2);
    }
    out_.Put("\"/><text class=\"name\" x=\"").Fixed(x + 8, 2).Put("\" y=\"").Fixed(y + 16, 2).Put("\">");
    out_.Escaped(ShownText(area.name)).Put("</text><text class=\"description\" x=\"").Fixed(x + 8, 2);
    out_.Put("\" y=\"").Fixed(y + 29, 2).Put("\">").Escaped(ShownText(area.description)).Put("</text></g>\n");
    drawn[Kind::Area] += 1;
}

// ---- What is drawn without a walk ----------------------------------------------------

const char Style[] =
    "text{font-family:sans-serif}"
    ".bg{fill:#f7f5ef}.frame{fill:none;stroke:#555}"
    ".title{font-size:13px;font-weight:bold;fill:#222}"
    ".band rect{fill:#3b6ea8;fill-opacity:.06}.band.odd rect{fill-opacity:.12}"
    ".band text{fill:#3b6ea8}"
    ".graticule{fill:none;stroke:#9a9a9a;stroke-width:.6;stroke-dasharray:2 3}"
    ".graticule-label{font-size:10px;fill:#555}"
    ".bounds{fill:none;stroke:#b03a2e;stroke-width:1.5}"
    ".farjump{fill:none;stroke:#7d3c98;stroke-dasharray:6 4}"
    ".face,.surface,.building{stroke:#222;stroke-opacity:.6;stroke-width:.5}"
    ".line{fill:none;stroke-width:1.2}.dots{fill:none;stroke-width:2.5;stroke-linecap:round}"
    ".road{fill:none;stroke:#8c6d46;stroke-width:1.5}.taxi{fill:none;stroke:#d4ac0d;stroke-width:1.5}"
    ".marker{fill:none;stroke:#d35400;stroke-width:1.2}"
    ".runway{stroke-width:2;stroke-linejoin:round}"
    ".runway.mud{fill:#7b5b3a;stroke:#7b5b3a}.runway.concrete{fill:#b9b4a6;stroke:#b9b4a6}"
    ".runway.asphalt{fill:#3a3f47;stroke:#3a3f47}.runway.grass{fill:#6b8f47;stroke:#6b8f47}"
    ".runway.other{fill:#9b9b9b;stroke:#9b9b9b}"
    ".runway-number{font-size:9px;fill:#222;text-anchor:middle;dominant-baseline:central}"
    ".area circle,.area path{fill:none;stroke:#117a65;stroke-width:1.5}"
    ".area .name{font-size:12px;font-weight:bold;fill:#0b5345}.area .description{font-size:10px;fill:#0b5345}"
    ".legend text{font-size:11px;fill:#333}.scalebar path,.north path{stroke:#222;stroke-width:1.5;fill:none}"
    ".north path{fill:#222}.scalebar text,.north text{font-size:10px;fill:#222}"
    "[data-kind],.graticule,.frame,.scalebar path{vector-effect:non-scaling-stroke}";

// The root element with the projection's figures, the style and the background.
void WriteStart(Writer& out, const Projection& p, const std::string& name) {
    out.Put("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"").Fixed(p.width, 0).Put("\" height=\"");
    out.Fixed(p.height, 0).Put("\" viewBox=\"0 0 ").Fixed(p.width, 0).Put(' ').Fixed(p.height, 0);
    out.Put("\" data-lat0=\"").Fixed(p.lat0, 9).Put("\" data-lon0=\"").Fixed(p.lon0, 9);
    out.Put("\" data-x0=\"").Fixed(p.cx, 2).Put("\" data-y0=\"").Fixed(p.cy, 2);
    out.Put("\" data-metres-per-px=\"").Fixed(p.metresPerUnit, 9).Put("\">\n<title>").Escaped(name);
    out.Put("</title>\n<style>").Put(Style).Put("</style>\n<rect class=\"bg\" width=\"").Fixed(p.width, 0);
    out.Put("\" height=\"").Fixed(p.height, 0).Put("\"/>\n<text class=\"title\" x=\"").Fixed(p.left, 0);
    out.Put("\" y=\"17\">").Escaped(name).Put("</text>\n");
}

// Each band of section 9 as a faint strip across the map, with its index.
long WriteBands(Writer& out, const Projection& p, const Scene& scene) {
    for (const Band& band : scene.bands) {
        double top = p.Y({std::max(band.first, band.second), 0});
        double bottom = p.Y({std::min(band.first, band.second), 0});
        out.Put("<g data-kind=\"band\" data-offset=\"").Hex(band.offset).Put("\" data-index=\"").Int(band.index);
        out.Put("\" data-first=\"").Fixed(band.first, 9).Put("\" data-second=\"").Fixed(band.second, 9);
        out.Put(band.index % 2 ? "\" class=\"band odd\"" : "\" class=\"band\"");
        out.Put("><rect x=\"").Fixed(p.left, 2).Put("\" y=\"").Fixed(top, 2).Put("\" width=\"").Fixed(p.frameWidth, 2);
        double height = std::max(bottom - top, 0.0), size = std::clamp(height * 0.8, 0.5, 10.0);
        out.Put("\" height=\"").Fixed(height, 2).Put("\"/><text x=\"").Fixed(p.left + 4, 2).Put("\" y=\"");
        out.Fixed(bottom - height * 0.1, 2).Put("\" font-size=\"").Fixed(size, 2).Put("\">").Int(band.index);
        out.Put("</text></g>\n");
    }
    return static_cast<long>(scene.bands.size());
}

// The header's bounds as a rectangle.
long WriteBounds(Writer& out, const Projection& p, const Scene& scene) {
    if (!scene.hasBounds) return 0;
    const Bounds& b = scene.bounds;
    double x1 = p.X({0, b.west}), x2 = p.X({0, b.east}), y1 = p.Y({b.north, 0}), y2 = p.Y({b.south, 0});
    out.Put("<rect data-kind=\"bounds\" data-offset=\"").Hex(rec::Bounds[0].offset).Put("\" data-north=\"").Fixed(b.north, 9);
    out.Put("\" data-south=\"").Fixed(b.south, 9).Put("\" data-east=\"").Fixed(b.east, 9).Put("\" data-west=\"");
    out.Fixed(b.west, 9).Put("\" class=\"bounds\" x=\"").Fixed(std::min(x1, x2), 2).Put("\" y=\"");
    out.Fixed(std::min(y1, y2), 2).Put("\" width=\"").Fixed(std::fabs(x2 - x1), 2).Put("\" height=\"");
    out.Fixed(std::fabs(y2 - y1), 2).Put('"');
    out.Put("/>\n");
    return 1;
}

// The step between graticule lines for a span of arc-seconds.
long long GraticuleStep(double span) {
    static const long long steps[] = {1,    2,    5,     10,    15,    30,     60,     120,   300,
                                      600,  900,  1800,  3600,  7200,  18000,  36000,  108000, 324000};
    for (long long step : steps)
        if (span / step <= MaxGraticuleLines) return step;
    return 0;                           // wider than the whole earth: no lines
}

// A label of the graticule.
struct GridLabel {
    double x, y;
    const char* anchor;
    std::string text;
};

// Lines of latitude and longitude across the frame, labelled outside it.
void WriteGraticule(Writer& out, const Projection& p) {
    double right = p.left + p.frameWidth, bottom = p.top + p.frameHeight;
    double north = p.LatAtY(p.top) * 3600, south = p.LatAtY(bottom) * 3600;
    double west = p.LonAtX(p.left) * 3600, east = p.LonAtX(right) * 3600;
    long long latStep = GraticuleStep(north - south), lonStep = GraticuleStep(east - west);
    std::vector<GridLabel> labels;
    out.Put("<path class=\"graticule\" d=\"");
    for (long long s = latStep ? static_cast<long long>(std::ceil(south / latStep)) * latStep : 0; latStep && s <= north;
         s += latStep) {
        double y = p.Y({s / 3600.0, 0});
        out.Put('M').Fixed(p.left, 2).Put(' ').Fixed(y, 2).Put('H').Fixed(right, 2);
        labels.push_back({p.left - 4, y + 3, "end", DmsText(s, 'N', 'S', latStep < 60)});
    }
    for (long long s = lonStep ? static_cast<long long>(std::ceil(west / lonStep)) * lonStep : 0; lonStep && s <= east;
         s += lonStep) {
        double x = p.X({0, s / 3600.0});
        long long shown = ((s + 648000) % 1296000 + 1296000) % 1296000 - 648000;     // into -180 to 180
        out.Put('M').Fixed(x, 2).Put(' ').Fixed(p.top, 2).Put('V').Fixed(bottom, 2);
        labels.push_back({x, bottom + 13, "middle", DmsText(shown, 'E', 'W', lonStep < 60)});
    }
    out.Put("\"/>\n");
    for (const GridLabel& label : labels) {
        out.Put("<text class=\"graticule-label\" text-anchor=\"").Put(label.anchor).Put("\" x=\"").Fixed(label.x, 2);
        out.Put("\" y=\"").Fixed(label.y, 2).Put("\">").Put(label.text).Put("</text>\n");
    }
}

// The frame, a scale bar of a round length and the north arrow.
void WriteFurniture(Writer& out, const Projection& p) {
    double bottom = p.top + p.frameHeight, right = p.left + p.frameWidth;
    out.Put("<rect class=\"frame\" x=\"").Fixed(p.left, 2).Put("\" y=\"").Fixed(p.top, 2).Put("\" width=\"");
    out.Fixed(p.frameWidth, 2).Put("\" height=\"").Fixed(p.frameHeight, 2).Put("\"/>\n");
    double metres = 1;
    while (metres * 10 / p.metresPerUnit <= p.frameWidth / 4) metres *= 10;
    for (double factor : {5.0, 2.0})
        if (metres * factor / p.metresPerUnit <= p.frameWidth / 4) {
            metres *= factor;
            break;
        }
    double length = metres / p.metresPerUnit, x = p.left + 12, y = bottom - 14;
    out.Put("<g class=\"scalebar\"><path d=\"M").Fixed(x, 2).Put(' ').Fixed(y - 5, 2).Put("V").Fixed(y, 2).Put('H');
    out.Fixed(x + length, 2).Put('V').Fixed(y - 5, 2).Put("\"/><text x=\"").Fixed(x, 2).Put("\" y=\"");
    out.Fixed(y - 8, 2).Put("\">").Put(LengthText(metres)).Put("</text></g>\n");
    double nx = right - 20, ny = p.top + 10;
    out.Put("<g class=\"north\"><path d=\"M").Fixed(nx, 2).Put(' ').Fixed(ny, 2).Put("l6 18l-6-5l-6 5z\"/><text x=\"");
    out.Fixed(nx - 3.5, 2).Put("\" y=\"").Fixed(ny + 30, 2).Put("\">N</text></g>\n");
}

// The swatch of a kind in the legend.
void WriteSwatch(Writer& out, Kind kind, double x, double y) {
    static const char* const swatches[KindCount] = {
        "<rect class=\"bounds\" width=\"18\" height=\"10\"/>",
        "<g class=\"band odd\"><rect width=\"18\" height=\"10\"/></g>",
        "<circle class=\"farjump\" cx=\"9\" cy=\"5\" r=\"5\"/>",
        "<circle class=\"marker\" cx=\"9\" cy=\"5\" r=\"3.5\"/>",
        "<polygon class=\"face\" points=\"2,10 9,0 16,10\" fill=\"#8a8f98\"/>",
        "<polyline class=\"line\" points=\"0,8 18,2\" stroke=\"#444444\"/>",
        "<rect class=\"building\" x=\"3\" y=\"1\" width=\"12\" height=\"9\" fill=\"#8a8f98\"/>",
        "<rect class=\"runway asphalt\" x=\"1\" y=\"3\" width=\"16\" height=\"4\"/>",
        "<g class=\"area\"><circle cx=\"9\" cy=\"5\" r=\"4.5\"/></g>",
    };
    out.Put("<g transform=\"translate(").Fixed(x, 2).Put(' ').Fixed(y, 2).Put(")\">");
    out.Put(swatches[static_cast<int>(kind)]).Put("</g>");
}

// The legend: a swatch and count per kind, then the notes.
void WriteLegend(Writer& out, const Projection& p, const Legend& legend, const Counts& counts, long dots) {
    static const char* const labels[KindCount] = {"bounds",  "band",     "far jump", "reference point", "polygon",
                                                  "line",    "building", "runway",   "area"};
    double y = p.top + p.frameHeight + BelowFrame;
    int perRow = std::max(1, static_cast<int>((p.width - 2 * FrameRight) / SwatchWidth));
    out.Put("<g class=\"legend\">\n");
    for (int k = 0; k < KindCount; ++k) {
        double x = FrameRight + (k % perRow) * SwatchWidth, row = y + (k / perRow) * LegendLine;
        WriteSwatch(out, static_cast<Kind>(k), x, row);
        out.Put("<text x=\"").Fixed(x + 24, 2).Put("\" y=\"").Fixed(row + 9, 2).Put("\">").Put(labels[k]);
        out.Put(' ').Int(counts[static_cast<Kind>(k)]).Put("</text>\n");
    }
    y += legend.swatchRows * LegendLine + 10;
    for (const std::string& line : legend.lines) {
        std::string text = line;
        if (size_t at = text.find("{dots}"); at != std::string::npos) text.replace(at, 6, std::to_string(dots));
        out.Put("<text x=\"").Fixed(FrameRight, 2).Put("\" y=\"").Fixed(y, 2).Put("\">").Escaped(text).Put("</text>\n");
        y += LegendLine;
    }
    out.Put("</g>\n");
}

}  // namespace

// The projection of the frame the options choose: what is placed (or, when
// nothing is, everything), everything, or a span around a centre. Also
// gives what the walk could not draw and the count of objects.
Projection Frame(const Scene& scene, const MapOptions& options, Findings& findings, long& objects) {
    double middle = SceneMiddle(scene);
    ExtentSink north(0, middle, options.fit == Fit::Placed);
    findings = WalkScene(scene, north);
    objects = north.objects;
    if (options.fit == Fit::Placed && north.Empty()) {
        MapOptions all = options;
        all.fit = Fit::All;
        return Frame(scene, all, findings, objects);
    }
    if (options.fit == Fit::Centre) {
        Projection p;
        p.width = options.width;
        p.frameWidth = options.width - FrameLeft - FrameRight;
        p.lat0 = options.centre.lat;
        p.lon0 = options.centre.lon;
        p.lonMetres = LonMetresAt(p.lat0);
        p.metresPerUnit = options.span / (p.frameWidth - 2 * Padding);
        p.frameHeight = p.frameWidth * 3 / 4;
        p.cx = p.left + p.frameWidth / 2;
        p.cy = p.top + p.frameHeight / 2;
        return p;
    }
    double lonMetres = LonMetresAt(north.Empty() ? 0 : (north.Low() + north.High()) / 2 / MetresPerDegree);
    ExtentSink east(lonMetres, middle, options.fit == Fit::Placed);
    WalkScene(scene, east);
    Projection p = FitExtent(north, east, lonMetres, options.width, options.fit == Fit::All ? Padding : PlacedPadding);
    p.lon0 = Around(p.lon0, 0);
    return p;
}

// Measures, then draws layer by layer.
Findings WriteMap(const Image& image, const MapOptions& options, Writer& out) {
    Scene scene = ReadScene(image);
    Findings findings;
    long objects = 0;
    Projection p = Frame(scene, options, findings, objects);
    Legend legend = PlanLegend(scene, findings, objects, p);
    p.height = p.top + p.frameHeight + BelowFrame + legend.Height();
    Palette palette(options);

    WriteStart(out, p, options.name);
    Counts drawn;
    bool clipped = options.fit != Fit::All;     // what reaches past the frame is cut at it
    if (clipped) {
        out.Put("<defs><clipPath id=\"frame\"><rect x=\"").Fixed(p.left, 2).Put("\" y=\"").Fixed(p.top, 2);
        out.Put("\" width=\"").Fixed(p.frameWidth, 2).Put("\" height=\"").Fixed(p.frameHeight, 2);
        out.Put("\"/></clipPath></defs>\n");
    }
    const char* clip = clipped ? "<g clip-path=\"url(#frame)\">\n" : "";
    const char* clipEnd = clipped ? "</g>\n" : "";
    out.Put(clip);
    drawn[Kind::Band] = WriteBands(out, p, scene);
    out.Put(clipEnd);
    WriteGraticule(out, p);
    out.Put(clip);
    drawn[Kind::Bounds] = WriteBounds(out, p, scene);
    long dots = 0;
    for (DrawSink::Layer layer : {DrawSink::Layer::FarJumps, DrawSink::Layer::Objects, DrawSink::Layer::Top}) {
        DrawSink sink(out, p, palette, layer);
        WalkScene(scene, sink);
        drawn.Add(sink.drawn);
        dots += sink.dots;
    }
    out.Put(clipEnd);
    WriteFurniture(out, p);
    WriteLegend(out, p, legend, drawn, dots);
    out.Put("</svg>\n");
    return findings;
}

// ---- Writer -----------------------------------------------------------------------------

// Appends text, draining the buffer whenever it is full.
Writer& Writer::Put(std::string_view text) {
    while (!text.empty()) {
        if (used_ == sizeof buffer_) Drain();
        size_t room = std::min(text.size(), sizeof buffer_ - used_);
        std::memcpy(buffer_ + used_, text.data(), room);
        used_ += room;
        text.remove_prefix(room);
    }
    return *this;
}

// Appends one character.
Writer& Writer::Put(char c) {
    if (used_ == sizeof buffer_) Drain();
    buffer_[used_++] = c;
    return *this;
}

// A number with up to `decimals` decimals, rounded, without trailing zeros.
Writer& Writer::Fixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    double scaled = value * static_cast<double>(scale);
    if (std::fabs(scaled) >= 9e18) {           // beyond 64 bits: far off the map, but written all the same
        char text[512];
        std::snprintf(text, sizeof text, "%.0f", value);
        return Put(text);
    }
    long long units = std::llround(scaled);
    if (units < 0) Put('-');
    unsigned long long magnitude = units < 0 ? 0ull - static_cast<unsigned long long>(units) : units;
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, magnitude / scale);
    Put(std::string_view(text, static_cast<size_t>(end - text)));
    unsigned long long fraction = magnitude % scale;
    if (fraction == 0) return *this;
    char digits[24];
    for (int i = decimals - 1; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
    int last = decimals;
    while (last > 0 && digits[last - 1] == '0') --last;
    return Put('.').Put(std::string_view(digits, static_cast<size_t>(last)));
}

// A whole number.
Writer& Writer::Int(long long value) {
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return Put(std::string_view(text, static_cast<size_t>(end - text)));
}

// Six or more hexadecimal digits in capitals.
Writer& Writer::Hex(Offset offset) {
    char text[reader::MaxOffsetDigits];
    return Put(std::string_view(text, reader::FormatOffset(offset, text)));
}

// The markup's special characters and line ends as references; other
// control characters, which markup cannot hold, as '?'. Runs of plain
// characters go in whole.
Writer& Writer::Escaped(std::string_view text) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"' && c != 0x7F) continue;
        Put(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '&': Put("&amp;"); break;
            case '<': Put("&lt;"); break;
            case '>': Put("&gt;"); break;
            case '"': Put("&quot;"); break;
            case '\n': Put("&#10;"); break;
            case '\t': Put('\t'); break;
            default: Put('?');
        }
    }
    return Put(text.substr(plain));
}

// Sends the buffered bytes to the file; a short write is kept as a failure.
void Writer::Drain() {
    if (used_ > 0 && std::fwrite(buffer_, 1, used_, file_) != used_) failed_ = true;
    used_ = 0;
}

// Sends what is left; false when any byte did not land.
bool Writer::Finish() {
    Drain();
    return !failed_;
}

// Latin-1 bytes as UTF-8; control characters, which markup cannot hold, as
// '?'; a text cut at MaxNameShown characters ends in an ellipsis.
std::string ShownText(std::string_view raw) {
    std::string text;
    size_t shown = 0;
    for (unsigned char c : raw) {
        if (shown++ == MaxNameShown) {
            text += "\u2026";
            break;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            text += '?';
        } else if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace vmap
