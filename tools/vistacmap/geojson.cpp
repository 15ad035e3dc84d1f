// The map as GeoJSON: one feature per drawn element, in WGS 84 longitude
// and latitude, with the properties the SVG's data-* attributes carry (named
// without the prefix) and the listing lines of its records. Points east
// and north of a position are turned into degrees at that position's
// latitude. Longitudes are taken around the middle of what is placed; a
// feature that reaches across the 180th meridian is split there into a
// Multi* geometry, except for the page, whose map takes the longitudes as
// they are and draws a far jump's circle from its centre and range.
#include <algorithm>
#include <cmath>

#include "records.h"
#include "vistacmap.h"

namespace vmap {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int CircleVertices = 64;     // of a far-jump circle
constexpr int Decimals = 7;            // of a coordinate: about a centimetre

struct LonLat {
    double lon, lat;
    bool operator==(const LonLat&) const = default;
};
using Ring = std::vector<LonLat>;

// Metres per degree of longitude at a latitude; never quite 0.
double LonMetres(double lat) { return MetresPerDegree * std::max(std::cos(lat * Pi / 180), 0.01); }

// Twice the signed area of a ring: positive when it runs counter-clockwise.
double Area2(const Ring& ring) {
    double sum = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const LonLat& a = ring[i];
        const LonLat& b = ring[(i + 1) % ring.size()];
        sum += a.lon * b.lat - b.lon * a.lat;
    }
    return sum;
}

// The ring without repeated neighbours and without a closing point.
Ring Simplified(const Ring& ring) {
    Ring out;
    for (const LonLat& p : ring)
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    while (out.size() > 1 && out.front() == out.back()) out.pop_back();
    return out;
}

// How many different points a ring has.
size_t Distinct(Ring ring) {
    std::sort(ring.begin(), ring.end(), [](const LonLat& a, const LonLat& b) {
        return a.lon < b.lon || (a.lon == b.lon && a.lat < b.lat);
    });
    return static_cast<size_t>(std::unique(ring.begin(), ring.end()) - ring.begin());
}

// The part of a ring on one side of the meridian at `edge`: west of it
// (`west`) or east of it, the cut along the meridian.
Ring ClipRing(const Ring& ring, double edge, bool west) {
    auto inside = [&](const LonLat& p) { return west ? p.lon <= edge : p.lon >= edge; };
    Ring out;
    for (size_t i = 0; i < ring.size(); ++i) {
        const LonLat& a = ring[i];
        const LonLat& b = ring[(i + 1) % ring.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b) && a.lon != b.lon) {
            double t = (edge - a.lon) / (b.lon - a.lon);
            LonLat cut{edge, a.lat + t * (b.lat - a.lat)};
            if (!(cut == a) && !(cut == b)) out.push_back(cut);
        }
    }
    return Simplified(out);
}

// Moves every point by `turns` of 360 degrees.
Ring Shifted(Ring ring, double turns) {
    for (LonLat& p : ring) p.lon += 360 * turns;
    return ring;
}

// The meridian a geometry reaches across (180 or -180), or 0 for none.
double CrossedEdge(const Ring& points) {
    for (const LonLat& p : points)
        if (p.lon > 180) return 180;
    for (const LonLat& p : points)
        if (p.lon < -180) return -180;
    return 0;
}

// Writes the features of one walk.
class FeatureSink : public Sink {
public:
    FeatureSink(Writer& out, const Scene& scene, const Palette& palette, const Problems& problems, double middle,
                bool page)
        : out_(out), image_(scene.image), scene_(scene), palette_(palette), problems_(problems), middle_(middle),
          page_(page) {}

    void OnBounds(const Bounds& b) override;
    void OnBand(const Band& band) override;
    void OnFarJump(const FarJump& jump) override;
    void OnRefPoint(const RefPoint& point) override;
    void OnRunway(const Runway& runway) override;
    void OnArea(const Area& area) override;

private:
    Writer& out_;
    const Image& image_;
    const Scene& scene_;
    const Palette& palette_;
    const Problems& problems_;
    double middle_;
    bool page_;
    bool first_ = true;
    Offset offset_ = 0;                 // of the feature being written

    // A position with its longitude around the middle and its metres per
    // degree of longitude, worked out once for all the points around it.
    struct Origin {
        double lon, lat, lonMetres;
    };
    Origin OriginOf(const Position& at) const { return {Around(at.lon, middle_), at.lat, LonMetres(at.lat)}; }
    static LonLat At(const Origin& o, const Local& local = {0, 0}) {
        return {o.lon + local.east / o.lonMetres, o.lat + local.north / MetresPerDegree};
    }
    void Begin(Kind kind, Offset offset);
    void Number(const char* name, double value, int decimals);
    void Text(const char* name, std::string_view text);
    void PositionProperties(const Position& at);
    void End(std::string_view lines);
    void PutPoint(const LonLat& p);
    void PutRing(const Ring& ring);
    void PutLine(const Ring& line);
    void PointGeometry(const LonLat& p);
    void PolygonGeometry(const Ring& ring);
    void LineGeometry(const Ring& line);
    void DrawShape(const RefPoint& point, const vmap::Shape& shape);
};

// {"type":"Feature","properties":{"kind":..,"offset":..: every feature opens so.
void FeatureSink::Begin(Kind kind, Offset offset) {
    out_.Put(first_ ? "\n" : ",\n");
    first_ = false;
    offset_ = offset;
    out_.Put("{\"type\":\"Feature\",\"properties\":{\"kind\":\"").Put(KindName(kind));
    out_.Put("\",\"offset\":\"").Hex(offset).Put('"');
}

// ,"name":value
void FeatureSink::Number(const char* name, double value, int decimals) {
    out_.Put(",\"").Put(name).Put("\":").Fixed(value, decimals);
}

// ,"name":"text"
void FeatureSink::Text(const char* name, std::string_view text) {
    out_.Put(",\"").Put(name).Put("\":");
    PutJsonText(out_, text);
}

// lat and lon of a record's position.
void FeatureSink::PositionProperties(const Position& at) {
    Number("lat", at.lat, 9);
    Number("lon", at.lon, 9);
}

// Ends the properties with the problems found, if any, and the listing
// lines; the geometry follows.
void FeatureSink::End(std::string_view lines) {
    auto first = std::lower_bound(problems_.begin(), problems_.end(), offset_,
                                  [](const Problem& p, Offset at) { return p.at < at; });
    for (auto p = first; p != problems_.end() && p->at == offset_; ++p) {
        out_.Put(p == first ? ",\"problems\":[" : ",");
        PutJsonText(out_, ProblemText(*p));
    }
    if (first != problems_.end() && first->at == offset_) out_.Put(']');
    Text("lines", lines);
    out_.Put("},\"geometry\":");
}

// [lon,lat]
void FeatureSink::PutPoint(const LonLat& p) {
    out_.Put('[').Fixed(p.lon, Decimals).Put(',').Fixed(p.lat, Decimals).Put(']');
}

// A closed ring of points.
void FeatureSink::PutRing(const Ring& ring) {
    out_.Put('[');
    for (const LonLat& p : ring) {
        PutPoint(p);
        out_.Put(',');
    }
    PutPoint(ring.front());
    out_.Put(']');
}

// An open line of points.
void FeatureSink::PutLine(const Ring& line) {
    out_.Put('[');
    for (size_t i = 0; i < line.size(); ++i) {
        if (i) out_.Put(',');
        PutPoint(line[i]);
    }
    out_.Put(']');
}

// A Point, its longitude within -180 to 180 unless for the page.
void FeatureSink::PointGeometry(const LonLat& p) {
    out_.Put("{\"type\":\"Point\",\"coordinates\":");
    PutPoint(page_ ? p : LonLat{Around(p.lon, 0), p.lat});
    out_.Put("}}");
}

// A Polygon, counter-clockwise; with fewer than three different points a
// LineString or a Point. Split at the 180th meridian into a MultiPolygon.
void FeatureSink::PolygonGeometry(const Ring& shape) {
    Ring ring = Simplified(shape);
    size_t distinct = Distinct(ring);
    if (distinct < 2) return PointGeometry(ring.empty() ? LonLat{middle_, 0} : ring.front());
    if (distinct == 2) return LineGeometry(ring);
    if (Area2(ring) < 0) std::reverse(ring.begin(), ring.end());
    double edge = page_ ? 0 : CrossedEdge(ring);
    if (edge == 0) {
        out_.Put("{\"type\":\"Polygon\",\"coordinates\":[");
        PutRing(ring);
        out_.Put("]}}");
        return;
    }
    std::vector<Ring> parts;
    for (bool west : {true, false}) {
        Ring part = ClipRing(ring, edge, west);
        bool outside = (edge > 0) != west;      // beyond the edge: a turn back
        if (Distinct(part) >= 3) parts.push_back(Shifted(part, outside ? (edge > 0 ? -1 : 1) : 0));
    }
    out_.Put("{\"type\":\"MultiPolygon\",\"coordinates\":[");
    for (size_t i = 0; i < parts.size(); ++i) {
        out_.Put(i ? ",[" : "[");
        PutRing(parts[i]);
        out_.Put(']');
    }
    out_.Put("]}}");
}

// A LineString; cut where it crosses the 180th meridian into a
// MultiLineString. A line of one point is a Point.
void FeatureSink::LineGeometry(const Ring& points) {
    Ring line;
    for (const LonLat& p : points)
        if (line.empty() || !(line.back() == p)) line.push_back(p);
    if (line.size() < 2) return PointGeometry(line.empty() ? LonLat{middle_, 0} : line.front());
    double edge = page_ ? 0 : CrossedEdge(line);
    if (edge == 0) {
        out_.Put("{\"type\":\"LineString\",\"coordinates\":");
        PutLine(line);
        out_.Put("}}");
        return;
    }
    auto beyond = [edge](const LonLat& p) { return edge > 0 ? p.lon > edge : p.lon < edge; };
    auto turned = [edge](const LonLat& p, bool outside) {
        return LonLat{outside ? p.lon - (edge > 0 ? 360 : -360) : p.lon, p.lat};
    };
    std::vector<Ring> parts(1);
    bool outside = beyond(line.front());
    for (size_t i = 0; i < line.size(); ++i) {
        if (i > 0 && beyond(line[i]) != outside) {
            const LonLat& a = line[i - 1];
            const LonLat& b = line[i];
            LonLat cut{edge, a.lat + (edge - a.lon) / (b.lon - a.lon) * (b.lat - a.lat)};
            parts.back().push_back(turned(cut, outside));
            outside = !outside;
            parts.emplace_back(1, turned(cut, outside));
        }
        parts.back().push_back(turned(line[i], outside));
    }
    std::erase_if(parts, [](const Ring& part) { return Distinct(part) < 2; });
    out_.Put("{\"type\":\"MultiLineString\",\"coordinates\":[");
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out_.Put(',');
        PutLine(parts[i]);
    }
    out_.Put("]}}");
}

// The header's bounds: a polygon from its west to its east.
void FeatureSink::OnBounds(const Bounds& b) {
    Begin(Kind::Bounds, rec::Bounds[0].offset);
    Number("north", b.north, 9);
    Number("south", b.south, 9);
    Number("east", b.east, 9);
    Number("west", b.west, 9);
    End(BoundsLines(image_));
    double west = Around(b.west, middle_), east = Around(b.east, middle_);
    if (east < west) east += 360;
    PolygonGeometry({{west, b.south}, {east, b.south}, {east, b.north}, {west, b.north}});
}

// A band: across the header's longitudes, or around the earth without them.
void FeatureSink::OnBand(const Band& band) {
    Begin(Kind::Band, band.offset);
    Number("index", band.index, 0);
    Number("first", band.first, 9);
    Number("second", band.second, 9);
    End(BandLines(image_, band));
    double west = page_ ? middle_ - 180 : -180, east = page_ ? middle_ + 180 : 180;
    if (scene_.hasBounds) {
        west = Around(scene_.bounds.west, middle_);
        east = Around(scene_.bounds.east, middle_);
        if (east < west) east += 360;
    }
    double south = std::min(band.first, band.second), north = std::max(band.first, band.second);
    PolygonGeometry({{west, south}, {east, south}, {east, north}, {west, north}});
}

// A far jump: its circle of CircleVertices points; for the page its centre.
void FeatureSink::OnFarJump(const FarJump& jump) {
    Begin(Kind::FarJump, jump.offset);
    PositionProperties(jump.at);
    Number("range_km", jump.radius / 1000, 0);
    End(RecordLines(image_, jump.offset, jump.offset + rec::FarJump.size));
    Origin centre = OriginOf(jump.at);
    if (page_) return PointGeometry(At(centre));      // the page draws the circle from its centre and range
    Ring circle;
    for (int i = 0; i < CircleVertices; ++i) {
        double t = 2 * Pi * i / CircleVertices;
        LonLat p = At(centre, {jump.radius * std::cos(t), jump.radius * std::sin(t)});
        circle.push_back({p.lon, std::clamp(p.lat, -90.0, 90.0)});
    }
    PolygonGeometry(circle);
}

// A shape of an object: a polygon, a building or a line.
void FeatureSink::DrawShape(const RefPoint& point, const vmap::Shape& shape) {
    bool line = shape.kind == Kind::Line;
    Begin(shape.kind, shape.offset);
    out_.Put(",\"refpoint\":\"").Hex(point.offset).Put('"');
    Text("class", shape.style);
    bool stroke = std::string_view(shape.style) == "road" || std::string_view(shape.style) == "taxi";
    if (!stroke) Text("colour", palette_.Of(shape.colour, line ? LineColour : NoColour));
    if (shape.dots > 0) Number("dots", shape.dots, 0);
    End(RecordLines(image_, shape.offset, shape.end));
    Ring points;
    Origin origin = OriginOf(point.at);
    for (size_t i = shape.first; i < shape.first + shape.count; ++i) points.push_back(At(origin, point.geometry->points[i]));
    if (line)
        LineGeometry(points);
    else
        PolygonGeometry(points);
}

// The shapes of a reference point's object, then the point.
void FeatureSink::OnRefPoint(const RefPoint& point) {
    for (const vmap::Shape& shape : point.geometry->shapes) DrawShape(point, shape);
    Begin(Kind::RefPoint, point.offset);
    PositionProperties(point.at);
    Number("scale", point.metresPerUnit, 6);
    End(RecordLines(image_, point.offset, point.offset + rec::RefPoint.size));
    PointGeometry(At(OriginOf(point.at)));
}

// A runway: the polygon of its four corners, with the numbers of its ends.
void FeatureSink::OnRunway(const Runway& r) {
    Begin(Kind::Runway, r.offset);
    PositionProperties(r.at);
    Number("heading", r.heading, 4);
    Number("length_ft", r.length / MetresPerFoot, 0);
    Number("width_ft", r.width / MetresPerFoot, 0);
    Number("length_m", r.length, 2);
    Number("width_m", r.width, 2);
    Text("surface", r.surface >= 0 && r.surface < 4 ? SurfaceNames[r.surface] : "other");
    out_.Put(",\"designators\":[");
    if (r.number != 0) {
        PutJsonText(out_, NumberText(r.number, r.side));
        if (std::string opposite = OppositeNumber(r); !opposite.empty()) PutJsonText(out_.Put(','), opposite);
    }
    out_.Put(']');
    End(RecordLines(image_, r.offset, r.offset + rec::Runway.size));
    Ring corners;
    Origin origin = OriginOf(r.at);
    for (const Local& corner : RunwayCorners(r)) corners.push_back(At(origin, corner));
    PolygonGeometry(corners);
}

// An area: its point, heading, name and description.
void FeatureSink::OnArea(const Area& area) {
    Begin(Kind::Area, area.offset);
    PositionProperties(area.at);
    Number("heading", area.heading, 4);
    Text("name", ShownText(area.name));
    Text("description", ShownText(area.description));
    End(AreaLines(image_, area));
    PointGeometry(At(OriginOf(area.at)));
}

}  // namespace

// The length of the UTF-8 character that begins at text[i]; 0 when none does.
size_t Utf8Length(std::string_view text, size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return 0;
    return length;
}

// A text as a JSON string.
void PutJsonText(Writer& out, std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    out.Put('"');
    size_t plain = 0;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = Utf8Length(text, i);
        if (length > 1 || (length == 1 && c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != 0x7F)) {
            i += length;
            continue;
        }
        out.Put(text.substr(plain, i - plain));
        if (c == '"' || c == '\\') out.Put('\\').Put(static_cast<char>(c));
        else if (c == '\n') out.Put("\\n");
        else if (length == 0) out.Put('?');
        else out.Put("\\u00").Put(digits[c >> 4]).Put(digits[c & 15]);
        plain = ++i;
    }
    out.Put(text.substr(plain)).Put('"');
}

// The collection: bounds, bands, far jumps, objects and runways, areas;
// then the notes of what has no place on the map or could not be drawn.
Findings WriteGeoJson(const Image& image, const MapOptions& options, Writer& out, bool page,
                      std::vector<std::string>* notesOut) {
    Scene scene = ReadScene(image);
    Palette palette(options);
    Problems problems = FindProblems(scene);
    FeatureSink sink(out, scene, palette, problems, SceneMiddle(scene), page);
    out.Put("{\"type\":\"FeatureCollection\",\"name\":");
    PutJsonText(out, options.name);
    out.Put(",\"features\":[");
    Findings findings = WalkScene(scene, sink);
    out.Put("\n],\"notes\":[");             // a foreign member: what has no place or was left out
    std::vector<std::string> notes = SceneNotes(scene, findings);
    for (size_t i = 0; i < notes.size(); ++i) PutJsonText(i ? out.Put(',') : out, notes[i]);
    out.Put("]}\n");
    if (notesOut) *notesOut = std::move(notes);
    return findings;
}

}  // namespace vmap
