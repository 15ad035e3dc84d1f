// Great-circle geometry on the mean sphere: the midpoint of a runway's
// ends, its bearing there and the distance between the ends.
#include <cmath>
#include <numbers>

#include "vistacimport.h"

namespace vimport {

namespace {

constexpr double Radians = std::numbers::pi / 180;

// A point as a unit vector.
struct Vector {
    double x, y, z;
};

Vector VectorOf(LatLon p) {
    double lat = p.lat * Radians, lon = p.lon * Radians;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

}  // namespace

// The midpoint: the normalised sum of the two unit vectors.
LatLon Midpoint(LatLon a, LatLon b) {
    Vector u = VectorOf(a), v = VectorOf(b);
    double x = u.x + v.x, y = u.y + v.y, z = u.z + v.z;
    return {std::atan2(z, std::hypot(x, y)) / Radians, NormalLon(std::atan2(y, x) / Radians)};
}

// The initial bearing of the great circle from `from` towards `to`.
double BearingDegrees(LatLon from, LatLon to) {
    double lat1 = from.lat * Radians, lat2 = to.lat * Radians, dlon = (to.lon - from.lon) * Radians;
    double y = std::sin(dlon) * std::cos(lat2);
    double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon);
    double bearing = std::atan2(y, x) / Radians;
    bearing = std::fmod(bearing + 360, 360);
    return bearing >= 360 ? 0 : bearing;
}

// The haversine distance.
double DistanceMetres(LatLon a, LatLon b) {
    double dlat = (b.lat - a.lat) * Radians, dlon = (b.lon - a.lon) * Radians;
    double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(a.lat * Radians) * std::cos(b.lat * Radians) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * EarthRadiusMetres * std::asin(std::sqrt(std::fmin(1.0, h)));
}

double NormalLon(double lon) {
    lon = std::fmod(lon + 180, 360);
    if (lon < 0) lon += 360;
    return lon - 180;
}

double AngleBetween(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360);
    return d > 180 ? 360 - d : d;
}

}  // namespace vimport
