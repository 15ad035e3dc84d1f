// The selection: which rows of the runway file are imported. Within one
// kind (idents, prefixes, boxes, countries, regions) the choices add up;
// every kind given narrows.
#include <algorithm>

#include "vistacimport.h"

namespace vimport {

bool Selection::Empty() const {
    return idents.empty() && prefixes.empty() && boxes.empty() && countries.empty() && regions.empty();
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// True when the point lies in the box; a box whose west edge is east of
// its east edge crosses the 180th meridian.
bool InBox(const Box& box, LatLon point) {
    if (point.lat < box.south || point.lat > box.north) return false;
    if (box.west <= box.east) return point.lon >= box.west && point.lon <= box.east;
    return point.lon >= box.west || point.lon <= box.east;
}

namespace {

// True when no choice is given, or `value` is one of them.
bool OneOf(const std::vector<std::string>& choices, const std::string& value) {
    return choices.empty() || std::find(choices.begin(), choices.end(), value) != choices.end();
}

}  // namespace

bool AirportSelected(const Selection& s, std::string_view ident, const AirportInfo* airport) {
    std::string upper = UpperCase(ident);
    if (!OneOf(s.idents, upper)) return false;
    if (!s.prefixes.empty() &&
        std::none_of(s.prefixes.begin(), s.prefixes.end(), [&](const std::string& p) { return upper.starts_with(p); }))
        return false;
    if (s.countries.empty() && s.regions.empty()) return true;
    if (!airport) return false;
    return OneOf(s.countries, UpperCase(airport->country)) && OneOf(s.regions, UpperCase(airport->region));
}

bool PointSelected(const Selection& s, const LatLon* point) {
    if (s.boxes.empty()) return true;
    if (!point) return false;
    return std::any_of(s.boxes.begin(), s.boxes.end(), [&](const Box& box) { return InBox(box, *point); });
}

}  // namespace vimport
