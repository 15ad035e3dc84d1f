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
    std::string svg = SvgOf(scenery);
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
            EXPECT_NE(run.err.find("must end in .svg or .html"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Usage: vistacmap"), std::string::npos);
        }
    }
    for (const char* width : {"399", "20001", "wide", ""}) {
        SplitRun run = Map("--width " + Quote(width) + " " + Quote(scenery) + " " + Quote(folder + "/w.svg"));
        EXPECT_EQ(run.status, 1) << width;
        EXPECT_NE(run.err.find("--width needs a number"), std::string::npos) << width;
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

TEST(MapPage, IsOnePageThatAsksForNothingAndListsEachElementsRecords) {
    std::string scenery = ExampleScenery();
    std::string target = fs::path(scenery).replace_extension(".html").string();
    SplitRun run = Map(Quote(scenery) + " " + Quote(target));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string page = Text(ReadFile(target));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_TRUE(page.ends_with("</html>\n"));
    // Nothing leaves the page: the only address is the SVG namespace.
    size_t addresses = 0;
    for (size_t at = page.find("://"); at != std::string::npos; at = page.find("://", at + 1)) ++addresses;
    EXPECT_EQ(addresses, 1u);
    EXPECT_NE(page.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    std::vector<Element> elements = Elements(page);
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

    // Each element's lines are the listing's lines of its records, the first at its offset.
    std::set<std::string> listing = ListingLines(scenery);
    int elementsWithLines = 0;
    for (const Element& e : elements) {
        if (!e.Has("data-kind")) continue;
        SCOPED_TRACE(e["data-kind"] + " at " + e["data-offset"]);
        ASSERT_TRUE(e.Has("data-lines"));
        std::istringstream in(e["data-lines"]);
        std::string line;
        std::getline(in, line);
        std::string first = line;
        do EXPECT_EQ(listing.count(line.substr(line.find_first_not_of(' '))), 1u) << line;
        while (std::getline(in, line));
        if (e["data-kind"] != "bounds" && e["data-kind"] != "area") {
            EXPECT_TRUE(first.starts_with(e["data-offset"]));
        }
        ++elementsWithLines;
    }
    EXPECT_EQ(elementsWithLines, 12);
    Element runway = OfKind(elements, "runway")[0];
    EXPECT_NE(runway["data-lines"].find("\n  0002E9  Length 4500\n"), std::string::npos);
    Element bounds = OfKind(elements, "bounds")[0];
    EXPECT_EQ(bounds["data-lines"], "000002  MaxNorth 47d40m00sN\n000006  MinNorth 47d30m00sN\n"
                                    "00000A  MaxEast 122d10m00sW\n00000E  MinEast 122d30m00sW");
}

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
    EXPECT_TRUE(help.out.starts_with("Usage: vistacmap [options] <scenery file> <out.svg | out.html>\n"));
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
        EXPECT_EQ(run.err, std::string(c.message) + "Usage: vistacmap [options] <scenery file> <out.svg | out.html>\n");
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
        const char* message;
        const char* legend;
    };
    const std::vector<Case> cases = {
        {"bytes no record explains", "FarJump 47d36mN 122d20mW 20 :a\n:a\nBinary 99 00 01\n",
         ": bytes that no record explains at 1 place, the first at 0000E3; the map leaves them out\n",
         "Not drawn: bytes that no record explains, at 1 place, the first at 0000E3."},
        {"a latitude beyond 90 degrees",
         "FarJump 47d36mN 122d20mW 20 :a\n:a\nBinary 2F 00 00 00 0 0 0 0 0 0 0 0 1 0 0 0 FF FF FF 7F 0 0 0 0 0 0 0 0 0 "
         "0 0 0\n",
         ": 1 record with a latitude beyond 90 degrees, the first at 0000E3; the map leaves it out\n",
         "Not drawn: 1 record with a latitude beyond 90 degrees, the first at 0000E3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scenery = Scenery(Objects(c.lines));
        std::string target = fs::path(scenery).replace_extension(".svg").string();
        SplitRun run = Map(Quote(scenery) + " " + Quote(target));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vistacmap: " + scenery + c.message);
        std::string svg = Text(ReadFile(target));
        EXPECT_EQ(OfKind(Elements(svg), "farjump").size(), 1u);
        EXPECT_NE(svg.find(c.legend), std::string::npos);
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

TEST(MapFiles, GeneratedBenchmarkSceneriesMapWhole) {
    std::string folder = FreshFolder("generated");
    for (const char* seed : {"1", "2"}) {
        SCOPED_TRACE(seed);
        ASSERT_EQ(RunSplit(ProgramPath("vistac_gensource") + " " + seed + " 400000 " + Quote(folder + "/g.vsc")).status,
                  0);
        ASSERT_EQ(
            RunSplit(ProgramPath("vistac") + " -q " + Quote(folder + "/g.vsc") + " " + Quote(folder + "/g.bgl")).status,
            0);
        for (const char* target : {"g.svg", "g.html"}) {
            SplitRun run = Map(Quote(folder + "/g.bgl") + " " + Quote(folder + "/" + target));
            EXPECT_EQ(run.status, 0) << run.err;
            std::vector<Element> elements = Elements(Text(ReadFile(folder + "/" + target)));
            EXPECT_GT(OfKind(elements, "refpoint").size(), 100u);
            EXPECT_GT(OfKind(elements, "runway").size(), 10u);
            EXPECT_EQ(OfKind(elements, "area").size(), 50u);
        }
    }
}

// ---- In a real browser --------------------------------------------------------------------

TEST(MapBrowser, TheRunwaysColourAppearsWhereItsCornersSay) {
    std::string chromium = Browser::Find();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH; scripts/test installs it (apt-get install chromium)";
    std::string scenery = ExampleScenery();
    std::string page = fs::path(scenery).replace_extension(".html").string();
    ASSERT_EQ(Map(Quote(scenery) + " " + Quote(page)).status, 0);
    Element runway = OfKind(Elements(Text(ReadFile(page))), "runway")[0];
    std::vector<Point> corners = PointsOf(runway["points"]);
    ASSERT_EQ(corners.size(), 4u);

    Browser browser;
    ASSERT_TRUE(browser.Start(chromium, FreshFolder("profile"))) << browser.error();
    ASSERT_TRUE(browser.Open("file://" + fs::absolute(page).string(), 1600, 1400)) << browser.error();
    ASSERT_TRUE(browser.WaitFor("document.documentElement.getAttribute('data-ready')", 600)) << browser.error();
    std::string matrix;
    ASSERT_TRUE(browser.Evaluate("(function () { var m = document.querySelector('#map svg').getScreenCTM();"
                                 " return [m.a, m.b, m.c, m.d, m.e, m.f].join(' '); })()",
                                 matrix))
        << browser.error();
    double a, b, c, d, e, f;
    ASSERT_EQ(std::sscanf(matrix.c_str(), "%lf %lf %lf %lf %lf %lf", &a, &b, &c, &d, &e, &f), 6) << matrix;
    std::vector<uint8_t> png, rgb;
    ASSERT_TRUE(browser.Screenshot(png)) << browser.error();
    int width = 0, height = 0;
    ASSERT_TRUE(DecodePng(png, TempPath("screenshot"), width, height, rgb)) << "convert (ImageMagick) is needed";
    ASSERT_EQ(width, 1600);

    // The colour of an asphalt runway, at points of its middle line and,
    // as a check of the check, not beside it.
    auto colourAt = [&](Point user) {
        int x = static_cast<int>(a * user.x + c * user.y + e), y = static_cast<int>(b * user.x + d * user.y + f);
        if (x < 0 || y < 0 || x >= width || y >= height) return std::string("outside");
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        char text[8];
        std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
        return std::string(text);
    };
    Point nearEnd{(corners[0].x + corners[3].x) / 2, (corners[0].y + corners[3].y) / 2};
    Point farEnd{(corners[1].x + corners[2].x) / 2, (corners[1].y + corners[2].y) / 2};
    for (double t = 0.25; t <= 0.751; t += 0.05) {
        Point middle{nearEnd.x + t * (farEnd.x - nearEnd.x), nearEnd.y + t * (farEnd.y - nearEnd.y)};
        SCOPED_TRACE(t);
        EXPECT_EQ(colourAt(middle), "3a3f47");
        EXPECT_NE(colourAt({middle.x, middle.y - 12}), "3a3f47");
        EXPECT_NE(colourAt({middle.x, middle.y + 12}), "3a3f47");
    }
}
