// VISTACMAP: small sceneries drawn and measured in the markup (runway
// corners, circle radii, object points from their reference point), the
// markup that scripts rely on, the page and its listing lines, the files it
// refuses, and the bundled example's map in a real browser.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define VISTACMAP_JSON 1
#endif

#include "harness.h"
#include "vistacmap_browser.h"

namespace fs = std::filesystem;

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double MetresPerDegree = 111130.55;
constexpr double Foot = 0.3048;
constexpr double Near = 0.012;          // user units: the markup writes two decimals

// Runs vistacmap with these arguments.
SplitRun Map(const std::string& arguments) { return RunSplit(ProgramPath("vistacmap") + " " + arguments); }

// A scenery file compiled from source text.
std::string Scenery(const std::string& source, const std::string& name = "scenery.bgl") {
    Output run = CompileText(source);
    EXPECT_TRUE(run.console.ends_with(NormalStop)) << run.console;
    std::string path = FreshFolder("scenery") + "/" + name;
    WriteFile(path, run.bytes);
    return path;
}

// A section 9 of one narrow band around 47d36mN whose object holds `lines`.
std::string Objects(const std::string& lines) {
    return "Section 9\nLatRange 47d36mN 47d36mN\nEOR\n:\n" + lines + "EOR\nEOR\n";
}

// The map of a scenery file as SVG text; the run must be clean.
std::string SvgOf(const std::string& scenery, const std::string& options = "") {
    std::string target = fs::path(scenery).replace_extension(".svg").string();
    SplitRun run = Map(options + " " + Quote(scenery) + " " + Quote(target));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return Text(ReadFile(target));
}

// ---- Markup ---------------------------------------------------------------------

// A start tag with its attributes, and for a text element its text.
struct Element {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::string text;

    bool Has(const std::string& name) const { return attributes.count(name) > 0; }
    std::string operator[](const std::string& name) const {
        auto at = attributes.find(name);
        return at == attributes.end() ? "" : at->second;
    }
    double Number(const std::string& name) const { return std::stod((*this)[name]); }
};

// The markup's references back to characters.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t end = text.find(';', i);
        std::string name = text.substr(i + 1, end - i - 1);
        out += name == "amp" ? "&" : name == "lt" ? "<" : name == "gt" ? ">" : name == "quot" ? "\"" : "\n";
        i = end;
    }
    return out;
}

// Every start tag of the markup, in order.
std::vector<Element> Elements(const std::string& markup) {
    std::vector<Element> elements;
    for (size_t at = markup.find('<'); at != std::string::npos; at = markup.find('<', at + 1)) {
        if (!std::isalpha(static_cast<unsigned char>(markup[at + 1]))) continue;
        size_t end = markup.find('>', at);
        std::string tag = markup.substr(at + 1, end - at - 1);
        Element e;
        size_t blank = tag.find_first_of(" \n/");
        e.tag = tag.substr(0, blank);
        for (size_t p = blank; p != std::string::npos && p < tag.size();) {
            size_t equals = tag.find("=\"", p);
            if (equals == std::string::npos) break;
            size_t nameStart = tag.find_last_of(' ', equals) + 1;
            size_t close = tag.find('"', equals + 2);
            e.attributes[tag.substr(nameStart, equals - nameStart)] = Unescaped(tag.substr(equals + 2, close - equals - 2));
            p = close + 1;
        }
        if (e.tag == "text" || e.tag == "title") e.text = Unescaped(markup.substr(end + 1, markup.find('<', end) - end - 1));
        elements.push_back(e);
    }
    return elements;
}

// The elements of one data-kind, in order.
std::vector<Element> OfKind(const std::vector<Element>& elements, const std::string& kind) {
    std::vector<Element> found;
    for (const Element& e : elements)
        if (e["data-kind"] == kind) found.push_back(e);
    return found;
}

// The first element with this tag.
Element First(const std::vector<Element>& elements, const std::string& tag) {
    for (const Element& e : elements)
        if (e.tag == tag) return e;
    return {};
}

struct Point {
    double x, y;
};

// "x,y x,y ..." of a points attribute.
std::vector<Point> PointsOf(const std::string& text) {
    std::vector<Point> points;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) points.push_back({std::stod(pair), std::stod(pair.substr(pair.find(',') + 1))});
    return points;
}

// The projection that the root element states: where a position lands.
struct Projection {
    double lat0, lon0, x0, y0, metresPerUnit;
    explicit Projection(const Element& svg)
        : lat0(svg.Number("data-lat0")), lon0(svg.Number("data-lon0")), x0(svg.Number("data-x0")),
          y0(svg.Number("data-y0")), metresPerUnit(svg.Number("data-metres-per-px")) {}
    // A point `east` and `north` metres from (lat, lon).
    Point At(double lat, double lon, double east = 0, double north = 0) const {
        double lonMetres = MetresPerDegree * std::cos(lat0 * Pi / 180);
        return {x0 + ((lon - lon0) * lonMetres + east) / metresPerUnit,
                y0 - ((lat - lat0) * MetresPerDegree + north) / metresPerUnit};
    }
    Point Of(const Element& e, double east = 0, double north = 0) const {
        return At(e.Number("data-lat"), e.Number("data-lon"), east, north);
    }
};

#define EXPECT_POINT(actual, expected)                 \
    do {                                               \
        EXPECT_NEAR((actual).x, (expected).x, Near);   \
        EXPECT_NEAR((actual).y, (expected).y, Near);   \
    } while (0)

// The example airfield, compiled as airfield.bgl in a folder of its own.
std::string ExampleScenery() {
    std::string path = FreshFolder("example") + "/airfield.bgl";
    ProgramRun run = RunProgram("vistac", Quote(std::string(VISTAC_SOURCE_DIR) + "/examples/airfield.vsc") + " " +
                                              Quote(path));
    EXPECT_EQ(run.status, 0) << run.output;
    return path;
}

// The listing's lines of a file, each without its indent.
std::set<std::string> ListingLines(const std::string& scenery) {
    std::set<std::string> lines;
    std::istringstream in(RunProgram("vistacdump", Quote(scenery)).output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line.substr(line.find_first_not_of(' ')));
    return lines;
}

}  // namespace

// ---- Geometry ---------------------------------------------------------------------

TEST(MapGeometry, RunwayCornersAndNumbersFollowItsRecord) {
    struct Case {
        const char* name;
        std::string id;
        std::string heading;
        int length, width;
        std::string nearNumber, farNumber;          // at the end the heading starts from, and the other
    };
    const std::vector<Case> cases = {
        {"09 faces 27", "9", "90", 4500, 150, "09", "27"},
        {"27L faces 09R", "27L", "270", 6000, 200, "27L", "09R"},
        {"03 faces 21", "3", "30", 8000, 300, "03", "21"},
        {"36C faces 18C", "36C", "360", 5000, 150, "36C", "18C"},
        {"number 0 has none", "0", "135", 3000, 100, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string svg = SvgOf(Scenery(Objects("Runway 47d36mN 122d20mW 120m " + c.heading + "\n  Length " +
                                                std::to_string(c.length) + "\n  Width " + std::to_string(c.width) +
                                                "\n  ID " + c.id + "\n/\n")));
        std::vector<Element> elements = Elements(svg);
        Projection p(First(elements, "svg"));
        std::vector<Element> runways = OfKind(elements, "runway");
        ASSERT_EQ(runways.size(), 1u);
        const Element& r = runways[0];
        EXPECT_EQ(r.tag, "polygon");
        EXPECT_NEAR(r.Number("data-lat"), 47.6, 1e-5);
        EXPECT_NEAR(r.Number("data-lon"), -(122 + 20 / 60.0), 1e-5);
        double heading = r.Number("data-heading");
        EXPECT_NEAR(heading, std::stod(c.heading), 0.006);      // an angle keeps 1/182 degree
        double h = heading * Pi / 180, half = c.length * Foot / 2, side = c.width * Foot / 2;
        double ae = std::sin(h) * half, an = std::cos(h) * half;    // along the heading
        double re = std::cos(h) * side, rn = -std::sin(h) * side;   // to its right
        std::vector<Point> corners = PointsOf(r["points"]);
        ASSERT_EQ(corners.size(), 4u);
        EXPECT_POINT(corners[0], p.Of(r, -ae - re, -an - rn));     // near end, left
        EXPECT_POINT(corners[1], p.Of(r, ae - re, an - rn));       // far end, left
        EXPECT_POINT(corners[2], p.Of(r, ae + re, an + rn));
        EXPECT_POINT(corners[3], p.Of(r, -ae + re, -an + rn));
        for (const Point& corner : corners) {                       // drawn inside the picture
            EXPECT_GT(corner.x, 0);
            EXPECT_LT(corner.x, First(elements, "svg").Number("width"));
        }
        std::vector<Element> numbers;
        for (const Element& e : elements)
            if (e["class"] == "runway-number" && e["data-for"] == r["data-offset"]) numbers.push_back(e);
        if (c.nearNumber.empty()) {
            EXPECT_TRUE(numbers.empty());
            continue;
        }
        ASSERT_EQ(numbers.size(), 2u);
        Point nearEnd = p.Of(r, -ae, -an);
        auto distance = [&](const Element& e) { return std::hypot(e.Number("x") - nearEnd.x, e.Number("y") - nearEnd.y); };
        const Element& atNear = distance(numbers[0]) < distance(numbers[1]) ? numbers[0] : numbers[1];
        const Element& atFar = &atNear == &numbers[0] ? numbers[1] : numbers[0];
        EXPECT_EQ(atNear.text, c.nearNumber);
        EXPECT_EQ(atFar.text, c.farNumber);
    }
}

TEST(MapGeometry, FarJumpCirclesHaveTheirRangeAsRadius) {
    std::string svg = SvgOf(Scenery(Objects("FarJump 47d33mN 122d20mW 20 :a\n"     // range byte 10
                                            "FarJump0B 47d40mN 122d0mW 7f :b\n"     // the byte as given: 254 km
                                            "FarJump 47d36mN 122d40mW 1 :c\n"       // byte 0: no range
                                            ":a\n:b\n:c\n")));
    std::vector<Element> elements = Elements(svg);
    Projection p(First(elements, "svg"));
    std::vector<Element> jumps = OfKind(elements, "farjump");
    ASSERT_EQ(jumps.size(), 3u);
    const double kilometres[] = {20, 254, 0};
    for (size_t i = 0; i < jumps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(jumps[i].tag, "circle");
        EXPECT_NEAR(jumps[i].Number("r"), kilometres[i] * 1000 / p.metresPerUnit, Near);
        EXPECT_POINT((Point{jumps[i].Number("cx"), jumps[i].Number("cy")}), p.Of(jumps[i]));
    }
    EXPECT_NEAR(jumps[1].Number("data-lat"), 47 + 40 / 60.0, 1e-5);
    EXPECT_NEAR(jumps[1].Number("data-lon"), -122, 1e-5);
    // The map's middle is the middle of what is drawn: here the 254 km circle.
    EXPECT_NEAR(p.lat0, jumps[1].Number("data-lat"), 1e-6);
    EXPECT_NEAR(p.lon0, jumps[1].Number("data-lon"), 1e-6);
}

TEST(MapGeometry, ObjectPointsArePlacedFromTheirReferencePointByItsScale) {
    struct Case {
        const char* scale;
        double metresPerUnit;                       // 65536 / (65536 I + F)
    };
    const std::vector<Case> cases = {{"1", 1}, {"2", 2}, {"0.5", 0.5}, {"3", 65536.0 / 21845}, {"0.4", 0.5}};
    const std::string object =
        "Points 0\n  -100 0 -100\n  100 0 -100\n  100 0 100\n  -40 0 60\n/\n"
        "ShadedPoly 0 1 0 0\n  0 1 2 3\n/\n"
        "Building 200 0 -150 12 40 60\n"
        "MoveTo -50 0 0\nLineTo 50 0 20\nEndLine\n"
        "DotLine 0 0 0 100 0 100 11\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        std::string svg = SvgOf(Scenery(Objects("RefPoint 47d36mN 122d20mW 120m " + std::string(c.scale) + " :end\n" +
                                                object + ":end\nReturn\n")));
        std::vector<Element> elements = Elements(svg);
        Projection p(First(elements, "svg"));
        std::vector<Element> refs = OfKind(elements, "refpoint");
        ASSERT_EQ(refs.size(), 1u);
        const Element& ref = refs[0];
        EXPECT_NEAR(ref.Number("data-scale"), c.metresPerUnit, 1e-5);
        double s = c.metresPerUnit;
        auto from = [&](double east, double north) { return p.Of(ref, east * s, north * s); };

        std::vector<Element> polygons = OfKind(elements, "polygon");
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_EQ(polygons[0]["data-refpoint"], ref["data-offset"]);
        std::vector<Point> points = PointsOf(polygons[0]["points"]);
        ASSERT_EQ(points.size(), 4u);
        EXPECT_POINT(points[0], from(-100, -100));
        EXPECT_POINT(points[1], from(100, -100));
        EXPECT_POINT(points[2], from(100, 100));
        EXPECT_POINT(points[3], from(-40, 60));

        std::vector<Element> buildings = OfKind(elements, "building");
        ASSERT_EQ(buildings.size(), 1u);
        std::vector<Point> box = PointsOf(buildings[0]["points"]);
        ASSERT_EQ(box.size(), 4u);
        EXPECT_POINT(box[0], from(170, -170));      // 60 east-west, 40 north-south around (200, -150)
        EXPECT_POINT(box[2], from(230, -130));

        std::vector<Element> lines = OfKind(elements, "line");
        ASSERT_EQ(lines.size(), 2u);
        std::vector<Point> stroke = PointsOf(lines[0]["points"]);
        ASSERT_EQ(stroke.size(), 2u);
        EXPECT_POINT(stroke[1], from(50, 20));
        EXPECT_EQ(lines[1]["class"], "dots");
        double length = std::hypot(100 * s, 100 * s) / p.metresPerUnit;
        EXPECT_EQ(lines[1]["stroke-dasharray"].substr(0, 2), "0 ");
        EXPECT_NEAR(std::stod(lines[1]["stroke-dasharray"].substr(2)), length / 10, Near);    // 11 dots, 10 spaces
    }
}

TEST(MapGeometry, AScalePairOfZeroDrawsOnlyTheMarker) {
    // 131072 gives F = 0 and I = 0.
    std::string svg = SvgOf(Scenery(Objects("RefPoint 47d36mN 122d20mW 120m 131072 :end\n"
                                            "Points 0\n  0 0 0\n  10 0 0\n  10 0 10\n/\nShadedPoly 0 1 0 0\n  0 1 2\n/\n"
                                            ":end\nReturn\n")));
    std::vector<Element> elements = Elements(svg);
    EXPECT_EQ(OfKind(elements, "refpoint").size(), 1u);
    EXPECT_EQ(OfKind(elements, "polygon").size(), 0u);
    EXPECT_FALSE(OfKind(elements, "refpoint")[0].Has("data-dot"));
}

TEST(MapGeometry, TheShapeWalkFollowsJumpsAndCallsInsideItsStretchOnly) {
    // Each polygon has its own colour: 1 is jumped over, 2 is reached by
    // two calls and drawn once, 3 follows the calls, 4 lies behind the
    // stretch, 5 belongs to a reference point of its own.
    std::string polygon = "ShadedPoly 0 1 0 0\n  0 1 2 3\n/\n";
    std::string svg = SvgOf(Scenery(Objects(
        "RefPoint 47d36mN 122d20mW 120m 1 :end\n"
        "Points 0\n  -100 0 -100\n  100 0 -100\n  100 0 100\n  -100 0 100\n/\n"
        "Jump :a\nSurfaceColor 1 0\n" + polygon +
        ":a\nCall :sub\nCall :sub\nSurfaceColor 3 0\n" + polygon +
        "Call :outside\n"
        "RefPoint 47d37mN 122d20mW 120m 1 :inner\n"
        "Points 0\n  0 0 0\n  300 0 0\n  300 0 300\n  0 0 300\n/\nSurfaceColor 5 0\n" + polygon +
        ":inner\nJump :end\n"
        ":sub\nSurfaceColor 2 0\n" + polygon + "Return\n"
        ":end\nReturn\n"
        ":outside\nSurfaceColor 4 0\n" + polygon + "Return\n")));
    std::vector<Element> elements = Elements(svg);
    std::vector<Element> refs = OfKind(elements, "refpoint");
    ASSERT_EQ(refs.size(), 2u);
    std::vector<std::string> fills, owners;
    for (const Element& e : OfKind(elements, "polygon")) {
        fills.push_back(e["fill"]);
        owners.push_back(e["data-refpoint"]);
    }
    // The built-in palette: 2 #00aa00, 3 #00aaaa, 5 #aa00aa.
    EXPECT_EQ(fills, (std::vector<std::string>{"#00aa00", "#00aaaa", "#aa00aa"}));
    EXPECT_EQ(owners, (std::vector<std::string>{refs[0]["data-offset"], refs[0]["data-offset"], refs[1]["data-offset"]}));
    Projection p(First(elements, "svg"));
    std::vector<Point> inner = PointsOf(OfKind(elements, "polygon")[2]["points"]);
    EXPECT_POINT(inner[2], p.Of(refs[1], 300, 300));        // placed from its own reference point
}

TEST(MapGeometry, ShapesSmallerThanAUnitBecomeOneDotAtTheirReferencePoint) {
    // A 254 km far jump makes a unit some 470 metres: the 20 metre polygon
    // and building are far below it, the 30 km road far above.
    std::string svg = SvgOf(Scenery(Objects(
        "FarJump0B 47d36mN 122d20mW 7f :far\n"
        "RefPoint 47d36mN 122d20mW 120m 1 :end\n"
        "Points 0\n  0 0 0\n  20 0 0\n  20 0 20\n/\nSurfaceColor 4 0\nShadedPoly 0 1 0 0\n  0 1 2\n/\n"
        "Building 0 0 0 10 20 20\n"
        "RoadMoveTo 0 0 0 10\nRoadLineTo 30000 0 0\n"
        ":end\nReturn\n"
        "RefPoint 47d30mN 122d20mW 120m 1 :end2\n"
        "RoadMoveTo 0 0 0 10\nRoadLineTo 0 0 30000\n"
        ":end2\nReturn\n:far\n")));
    std::vector<Element> elements = Elements(svg);
    EXPECT_EQ(OfKind(elements, "polygon").size(), 0u);
    EXPECT_EQ(OfKind(elements, "building").size(), 0u);
    EXPECT_EQ(OfKind(elements, "line").size(), 2u);
    std::vector<Element> refs = OfKind(elements, "refpoint");
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0]["data-dot"], "1");
    EXPECT_FALSE(refs[1].Has("data-dot"));
    std::vector<Element> dots;
    for (const Element& e : elements)
        if (e["class"] == "dot") dots.push_back(e);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]["fill"], "#aa0000");                  // the colour of the first shape it stands for
    EXPECT_NE(svg.find("drawn as one dot at their reference point instead: 1 of 2 reference points"),
              std::string::npos);
}

// ---- Markup ---------------------------------------------------------------------

TEST(MapMarkup, EveryDrawnRecordIsOneElementWithItsKindOffsetAndPosition) {
    std::string scenery = ExampleScenery();
    std::string svg = SvgOf(scenery, "--fit all");
    std::vector<Element> elements = Elements(svg);
    Element root = First(elements, "svg");
    EXPECT_EQ(root["width"], "1200");
    EXPECT_EQ(root["viewBox"], "0 0 1200 " + root["height"]);
    for (const char* name : {"data-lat0", "data-lon0", "data-x0", "data-y0", "data-metres-per-px"})
        EXPECT_TRUE(root.Has(name)) << name;
    EXPECT_NEAR(root.Number("data-lat0"), 47.6, 0.01);
    EXPECT_NEAR(root.Number("data-lon0"), -122.333, 0.01);

    std::set<std::string> listing = ListingLines(scenery);
    std::map<std::string, int> kinds;
    const std::set<std::string> positioned = {"farjump", "refpoint", "runway", "area"};
    for (const Element& e : elements) {
        if (!e.Has("data-kind")) continue;
        std::string kind = e["data-kind"], offset = e["data-offset"];
        SCOPED_TRACE(kind + " at " + offset);
        kinds[kind] += 1;
        ASSERT_EQ(offset.size(), 6u);
        EXPECT_EQ(offset.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        bool listed = std::any_of(listing.begin(), listing.end(), [&](const std::string& line) {
            return line.rfind(offset + "  ", 0) == 0;
        });
        EXPECT_TRUE(listed) << "no listing line at the offset";
        EXPECT_EQ(e.Has("data-lat") && e.Has("data-lon"), positioned.count(kind) > 0);
    }
    // At 55 metres a unit the tower's faces and the small hangar are one dot.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"area", 1}, {"band", 3}, {"bounds", 1}, {"building", 1},
                                                  {"farjump", 2}, {"line", 2}, {"refpoint", 1}, {"runway", 1}}));
    EXPECT_EQ(OfKind(elements, "refpoint")[0]["data-dot"], "1");
    Element runway = OfKind(elements, "runway")[0];
    EXPECT_EQ(runway["data-offset"], "0002D3");
    EXPECT_NEAR(runway.Number("data-lat"), 47 + 36 / 60.0 + 10 / 3600.0, 1e-5);
    EXPECT_NEAR(runway.Number("data-lon"), -(122 + 20 / 60.0 + 30 / 3600.0), 1e-5);
    Element area = OfKind(elements, "area")[0];
    EXPECT_EQ(area["data-offset"], "00011D");               // its Setup record
}

TEST(MapMarkup, WidthOptionAndOutputKindByExtension) {
    std::string scenery = ExampleScenery();
    std::string folder = fs::path(scenery).parent_path().string();
    Element root = First(Elements(SvgOf(scenery, "--width 800")), "svg");
    EXPECT_EQ(root["width"], "800");
    for (const char* options : {"--width=900", "--width 800 --width 900"})   // joined by '='; the last one counts
        EXPECT_EQ(First(Elements(SvgOf(scenery, options)), "svg")["width"], "900") << options;
    struct Case {
        const char* name;
        int status;
        const char* begins;                 // "" = no file made
    };
    const std::vector<Case> cases = {{"MAP.SVG", 0, "<svg "},    {"map.Html", 0, "<!DOCTYPE html>"},
                                     {"map.png", 1, ""},         {"map", 1, ""},
                                     {"map.svg.txt", 1, ""},     {"map.htm", 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = folder + "/" + c.name;
        SplitRun run = Map(Quote(scenery) + " " + Quote(target));
        EXPECT_EQ(run.status, c.status);
        if (*c.begins) {
            EXPECT_TRUE(Text(ReadFile(target)).starts_with(c.begins));
        } else {
            EXPECT_FALSE(fs::exists(target));
            EXPECT_NE(run.err.find("must end in .svg, .html, .geojson or .json"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Usage: vistacmap"), std::string::npos);
        }
    }
    for (const char* width : {"399", "20001", "wide", ""}) {
        SplitRun run = Map("--width " + Quote(width) + " " + Quote(scenery) + " " + Quote(folder + "/w.svg"));
        EXPECT_EQ(run.status, 1) << width;
        EXPECT_NE(run.err.find("--width needs a number"), std::string::npos) << width;
    }
}

TEST(MapMarkup, TheFrameIsWhatIsPlacedAllOrASpanAroundACentre) {
    std::string scenery = ExampleScenery();
    std::string folder = fs::path(scenery).parent_path().string();
    // By default the frame holds the runway, the objects and the area, not the 30 km circle.
    std::vector<Element> placed = Elements(SvgOf(scenery));
    Element root = First(placed, "svg");
    double frameRight = root.Number("width") - 16;
    for (const char* kind : {"runway", "polygon", "building", "line"})
        for (const Element& e : OfKind(placed, kind))
            for (const Point& point : PointsOf(e["points"])) {
                EXPECT_GT(point.x, 76) << kind;
                EXPECT_LT(point.x, frameRight) << kind;
            }
    EXPECT_LT(root.Number("data-metres-per-px"), 5);
    EXPECT_GT(First(Elements(SvgOf(scenery, "--fit all")), "svg").Number("data-metres-per-px"), 50);
    EXPECT_EQ(SvgOf(scenery, "--fit placed"), SvgOf(scenery));
    // A span around a centre, in the compiler's words or in decimal degrees.
    std::string words = SvgOf(scenery, "--center 47d36mN 122d20mW --span 3");
    Element centred = First(Elements(words), "svg");
    EXPECT_NEAR(centred.Number("data-lat0"), 47.6, 1e-5);     // as the placement unit keeps it
    EXPECT_NEAR(centred.Number("data-lon0"), -(122 + 20 / 60.0), 1e-5);
    EXPECT_NEAR(centred.Number("data-metres-per-px"), 3000.0 / (1200 - 76 - 16 - 24), 1e-6);
    Element decimal = First(Elements(SvgOf(scenery, "--span=3 --center 47.6 -122.3333333333")), "svg");
    EXPECT_EQ(decimal["data-lat0"], "47.6");
    EXPECT_EQ(decimal["data-lon0"], "-122.333333333");
    EXPECT_EQ(decimal["data-metres-per-px"], centred["data-metres-per-px"]);
    for (const char* options : {"--center 47.6 --span 3", "--center 47.6 -122.33", "--span 3", "--center 95 0 --span 3",
                                "--center 47.6 -122.33 --span 0", "--fit some", "--center north east --span 3"}) {
        SplitRun run = Map(std::string(options) + " " + Quote(scenery) + " " + Quote(folder + "/f.svg"));
        EXPECT_EQ(run.status, 1) << options;
        EXPECT_NE(run.err.find("Usage: vistacmap"), std::string::npos) << options;
        EXPECT_FALSE(fs::exists(folder + "/f.svg")) << options;
    }
}

TEST(MapMarkup, ReadmePictureIsTheExamplesCurrentMap) {
    std::string svg = SvgOf(ExampleScenery());
    std::string picture = Text(ReadFile(std::string(VISTAC_SOURCE_DIR) + "/docs/airfield-map.svg"));
    EXPECT_TRUE(svg == picture) << "docs/airfield-map.svg is not vistacmap's map of the example: make it again with\n"
                                   "  build/vistac examples/airfield.vsc build/airfield.bgl && "
                                   "build/vistacmap build/airfield.bgl docs/airfield-map.svg";
}

TEST(MapMarkup, PaletteGivesTheObjectsTheirColours) {
    std::string folder = FreshFolder("palette");
    Bytes palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(255 - i / 3);
    palette[3 * 0x2C] = 0x12;                               // for ShadedColor 300: colour bytes 2c 1
    palette[3 * 0x2C + 1] = 0x34;
    palette[3 * 0x2C + 2] = 0x56;
    WriteFile(folder + "/colours.pal", palette);
    std::string scenery = Scenery(Objects("RefPoint 47d36mN 122d20mW 120m 1 :end\n"
                                          "Points 0\n  0 0 0\n  100 0 0\n  100 0 100\n/\n"
                                          "ShadedPoly 0 1 0 0\n  0 1 2\n/\n"
                                          "ShadedColor 300\nShadedPoly 0 1 0 0\n  0 1 2\n/\n"
                                          "SurfaceColor f0 1a\nShadedPoly 0 1 0 0\n  0 1 2\n/\n"
                                          ":end\nReturn\n"));
    auto fills = [](const std::string& svg) {
        std::vector<std::string> colours;
        for (const Element& e : OfKind(Elements(svg), "polygon")) colours.push_back(e["fill"]);
        return colours;
    };
    // Before any colour record, a grey of the map's own.
    EXPECT_EQ(fills(SvgOf(scenery, "--palette " + Quote(folder + "/colours.pal"))),
              (std::vector<std::string>{"#8a8f98", "#123456", "#0f0f0f"}));
    EXPECT_EQ(fills(SvgOf(scenery, "--palette=" + Quote(folder + "/colours.pal"))),
              (std::vector<std::string>{"#8a8f98", "#123456", "#0f0f0f"}));
    EXPECT_EQ(fills(SvgOf(scenery)), (std::vector<std::string>{"#8a8f98", "#00d7d7", "#585858"}));   // built in

    WriteFile(folder + "/short.pal", Bytes(767));
    SplitRun run = Map("--palette " + Quote(folder + "/short.pal") + " " + Quote(scenery) + " " + Quote(folder + "/map.svg"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vistacmap: " + folder + "/short.pal is not a raw palette: 767 bytes, not 768\n");
    EXPECT_FALSE(fs::exists(folder + "/map.svg"));
}

TEST(MapMarkup, AreaTextsAreReadAsLatin1AndCutAt80Characters) {
    std::string name = "Caf\xE9 <&> " + std::string(80, 'x');
    std::string svg = SvgOf(Scenery("Section 11\nArea " + name + "\nEndArea\n:\nSetup 47d36mN 122d20mW 120m 45\n"
                                    "Description tower\x01\nEOR\nEOR\n"));
    std::vector<std::string> texts;
    for (const Element& e : Elements(svg))
        if (e["class"] == "name" || e["class"] == "description") texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Caf\u00E9 <&> " + std::string(71, 'x') + "\u2026", "tower?"}));
}

// ---- The page ----------------------------------------------------------------------

// ---- Files and exit statuses ----------------------------------------------------------

TEST(MapFiles, RefusesInputsThatAreNoRegularFiles) {
    std::string folder = FreshFolder("not-regular");
    std::string scenery = ExampleScenery();
    fs::create_directories(folder + "/folder");
    ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);        // opening it must not wait for a writer
    for (const std::string& input : {folder + "/folder", folder + "/pipe", std::string("/dev/null")}) {
        SCOPED_TRACE(input);
        for (bool asPalette : {false, true}) {
            std::string arguments = asPalette ? "--palette " + Quote(input) + " " + Quote(scenery) : Quote(input);
            SplitRun run = Map(arguments + " " + Quote(folder + "/map.svg"));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "vistacmap: " + input + " is not a regular file\n");
            EXPECT_FALSE(fs::exists(folder + "/map.svg"));
        }
    }
    SplitRun missing = Map(Quote(folder + "/none.bgl") + " " + Quote(folder + "/map.svg"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(ReasonFree(missing.err),
              ReasonFree("vistacmap: " + folder + "/none.bgl cannot be opened: No such file or directory\n"));
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"folder", "pipe"}));
}

TEST(MapFiles, AnOutputThatIsAnInputIsRefusedByAnyName) {
    Bytes scenery = ReadFile(ExampleScenery());
    Bytes palette(768, 7);
    struct Case {
        const char* name;
        std::string output;                 // the scenery is in.svg, the palette in pal.html
        std::string input;
    };
    const std::vector<Case> cases = {
        {"same name", "in.svg", "in.svg"},           {"through ./", "./in.svg", "in.svg"},
        {"symbolic link", "soft.svg", "in.svg"},     {"hard link", "hard.svg", "in.svg"},
        {"the palette", "pal.html", "pal.html"},     {"the palette by a link", "softpal.html", "pal.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = FreshFolder("alias");
        WriteFile(folder + "/in.svg", scenery);
        WriteFile(folder + "/pal.html", palette);
        fs::create_symlink("in.svg", folder + "/soft.svg");
        fs::create_hard_link(folder + "/in.svg", folder + "/hard.svg");
        fs::create_symlink("pal.html", folder + "/softpal.html");
        std::vector<std::string> before = FolderNames(folder);
        SplitRun run = RunSplit("cd " + Quote(folder) + " && " + ProgramPath("vistacmap") +
                                " --palette pal.html in.svg " + Quote(c.output));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vistacmap: " + c.output + " is " + c.input + " itself; nothing is written\n");
        EXPECT_EQ(ReadFile(folder + "/in.svg"), scenery);
        EXPECT_EQ(ReadFile(folder + "/pal.html"), palette);
        EXPECT_EQ(FolderNames(folder), before);
    }
}

TEST(MapFiles, AFailedWriteLeavesTheOldTargetAndNoTemporaryFile) {
    std::string scenery = ExampleScenery();
    std::string folder = FreshFolder("write-fails");
    WriteText(folder + "/map.svg", "old map");
    // bash's "ulimit -f" counts in KiB; the map is some 9 KiB, the page more.
    for (const char* target : {"map.svg", "map.html"}) {
        SCOPED_TRACE(target);
        SplitRun run = RunSplit("bash -c " + Quote("ulimit -f 4; exec " + ProgramPath("vistacmap") + " " +
                                                   Quote(scenery) + " " + Quote(folder + "/" + target)));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vistacmap: " + folder + "/" + target + " cannot be written; it is left as it was\n");
    }
    EXPECT_EQ(Text(ReadFile(folder + "/map.svg")), "old map");
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"map.svg"}));
    // Written whole, it takes the old target's place.
    SplitRun run = Map(Quote(scenery) + " " + Quote(folder + "/map.svg"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Text(ReadFile(folder + "/map.svg")).starts_with("<svg "));
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"map.svg"}));
}

TEST(MapFiles, HelpVersionUsageAndNamesThatBeginWithADash) {
    SplitRun help = Map("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: vistacmap [options] <scenery file> <out.svg | out.html | out.geojson>\n"));
    EXPECT_NE(help.out.find("--palette <file>"), std::string::npos);
    EXPECT_NE(help.out.find("--width <n>"), std::string::npos);
    EXPECT_EQ(help.err, "");
    SplitRun version = Map("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vistacmap ") + VISTAC_VERSION + "\n");
    struct Case {
        const char* arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"", "vistacmap: it takes a scenery file and an output file\n"},
        {"a.bgl", "vistacmap: it takes a scenery file and an output file\n"},
        {"a.bgl b.svg c.svg", "vistacmap: it takes a scenery file and an output file\n"},
        {"--fast a.bgl b.svg", "vistacmap: unknown option --fast\n"},
        {"a.bgl b.svg --palette", "vistacmap: --palette needs a file\n"},
        {"--palette= a.bgl b.svg", "vistacmap: --palette needs a file\n"},
        {"--palette '' a.bgl b.svg", "vistacmap: --palette needs a file\n"},
        {"--palettes a.bgl b.svg", "vistacmap: --palette needs a file\n"},
        {"--palette a.bgl b.svg", "vistacmap: it takes a scenery file and an output file\n"},  // a.bgl is the palette
        {"a.bgl b.svg --width", "vistacmap: --width needs a number from 400 to 20000\n"},
        {"--width=50 a.bgl b.svg", "vistacmap: --width needs a number from 400 to 20000\n"},
        {"--width 5 --fast a.bgl b.svg", "vistacmap: --width needs a number from 400 to 20000\n"},  // the first problem
        {"--fast --width 5 a.bgl b.svg", "vistacmap: unknown option --fast\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        SplitRun run = Map(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(c.message) + "Usage: vistacmap [options] <scenery file> <out.svg | out.html | out.geojson>\n" +
                           "vistacmap: Try 'vistacmap --help' for more.\n");
    }
    std::string folder = fs::path(ExampleScenery()).parent_path().string();
    SplitRun dashed = RunSplit("cd " + Quote(folder) + " && mv airfield.bgl ./-air.bgl && " +
                               ProgramPath("vistacmap") + " -- -air.bgl -map.svg");
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_TRUE(fs::exists(folder + "/-map.svg"));
}

TEST(MapFiles, WhatCannotBeDrawnIsReportedAndTheMapIsWrittenAllTheSame) {
    struct Case {
        const char* name;
        std::string lines;
        std::string damage;             // the reader's verdict, before the map's own findings
        const char* message;
        const char* legend;
    };
    const std::vector<Case> cases = {
        {"bytes no record explains", "FarJump 47d36mN 122d20mW 20 :a\n:a\nBinary 99 00 01\n",
         ": damaged at 0000E3: bytes that no record explains (no record begins with 99)\n",
         ": bytes that no record explains at 1 place, the first at 0000E3; the map leaves them out\n",
         "Not drawn: bytes that no record explains, at 1 place, the first at 0000E3."},
        {"a latitude beyond 90 degrees",
         "FarJump 47d36mN 122d20mW 20 :a\n:a\nBinary 2F 00 00 00 0 0 0 0 0 0 0 0 1 0 0 0 FF FF FF 7F 0 0 0 0 0 0 0 0 0 "
         "0 0 0\n",
         "",
         ": 1 record with a latitude beyond 90 degrees, the first at 0000E3; the map leaves it out\n",
         "Not drawn: 1 record with a latitude beyond 90 degrees, the first at 0000E3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scenery = Scenery(Objects(c.lines));
        std::string target = fs::path(scenery).replace_extension(".svg").string();
        SplitRun run = Map(Quote(scenery) + " " + Quote(target));
        EXPECT_EQ(run.status, 1);
        std::string damage = c.damage.empty() ? "" : "vistacmap: " + scenery + c.damage;
        EXPECT_EQ(run.err, damage + "vistacmap: " + scenery + c.message);
        std::string svg = Text(ReadFile(target));
        EXPECT_EQ(OfKind(Elements(svg), "farjump").size(), 1u);
        EXPECT_NE(svg.find(c.legend), std::string::npos);
        // The page and the GeoJSON: the same message and status, the same note.
        for (const char* extension : {".html", ".geojson"}) {
            SCOPED_TRACE(extension);
            std::string other = fs::path(scenery).replace_extension(extension).string();
            SplitRun again = Map(Quote(scenery) + " " + Quote(other));
            EXPECT_EQ(again.status, 1);
            EXPECT_EQ(again.err, run.err);
            std::string text = Text(ReadFile(other));
            EXPECT_NE(text.find(std::string(extension) == ".html" ? "<li>" + std::string(c.legend) + "</li>"
                                                                  : "\"" + std::string(c.legend) + "\"]}"),
                      std::string::npos);
        }
    }
}

TEST(MapFiles, DamagedFilesNeverEndItOtherwiseThanByItsExitStatus) {
    Bytes example = ReadFile(ExampleScenery());
    std::vector<std::pair<std::string, Bytes>> damaged;
    for (size_t length = 0; length < example.size(); length += 13)
        damaged.push_back({"cut at " + std::to_string(length), Bytes(example.begin(), example.begin() + length)});
    for (size_t at = 0; at < example.size(); at += 17) {
        Bytes bytes = example;
        bytes[at] ^= 0xFF;
        damaged.push_back({"byte " + std::to_string(at) + " flipped", bytes});
    }
    Bytes slots = example;                  // every section slot points at the last bytes
    for (size_t slot = 18; slot < 126; slot += 4) {
        slots[slot] = static_cast<uint8_t>(example.size() - 2);
        slots[slot + 1] = static_cast<uint8_t>((example.size() - 2) >> 8);
    }
    damaged.push_back({"slots at the end", slots});
    Bytes counts = example;                 // the point list claims 65535 points
    counts[0x1D9] = counts[0x1DA] = 0xFF;
    damaged.push_back({"a count past the end", counts});
    Bytes calls = example;                  // the object's Jump points back at the RefPoint
    calls[0x1CF] = calls[0x1D0] = 0;
    damaged.push_back({"a jump of distance 0", calls});
    std::string folder = FreshFolder("damaged");
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(damaged[i].first);
        WriteFile(folder + "/in.bgl", damaged[i].second);
        for (const char* target : {"out.svg", "out.html"}) {
            SplitRun run = Map(Quote(folder + "/in.bgl") + " " + Quote(folder + "/" + target));
            EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
            EXPECT_TRUE(Text(ReadFile(folder + "/" + target)).ends_with(target[4] == 's' ? "</svg>\n" : "</html>\n"));
        }
    }
}


// ---- GeoJSON ------------------------------------------------------------------------------

#ifdef VISTACMAP_JSON
namespace {

using Json = nlohmann::json;

// The GeoJSON of a scenery file, parsed; the run must be clean.
Json GeoJsonOf(const std::string& scenery, const std::string& name = "map.geojson") {
    std::string target = fs::path(scenery).parent_path().string() + "/" + name;
    SplitRun run = Map(Quote(scenery) + " " + Quote(target));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return Json::parse(Text(ReadFile(target)));
}

// The features of one kind, in order.
std::vector<Json> FeaturesOf(const Json& collection, const std::string& kind) {
    std::vector<Json> found;
    for (const Json& f : collection["features"])
        if (f["properties"]["kind"] == kind) found.push_back(f);
    return found;
}

// A reference point just west of the 180th meridian whose object reaches
// 400 m beyond it, a runway across it, and an area just east of it.
std::string MeridianSource() {
    return "Section 9\nLatRange 51d0mS 52d0mS\nEOR\n:\n"
           "RefPoint 51d30mS 179d59m50sE 10m 1 :end\n"
           "Points 0\n  -100 0 -100\n  600 0 -100\n  600 0 100\n  -100 0 100\n/\n"
           "ShadedPoly 0 1 0 0\n  0 1 2 3\n/\nMoveTo -100 0 0\nLineTo 600 0 0\nEndLine\n:end\n"
           "Runway 51d31mS 180d0mE 10m 90\n  Length 6000\n  Width 150\n  ID 9\n/\n"
           "EOR\nEOR\n"
           "Section 11\nArea \"Dateline\" 1\nEOR\n:\nSetup 51d29mS 179d59m50sW 10m 0 \"east of it\"\nEOR\nEOR\n";
}

// A runway numbered 18 that heads 090; a reference point north of its band
// and east of the header's bounds; a 2 km far jump leading to it, 20 km
// away; and, as the check of the check, runways and a reference point
// where they belong.
std::string ProblemSource() {
    return "ID 1\nMaxNorth 47d45mN\nMinNorth 47d30mN\nMaxEast 122d10mW\nMinEast 122d30mW\n"
                         "Section 9\nLatRange 47d35mN 47d37mN\nEOR\n:\n"
                         "FarJump 47d36mN 122d20mW 2 :a\n"
                         "RefPoint 47d40mN 122d05mW 120m 1 :end\n:end\n:a\n"
                         "RefPoint 47d36mN 122d20mW 120m 1 :end2\n:end2\n"
                         "Runway 47d36mN 122d20mW 120m 90\n  ID 18\n/\n"
                         "Runway 47d36mN 122d20mW 120m 95\n  ID 9\n/\n"
                         "Runway 47d36mN 122d20mW 120m 355\n  ID 2\n/\nEOR\nEOR\n";
}

// Metres east and north of (lat, lon) to a position, on the plane that
// touches the earth there.
Point MetresFrom(double lat, double lon, const Json& position) {
    double lonMetres = MetresPerDegree * std::cos(lat * Pi / 180);
    return {(position[0].get<double>() - lon) * lonMetres, (position[1].get<double>() - lat) * MetresPerDegree};
}

// Checks every geometry as RFC 7946 has it: positions within the earth,
// rings closed, of four positions or more, exterior rings counter-clockwise.
void ExpectSoundGeometry(const Json& geometry) {
    std::string type = geometry["type"];
    auto position = [](const Json& p) {
        ASSERT_EQ(p.size(), 2u);
        EXPECT_GE(p[0].get<double>(), -180);
        EXPECT_LE(p[0].get<double>(), 180);
        EXPECT_GE(p[1].get<double>(), -90);
        EXPECT_LE(p[1].get<double>(), 90);
    };
    auto ring = [&](const Json& r) {
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(r.front(), r.back());
        double area = 0;
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            position(r[i]);
            area += r[i][0].get<double>() * r[i + 1][1].get<double>() - r[i + 1][0].get<double>() * r[i][1].get<double>();
        }
        EXPECT_GT(area, 0) << "clockwise";
    };
    const Json& c = geometry["coordinates"];
    if (type == "Point") position(c);
    if (type == "LineString") for (const Json& p : c) position(p);
    if (type == "MultiLineString") for (const Json& line : c) for (const Json& p : line) position(p);
    if (type == "Polygon") ring(c[0]);
    if (type == "MultiPolygon") for (const Json& polygon : c) ring(polygon[0]);
    EXPECT_TRUE(std::set<std::string>({"Point", "LineString", "MultiLineString", "Polygon", "MultiPolygon"}).count(type))
        << type;
}

}  // namespace

TEST(MapGeoJson, EveryDrawnElementIsOneFeatureWithTheMarkupsProperties) {
    std::string scenery = ExampleScenery();
    Json map = GeoJsonOf(scenery);
    EXPECT_EQ(map["type"], "FeatureCollection");
    EXPECT_EQ(GeoJsonOf(scenery, "MAP.JSON"), map);           // .json in any case is the same
    std::set<std::string> listing = ListingLines(scenery);
    std::map<std::string, int> kinds;
    for (const Json& f : map["features"]) {
        const Json& properties = f["properties"];
        std::string kind = properties["kind"], offset = properties["offset"];
        SCOPED_TRACE(kind + " at " + offset);
        EXPECT_EQ(f["type"], "Feature");
        kinds[kind] += 1;
        ExpectSoundGeometry(f["geometry"]);
        std::istringstream in(properties["lines"].get<std::string>());
        for (std::string line; std::getline(in, line);)
            EXPECT_EQ(listing.count(line.substr(line.find_first_not_of(' '))), 1u) << line;
    }
    // Every shape of an object is a feature: no dots stand for small ones.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"area", 1}, {"band", 3}, {"bounds", 1}, {"building", 2},
                                                  {"farjump", 2}, {"line", 2}, {"polygon", 5}, {"refpoint", 1},
                                                  {"runway", 1}}));
    Json runway = FeaturesOf(map, "runway")[0]["properties"];
    EXPECT_EQ(runway["offset"], "0002D3");
    EXPECT_EQ(runway["designators"], Json::parse(R"(["09","27"])"));
    EXPECT_EQ(runway["length_ft"], 4500);
    EXPECT_EQ(runway["width_ft"], 150);
    EXPECT_NEAR(runway["length_m"].get<double>(), 4500 * Foot, 0.01);
    EXPECT_NEAR(runway["heading"].get<double>(), 90, 0.006);
    EXPECT_EQ(runway["surface"], "asphalt");
    EXPECT_NE(runway["lines"].get<std::string>().find("\n  0002E9  Length 4500\n"), std::string::npos);
    Json area = FeaturesOf(map, "area")[0];
    EXPECT_EQ(area["geometry"]["type"], "Point");
    EXPECT_EQ(area["properties"]["name"], "Lakeside Field");
    Json bounds = FeaturesOf(map, "bounds")[0];
    EXPECT_EQ(bounds["properties"]["lines"], "000002  MaxNorth 47d40m00sN\n000006  MinNorth 47d30m00sN\n"
                                             "00000A  MaxEast 122d10m00sW\n00000E  MinEast 122d30m00sW");
    // Bands reach across the header's longitudes.
    for (const Json& band : FeaturesOf(map, "band")) {
        const Json& ring = band["geometry"]["coordinates"][0];
        double west = 180, east = -180;
        for (const Json& p : ring) west = std::min(west, p[0].get<double>()), east = std::max(east, p[0].get<double>());
        EXPECT_NEAR(west, bounds["properties"]["west"].get<double>(), 1e-7);
        EXPECT_NEAR(east, bounds["properties"]["east"].get<double>(), 1e-7);
    }
}

TEST(MapGeoJson, RunwayEndsCircleRadiiAndObjectPointsAreWhereTheSourceSays) {
    const std::string object =
        "Points 0\n  -100 0 -100\n  100 0 -100\n  100 0 100\n  -40 0 60\n/\n"
        "ShadedPoly 0 1 0 0\n  0 1 2 3\n/\n"
        "Building 200 0 -150 12 40 60\n"
        "MoveTo -50 0 0\nLineTo 50 0 20\nEndLine\n";
    Json map = GeoJsonOf(Scenery(Objects("FarJump 47d33mN 122d20mW 20 :a\n:a\n"
                                         "RefPoint 47d36mN 122d20mW 120m 2 :end\n" + object + ":end\n"
                                         "Runway 47d36mN 122d20mW 120m 30\n  Length 8000\n  Width 300\n  ID 3\n/\n")));
    // The circle: every vertex 20 km from the centre, 64 or more of them.
    Json jump = FeaturesOf(map, "farjump")[0];
    EXPECT_EQ(jump["properties"]["range_km"], 20);
    const Json& circle = jump["geometry"]["coordinates"][0];
    EXPECT_GE(circle.size(), 65u);          // 64 points and the first again
    for (const Json& p : circle) {
        Point m = MetresFrom(47.55, -(122 + 20 / 60.0), p);
        EXPECT_NEAR(std::hypot(m.x, m.y), 20000, 1);
    }
    // The object's points: units times the scale, east and north of its reference point.
    Json ref = FeaturesOf(map, "refpoint")[0]["properties"];
    double lat = ref["lat"].get<double>(), lon = ref["lon"].get<double>(), s = 2;
    EXPECT_NEAR(lat, 47.6, 1e-5);
    EXPECT_NEAR(lon, -(122 + 20 / 60.0), 1e-5);
    auto expectAt = [&](const Json& p, double east, double north) {
        Point m = MetresFrom(lat, lon, p);
        EXPECT_NEAR(m.x, east * s, 0.01);
        EXPECT_NEAR(m.y, north * s, 0.01);
    };
    Json polygon = FeaturesOf(map, "polygon")[0];
    EXPECT_EQ(polygon["properties"]["refpoint"], FeaturesOf(map, "refpoint")[0]["properties"]["offset"]);
    const Json& ring = polygon["geometry"]["coordinates"][0];
    ASSERT_EQ(ring.size(), 5u);
    expectAt(ring[0], -100, -100);
    expectAt(ring[1], 100, -100);
    expectAt(ring[2], 100, 100);
    expectAt(ring[3], -40, 60);
    Json box = FeaturesOf(map, "building")[0]["geometry"]["coordinates"][0];
    expectAt(box[0], 170, -170);
    expectAt(box[2], 230, -130);
    Json line = FeaturesOf(map, "line")[0]["geometry"];
    EXPECT_EQ(line["type"], "LineString");
    expectAt(line["coordinates"][1], 50, 20);
    // The runway: its four corners, the ends' middles along the heading.
    Json runway = FeaturesOf(map, "runway")[0];
    EXPECT_EQ(runway["properties"]["designators"], Json::parse(R"(["03","21"])"));
    const Json& corners = runway["geometry"]["coordinates"][0];
    ASSERT_EQ(corners.size(), 5u);
    double h = runway["properties"]["heading"].get<double>() * Pi / 180, half = 8000 * Foot / 2;
    lat = runway["properties"]["lat"].get<double>();
    lon = runway["properties"]["lon"].get<double>();
    std::vector<Point> m;
    for (int i = 0; i < 4; ++i) m.push_back(MetresFrom(lat, lon, corners[i]));
    for (int i = 0; i < 4; ++i) {                      // the two ends: opposite corners meet in pairs
        const Point& a = m[i];
        bool far = a.x * std::sin(h) + a.y * std::cos(h) > 0;
        EXPECT_NEAR(std::fabs(a.x * std::sin(h) + a.y * std::cos(h)), half, 0.01) << far;
        EXPECT_NEAR(std::fabs(a.x * std::cos(h) - a.y * std::sin(h)), 300 * Foot / 2, 0.01);
    }
}

TEST(MapGeoJson, FewerThanThreePointsMakeALineOrAPoint) {
    // The band's two latitudes are the same; the polygon names one point
    // three times, the surface two points.
    Json map = GeoJsonOf(Scenery(Objects("RefPoint 47d36mN 122d20mW 120m 1 :end\n"
                                         "Points 0\n  0 0 0\n  10 0 0\n/\n"
                                         "ShadedPoly 0 1 0 0\n  0 0 0\n/\n"
                                         "ShadedPoly 0 1 0 0\n  0 1 0\n/\n"
                                         ":end\nReturn\n")));
    EXPECT_EQ(FeaturesOf(map, "band")[0]["geometry"]["type"], "LineString");
    std::vector<Json> polygons = FeaturesOf(map, "polygon");
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0]["geometry"]["type"], "Point");
    EXPECT_EQ(polygons[1]["geometry"]["type"], "LineString");
    EXPECT_EQ(polygons[1]["geometry"]["coordinates"].size(), 2u);
}

TEST(MapGeoJson, AcrossThe180thMeridianFeaturesAreSplitAndTheMapIsOnePiece) {
    std::string scenery = Scenery(MeridianSource());
    Json map = GeoJsonOf(scenery);
    for (const char* kind : {"polygon", "runway"}) {
        SCOPED_TRACE(kind);
        Json geometry = FeaturesOf(map, kind)[0]["geometry"];
        ExpectSoundGeometry(geometry);
        ASSERT_EQ(geometry["type"], "MultiPolygon");
        ASSERT_EQ(geometry["coordinates"].size(), 2u);
        double west = 180, east = -180;                 // of the part west of the meridian, and the other
        for (const Json& p : geometry["coordinates"][0][0]) west = std::min(west, p[0].get<double>());
        for (const Json& p : geometry["coordinates"][1][0]) east = std::max(east, p[0].get<double>());
        EXPECT_GT(west, 179.9);
        EXPECT_LT(east, -179.9);
    }
    Json line = FeaturesOf(map, "line")[0]["geometry"];
    ExpectSoundGeometry(line);
    EXPECT_EQ(line["type"], "MultiLineString");
    EXPECT_EQ(FeaturesOf(map, "area")[0]["geometry"]["coordinates"][0].get<double>() < -179.9, true);

    // The SVG is one piece around the meridian: everything within a few km.
    std::vector<Element> elements = Elements(SvgOf(scenery));
    Element root = First(elements, "svg");
    EXPECT_NEAR(std::fabs(root.Number("data-lon0")), 180, 0.05);
    double metres = root.Number("data-metres-per-px");
    for (const char* kind : {"runway", "polygon"})
        for (const Point& point : PointsOf(OfKind(elements, kind)[0]["points"])) {
            EXPECT_GT(point.x, 0) << kind;
            EXPECT_LT(point.x * metres, 1200 * metres) << kind;
        }
    EXPECT_LT(metres, 20);                              // a few km across, not the globe
}

TEST(MapGeoJson, ProblemsAreNotedOnTheRecordsTheyConcern) {
    Json map = GeoJsonOf(Scenery(ProblemSource()));    // notes: the exit status stays 0
    std::map<std::string, Json> problems;               // by kind and offset
    for (const Json& f : map["features"])
        if (f["properties"].contains("problems"))
            problems[f["properties"]["kind"].get<std::string>() + " " + f["properties"]["offset"].get<std::string>()] =
                f["properties"]["problems"];
    ASSERT_EQ(problems.size(), 3u) << map.dump(1);
    std::vector<Json> runways = FeaturesOf(map, "runway");
    ASSERT_EQ(runways.size(), 3u);
    EXPECT_EQ(runways[0]["properties"]["problems"],
              Json::parse(R"(["its number 18 is 90 degrees from its heading 90.0"])"));
    EXPECT_FALSE(runways[1]["properties"].contains("problems"));
    EXPECT_FALSE(runways[2]["properties"].contains("problems"));     // 020 and 355: 25 degrees across north
    std::vector<Json> refpoints = FeaturesOf(map, "refpoint");
    ASSERT_EQ(refpoints.size(), 2u);
    const Json& far = refpoints[0]["properties"]["problems"];
    ASSERT_EQ(far.size(), 2u);
    // The band's fields keep 1/217 degree: it stands for a little more than 47d35m to 47d37m.
    EXPECT_EQ(far[0], "latitude 47.66666 lies outside its band 0, 47.58310 to 47.61996");
    EXPECT_EQ(far[1], "position 47.66666 -122.08333 lies outside the header's bounds");
    EXPECT_FALSE(refpoints[1]["properties"].contains("problems"));
    Json jump = FeaturesOf(map, "farjump")[0]["properties"];
    ASSERT_EQ(jump["problems"].size(), 1u);
    EXPECT_EQ(jump["problems"][0], "the reference point at " + refpoints[0]["properties"]["offset"].get<std::string>() +
                                       " lies 20.1 km from its centre, beyond its 2 km");
}

TEST(MapGeoJson, AGisToolOpensItAndFindsEveryFeature) {
    NEED_TOOL(HasCommand("ogrinfo"), "ogrinfo is not on PATH; scripts/test installs it (apt-get install gdal-bin)");
    std::string scenery = ExampleScenery();
    Json map = GeoJsonOf(scenery);
    std::string target = fs::path(scenery).parent_path().string() + "/map.geojson";
    ProgramRun run = RunBash("ogrinfo -ro -al -so " + Quote(target) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("using driver `GeoJSON' successful"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Feature Count: " + std::to_string(map["features"].size()) + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("range_km: Integer"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ID[\"EPSG\",4326]"), std::string::npos) << run.output;
}

// ---- The page ---------------------------------------------------------------------------

namespace {

// The page of a scenery file, next to it; the run must be clean.
std::string PageOf(const std::string& scenery) {
    std::string target = fs::path(scenery).replace_extension(".html").string();
    SplitRun run = Map(Quote(scenery) + " " + Quote(target));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return target;
}

// The page's markup without the text of its scripts.
std::string WithoutScripts(const std::string& page) {
    std::string out;
    size_t from = 0;
    for (size_t at = page.find("<script", from); at != std::string::npos; at = page.find("<script", from)) {
        size_t body = page.find('>', at) + 1;
        out += page.substr(from, body - from);
        from = page.find("</script>", body);
    }
    return out + page.substr(from);
}

// The features a page carries, parsed.
Json PageFeatures(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"features\">";
    size_t from = page.find(open);
    if (from == std::string::npos) return Json();
    from += open.size();
    return Json::parse(page.substr(from, page.find("</script>", from) - from));
}

// A browser showing a page once it has drawn, and its answers as JSON.
class PageView {
public:
    bool Open(const std::string& page, int width = 1400, int height = 1000) {
        chromium_ = Browser::Find();
        if (chromium_.empty()) return false;
        EXPECT_TRUE(browser_.Start(chromium_, FreshFolder("profile"))) << browser_.error();
        EXPECT_TRUE(browser_.Open("file://" + fs::absolute(page).string(), width, height)) << browser_.error();
        EXPECT_TRUE(browser_.WaitFor("document.documentElement.getAttribute('data-ready')", 600)) << browser_.error();
        return true;
    }
    // The value of a script expression, through JSON.
    Json Ask(const std::string& expression) {
        std::string value;
        EXPECT_TRUE(browser_.Evaluate("JSON.stringify(" + expression + ")", value)) << browser_.error();
        return value.empty() ? Json() : Json::parse(value);
    }
    // The page drawn, as rows of red, green and blue bytes.
    bool Picture() {
        std::vector<uint8_t> png;
        EXPECT_TRUE(browser_.Screenshot(png)) << browser_.error();
        return DecodePng(png, TempPath("screenshot"), width_, height_, rgb_);
    }
    // "rrggbb" of a pixel of the last picture; "outside" beyond it.
    std::string ColourAt(double x, double y) const {
        int px = static_cast<int>(x), py = static_cast<int>(y);
        if (px < 0 || py < 0 || px >= width_ || py >= height_) return "outside";
        const uint8_t* p = &rgb_[(static_cast<size_t>(py) * width_ + px) * 3];
        char text[8];
        std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
        return text;
    }
    // Where a position lies in the page, in CSS pixels.
    Point Project(double lon, double lat) {
        Json p = Ask("vistacmap.project(" + std::to_string(lon) + "," + std::to_string(lat) + ")");
        return {p[0].get<double>(), p[1].get<double>()};
    }
    Browser& browser() { return browser_; }

private:
    std::string chromium_;
    Browser browser_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgb_;
};

#define OPEN_PAGE(view, page) \
    NEED_TOOL((view).Open(page), "chromium is not on PATH; scripts/test installs it (apt-get install chromium)")

}  // namespace

TEST(MapPage, IsOnePageThatAsksForNothingAndListsEachElementsRecords) {
    std::string scenery = ExampleScenery();
    std::string page = Text(ReadFile(PageOf(scenery)));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_TRUE(page.ends_with("</html>\n"));
    // Nothing leaves the page: the only addresses are the SVG namespace in
    // the library and the library's own, in its notice and in the credit
    // line the page switches off.
    for (size_t at = page.find("://"); at != std::string::npos; at = page.find("://", at + 1)) {
        bool known = page.substr(at - 4, 26) == "http://www.w3.org/2000/svg" ||
                     page.substr(at - 5, 21) == "https://leafletjs.com";
        EXPECT_TRUE(known) << page.substr(at - 20, 60);
    }
    std::vector<Element> elements = Elements(WithoutScripts(page));
    for (const Element& e : elements) {
        EXPECT_FALSE(e.Has("src")) << e.tag;
        if (e.Has("href")) {
            EXPECT_EQ(e["href"], "data:,");
        }
    }
    std::set<std::string> layers;
    for (const Element& e : elements)
        if (e.Has("data-layer")) layers.insert(e["data-layer"]);
    EXPECT_EQ(layers, (std::set<std::string>{"area", "band", "bounds", "building", "farjump", "line", "polygon",
                                             "refpoint", "runway"}));
    EXPECT_NE(page.find("setAttribute('data-ready', '1')"), std::string::npos);
    // The library's licence notice stays with it.
    for (const char* words : {"Copyright 2010-2019 Vladimir Agafonkin", "Licence: BSD-2-clause",
                              "Redistributions of source code must retain the above copyright"})
        EXPECT_NE(page.find(words), std::string::npos) << words;

    // Each element's lines are the listing's lines of its records, the first at its offset.
    Json features = PageFeatures(page);
    // The same features as the GeoJSON, but a far jump is its centre: the page draws its circle.
    Json geojson = GeoJsonOf(scenery, "page.geojson");
    ASSERT_EQ(features["features"].size(), geojson["features"].size());
    for (size_t i = 0; i < geojson["features"].size(); ++i) {
        const Json& ours = features["features"][i];
        const Json& theirs = geojson["features"][i];
        EXPECT_EQ(ours["properties"], theirs["properties"]);
        if (ours["properties"]["kind"] != "farjump") {
            EXPECT_EQ(ours["geometry"], theirs["geometry"]);
            continue;
        }
        EXPECT_EQ(ours["geometry"]["type"], "Point");
        EXPECT_NEAR(ours["geometry"]["coordinates"][1].get<double>(), ours["properties"]["lat"].get<double>(), 1e-7);
    }
    std::set<std::string> listing = ListingLines(scenery);
    int elementsWithLines = 0;
    for (const Json& f : features["features"]) {
        const Json& p = f["properties"];
        SCOPED_TRACE(p["kind"].get<std::string>() + " at " + p["offset"].get<std::string>());
        ASSERT_TRUE(p.contains("lines"));
        std::istringstream in(p["lines"].get<std::string>());
        std::string line;
        std::getline(in, line);
        std::string first = line;
        do EXPECT_EQ(listing.count(line.substr(line.find_first_not_of(' '))), 1u) << line;
        while (std::getline(in, line));
        if (p["kind"] != "bounds" && p["kind"] != "area") {
            EXPECT_TRUE(first.starts_with(p["offset"].get<std::string>()));
        }
        ++elementsWithLines;
    }
    EXPECT_EQ(elementsWithLines, 18);
    Json runway = FeaturesOf(features, "runway")[0]["properties"];
    EXPECT_NE(runway["lines"].get<std::string>().find("\n  0002E9  Length 4500\n"), std::string::npos);
    Json bounds = FeaturesOf(features, "bounds")[0]["properties"];
    EXPECT_EQ(bounds["lines"], "000002  MaxNorth 47d40m00sN\n000006  MinNorth 47d30m00sN\n"
                               "00000A  MaxEast 122d10m00sW\n00000E  MinEast 122d30m00sW");
}

TEST(MapBrowser, TheFirstViewFramesTheAirfieldWithItsControlsAndFetchesNothing) {
    std::string page = PageOf(ExampleScenery());
    PageView view;
    OPEN_PAGE(view, page);
    EXPECT_EQ(view.Ask("vistacmap.ready"), true);
    Json extent = view.Ask("vistacmap.view().extent");
    Json runways = view.Ask("vistacmap.features('runway')");
    ASSERT_EQ(runways.size(), 1u);
    for (const Json& r : runways) {
        EXPECT_EQ(r["visible"], true);
        EXPECT_EQ(r["drawn"], "shape");
        const Json& box = r["bbox"];
        EXPECT_GE(box[0].get<double>(), extent[0].get<double>());
        EXPECT_GE(box[1].get<double>(), extent[1].get<double>());
        EXPECT_LE(box[2].get<double>(), extent[2].get<double>());
        EXPECT_LE(box[3].get<double>(), extent[3].get<double>());
    }
    // The airfield fills the view: not the 30 km circle, whose layer starts off.
    EXPECT_LT(extent[2].get<double>() - extent[0].get<double>(), 0.1);
    Json layers = view.Ask("vistacmap.layers()");
    EXPECT_EQ(layers["farjump"], false);
    EXPECT_EQ(layers["runway"], true);
    EXPECT_EQ(view.Ask("vistacmap.features('farjump')[0].visible"), false);
    EXPECT_EQ(view.Ask("performance.getEntriesByType('resource').length"), 0);
    // The scale bar and the panel's end lie inside a window of 1400 by 1000.
    EXPECT_LE(view.Ask("document.querySelector('.leaflet-control-scale').getBoundingClientRect().bottom").get<double>(),
              1000);
    EXPECT_GT(view.Ask("document.querySelectorAll('#jumps li').length").get<int>(), 2);
    // Fit all takes in the far-jump circles.
    view.Ask("document.getElementById('fit-all').click()");
    Json all = view.Ask("vistacmap.view().extent");
    EXPECT_GT(all[2].get<double>() - all[0].get<double>(), 0.5);
    // At about 60 m a pixel the buildings are less than a pixel across: symbols.
    EXPECT_EQ(view.Ask("vistacmap.features('building').map(function (f) { return f.drawn; })"),
              Json::parse(R"(["symbol","symbol"])"));
    EXPECT_EQ(view.Ask("vistacmap.features('runway')[0].drawn"), "shape");
    view.Ask("document.getElementById('fit-placed').click()");
    Json again = view.Ask("vistacmap.view().extent");
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(again[i].get<double>(), extent[i].get<double>(), 1e-9);
}

TEST(MapBrowser, TheRunwaysColourAppearsWhereItsCornersSay) {
    std::string page = PageOf(ExampleScenery());
    Json runway = FeaturesOf(PageFeatures(Text(ReadFile(page))), "runway")[0];
    const Json& ring = runway["geometry"]["coordinates"][0];
    PageView view;
    OPEN_PAGE(view, page);
    std::vector<Point> corners;
    for (int i = 0; i < 4; ++i) corners.push_back(view.Project(ring[i][0].get<double>(), ring[i][1].get<double>()));
    ASSERT_TRUE(view.Picture()) << "convert (ImageMagick) is needed";
    // Corners 0 and 1 are one end, 2 and 3 the other (counter-clockwise
    // from the near end's right); the colour of an asphalt runway along its
    // middle line and, as a check of the check, not beside it.
    Point a{(corners[0].x + corners[3].x) / 2, (corners[0].y + corners[3].y) / 2};
    Point b{(corners[1].x + corners[2].x) / 2, (corners[1].y + corners[2].y) / 2};
    double width = std::hypot(corners[0].x - corners[3].x, corners[0].y - corners[3].y);
    double length = std::hypot(corners[0].x - corners[1].x, corners[0].y - corners[1].y);
    if (width > length) {
        std::swap(width, length);
        a = {(corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2};
        b = {(corners[2].x + corners[3].x) / 2, (corners[2].y + corners[3].y) / 2};
    }
    double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length, beside = width / 2 + 6;
    for (double t = 0.25; t <= 0.751; t += 0.05) {
        Point middle{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        SCOPED_TRACE(t);
        EXPECT_EQ(view.ColourAt(middle.x, middle.y), "3a3f47");
        EXPECT_NE(view.ColourAt(middle.x + beside * nx, middle.y + beside * ny), "3a3f47");
        EXPECT_NE(view.ColourAt(middle.x - beside * nx, middle.y - beside * ny), "3a3f47");
    }
}

TEST(MapBrowser, ZoomedIntoAnObjectItsShapesAreDrawnAndItsLabelsKeepTheirSize) {
    std::string page = PageOf(ExampleScenery());
    PageView view;
    OPEN_PAGE(view, page);
    // The area's name: rows of its colour beside the area's ring, at two zooms.
    Json area = view.Ask("vistacmap.features('area')[0]");
    auto labelHeight = [&]() {
        Point at = view.Project(area["lon"].get<double>(), area["lat"].get<double>());
        EXPECT_TRUE(view.Picture());
        int top = -1, bottom = -1;
        for (int y = static_cast<int>(at.y); y < at.y + 40; ++y)
            for (int x = static_cast<int>(at.x) + 8; x < at.x + 200; ++x)
                if (view.ColourAt(x, y) == "0b5345") {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return bottom - top;
    };
    int first = labelHeight();
    EXPECT_GT(first, 10);
    double lon = area["lon"].get<double>(), lat = area["lat"].get<double>();
    view.Ask("vistacmap.fit(" + std::to_string(lon - 0.001) + "," + std::to_string(lat - 0.001) + "," +
             std::to_string(lon + 0.001) + "," + std::to_string(lat + 0.001) + ")");
    EXPECT_GT(view.Ask("vistacmap.view().zoom").get<double>(), 17);
    EXPECT_EQ(labelHeight(), first);

    // The larger building, framed: its own colour just inside each corner.
    Json building = view.Ask("vistacmap.features('building')[0]");
    Json features = PageFeatures(Text(ReadFile(page)));
    Json shape = FeaturesOf(features, "building")[0];
    const Json& box = building["bbox"];
    view.Ask("vistacmap.fit(" + box[0].dump() + "," + box[1].dump() + "," + box[2].dump() + "," + box[3].dump() + ")");
    EXPECT_EQ(view.Ask("vistacmap.features('building')[0].drawn"), "shape");
    const Json& ring = shape["geometry"]["coordinates"][0];
    std::vector<Point> corners;
    Point middle{0, 0};
    for (int i = 0; i < 4; ++i) {
        corners.push_back(view.Project(ring[i][0].get<double>(), ring[i][1].get<double>()));
        middle = {middle.x + corners.back().x / 4, middle.y + corners.back().y / 4};
    }
    ASSERT_TRUE(view.Picture());
    std::string colour = building["colour"].get<std::string>().substr(1);
    for (const Point& corner : corners) {
        SCOPED_TRACE(std::to_string(corner.x) + "," + std::to_string(corner.y));
        EXPECT_EQ(view.ColourAt(corner.x + 0.1 * (middle.x - corner.x), corner.y + 0.1 * (middle.y - corner.y)), colour);
        EXPECT_NE(view.ColourAt(corner.x - 0.1 * (middle.x - corner.x), corner.y - 0.1 * (middle.y - corner.y)), colour);
    }
}

TEST(MapBrowser, AClickOnARunwayShowsItsRecordsAndDesignators) {
    std::string page = PageOf(ExampleScenery());
    PageView view;
    OPEN_PAGE(view, page);
    Json runway = view.Ask("vistacmap.features('runway')[0]");
    Point at = view.Project(runway["lon"].get<double>(), runway["lat"].get<double>());
    ASSERT_TRUE(view.browser().Click(at.x, at.y)) << view.browser().error();
    std::string lines = view.Ask("document.getElementById('lines').textContent");
    EXPECT_TRUE(lines.starts_with("runway at 0002D3\n\n0002D3  Runway ")) << lines;
    EXPECT_NE(lines.find("Length 4500"), std::string::npos) << lines;
    std::string info = view.Ask("document.getElementById('info').textContent");
    EXPECT_NE(info.find("designators09 27"), std::string::npos) << info;
}

TEST(MapBrowser, TheRulerMeasuresARunwayAndTheSearchFindsItsArea) {
    std::string page = PageOf(ExampleScenery());
    Json runway = FeaturesOf(PageFeatures(Text(ReadFile(page))), "runway")[0];
    const Json& ring = runway["geometry"]["coordinates"][0];
    PageView view;
    OPEN_PAGE(view, page);
    // The middles of the two short sides: the runway's ends, 4500 ft apart.
    std::vector<Point> corners;
    for (int i = 0; i < 4; ++i) corners.push_back(view.Project(ring[i][0].get<double>(), ring[i][1].get<double>()));
    Point a{(corners[0].x + corners[3].x) / 2, (corners[0].y + corners[3].y) / 2};
    Point b{(corners[1].x + corners[2].x) / 2, (corners[1].y + corners[2].y) / 2};
    if (std::hypot(corners[0].x - corners[3].x, corners[0].y - corners[3].y) >
        std::hypot(corners[0].x - corners[1].x, corners[0].y - corners[1].y)) {
        a = {(corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2};
        b = {(corners[2].x + corners[3].x) / 2, (corners[2].y + corners[3].y) / 2};
    }
    view.Ask("document.getElementById('ruler').click()");
    ASSERT_TRUE(view.browser().Click(a.x, a.y)) << view.browser().error();
    ASSERT_TRUE(view.browser().Click(b.x, b.y)) << view.browser().error();
    std::string measured = view.Ask("document.getElementById('measure').textContent");
    double metres = 0, feet = 0;
    ASSERT_EQ(std::sscanf(measured.c_str(), "Ruler: %lf m, %lf ft", &metres, &feet), 2) << measured;
    EXPECT_NEAR(metres, 4500 * Foot, 8) << measured;      // a pixel is about 2 m here
    EXPECT_NEAR(feet, 4500, 26) << measured;
    EXPECT_EQ(view.Ask("document.getElementById('lines').textContent"), "Click a drawn element to see its records.");
    view.Ask("document.getElementById('ruler').click()");
    // The search box narrows the list; an entry frames its element and shows it.
    view.Ask("(function () { var s = document.getElementById('search'); s.value = 'LAKESIDE';"
             " s.dispatchEvent(new Event('input')); })()");
    Json entries = view.Ask("Array.prototype.map.call(document.querySelectorAll('#jumps li'), function (li) {"
                            " return li.textContent; })");
    EXPECT_EQ(entries, Json::parse(R"(["area Lakeside Field"])"));
    view.Ask("document.querySelector('#jumps li').click()");
    std::string lines = view.Ask("document.getElementById('lines').textContent");
    EXPECT_TRUE(lines.starts_with("area at 00011D\n\n")) << lines;
    EXPECT_EQ(view.Ask("vistacmap.features('area')[0].visible"), true);
}

TEST(MapBrowser, ProblemsAreListedInThePanelAndOnTheirElements) {
    std::string page = PageOf(Scenery(ProblemSource(), "problems.bgl"));
    PageView view;
    OPEN_PAGE(view, page);
    Json items = view.Ask("Array.prototype.map.call(document.querySelectorAll('#problems li'), function (li) {"
                          " return li.textContent; })");
    ASSERT_EQ(items.size(), 4u) << items.dump();
    EXPECT_TRUE(items[0].get<std::string>().starts_with("farjump at ")) << items[0];
    EXPECT_EQ(view.Ask("vistacmap.features('runway')[0].problems.length"), 1);
    // A click on a problem frames its element and shows it in the panel.
    view.Ask("document.querySelectorAll('#problems li')[3].click()");
    std::string lines = view.Ask("document.getElementById('lines').textContent");
    EXPECT_TRUE(lines.starts_with("runway at ")) << lines;
    EXPECT_NE(view.Ask("document.getElementById('info').textContent").get<std::string>().find("problemits number 18"),
              std::string::npos);
}

TEST(MapBrowser, ASceneryAcrossThe180thMeridianIsOnePiece) {
    std::string page = PageOf(Scenery(MeridianSource(), "dateline.bgl"));
    PageView view;
    OPEN_PAGE(view, page);
    Json extent = view.Ask("vistacmap.view().extent");
    EXPECT_LT(extent[2].get<double>() - extent[0].get<double>(), 0.5);
    for (const char* kind : {"runway", "polygon", "area", "line"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(view.Ask(std::string("vistacmap.features('") + kind + "')[0].visible"), true);
    }
    Json runway = view.Ask("vistacmap.features('runway')[0]");
    Point at = view.Project(runway["lon"].get<double>(), runway["lat"].get<double>());
    Point east = view.Project(-179.99, runway["lat"].get<double>());
    ASSERT_TRUE(view.Picture());
    EXPECT_EQ(view.ColourAt(at.x, at.y), "3a3f47");                 // an asphalt runway, on the meridian
    EXPECT_GT(east.x, at.x);                                        // and east of it lies to the right
    EXPECT_LT(east.x - at.x, 1000);
}
TEST(MapFiles, GeneratedBenchmarkSceneriesMapWhole) {
    std::string folder = FreshFolder("generated");
    for (const char* seed : {"1", "2"}) {
        SCOPED_TRACE(seed);
        ASSERT_EQ(RunSplit(ProgramPath("vistac_gensource") + " " + seed + " 400000 " + Quote(folder + "/g.vsc")).status,
                  0);
        ASSERT_EQ(
            RunSplit(ProgramPath("vistac") + " -q " + Quote(folder + "/g.vsc") + " " + Quote(folder + "/g.bgl")).status,
            0);
        for (const char* target : {"g.svg", "g.html", "g.geojson"}) {
            SCOPED_TRACE(target);
            SplitRun run = Map(Quote(folder + "/g.bgl") + " " + Quote(folder + "/" + target));
            EXPECT_EQ(run.status, 0) << run.err;
            std::string text = Text(ReadFile(folder + "/" + target));
            std::map<std::string, size_t> kinds;
            if (std::string(target) == "g.svg") {
                std::vector<Element> elements = Elements(text);
                for (const char* kind : {"refpoint", "runway", "area"}) kinds[kind] = OfKind(elements, kind).size();
            } else {
                Json features = std::string(target) == "g.html" ? PageFeatures(text) : Json::parse(text);
                for (const char* kind : {"refpoint", "runway", "area"}) kinds[kind] = FeaturesOf(features, kind).size();
            }
            EXPECT_GT(kinds["refpoint"], 100u);
            EXPECT_GT(kinds["runway"], 10u);
            EXPECT_EQ(kinds["area"], 50u);
        }
    }
}

#else
TEST(MapGeoJson, NeedsAJsonParser) {
    GTEST_SKIP() << "nlohmann/json.hpp is missing; scripts/test installs it (apt-get install nlohmann-json3-dev)";
}
#endif
