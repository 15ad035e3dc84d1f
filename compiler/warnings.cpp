// Likely mistakes that compile all the same: the one table of their texts,
// and the checks that statements call. Nothing here changes a byte of the
// scenery file; with -W the checks report, without it they are skipped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "records.h"
#include "vistac.h"

namespace {

struct TrapText {
    Trap trap;
    const char* text;                   // up to three %s, filled in order
};

constexpr TrapText TrapTexts[] = {
    {Trap::IgnoredDigits, "%s : the digits %s have no d, m or s after them and are ignored"},
    {Trap::NoNorthSouth, "latitude %s has no N or S : it is taken as north"},
    {Trap::NoEastWest, "longitude %s has no E or W : it is taken as east"},
    {Trap::SixtyOrMore, "%s : %s %s are 60 or more"},
    {Trap::BoundsCrossed, "MaxNorth %s is south of MinNorth %s"},
    {Trap::ValueWraps, "%s does not fit %s : it is stored as %s"},
    {Trap::NotWholeNumber, "%s is not a whole decimal number : it is read as %s"},
    {Trap::ExtraWords, "%s takes %s : the extra words, from \"%s\" on, are ignored"},
    {Trap::UnknownWord, "%s : unknown word %s, not one of %s"},
    {Trap::OddRange, "%s range %s km is odd : the record holds half of it, %s km in all"},
    {Trap::NegativeRange, "%s range %s km is negative"},
    {Trap::UnendedLine, "the last line has no line feed and is not compiled"},
    {Trap::NumberOffHeading, "runway number %s is %s degrees from its heading %s"},
    {Trap::OutsideBand, "%s lies outside its LatRange %s %s"},
    {Trap::OutsideBounds, "%s lies %s of %s"},
};

const char* TextOf(Trap trap) {
    for (const TrapText& row : TrapTexts)
        if (row.trap == trap) return row.text;
    return "%s";
}

// The largest value below a number of bits, and the smallest: a field of
// `bits` bits holds any value that one of its two readings (signed or not)
// gives.
int64_t Largest(int bits) { return (int64_t{1} << bits) - 1; }
int64_t Smallest(int bits) { return -(int64_t{1} << (bits - 1)); }

const char* FieldName(int bits) {
    if (bits == 8) return "a byte";
    if (bits == 16) return "16 bits";
    return "32 bits";
}

}  // namespace

void Warn(Trap trap, const char* first, const char* second, const char* third) {
    if (!Options.warnings) return;
    char text[3 * LineSize];
    std::snprintf(text, sizeof text, TextOf(trap), first, second, third);
    WarningLine(text);
}

// The degrees of a latitude field as the header or an encoder holds it.
double LatitudeOf(const uint8_t* bytes, const char* unit) { return rec::LatSpan(bytes, unit).Low<double>(); }

// The degrees east of a longitude field, 0 to 360, as the header or an encoder holds it.
double LongitudeOf(const uint8_t* bytes, const char* unit) { return rec::LonSpan(bytes, unit).Low<double>(); }

// The four bytes of a bound as the header holds them.
void BoundBytes(const LatBound& bound, uint8_t* field) {
    for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(static_cast<uint32_t>(bound.value) >> (8 * i));
}

// A longitude against MaxEast and MinEast, once both are given: east of
// MinEast by no more than MaxEast is.
void CheckLongitude(const char* longitude) {
    if (!Bounds.east.set || !Bounds.west.set) return;
    uint8_t bytes[EncodedFieldSize] = {}, east[4], west[4];
    if (EncodeLon(longitude, rec::PlacementUnit, bytes) < 0) return;
    BoundBytes(Bounds.east, east);
    BoundBytes(Bounds.west, west);
    double from = LongitudeOf(west, rec::Bounds[3].unit);
    double width = std::fmod(LongitudeOf(east, rec::Bounds[2].unit) - from + 720, 360.0);
    double at = std::fmod(LongitudeOf(bytes, rec::PlacementUnit) - from + 720, 360.0);
    if (at <= width) return;
    bool nearerEast = at - width < 360 - at;
    Warn(Trap::OutsideBounds, longitude, nearerEast ? "east" : "west",
         (std::string(nearerEast ? rec::Bounds[2].keyword : rec::Bounds[3].keyword) + " " +
          (nearerEast ? Bounds.east.text : Bounds.west.text)).c_str());
}

void CheckPlacement(const char* latitude, const char* longitude) {
    if (!Options.warnings) return;
    uint8_t bytes[EncodedFieldSize] = {};
    if (EncodeLat(latitude, rec::PlacementUnit, bytes) < 0) return CheckLongitude(longitude);
    double lat = LatitudeOf(bytes, rec::PlacementUnit);
    if (SecNum == 9 && InRange == 1 && RangeNum >= 0 && RangeNum < MaxRanges) {
        const RangeBand& band = RangeBands[RangeNum];
        if (!band.first.empty() && (lat < band.south || lat > band.north))
            Warn(Trap::OutsideBand, latitude, band.first.c_str(), band.second.c_str());
    }
    const struct {
        const LatBound& bound;
        const rec::Bound& row;
        bool north;
    } bounds[] = {{Bounds.north, rec::Bounds[0], true}, {Bounds.south, rec::Bounds[1], false}};
    for (const auto& b : bounds) {
        if (!b.bound.set) continue;
        uint8_t field[4];
        BoundBytes(b.bound, field);
        double limit = LatitudeOf(field, b.row.unit);
        if (b.north ? lat > limit : lat < limit)
            Warn(Trap::OutsideBounds, latitude, b.north ? "north" : "south",
                 (std::string(b.row.keyword) + " " + b.bound.text).c_str());
    }
    CheckLongitude(longitude);
}

void CheckRunwayNumber(const char* word, int number) {
    if (!Options.warnings || number < 1 || number > 36) return;
    double off = std::fabs(std::remainder(OpenHeading - 10.0 * number, 360.0));
    if (off <= 60) return;
    char degrees[32], heading[32];
    std::snprintf(degrees, sizeof degrees, "%.0f", off);
    std::snprintf(heading, sizeof heading, "%.1f", OpenHeading);
    Warn(Trap::NumberOffHeading, word, degrees, heading);
}

// Digits that end the text without d, m or s; no hemisphere letter; minutes
// or seconds of 60 or more. The text has encoded without error.
void CheckPositionText(const char* text, char first, char second) {
    if (!Options.warnings) return;
    bool hemisphere = false;
    std::string number;
    for (const char* c = text; *c; ++c) {
        if ((*c >= '0' && *c <= '9') || *c == '.') {
            number += *c;
        } else if (*c == first || *c == second) {
            hemisphere = true;
        } else {                        // d, m or s ends a number
            if ((*c == 'm' || *c == 's') && ReadFraction(number.c_str()) >= 60)
                Warn(Trap::SixtyOrMore, text, number.c_str(), *c == 'm' ? "minutes" : "seconds");
            number.clear();
        }
    }
    if (!number.empty()) Warn(Trap::IgnoredDigits, text, number.c_str());
    if (!hemisphere) Warn(first == 'N' ? Trap::NoNorthSouth : Trap::NoEastWest, text);
}

// Read as the decimal conversion reads it: white space, a sign, digits. A
// word with no digits, or with characters after them, reads what its
// digits say; a value beyond the field keeps only its low bits.
void CheckDecimal(const char* word, const DecimalWord& read, int bits) {
    if (!Options.warnings || IsEmpty(word)) return;
    if (!read.digits || !read.whole) {
        Warn(Trap::NotWholeNumber, word, std::to_string(read.digits ? read.value : 0).c_str());
    } else if (read.value > Largest(bits) || read.value < Smallest(bits)) {
        auto stored = static_cast<int32_t>(read.low);
        long shown = bits == 32 ? stored : bits == 16 ? static_cast<int16_t>(stored) : static_cast<int8_t>(stored);
        Warn(Trap::ValueWraps, word, FieldName(bits), std::to_string(shown).c_str());
    }
}

void CheckExtraWords(int used) {
    if (!Options.warnings || IsEmpty(Token[used + 1])) return;
    std::string takes = used == 0 ? "no parameters" : used == 1 ? "1 parameter" : std::to_string(used) + " parameters";
    Warn(Trap::ExtraWords, Token[0], takes.c_str(), Token[used + 1]);
}

void CheckExtraLineWords(int words, const char* line) {
    if (!Options.warnings || IsEmpty(Token[words])) return;
    Warn(Trap::ExtraWords, line, (std::to_string(words) + " numbers").c_str(), Token[words]);
}
