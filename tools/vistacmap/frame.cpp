// Where the map is taken around: the middle longitude of what an author
// placed (runways, reference points with their objects, areas), so that a
// scenery across the 180th meridian is one piece, and a position given on
// the command line in decimal degrees or in the compiler's words.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "records.h"
#include "vistac.h"
#include "vistacmap.h"

namespace vmap {

namespace {

// Collects the longitudes of what is placed, and of everything else.
class LongitudeSink : public Sink {
public:
    std::vector<double> placed, others;
    bool WantsGeometry() const override { return false; }
    void OnBounds(const Bounds& b) override {
        others.push_back(b.east);
        others.push_back(b.west);
    }
    void OnFarJump(const FarJump& jump) override { others.push_back(jump.at.lon); }
    void OnRefPoint(const RefPoint& point) override { placed.push_back(point.at.lon); }
    void OnRunway(const Runway& runway) override { placed.push_back(runway.at.lon); }
    void OnArea(const Area& area) override { placed.push_back(area.at.lon); }
};

}  // namespace

// A longitude moved by whole turns to within 180 degrees of `middle`.
double Around(double lon, double middle) {
    double turned = std::remainder(lon - middle, 360.0);
    return middle + turned;
}

// The middle of the smallest arc of longitude that holds every one: the
// arc left when the widest gap between neighbours is taken out.
double MiddleLongitude(std::vector<double> lons) {
    if (lons.empty()) return 0;
    for (double& lon : lons) lon = Around(lon, 0);
    std::sort(lons.begin(), lons.end());
    double gap = lons.front() + 360 - lons.back();      // across the 180th meridian
    double west = lons.front(), east = lons.back();
    for (size_t i = 1; i < lons.size(); ++i)
        if (lons[i] - lons[i - 1] > gap) {
            gap = lons[i] - lons[i - 1];
            west = lons[i];
            east = lons[i - 1] + 360;
        }
    return Around((west + east) / 2, 0);
}

// The middle longitude of a scene: of what is placed, or when nothing is,
// of the bounds and far jumps; 0 for none.
double SceneMiddle(const Scene& scene) {
    LongitudeSink sink;
    WalkScene(scene, sink);
    return MiddleLongitude(sink.placed.empty() ? sink.others : sink.placed);
}

// A latitude or longitude of the command line in decimal degrees (north and
// east positive) or in the compiler's words (47d36m10sN); false for neither.
bool ReadDegrees(const std::string& word, bool latitude, double& degrees) {
    if (word.empty() || word.size() > 40) return false;
    if (ReadShortDecimal(word.data(), word.data() + word.size(), degrees))
        return std::fabs(degrees) <= (latitude ? 90 : 180);
    uint8_t field[EncodedFieldSize] = {};
    int length = latitude ? EncodeLat(word.c_str(), rec::PlacementUnit, field)
                          : EncodeLon(word.c_str(), rec::PlacementUnit, field);
    if (length <= 0) return false;
    Image image(std::vector<uint8_t>(field, field + EncodedFieldSize));
    degrees = latitude ? Lat(image, 0, rec::PlacementUnit) : Lon(image, 0, rec::PlacementUnit);
    return std::isfinite(degrees) && std::fabs(degrees) <= (latitude ? 90 : 180);
}

}  // namespace vmap
