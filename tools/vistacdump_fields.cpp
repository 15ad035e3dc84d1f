// Texts for the encoded fields of a scenery file, and the words of decoded
// statements.
//
// A position, altitude or angle is stored as a fixed-point number that the
// compiler's encoder cut from the source text; many texts give the same
// bytes. The texts here are found by trial: a candidate is formed from the
// value that the bytes stand for, encoded with the compiler's own encoder,
// and kept only when the encoder gives back exactly the same bytes. Coarse
// candidates come first (whole degrees, then minutes, then seconds with more
// and more decimals), so the text is the shortest one that fits.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vistac.h"
#include "vistacdump_model.h"

namespace dump {

namespace {

constexpr long double LatScaleI = 55565.277;        // "Iu" and "I2"
constexpr long double LatScaleD = 14224710.912;     // "Du"
constexpr long double LatScaleM = 111130.55;        // "Lm" and "Mu"
constexpr long double LonScale = 11930464.71111;
constexpr double AngleScale = 182.0444444444;
constexpr double AngleLimit = 360.005;              // above: the encoder warns
constexpr int MaxSecondDecimals = 9;
constexpr int MaxAngleDecimals = 10;
constexpr int MaxFeetDigit = 9;                     // feet components tried: 1f to 9f

// Powers of ten up to 10^18.
uint64_t Power10(int n) {
    uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Grid units per degree at a level: 0 degrees, 1 minutes, 2 + k seconds
// with k decimals.
uint64_t UnitsPerDegree(int level) {
    if (level == 0) return 1;
    if (level == 1) return 60;
    return 3600 * Power10(level - 2);
}

// The text of a grid value: short ("47d30mN") or full ("47d30m00sN").
std::string GridText(uint64_t units, int level, char hemisphere, bool full) {
    uint64_t perDegree = UnitsPerDegree(level);
    uint64_t degrees = units / perDegree;
    uint64_t rest = units % perDegree;
    int decimals = level >= 2 ? level - 2 : 0;
    uint64_t perMinute = level == 0 ? 1 : perDegree / 60;
    uint64_t minutes = level == 0 ? 0 : rest / perMinute;
    uint64_t seconds = level == 0 ? 0 : rest % perMinute;  // in units of 10^-decimals s
    std::string text = std::to_string(degrees) + "d";
    char part[48];
    if (full || minutes != 0 || seconds != 0) {
        std::snprintf(part, sizeof part, full ? "%02llum" : "%llum", static_cast<unsigned long long>(minutes));
        text += part;
    }
    if (full || seconds != 0) {
        uint64_t scale = Power10(decimals);
        std::snprintf(part, sizeof part, full ? "%02llu" : "%llu", static_cast<unsigned long long>(seconds / scale));
        text += part;
        if (decimals > 0) {
            std::string fraction = std::to_string(seconds % scale);
            text += "." + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction;
        }
        text += "s";
    }
    return text + hemisphere;
}

// True when the encoder gives exactly `field` (of `width` bytes) for `text`.
template <typename Encoder>
bool EncodesTo(Encoder encode, const std::string& text, const uint8_t* field, int width) {
    uint8_t bytes[EncodedFieldSize];
    return encode(text.c_str(), bytes) == width && std::memcmp(bytes, field, static_cast<size_t>(width)) == 0;
}

// A position on the grid of a level, and its hemisphere letter.
struct GridPosition {
    bool found = false;
    uint64_t units = 0;
    int level = 0;
    char hemisphere = 'N';

    std::string Text(bool full) const { return found ? GridText(units, level, hemisphere, full) : ""; }
};

// The coarsest grid position near `degrees` (a magnitude) whose text encodes
// to the field.
template <typename Encoder>
GridPosition FindPosition(long double degrees, char hemisphere, Encoder encode, const uint8_t* field, int width) {
    GridPosition position;
    position.hemisphere = hemisphere;
    if (!(degrees >= 0) || degrees > 400) return position;
    for (int level = 0; level <= 2 + MaxSecondDecimals; ++level) {
        long double scaled = degrees * static_cast<long double>(UnitsPerDegree(level));
        auto nearest = static_cast<uint64_t>(std::llround(scaled));
        for (int delta : {0, -1, 1}) {
            if (nearest == 0 && delta < 0) continue;
            uint64_t units = nearest + static_cast<uint64_t>(static_cast<int64_t>(delta));
            if (EncodesTo(encode, GridText(units, level, hemisphere, false), field, width)) {
                position.found = true;
                position.units = units;
                position.level = level;
                return position;
            }
        }
    }
    return position;
}

// The middle of the values whose truncation toward zero lies in [low, high].
long double TruncationMiddle(int64_t low, int64_t high) {
    long double from = low > 0 ? low : low - 1;         // truncation folds (-1, 1) onto 0
    long double to = high >= 0 ? high + 1 : high;
    return (from + to) / 2;
}

// Little-endian values in the bytes of a field.
uint32_t Read32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Sign-extends the low `bits` bits of a value.
int64_t SignExtend(uint32_t value, int bits) {
    uint32_t sign = uint32_t{1} << (bits - 1);
    uint32_t low = value & ((sign << 1) - 1);
    return static_cast<int64_t>(low ^ sign) - static_cast<int64_t>(sign);
}

// The altitude sum A (in 1/65536 metre) of a text, as the "Mu" field holds it.
uint32_t AltitudeSum(const std::string& text) {
    uint8_t bytes[EncodedFieldSize];
    if (EncodeAlt(text.c_str(), "Mu", bytes) != 4) return 0;
    return Read32(bytes);
}

// Metres followed by feet components, e.g. "120m5f"; "" parts are left out.
std::string AltitudeText(uint64_t metres, const std::string& feet) {
    std::string text = metres > 0 || feet.empty() ? std::to_string(metres) + "m" : "";
    return text + feet;
}

// The grid position of a latitude field.
GridPosition LatPosition(const uint8_t* field, const char* unit) {
    int width = FieldBytes(unit, false);
    int64_t low = 0, high = 0;
    long double scale = LatScaleM;
    if (Same(unit, "Iu")) {
        low = high = SignExtend(field[0] | (field[1] << 8) | (field[2] << 16), 24);
        scale = LatScaleI;
    } else if (Same(unit, "I2")) {
        low = SignExtend(Read16(field), 16) * 256;    // the field drops the low 8 bits
        high = low + 255;
        scale = LatScaleI;
    } else if (Same(unit, "Mu")) {
        if (Read16(field) != 0) return {};           // the compiler writes no fraction
        low = high = static_cast<int32_t>(Read32(field + 2));
    } else {
        low = high = static_cast<int32_t>(Read32(field));
        if (Same(unit, "Du")) scale = LatScaleD;
    }
    long double degrees = TruncationMiddle(low, high) / scale;
    auto encode = [unit](const char* text, uint8_t* out) { return EncodeLat(text, unit, out); };
    return FindPosition(std::fabs(degrees), degrees < 0 ? 'S' : 'N', encode, field, width);
}

// The grid position of a longitude field, east up to 180 degrees, else west.
GridPosition LonPosition(const uint8_t* field, const char* unit) {
    int width = FieldBytes(unit, false);
    uint64_t low = 0, high = 0;
    if (Same(unit, "Iu")) {
        low = static_cast<uint64_t>(field[0] | (field[1] << 8) | (field[2] << 16)) << 8;
        high = low + 0xFF;
    } else if (Same(unit, "I2")) {
        low = uint64_t{Read16(field)} << 16;
        high = low + 0xFFFF;
    } else if (Same(unit, "Mu")) {
        uint16_t fraction = Read16(field);
        low = high = Read32(field + 2);
        if (fraction != 0 && !(fraction == 0xFFFF && low == 0xFFFFFFFF)) return {};
    } else {
        low = high = Read32(field);
    }
    long double east = (static_cast<long double>(low) + static_cast<long double>(high) + 1) / 2 / LonScale;
    if (east > 360) east = 360;
    auto encode = [unit](const char* text, uint8_t* out) { return EncodeLon(text, unit, out); };
    if (east <= 180) return FindPosition(east, 'E', encode, field, width);
    return FindPosition(360 - east, 'W', encode, field, width);
}

}  // namespace

// Bytes of a unit code's field: latitudes and longitudes, or altitudes.
int FieldBytes(const char* unit, bool altitude) {
    if (altitude) return Same(unit, "Iu") ? 2 : 4;
    if (Same(unit, "Iu")) return 3;
    if (Same(unit, "I2")) return 2;
    if (Same(unit, "Mu")) return 6;
    return 4;
}

std::string LatText(const uint8_t* field, const char* unit, bool full) { return LatPosition(field, unit).Text(full); }

std::string LonText(const uint8_t* field, const char* unit, bool full) { return LonPosition(field, unit).Text(full); }

// Altitudes: whole metres, whole feet, or metres with small feet parts.
std::string AltText(const uint8_t* field, const char* unit) {
    int width = FieldBytes(unit, true);
    uint64_t low = 0, high = 0;
    if (Same(unit, "Iu")) {
        low = uint64_t{Read16(field)} << 16;
        high = low + 0xFFFF;
    } else if (Same(unit, "Du")) {
        if (field[3] != 0) return "";                // the zero byte behind the field
        low = static_cast<uint64_t>(field[0] | (field[1] << 8) | (field[2] << 16)) << 8;
        high = low + 0xFF;
    } else {
        low = high = Read32(field);
    }
    auto encode = [unit](const char* text, uint8_t* out) { return EncodeAlt(text, unit, out); };
    auto fits = [&](const std::string& text) { return EncodesTo(encode, text, field, width); };
    // Whole metres.
    uint64_t metres = (low + 0xFFFF) >> 16;
    if (metres <= 0xFFFF && fits(AltitudeText(metres, ""))) return AltitudeText(metres, "");
    // Whole feet.
    auto feet = static_cast<uint64_t>(static_cast<long double>(low) / 19660.8L);
    for (uint64_t f = feet > 0 ? feet - 1 : 0; f <= feet + 2; ++f) {
        std::string text = std::to_string(f) + "f";
        if (f > 0 && fits(text)) return text;
    }
    // Metres and one or two small feet components: each component is
    // truncated by itself, so sums reach values that one component cannot.
    for (int first = 1; first <= MaxFeetDigit; ++first) {
        for (int second = 0; second <= MaxFeetDigit; ++second) {
            if (second != 0 && second < first) continue;
            std::string feetText = std::to_string(first) + "f" + (second ? std::to_string(second) + "f" : "");
            uint32_t part = AltitudeSum(feetText);
            uint64_t rest = static_cast<uint32_t>(static_cast<uint32_t>(low) - part);
            uint64_t m = (rest + 0xFFFF) >> 16;
            if (m == 0 || m > 0xFFFF) continue;
            std::string text = AltitudeText(m, feetText);
            if (fits(text)) return text;
        }
    }
    return "";
}

// Angles: decimal degrees with as few decimals as give the bytes.
std::string DegText(const uint8_t* field) {
    double middle = (Read16(field) + 0.5) / AngleScale;
    auto encode = [](const char* text, uint8_t* out) { return EncodeDeg(text, out); };
    for (int decimals = 0; decimals <= MaxAngleDecimals; ++decimals) {
        uint64_t scale = Power10(decimals);
        auto nearest = static_cast<uint64_t>(std::llround(middle * static_cast<double>(scale)));
        for (int delta : {0, -1, 1}) {
            if (nearest == 0 && delta < 0) continue;
            uint64_t units = nearest + static_cast<uint64_t>(static_cast<int64_t>(delta));
            if (static_cast<double>(units) / static_cast<double>(scale) >= AngleLimit) continue;
            char text[48];
            if (decimals == 0)
                std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(units));
            else
                std::snprintf(text, sizeof text, "%llu.%0*llu", static_cast<unsigned long long>(units / scale),
                              decimals, static_cast<unsigned long long>(units % scale));
            if (EncodesTo(encode, text, field, 2)) return text;
        }
    }
    return "";
}

// The scale of a reference point, as the compiler reads it back: the
// reciprocal in 16.16 fixed point, each part truncated to its low 16 bits.
std::string ScaleText(uint16_t fraction, uint16_t integer) {
    auto low16 = [](double q) -> uint16_t {
        if (!std::isfinite(q)) return 0;
        return static_cast<uint16_t>(static_cast<int32_t>(std::fmod(std::trunc(q), 65536.0)));
    };
    auto fits = [&](const char* text) {
        double scale = std::strtod(text, nullptr);
        if (std::isnan(scale) || scale == 0.0) return false;
        if (scale > 1) return fraction == low16(65536.0 / scale) && integer == 0;
        return fraction == 0 && integer == low16(1.0 / scale);
    };
    if (fraction != 0 && integer != 0) return "";    // one part is always 0
    if (fraction == 0 && integer == 0) return fits("131072") ? "131072" : "";
    double upper = fraction != 0 ? 65536.0 / fraction : 1.0 / integer;
    double middle = fraction != 0 ? 65536.0 / (fraction + 0.5) : 1.0 / (integer + 0.5);
    for (int digits = 1; digits <= 17; ++digits) {
        for (double value : {upper, middle}) {
            char text[48];
            std::snprintf(text, sizeof text, "%.*g", digits, value);
            if (fits(text)) return text;
        }
    }
    return "";
}

// The word that the compiler turns into a 12-byte name field: eight name
// characters, '.', three extension characters, blanks where unused. "" when
// no word gives the field.
std::string NameFieldWord(const uint8_t* field) {
    std::string name(reinterpret_cast<const char*>(field), 8);
    std::string extension(reinterpret_cast<const char*>(field) + 9, 3);
    name.erase(name.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    std::string word = name + "." + extension;
    if (extension.empty() && !name.empty()) word = name;
    // The word must be one word of a line, and give the field back.
    for (unsigned char c : word)
        if (c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n') return "";
    if (word[0] == ';') return "";
    char rebuilt[12];
    std::memset(rebuilt, ' ', sizeof rebuilt);
    int at = 0;
    for (size_t i = 0; i < word.size() && at < 12; ++i) {
        if (word[i] == '.')
            at = 9;
        else
            rebuilt[at++] = word[i];
    }
    rebuilt[8] = '.';
    return std::memcmp(rebuilt, field, sizeof rebuilt) == 0 ? word : "";
}

// Bytes as "01 0A FF".
std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char item[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(item, sizeof item, i ? " %02X" : "%02X", bytes[i]);
        text += item;
    }
    return text;
}

// A file offset as six or more hexadecimal digits.
std::string OffsetText(Offset offset) {
    char text[24];
    std::snprintf(text, sizeof text, "%06llX", static_cast<unsigned long long>(offset));
    return text;
}

// Keeps the first reason why no statement writes a record.
void SetProblem(Statement& s, const std::string& problem) {
    if (s.problem.empty()) s.problem = problem;
}

// A decimal word.
void AddNumber(Statement& s, const char* label, long long value) {
    s.words.push_back({label, std::to_string(value)});
}

// A hexadecimal word, as "%x" reads it back.
void AddHex(Statement& s, const char* label, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    s.words.push_back({label, text});
}

// The count of a list, shown in the listing only.
void AddCount(Statement& s, long long count) {
    Word word{"count", std::to_string(count)};
    word.listingOnly = true;
    s.words.push_back(word);
}

namespace {

// Adds an encoded word; without a text the listing shows the bytes.
void AddEncoded(Statement& s, const char* label, const std::string& text, const std::string& shown,
                const uint8_t* field, int width) {
    if (!text.empty()) {
        s.words.push_back({label, text, shown == text ? "" : shown});
        return;
    }
    std::string bytes = HexBytes(field, static_cast<size_t>(width));
    SetProblem(s, std::string(label) + " bytes " + bytes + " have no text");
    s.words.push_back({label, "?", "?(" + bytes + ")"});
}

}  // namespace

// A latitude word of a unit code.
void AddLat(Statement& s, const char* label, const Image& image, Offset at, const char* unit) {
    const uint8_t* field = image.Bytes(at);
    GridPosition position = LatPosition(field, unit);
    AddEncoded(s, label, position.Text(false), position.Text(true), field, FieldBytes(unit, false));
}

// A longitude word of a unit code.
void AddLon(Statement& s, const char* label, const Image& image, Offset at, const char* unit) {
    const uint8_t* field = image.Bytes(at);
    GridPosition position = LonPosition(field, unit);
    AddEncoded(s, label, position.Text(false), position.Text(true), field, FieldBytes(unit, false));
}

// An altitude word of a unit code.
void AddAlt(Statement& s, const char* label, const Image& image, Offset at, const char* unit) {
    const uint8_t* field = image.Bytes(at);
    std::string text = AltText(field, unit);
    AddEncoded(s, label, text, text, field, FieldBytes(unit, true));
}

// An angle word.
void AddDeg(Statement& s, const char* label, const Image& image, Offset at) {
    const uint8_t* field = image.Bytes(at);
    std::string text = DegText(field);
    AddEncoded(s, label, text, text, field, 2);
}

// A jump word: the target is the record start plus the distance.
void AddJump(Statement& s, Offset recordStart, uint16_t distance) {
    Word word{"", ""};
    word.jump = true;
    word.unresolved = distance == 0;
    word.target = recordStart + distance;
    word.shown = word.unresolved ? "-> none (distance 0)" : "-> " + OffsetText(word.target);
    s.words.push_back(word);
}

// Puts `text` into a word of the listing: quoted, with escapes for bytes
// that are not printable.
std::string QuotedText(const std::string& text) {
    std::string shown = "\"";
    char escape[8];
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        }
    }
    return shown + "\"";
}

}  // namespace dump
