// The source an author would write: a commented head, the bounds with a
// margin, the airports' names as areas (with the airport file), and the
// runways in latitude bands of one degree, each airport behind a far jump
// at its centre.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "records.h"
#include "vistacimport.h"

namespace vimport {

namespace {

constexpr double BoundMargin = 0.1;     // degrees around what is placed
constexpr double MetresPerDegree = EarthRadiusMetres * 3.14159265358979323846 / 180;
constexpr size_t CommentWidth = 76;
constexpr int HeaderId = 1;              // the ID statement's word; an author may change it
constexpr size_t MaxRunwaysPerJump = 1000;  // 64 bytes each: a jump reaches 65535 bytes

// Appends a whole number.
void AppendInt(std::string& out, long long value) {
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, error == std::errc() ? end : text);
}

// Appends a number of at least 0 with `decimals` decimals (at most 9),
// rounded half away from zero: the whole part and a fraction of fixed
// width, quicker than a general conversion.
void Append(std::string& out, double value, int decimals) {
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    auto scaled = static_cast<long long>(std::llround(value * static_cast<double>(scale)));
    AppendInt(out, scaled / scale);
    if (decimals == 0) return;
    char digits[10];
    long long fraction = scaled % scale;
    for (int i = decimals - 1; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
    out += '.';
    out.append(digits, static_cast<size_t>(decimals));
}

// A latitude word: decimal degrees and the hemisphere, "47.6100000dN".
void AppendLat(std::string& out, double lat) {
    Append(out, std::fabs(lat), 7);
    out += lat < 0 ? "dS" : "dN";
}

// A longitude word, "122.3100000dW".
void AppendLon(std::string& out, double lon) {
    Append(out, std::fabs(lon), 7);
    out += lon < 0 ? "dW" : "dE";
}

// A heading in degrees with two decimals; one that rounds to 360 is 0.
void AppendHeading(std::string& out, double heading) {
    double rounded = std::round(heading * 100) / 100;
    Append(out, rounded >= 360 ? 0 : rounded, 2);
}

// An altitude in whole feet.
void AppendFeet(std::string& out, int32_t feet) {
    AppendInt(out, feet);
    out += 'f';
}

// Comment lines: `head` then the items, wrapped at CommentWidth.
void AppendWrapped(std::string& out, const std::string& head, const std::vector<std::string>& items) {
    std::string line = "; " + head;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        if (line.size() + 1 + item.size() > CommentWidth) {
            out += line + "\n";
            line = ";  ";
        }
        line += " " + item;
    }
    out += line + "\n";
}

// The whole degree south of a latitude, 89 for the pole.
int BandOf(double lat) { return std::min(89, static_cast<int>(std::floor(lat))); }

// A band's latitude word: whole degrees.
std::string BandWord(int degrees) {
    return std::to_string(degrees < 0 ? -degrees : degrees) + (degrees < 0 ? "dS" : "dN");
}

// The header's bounds: north, south, east, west, and whether every
// longitude is in.
struct Bounds {
    double north = -90, south = 90, east = 0, west = 0;
    bool everyLongitude = false;
};

// The smallest arc of longitude holding every value: [west, east], west
// greater than east when it crosses the 180th meridian.
void LongitudeArc(std::vector<double>& lons, Bounds& b) {
    std::sort(lons.begin(), lons.end());
    double gap = lons.front() + 360 - lons.back();
    size_t after = 0;                   // the arc begins at lons[after]
    for (size_t i = 1; i < lons.size(); ++i)
        if (lons[i] - lons[i - 1] > gap) {
            gap = lons[i] - lons[i - 1];
            after = i;
        }
    double width = 360 - gap + 2 * BoundMargin;
    if (width >= 360) {
        b.everyLongitude = true;
        b.west = -180;
        b.east = 179.9999999;
        return;
    }
    b.west = NormalLon(lons[after] - BoundMargin);
    b.east = NormalLon(lons[after == 0 ? lons.size() - 1 : after - 1] + BoundMargin);
}

// The bounds of the runways (their centres, half their length either way)
// and of the areas' points, with the margin.
Bounds BoundsOf(const std::vector<Placed>& runways, const std::vector<const AirportGroup*>& areas) {
    Bounds b;
    std::vector<double> lons;
    lons.reserve(2 * runways.size() + areas.size());
    auto add = [&](double lat, double lon, double halfMetres) {
        double dlat = halfMetres / MetresPerDegree;
        double dlon = dlat / std::max(0.01, std::cos(lat * 3.14159265358979323846 / 180));
        b.north = std::max(b.north, lat + dlat);
        b.south = std::min(b.south, lat - dlat);
        lons.push_back(NormalLon(lon - std::min(dlon, 1.0)));
        lons.push_back(NormalLon(lon + std::min(dlon, 1.0)));
    };
    for (const Placed& r : runways) add(r.lat, r.lon, r.length * MetresPerFoot / 2);
    for (const AirportGroup* g : areas) add(g->info->lat, g->info->lon, 0);
    b.north = std::min(90.0, b.north + BoundMargin);
    b.south = std::max(-90.0, b.south - BoundMargin);
    LongitudeArc(lons, b);
    return b;
}

// The head: what the source is, how it was made, and the header.
void AppendHead(std::string& out, const std::vector<Placed>& runways, const std::vector<AirportGroup>& groups,
                const Bounds& b, const SourceOptions& options) {
    out += "; Runways of the public airport database, imported by vistacimport " VISTAC_VERSION ":\n";
    out += ";   vistacimport " + Ascii(options.commandLine, 900) + "\n";
    out += "; " + std::to_string(runways.size()) + " runways at " + std::to_string(groups.size()) +
           " airports; the rows it did not import as they stand are named in its notes.\n\n";
    out += "ID " + std::to_string(HeaderId) + "\n";
    out += b.everyLongitude ? "; the bounds: every latitude the runways reach, with a margin of 0.1 degree, and\n"
                              "; every longitude: from 180 W to just short of 180 E, as both ends are one value\n"
                            : "; the bounds: the runways with a margin of 0.1 degree\n";
    if (!b.everyLongitude && b.west > b.east)
        out += "; (MinEast is east of MaxEast: the bounds run east from it across the 180th meridian)\n";
    out += "MaxNorth ";
    AppendLat(out, b.north);
    out += "\nMinNorth ";
    AppendLat(out, b.south);
    out += "\nMaxEast ";
    AppendLon(out, b.east);
    out += "\nMinEast ";
    AppendLon(out, b.west);
    out += "\n\n";
}

// The area section: each airport's name at its reference point.
void AppendAreas(std::string& out, const std::vector<const AirportGroup*>& areas) {
    if (areas.empty()) return;
    out += "; the airports by name, at their reference points, the longest runways first\nSection 11\n";
    for (const AirportGroup* g : areas) {
        std::string name = g->info->ident + (g->info->name.empty() ? "" : " " + g->info->name);
        out += "Area " + name + "\n";
    }
    out += "EndArea\n";
    for (const AirportGroup* g : areas) {
        const AirportInfo& a = *g->info;
        out += ":\nSetup ";
        AppendLat(out, a.lat);
        out += ' ';
        AppendLon(out, a.lon);
        out += ' ';
        AppendFeet(out, a.hasElevation && a.elevation > 0 ? static_cast<int32_t>(std::lround(a.elevation)) : 0);
        out += " 0\n";
        std::string place = a.municipality;
        if (!a.region.empty()) place += (place.empty() ? "" : ", ") + a.region;
        size_t first = place.find_first_not_of(' ');
        if (first != std::string::npos) out += "Description " + place.substr(first) + "\n";
        out += "EOR\n";
    }
    out += "EOR\n\n";
}

// One runway: the Runway statement at its centre and its sub-statements.
void AppendRunway(std::string& out, const Placed& r) {
    out += "Runway ";
    AppendLat(out, r.lat);
    out += ' ';
    AppendLon(out, r.lon);
    out += ' ';
    AppendFeet(out, r.altitudeFt);
    out += ' ';
    AppendHeading(out, r.heading);
    out += "   ; ";
    out += Ascii(r.le, 10);
    if (r.he[0]) out += "/" + Ascii(r.he, 10);
    out += ", line ";
    AppendInt(out, static_cast<long long>(r.line));
    if (r.magnetic) out += "; the heading is magnetic, from the designator";
    out += "\n  Length ";
    AppendInt(out, r.length);
    out += "\n  Width ";
    AppendInt(out, r.width);
    out += '\n';
    if (r.idNumber) {
        out += "  ID ";
        out += IdWord(r);
        out += '\n';
    }
    if (const char* surface = SurfaceWord(r.surface)) {
        out += "  Surface ";
        out += surface;
        out += '\n';
    }
    for (auto [feet, end] : {std::pair{r.nearThreshold, rec::NearWord}, std::pair{r.farThreshold, rec::FarWord}})
        if (feet > 0) out += std::string("  DisplacedThreshold ") + end + " " + std::to_string(feet) + "\n";
    if (r.lighted) {
        out += "  EdgeLight On\n  ThresholdLights Near On\n  ThresholdLights Far On\n";
    } else {
        out += "  EdgeLight Off\n  ThresholdLights Near Off\n  ThresholdLights Far Off\n"
               "  ApproachLights Near none\n  ApproachLights Far none\n  Strobes Near 0\n  Strobes Far 0\n";
    }
    out += "/\n";
}

// One airport: its comment, its far jump, its runways and the jump's tag.
void AppendAirport(std::string& out, const std::vector<Placed>& runways, const AirportGroup& g, size_t number,
                   const SourceOptions& options) {
    std::string name = Ascii(runways[g.first].airport, IdentSize);
    if (g.info && !g.info->name.empty()) name += " " + g.info->name;
    std::vector<std::string> lines;
    for (size_t i = g.first; i < g.last; ++i) lines.push_back(std::to_string(runways[i].line));
    AppendWrapped(out, name + ": " + Ascii(options.csvName, 200) + (lines.size() == 1 ? " line" : " lines"), lines);
    std::string tag = ":a" + std::to_string(number);
    out += "FarJump ";
    AppendLat(out, g.centre.lat);
    out += ' ';
    AppendLon(out, g.centre.lon);
    out += ' ' + std::to_string(g.rangeKm) + ' ' + tag + '\n';
    for (size_t i = g.first; i < g.last; ++i) AppendRunway(out, runways[i]);
    out += tag + "\n";
}

// The object section: the bands' range list, then each band's airports.
bool WriteObjects(std::FILE* file, const std::vector<Placed>& runways, const std::vector<AirportGroup>& groups,
                  const SourceOptions& options) {
    std::vector<int> bands;
    for (const AirportGroup& g : groups)
        if (bands.empty() || bands.back() != g.band) bands.push_back(g.band);
    std::string out = "; the runways in latitude bands of one degree; each airport behind a far jump at\n"
                      "; its centre, which skips it from farther away than its range\nSection 9\n";
    for (int band : bands) out += "LatRange " + BandWord(band) + " " + BandWord(band + 1) + "\n";
    out += "EOR\n";
    size_t next = 0;
    for (int band : bands) {
        out += "\n:                                   ; " + BandWord(band) + " to " + BandWord(band + 1) + "\n";
        for (; next < groups.size() && groups[next].band == band; ++next) {
            AppendAirport(out, runways, groups[next], next + 1, options);
            if (out.size() > (size_t{1} << 16)) {
                if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) return false;
                out.clear();
            }
        }
        out += "EOR\n";
    }
    out += "EOR\n";
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

// The airport's centre: the middle of its runways' latitudes and longitudes
// (taken around the first, so that an airport on the 180th meridian is one).
LatLon CentreOf(const std::vector<Placed>& runways, size_t first, size_t last) {
    double north = -90, south = 90, east = -360, west = 360;
    for (size_t i = first; i < last; ++i) {
        double lon = NormalLon(runways[i].lon - runways[first].lon);
        north = std::max(north, runways[i].lat);
        south = std::min(south, runways[i].lat);
        east = std::max(east, lon);
        west = std::min(west, lon);
    }
    return {(north + south) / 2, NormalLon(runways[first].lon + (east + west) / 2)};
}

}  // namespace

std::vector<AirportGroup> GroupAirports(const std::vector<Placed>& runways, const SourceOptions& options, Notes& notes) {
    std::vector<AirportGroup> groups;
    for (size_t first = 0; first < runways.size();) {
        size_t last = first + 1;                // an airport of more runways than one jump spans is split
        while (last < runways.size() && last - first < MaxRunwaysPerJump &&
               !std::strcmp(runways[last].airport, runways[first].airport))
            ++last;
        AirportGroup g{static_cast<uint32_t>(first), static_cast<uint32_t>(last), CentreOf(runways, first, last), nullptr, 0, 0, 0};
        double reachKm = 0;
        for (size_t i = first; i < last; ++i) {
            double km = (DistanceMetres(g.centre, {runways[i].lat, runways[i].lon}) +
                         runways[i].length * MetresPerFoot / 2) / 1000;
            reachKm = std::max(reachKm, km);
            g.longest = std::max(g.longest, runways[i].length);
        }
        int range = static_cast<int>(std::ceil(reachKm + options.rangeKm));
        range += range % 2;             // the record halves the range
        if (range > MaxFarRangeKm) {
            notes.Row(runways[first].line, runways[first].airport, "",
                      "the far jump's range of " + std::to_string(range) + " km is more than the record holds: " +
                          std::to_string(MaxFarRangeKm) + " km written");
            range = MaxFarRangeKm;
        }
        g.rangeKm = static_cast<int16_t>(range);
        g.band = static_cast<int16_t>(BandOf(g.centre.lat));
        g.info = options.airports ? options.airports->Find(runways[first].airport) : nullptr;
        groups.push_back(g);
        first = last;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const AirportGroup& a, const AirportGroup& b) { return a.band < b.band; });
    return groups;
}

bool WriteSource(std::FILE* file, const std::vector<Placed>& runways, const std::vector<AirportGroup>& groups,
                 const SourceOptions& options, Notes& notes) {
    std::vector<const AirportGroup*> areas;
    for (const AirportGroup& g : groups)
        if (g.info && g.info->hasPoint) areas.push_back(&g);
    std::stable_sort(areas.begin(), areas.end(),
                     [](const AirportGroup* a, const AirportGroup* b) { return a->longest > b->longest; });
    if (areas.size() > MaxAreaEntries) {
        notes.Say(std::to_string(areas.size() - MaxAreaEntries) + " airports left out of the area section, which holds " +
                  std::to_string(MaxAreaEntries) + ": the ones with the longest runways are in");
        areas.resize(MaxAreaEntries);
    }
    std::string out;
    AppendHead(out, runways, groups, BoundsOf(runways, areas), options);
    AppendAreas(out, areas);
    if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) return false;
    return WriteObjects(file, runways, groups, options);
}

}  // namespace vimport
