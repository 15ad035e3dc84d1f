// The walk over a scenery file: the header's bounds, the range lists of
// sections 9, 11 and 1 to 6, and the records of section 9, each handed to a
// sink as an item to draw. The sections, their range entries, the spans of
// their range objects and the area records are the scenery-file reader's,
// so the map lays a file out as the listing does; the map reads only the
// fields it draws, at most MaxListEntries entries of a list.
//
// How the records are read:
// - A range object of section 9 runs from where its entry points to the
//   next object's start (or the section's end); its records are read one
//   after the other, Stop included, so that far jumps and reference points
//   behind a Stop are found too. Bytes that no record explains end the
//   object: the walk goes on at the next one.
// - The object of a reference point is the records from behind it up to its
//   jump target. Its walk follows Jump and Call (and Call16) when they lead
//   forward inside that stretch, takes Return back to the call, and ends at
//   Stop, at a Return outside any call, at a jump that leaves the stretch,
//   and at a record it has walked already, so it never loops. Conditional
//   jumps fall through. A reference point inside the stretch has its own
//   object: the walk goes on at its jump target.
// - Point numbers name the points of the object's Points and VecPoints
//   lists, numbered from each list's first point number.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "records.h"
#include "vistacmap.h"

namespace vmap {

namespace {

// True when a position lies on the earth: records may hold any latitude.
bool Placeable(const Position& at) { return std::fabs(at.lat) <= 90; }

// The header's four bounds (MaxNorth, MinNorth, MaxEast, MinEast); none
// when all four are 0.
void ReadBounds(Scene& scene) {
    const Image& image = scene.image;
    bool none = true;
    for (const rec::Bound& bound : rec::Bounds) none = none && image.U32(bound.offset) == 0;
    if (image.Size() < rec::HeaderSize || none) return;
    const rec::Bound* b = rec::Bounds;
    scene.bounds = {Lat(image, b[0].offset, b[0].unit), Lat(image, b[1].offset, b[1].unit),
                    Lon(image, b[2].offset, b[2].unit), Lon(image, b[3].offset, b[3].unit)};
    scene.hasBounds = std::fabs(scene.bounds.north) <= 90 && std::fabs(scene.bounds.south) <= 90;
    if (!scene.hasBounds) scene.findings.Unplaced(rec::Bounds[0].offset);
}

// The entries of a section's range list, each handed to `visit`, at most
// MaxListEntries of them; true when the list ends in its 0 byte. A list
// that goes on behind the last entry read is cut, one that breaks off is
// unreadable where it does.
template <typename Visit>
bool ReadRangeList(Scene& scene, reader::Section& section, Visit visit) {
    reader::EntryWalk walk(scene.image, section, false);
    reader::RangeEntry entry;
    while (walk.Count() < MaxListEntries && walk.Next(entry)) visit(entry);
    reader::EndList(scene.image, walk, section);
    if (section.listEnded) return true;
    if (walk.Count() == MaxListEntries && walk.At() < section.bound)
        scene.findings.cutLists += 1;
    else
        scene.findings.Unreadable(walk.At());
    return false;
}

// Section 9: the bands of its LatRange entries and its range objects.
void ReadObjectSection(Scene& scene, reader::Section& section) {
    const Image& image = scene.image;
    std::vector<Band> bands;
    bool ended = ReadRangeList(scene, section, [&](const reader::RangeEntry& e) {
        Offset at = e.statement.offset;
        bands.push_back({at, static_cast<int>(e.index), LatMiddle(image, at + rec::LatRangeFirst, rec::LatRangeUnit),
                         LatMiddle(image, at + rec::LatRangeSecond, rec::LatRangeUnit), e.pointer, e.target});
    });
    scene.objectBound = section.bound;
    for (const Band& band : bands) {
        if (std::fabs(band.first) <= 90 && std::fabs(band.second) <= 90)
            scene.bands.push_back(band);
        else
            scene.findings.Unplaced(band.offset);
    }
    if (!ended) return;
    reader::ObjectSpans spans(image, section);
    for (reader::ObjectSpan span; spans.Next(span);) scene.objects.push_back(span);
}

// The text of a 0-ended field of [from, to), up to its 0 byte; one
// character more than is shown, so that a cut shows.
std::string FieldText(const Image& image, Offset from, Offset to) {
    std::string text;
    for (Offset at = from; at < to && image.U8(at) != 0 && text.size() <= MaxNameShown; ++at)
        text += static_cast<char>(image.U8(at));
    return text;
}

// Section 11: each area object with the name of the first entry naming it.
void ReadAreaSection(Scene& scene, reader::Section& section) {
    const Image& image = scene.image;
    struct Entry {
        Offset at;
        std::string name;
    };
    std::vector<Entry> entries;
    bool ended = ReadRangeList(scene, section, [&](const reader::RangeEntry& e) {
        Offset at = e.statement.offset;
        entries.push_back({at, FieldText(image, at + rec::AreaEntry.size, at + e.statement.length)});
    });
    if (!ended) return;
    reader::ObjectSpans spans(image, section);
    for (reader::ObjectSpan span; spans.Next(span);) {
        const Entry& first = entries[span.entry];
        scene.areas.push_back({first.at, span.start, span.limit, first.name});
    }
}

// Sections 1 to 6: the numbers of their LatRange entries.
void ReadBlockSection(Scene& scene, reader::Section& section) {
    const Image& image = scene.image;
    BlockList list{section.number, {}, 0};
    ReadRangeList(scene, section, [&](const reader::RangeEntry& e) {
        if (list.numbers.size() < MaxListedBlocks)
            list.numbers.push_back(image.S16(e.statement.offset + rec::BlockRangeValue));
        list.count += 1;
    });
    scene.blocks.push_back(list);
}

// The bytes in front of a list record's entries, and the size of an entry.
Offset Head(const Record& r) { return static_cast<Offset>(r.statement->size); }
Offset Entry(const Record& r) { return static_cast<Offset>(r.statement->entry); }

// A road or taxiway stroke: the statement that begins it, the one that
// goes on with it, and how it is drawn.
struct Stroke {
    std::string_view move;
    std::string_view line;
    const char* style;
};
constexpr Stroke Strokes[] = {
    {"RoadMoveTo", "RoadLineTo", "road"},
    {"RoadMoveTo2", "RoadLineTo2", "road"},
    {"TaxiMoveTo", "TaxiLineTo", "taxi"},
};

// The stroke of one of its statements; every stroke role has one.
const Stroke* StrokeOf(std::string_view keyword) {
    for (const Stroke& stroke : Strokes)
        if (keyword == stroke.move || keyword == stroke.line) return &stroke;
    return &Strokes[0];
}

// The points of an object's point lists, slot by point number; a slot
// counts only when its stamp is the object's own.
struct PointSlot {
    int16_t east = 0;
    int16_t north = 0;
    uint32_t stamp = 0;
};

// Walks the object of one reference point and collects its shapes.
class ShapeWalk {
public:
    ShapeWalk(const Image& image, Findings& findings) : image_(image), findings_(findings), slots_(65536) {}

    // The records of [from, to), read up to `bound`, at `scale` metres per unit.
    void Walk(Offset from, Offset to, Offset bound, double scale, Geometry& out);

private:
    const Image& image_;
    Findings& findings_;
    std::vector<PointSlot> slots_;
    uint64_t visited_[MaxStretch / 64] = {};
    uint32_t stamp_ = 0;

    Geometry* out_ = nullptr;
    Offset from_ = 0, to_ = 0, bound_ = 0;
    double scale_ = 1;
    int colour_ = -1;
    Offset stack_[MaxCallDepth] = {};
    int depth_ = 0;

    // The shape being drawn by a run of records.
    bool open_ = false;
    bool closed_ = false;               // EndSurface came
    bool missing_ = false;              // it names a point no list gave
    Role moveRole_ = Role::Plain;       // the record that opened it
    std::string_view move_;             // and its statement
    Shape shape_{};

    bool Visited(Offset at) const { return visited_[(at - from_) / 64] >> ((at - from_) % 64) & 1; }
    void Visit(Offset at) { visited_[(at - from_) / 64] |= uint64_t{1} << ((at - from_) % 64); }
    bool Inside(Offset at) const { return at >= from_ && at < to_; }
    bool Step(const Record& r, Offset& at);
    bool Leave(Offset& at);
    void DefinePoints(const Record& r);
    Local PointAt(int16_t east, int16_t north) const { return {east * scale_, north * scale_}; }
    void AddNumbered(uint16_t number);
    void Open(Kind kind, const char* style, const Record& r);
    void Continue(const Record& r) { shape_.end = r.at + r.length; }
    bool Continues(const Record& r, bool fits) const { return open_ && fits && r.at == shape_.end; }
    void Flush();
    void Emit(const Shape& shape, bool drop);
    void DrawRecord(const Record& r);
    void AddPolygon(const Record& r);
    void AddBox(const Record& r);
    void AddDotLine(const Record& r);
    bool ContinuesStroke(const Record& r) const { return StrokeOf(r.statement->keyword)->move == move_; }
};

// Walks from `from` until the object ends; each record is walked once.
void ShapeWalk::Walk(Offset from, Offset to, Offset bound, double scale, Geometry& out) {
    out.Clear();
    out_ = &out;
    from_ = from;
    to_ = std::min(to, from + MaxStretch);
    bound_ = bound;
    scale_ = scale;
    colour_ = -1;
    depth_ = 0;
    open_ = false;
    stamp_ += 1;
    if (to_ > from_) std::fill(visited_, visited_ + (to_ - from_ + 63) / 64, 0);
    int previous = -1;
    Offset at = from;
    while (true) {
        if (!Inside(at) || Visited(at)) {
            if (!Leave(at)) break;
            continue;
        }
        Visit(at);
        Record r;
        if (!ReadRecord(image_, at, bound_, previous, r)) break;
        previous = r.opcode;
        if (!Step(r, at)) break;
    }
    Flush();
}

// Goes back to the open call, if any; false when the walk is over.
bool ShapeWalk::Leave(Offset& at) {
    if (depth_ == 0) return false;
    at = stack_[--depth_];
    return true;
}

// Carries out one record: moves `at` on; false when the object ends here.
// A jump leads somewhere only when it reaches past its own record.
bool ShapeWalk::Step(const Record& r, Offset& at) {
    Offset next = r.at + r.length;
    uint16_t distance = image_.U16(r.at + rec::Jump.distance);
    Offset target = r.at + distance;
    bool forward = distance >= r.length;
    switch (r.role) {
        case Role::Stop:
            return false;
        case Role::Return:
            Flush();
            return Leave(at);
        case Role::Jump:
            Flush();
            if (forward && Inside(target)) {
                at = target;
                return true;
            }
            return Leave(at);
        case Role::Call:
            Flush();
            at = next;
            if (!forward || !Inside(target) || Visited(target)) return true;
            if (depth_ == MaxCallDepth) {
                findings_.deepCalls += 1;
                return true;
            }
            stack_[depth_++] = next;
            at = target;
            return true;
        case Role::RefPoint:                // an object of its own
            Flush();
            at = forward ? target : next;
            return !forward || Inside(target);
        default:
            DrawRecord(r);
            at = next;
            return true;
    }
}

// The points of a Points or VecPoints list, numbered from its first number.
void ShapeWalk::DefinePoints(const Record& r) {
    auto first = image_.U16(r.at + rec::PointList.first);
    Offset count = image_.U16(r.at + rec::PointList.count);
    for (Offset i = 0; i < count; ++i) {
        Offset entry = r.at + Head(r) + i * Entry(r);
        PointSlot& slot = slots_[static_cast<uint16_t>(first + i)];
        slot = {image_.S16(entry + rec::Point.east), image_.S16(entry + rec::Point.north), stamp_};
    }
}

// Adds the point of a point number to the open shape.
void ShapeWalk::AddNumbered(uint16_t number) {
    const PointSlot& slot = slots_[number];
    if (slot.stamp != stamp_) {
        missing_ = true;
        return;
    }
    out_->points.push_back(PointAt(slot.east, slot.north));
}

// Opens a shape drawn by a run of records, beginning with `r`.
void ShapeWalk::Open(Kind kind, const char* style, const Record& r) {
    Flush();
    open_ = true;
    closed_ = false;
    missing_ = false;
    moveRole_ = r.role;
    move_ = r.statement->keyword;
    shape_ = {kind, style, r.at, r.at + r.length, colour_, 0, out_->points.size(), 0};
}

// Ends the open shape: a surface without its EndSurface is drawn as its outline.
void ShapeWalk::Flush() {
    if (!open_) return;
    open_ = false;
    shape_.count = out_->points.size() - shape_.first;
    if (shape_.kind == Kind::Polygon && !closed_) {
        shape_.kind = Kind::Line;
        shape_.style = "line";
    }
    Emit(shape_, missing_ || shape_.count < 2);
}

// Keeps a finished shape, or drops its points.
void ShapeWalk::Emit(const Shape& shape, bool drop) {
    if (drop) {
        if (missing_) findings_.missingPoints += 1;
        out_->points.resize(shape.first);
        return;
    }
    out_->shapes.push_back(shape);
    for (size_t i = shape.first; i < shape.first + shape.count; ++i) out_->Extend(out_->points[i]);
}

// A record that draws or sets something; a run of line or surface records
// stays open while the next one continues it.
void ShapeWalk::DrawRecord(const Record& r) {
    bool fromPoints = moveRole_ == Role::Surface || moveRole_ == Role::MoveToPt;
    switch (r.role) {
        case Role::Surface:
            Open(Kind::Polygon, "surface", r);
            return;
        case Role::MoveToPt:            // the first point of a surface, or a new line
            if (Continues(r, moveRole_ == Role::Surface))
                Continue(r);
            else
                Open(Kind::Line, "line", r);
            moveRole_ = Role::MoveToPt;
            AddNumbered(image_.U16(r.at + rec::Value.value));
            return;
        case Role::DrawToPt:
            if (!Continues(r, fromPoints)) return Flush();
            Continue(r);
            AddNumbered(image_.U16(r.at + rec::Value.value));
            return;
        case Role::EndSurface:
            if (Continues(r, fromPoints && shape_.kind == Kind::Polygon)) {
                Continue(r);
                closed_ = true;
            }
            return Flush();
        case Role::MoveTo:
        case Role::StrokeMove: {
            bool stroke = r.role == Role::StrokeMove;
            Open(Kind::Line, !stroke ? "line" : StrokeOf(r.statement->keyword)->style, r);
            Offset point = r.at + (stroke ? rec::RoadMoveTo.point : rec::Triple.values);
            out_->points.push_back(PointAt(image_.S16(point + rec::Point.east), image_.S16(point + rec::Point.north)));
            return;
        }
        case Role::LineTo:
        case Role::StrokeLine:
            if (!Continues(r, r.role == Role::LineTo ? moveRole_ == Role::MoveTo : ContinuesStroke(r))) return Flush();
            Continue(r);
            out_->points.push_back(PointAt(image_.S16(r.at + rec::Triple.values + rec::Point.east),
                                           image_.S16(r.at + rec::Triple.values + rec::Point.north)));
            return;
        default:
            break;
    }
    Flush();
    if (r.role == Role::Colour) colour_ = image_.U8(r.at + rec::Color.color);
    if (r.role == Role::Points) DefinePoints(r);
    if (r.role == Role::NumberPoly || r.role == Role::TexPoly) AddPolygon(r);
    if (r.role == Role::Building) AddBox(r);
    if (r.role == Role::DotLine) AddDotLine(r);
}

// A polygon of point numbers: 2-byte entries, or 6-byte TexPoly entries.
void ShapeWalk::AddPolygon(const Record& r) {
    Open(Kind::Polygon, "face", r);
    Offset count = (r.length - Head(r)) / Entry(r);
    for (Offset i = 0; i < count; ++i) AddNumbered(image_.U16(r.at + Head(r) + i * Entry(r)));
    closed_ = true;
    Flush();
}

// A building: a box around its point, its length east-west and its width
// north-south.
void ShapeWalk::AddBox(const Record& r) {
    Open(Kind::Building, "building", r);
    Offset box = r.at + rec::Building.box;
    double east = image_.S16(box + rec::Point.east) * scale_, north = image_.S16(box + rec::Point.north) * scale_;
    double halfWidth = std::abs(image_.S16(r.at + rec::Building.width)) * scale_ / 2;
    double halfLength = std::abs(image_.S16(r.at + rec::Building.length)) * scale_ / 2;
    for (auto [e, n] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        out_->points.push_back({east + e * halfLength, north + n * halfWidth});
    closed_ = true;
    Flush();
}

// A dot line: from its first point to its second.
void ShapeWalk::AddDotLine(const Record& r) {
    Open(Kind::Line, "dots", r);
    shape_.dots = image_.S16(r.at + rec::DotLine.dots);
    for (Offset point : {r.at + rec::DotLine.from, r.at + rec::DotLine.to})
        out_->points.push_back(PointAt(image_.S16(point + rec::Point.east), image_.S16(point + rec::Point.north)));
    Flush();
}

// The far jump of a record: its centre and range in metres.
FarJump FarJumpOf(const Image& image, const Record& r) {
    return {r.at,
            {Lat(image, r.at + rec::FarJump.lat, rec::FarJump.latUnit),
             Lon(image, r.at + rec::FarJump.lon, rec::FarJump.lonUnit)},
            image.U8(r.at + rec::FarJump.range) * MetresPerRangeUnit};
}

// Where a reference point lies.
Position RefPointPlace(const Image& image, const Record& r) {
    return {Lat(image, r.at + rec::RefPoint.lat, rec::PlacementUnit),
            Lon(image, r.at + rec::RefPoint.lon, rec::PlacementUnit)};
}

// The runway of a record: its place, heading, size, number and surface.
Runway RunwayOf(const Image& image, const Record& r) {
    uint8_t id = image.U8(r.at + rec::Runway.identifier);
    return {r.at,
            {Lat(image, r.at + rec::Runway.lat, rec::PlacementUnit),
             Lon(image, r.at + rec::Runway.lon, rec::PlacementUnit)},
            Degrees(image, r.at + rec::Runway.heading),
            std::abs(image.S16(r.at + rec::Runway.length)) * MetresPerFoot,
            std::abs(image.S16(r.at + rec::Runway.width)) * MetresPerFoot,
            rec::RunwayNumberOf(id),
            rec::RunwaySideOf(id),
            image.U16(r.at + rec::Runway.surface)};
}

// The walk of one scene: the range objects and the areas.
class SceneWalk {
public:
    SceneWalk(const Scene& scene, Sink& sink) : scene_(scene), image_(scene.image), sink_(sink) {}
    Findings Run();

private:
    const Scene& scene_;
    const Image& image_;
    Sink& sink_;
    Findings findings_;
    Geometry geometry_;
    reader::Statement setup_;     // the Setup record being drawn

    void ObjectRecords(const reader::ObjectSpan& span, ShapeWalk* shapes);
    void FarJumpAt(const Record& r);
    void RefPointAt(const Record& r, ShapeWalk* shapes);
    void RunwayAt(const Record& r);
    void AreaObject(const Scene::AreaObject& object);
};

// Bounds and bands, the range objects, then the areas, which lie on top.
Findings SceneWalk::Run() {
    findings_ = scene_.findings;
    if (scene_.hasBounds) sink_.OnBounds(scene_.bounds);
    for (const Band& band : scene_.bands) sink_.OnBand(band);
    std::optional<ShapeWalk> shapes;
    if (sink_.WantsGeometry()) shapes.emplace(image_, findings_);
    for (const reader::ObjectSpan& span : scene_.objects) ObjectRecords(span, shapes ? &*shapes : nullptr);
    for (const Scene::AreaObject& area : scene_.areas) AreaObject(area);
    return findings_;
}

// The records of one range object, one after the other.
void SceneWalk::ObjectRecords(const reader::ObjectSpan& span, ShapeWalk* shapes) {
    int previous = -1;
    for (Offset at = span.start; at < span.limit;) {
        Record r;
        if (!ReadRecord(image_, at, span.limit, previous, r)) {
            findings_.Unreadable(at);
            return;
        }
        if (r.role == Role::FarJump) FarJumpAt(r);
        if (r.role == Role::RefPoint) RefPointAt(r, shapes);
        if (r.role == Role::Runway) RunwayAt(r);
        previous = r.opcode;
        at += r.length;
    }
}

// FarJump lat lon range: the range byte counts 2 km.
void SceneWalk::FarJumpAt(const Record& r) {
    FarJump jump = FarJumpOf(image_, r);
    if (!Placeable(jump.at)) return findings_.Unplaced(r.at);
    sink_.OnFarJump(jump);
}

// RefPoint lat lon alt scale target, with its object when the sink wants it.
void SceneWalk::RefPointAt(const Record& r, ShapeWalk* shapes) {
    RefPoint point{r.at,
                   RefPointPlace(image_, r),
                   ScaleOf(image_.U16(r.at + rec::RefPoint.scale), image_.U16(r.at + rec::RefPoint.scale + 2)),
                   &geometry_};
    if (!Placeable(point.at)) return findings_.Unplaced(r.at);
    uint16_t distance = image_.U16(r.at + rec::Jump.distance);
    geometry_.Clear();
    if (shapes && point.metresPerUnit > 0 && distance > rec::RefPoint.size)
        shapes->Walk(r.at + rec::RefPoint.size, r.at + distance, scene_.objectBound, point.metresPerUnit, geometry_);
    sink_.OnRefPoint(point);
}

// Runway lat lon alt heading, its length and width in feet, its number.
void SceneWalk::RunwayAt(const Record& r) {
    Runway runway = RunwayOf(image_, r);
    if (!Placeable(runway.at)) return findings_.Unplaced(r.at);
    sink_.OnRunway(runway);
}

// The Setup records of an area object, up to its 0 byte.
void SceneWalk::AreaObject(const Scene::AreaObject& object) {
    reader::RecordReader records(image_, reader::SectionKind::Areas, object.start, object.limit);
    setup_.textWanted = false;
    while (records.Next(setup_)) {
        Offset at = setup_.offset;
        if (setup_.keyword.empty()) return findings_.Unreadable(at);
        Area area{object.entry,
                  object.start,
                  at,
                  setup_.length,
                  {Lat(image_, at + rec::Setup.lat, rec::Setup.unit),
                   Lon(image_, at + rec::Setup.lon, rec::Setup.unit)},
                  Degrees(image_, at + rec::Setup.heading),
                  object.name,
                  FieldText(image_, at + rec::Setup.text, at + setup_.length)};
        if (Placeable(area.at))
            sink_.OnArea(area);
        else
            findings_.Unplaced(at);
    }
}

// ---- Problems -------------------------------------------------------------------

constexpr double MaxNumberOffHeading = 60;  // degrees between a runway's number and its heading
constexpr double Pi = 3.14159265358979323846;

// The latitudes that a band's entry stands for, each field's step included.
struct BandSpan {
    int index;
    double south, north;
};

// The span of a band's entry: each field's lowest value and the next step up.
BandSpan SpanOf(const Image& image, const Band& band) {
    double south = 90, north = -90;
    for (Offset field : {rec::LatRangeFirst, rec::LatRangeSecond}) {
        double low = Lat(image, band.offset + field, rec::LatRangeUnit);
        double high = 2 * LatMiddle(image, band.offset + field, rec::LatRangeUnit) - low;
        south = std::min({south, low, high});
        north = std::max({north, low, high});
    }
    return {band.index, south, north};
}

// A number as the notes write it.
std::string Figure(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Metres between two positions, on the plane that touches the earth at the first.
double MetresBetween(const Position& a, const Position& b) {
    double east = Around(b.lon - a.lon, 0) * MetresPerDegree * std::max(std::cos(a.lat * Pi / 180), 0.01);
    return std::hypot(east, (b.lat - a.lat) * MetresPerDegree);
}

// The checks of one range object's records.
class ProblemWalk {
public:
    ProblemWalk(const Scene& scene, Problems& found) : scene_(scene), image_(scene.image), found_(found) {}
    void Object(const reader::ObjectSpan& span, const BandSpan* band);

private:
    // A far jump whose records up to its target are the objects it leads to.
    struct Guard {
        Offset at, end;
        Position centre;
        double radius;
    };
    const Scene& scene_;
    const Image& image_;
    Problems& found_;
    std::vector<Guard> guards_;

    void Place(Offset at, const Position& place, const BandSpan* band);
    void Guarded(Offset at, const char* what, const Position& place);
    void Number(const Runway& runway);
};

// A reference point or far jump: inside its band and the header's bounds.
void ProblemWalk::Place(Offset at, const Position& place, const BandSpan* band) {
    if (band && (place.lat < band->south || place.lat > band->north))
        found_.push_back({at, Problem::What::OutsideBand, 0, band->index, 0, nullptr, place.lat, band->south,
                          band->north});
    if (!scene_.hasBounds) return;
    const Bounds& b = scene_.bounds;
    double width = Around(b.east - b.west, 180);     // degrees east of the west bound, 0 to 360
    double east = Around(place.lon - b.west, 180);
    bool inside = place.lat >= std::min(b.south, b.north) && place.lat <= std::max(b.south, b.north) &&
                  east >= 0 && east <= width;
    if (!inside)
        found_.push_back({at, Problem::What::OutsideBounds, 0, 0, 0, nullptr, place.lat, place.lon, 0});
}

// An object that a far jump leads to must lie inside its circle.
void ProblemWalk::Guarded(Offset at, const char* what, const Position& place) {
    for (const Guard& guard : guards_) {
        double metres = MetresBetween(guard.centre, place);
        if (metres > guard.radius)
            found_.push_back({guard.at, Problem::What::LeftOut, 0, 0, at, what, metres / 1000, guard.radius / 1000, 0});
    }
}

// A runway's number against its heading.
void ProblemWalk::Number(const Runway& r) {
    if (r.number < 1 || r.number > 36) return;
    double off = std::fabs(Around(r.heading - 10.0 * r.number, 0));
    if (off > MaxNumberOffHeading)
        found_.push_back({r.offset, Problem::What::NumberOffHeading, r.side, r.number, 0, nullptr, off, r.heading, 0});
}

// The records of a range object, one after the other.
void ProblemWalk::Object(const reader::ObjectSpan& span, const BandSpan* band) {
    guards_.clear();
    int previous = -1;
    for (Offset at = span.start; at < span.limit;) {
        Record r;
        if (!ReadRecord(image_, at, span.limit, previous, r)) return;
        std::erase_if(guards_, [&](const Guard& g) { return g.end <= r.at; });
        if (r.role == Role::FarJump) {
            FarJump jump = FarJumpOf(image_, r);
            Offset distance = image_.U16(r.at + rec::FarJump.distance);
            if (Placeable(jump.at)) {
                Place(r.at, jump.at, band);
                Guarded(r.at, "far jump", jump.at);
                if (distance > r.length) guards_.push_back({r.at, r.at + distance, jump.at, jump.radius});
            }
        }
        if (r.role == Role::RefPoint) {
            Position place = RefPointPlace(image_, r);
            if (Placeable(place)) {
                Place(r.at, place, band);
                Guarded(r.at, "reference point", place);
            }
        }
        if (r.role == Role::Runway) {
            Runway runway = RunwayOf(image_, r);
            if (Placeable(runway.at)) {
                Number(runway);
                Guarded(r.at, "runway", runway.at);
            }
        }
        previous = r.opcode;
        at += r.length;
    }
}

}  // namespace

// Checks every range object of section 9 against its band: the first
// entry's that names it.
Problems FindProblems(const Scene& scene) {
    Problems found;
    std::unordered_map<Offset, BandSpan> bands;
    for (const Band& band : scene.bands)
        if (band.pointer != 0) bands.emplace(band.target, SpanOf(scene.image, band));
    ProblemWalk walk(scene, found);
    for (const reader::ObjectSpan& span : scene.objects) {
        auto band = bands.find(span.start);
        walk.Object(span, band == bands.end() ? nullptr : &band->second);
    }
    std::stable_sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) { return a.at < b.at; });
    return found;
}

// The words of each kind of problem around its figures.
std::string ProblemText(const Problem& p) {
    switch (p.what) {
        case Problem::What::NumberOffHeading:
            return "its number " + NumberText(p.number, p.side) + " is " + Figure(p.a, 0) + " degrees from its heading " +
                   Figure(p.b, 1);
        case Problem::What::OutsideBand:
            return "latitude " + Figure(p.a, 5) + " lies outside its band " + std::to_string(p.number) + ", " +
                   Figure(p.b, 5) + " to " + Figure(p.c, 5);
        case Problem::What::OutsideBounds:
            return "position " + Figure(p.a, 5) + " " + Figure(p.b, 5) + " lies outside the header's bounds";
        case Problem::What::LeftOut:
            return std::string("the ") + p.kind + " at " + reader::OffsetText(p.other) + " lies " + Figure(p.a, 1) +
                   " km from its centre, beyond its " + Figure(p.b, 0) + " km";
    }
    return "";
}

// ORDER: as Kind.
const char* KindName(Kind kind) {
    static const char* const names[KindCount] = {"bounds", "band",     "farjump", "refpoint", "polygon",
                                                 "line",   "building", "runway",  "area"};
    return names[static_cast<int>(kind)];
}

// Counts a place, keeping the first.
void Findings::Unreadable(Offset at) {
    if (unreadable++ == 0) firstUnreadable = at;
}

// Counts a record, keeping the first.
void Findings::Unplaced(Offset at) {
    if (unplaced++ == 0) firstUnplaced = at;
}

// Empties the geometry for the next object.
void Geometry::Clear() {
    shapes.clear();
    points.clear();
    west = east = south = north = 0;
    spanned = false;
}

// Widens the extent to take in `point`; the first point sets it.
void Geometry::Extend(const Local& point) {
    west = spanned ? std::min(west, point.east) : point.east;
    east = spanned ? std::max(east, point.east) : point.east;
    south = spanned ? std::min(south, point.north) : point.north;
    north = spanned ? std::max(north, point.north) : point.north;
    spanned = true;
}

// The sections of the file: bounds, bands and objects, areas, blocks. A
// section whose start another slot shares is read once for each slot. The
// verdict on the file is the reader's, from its layout walk.
Scene ReadScene(const Image& image) {
    Scene scene(image);
    scene.findings.damage = reader::ReadFile(image).damage;
    ReadBounds(scene);
    for (const reader::SectionPlace& place : reader::SectionPlaces(reader::ReadSlots(image), image.Size())) {
        reader::Section section = reader::PlacedSection(place.number, place.start, place.bound);
        if (section.kind == reader::SectionKind::Objects)
            ReadObjectSection(scene, section);
        else if (section.kind == reader::SectionKind::Areas)
            ReadAreaSection(scene, section);
        else if (section.kind == reader::SectionKind::Blocks)
            ReadBlockSection(scene, section);
        else
            scene.copied.push_back(section.number);
    }
    return scene;
}

Findings WalkScene(const Scene& scene, Sink& sink) { return SceneWalk(scene, sink).Run(); }

}  // namespace vmap
