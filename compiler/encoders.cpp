// Encoders of latitudes, longitudes, altitudes and angles: source text in,
// fixed-point fields of the scenery file out.
//
// Every field is cut from one 48-bit fixed-point value: a 32-bit whole part
// above a 16-bit fraction word. A unit code picks the lowest bit and the
// number of bytes written. Latitudes and longitudes are worked out in 80-bit
// extended precision (long double), every step rounded to it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "records.h"
#include "vistac.h"

namespace {

using rec::AltUnits;
using rec::FindUnit;
using rec::LatUnits;
using rec::LonUnits;
using rec::UnitCode;

constexpr long double MinuteFactor = 1.0L / 60.0L;
constexpr long double SecondFactor = 1.0L / 3600.0L;
constexpr long double LatLimit = 90;
constexpr long double LonLimit = 360;
constexpr long double LonScale = rec::LonScale;      // the double, widened
constexpr long double MetreScale = rec::MetreScale;
constexpr long double FootScale = rec::FootScale;
constexpr long double AngleScale = rec::AngleScale;
constexpr uint32_t AngleLimit = 65536;
constexpr int NumberSize = EncoderTextLimit + 1;    // a whole text and a NUL

// True when a text is too long for the encoders.
bool TooLong(const char* text) {
    return std::strlen(text) > static_cast<size_t>(EncoderTextLimit);
}

// Truncates toward zero to 64 bits, saturating beyond that range, and keeps
// the low 32 bits as two's complement.
uint32_t LowBits32(long double x) {
    constexpr long double Limit = 9223372036854775808.0L;  // 2 to the power 63
    int64_t whole = 0;                                     // NaN stays 0
    if (x >= Limit)
        whole = INT64_MAX;
    else if (x <= -Limit)
        whole = INT64_MIN;
    else if (x == x)
        whole = static_cast<int64_t>(x);
    return static_cast<uint32_t>(whole);
}

// Stores `length` bytes of a 48-bit field value from bit `lowBit` up;
// returns the number of bytes stored.
int StoreField(uint64_t value, const UnitCode& code, uint8_t* out) {
    for (int i = 0; i < code.length; ++i)
        out[i] = static_cast<uint8_t>(value >> (code.lowBit + 8 * i));
    return code.length;
}

// A 32-bit whole part above a 16-bit fraction word.
uint64_t FieldValue(uint32_t whole, uint16_t fraction) {
    return (uint64_t{whole} << 16) | fraction;
}


// Most numbers in a source have few digits. When the digits of [p, end),
// with at most one decimal point, number at most MaxDigits, the digits as an
// integer and the power of ten are both exact in Real, and their one
// correctly rounded quotient is the value the library's conversion gives.
// False, and the library is left to read it, for any other text.
template <typename Real, int MaxDigits>
bool ReadExactly(const char* p, const char* end, Real& value) {
    static constexpr Real Powers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,
                                      1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
                                      1e16L, 1e17L, 1e18L};
    static_assert(MaxDigits < static_cast<int>(std::size(Powers)));
    uint64_t digits = 0;
    int count = 0;                      // digits read, leading zeros included
    int decimals = -1;                  // digits after the point, -1 before it
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (++count > MaxDigits) return false;
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            if (decimals >= 0) ++decimals;
        } else if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    value = static_cast<Real>(digits);
    if (decimals > 0) value /= Powers[decimals];
    return true;
}

// Scans degrees, minutes and seconds with a hemisphere letter: `second` is
// the letter that negates (S, W). Returns false on a bad character or an
// empty component; `value` is the magnitude in degrees.
bool ScanPosition(const char* text, char first, char second, long double& value,
                  bool& negated) {
    char number[NumberSize] = {};
    int used = 0;
    value = 0;
    negated = false;
    for (const char* c = text; *c; ++c) {
        if ((*c >= '0' && *c <= '9') || *c == '.') {
            if (used == NumberSize - 1) return false;   // longer than any text
            number[used++] = *c;
            number[used] = '\0';
        } else if (*c == first || *c == second) {
            negated = *c == second;                     // the last one counts
        } else if ((*c == 'd' || *c == 'm' || *c == 's') && used > 0) {
            long double part = ReadFraction(number);
            if (*c == 'd') value = part;
            if (*c == 'm') value += part * MinuteFactor;
            if (*c == 's') value += part * SecondFactor;
            used = 0;
            number[0] = '\0';
        } else {
            return false;
        }
    }
    return true;
}

// Converts a whole number in double precision and scales it to 1/65536
// metre, truncated, in the low 32 bits.
uint32_t ScaleWhole(const char* digits, size_t length, long double scale) {
    char number[NumberSize] = {};
    length = std::min(length, sizeof number - 1);
    double value = 0;
    if (!ReadExactly<double, 15>(digits, digits + length, value)) {
        std::memcpy(number, digits, length);
        value = std::strtod(number, nullptr);
    }
    return LowBits32(static_cast<long double>(value) * scale);
}

// Scans metres and feet components into the sum A (1/65536 metre, wrapping).
// Returns false on a bad character or an empty component.
bool ScanAltitude(const char* text, uint32_t& sum) {
    const char* number = nullptr;       // digits waiting for their letter
    const char* lastRun = nullptr;      // the last run of digits in the text
    sum = 0;
    for (const char* c = text; *c; ++c) {
        if (*c >= '0' && *c <= '9') {
            if (!number) number = lastRun = c;
            continue;
        }
        if ((*c != 'm' && *c != 'f') || !number) return false;
        sum += ScaleWhole(number, static_cast<size_t>(c - number),
                          *c == 'm' ? MetreScale : FootScale);
        number = nullptr;
    }
    if (sum == 0 && lastRun)            // a plain number is metres
        sum += ScaleWhole(lastRun, std::strspn(lastRun, "0123456789"), MetreScale);
    return true;
}

// Length of the decimal number at the start of a text: blanks, sign, digits
// with an optional point and an optional exponent; 0 when there is none.
size_t DecimalLength(const char* text) {
    size_t i = std::strspn(text, " \t\n\v\f\r");
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = std::strspn(text + i, "0123456789");
    i += digits;
    if (text[i] == '.') {
        size_t fraction = std::strspn(text + i + 1, "0123456789");
        if (digits + fraction > 0) i += 1 + fraction;
        digits += fraction;
    }
    if (digits == 0) return 0;
    if (text[i] == 'e' || text[i] == 'E') {
        size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-') ++j;
        size_t exponent = std::strspn(text + j, "0123456789");
        if (exponent > 0) i = j + exponent;
    }
    return i;
}


// Why an encoder refused its text; the Write functions word the message.
enum class Refusal { None, TooLong, Format, TooLarge, Unit };

// Encodes a latitude into `out`; the byte count, or -1 with the refusal.
int EncodeLatitude(const char* text, const char* unit, uint8_t* out, Refusal& refusal) {
    refusal = Refusal::None;
    long double value = 0;
    bool south = false;
    const UnitCode* code = FindUnit(LatUnits, unit);
    if (TooLong(text))
        refusal = Refusal::TooLong;
    else if (!ScanPosition(text, 'N', 'S', value, south))
        refusal = Refusal::Format;
    else if (value > LatLimit)
        refusal = Refusal::TooLarge;
    else if (!code)
        refusal = Refusal::Unit;
    if (refusal != Refusal::None) return -1;
    if (south) value = -value;
    long double scaled = value * static_cast<long double>(code->scale);
    return StoreField(FieldValue(LowBits32(scaled), 0), *code, out);
}

// Encodes a longitude as degrees east; 360 degrees east is all ones.
int EncodeLongitude(const char* text, const char* unit, uint8_t* out, Refusal& refusal) {
    refusal = Refusal::None;
    long double value = 0;
    bool west = false;
    const UnitCode* code = FindUnit(LonUnits, unit);
    if (TooLong(text))
        refusal = Refusal::TooLong;
    else if (!ScanPosition(text, 'E', 'W', value, west))
        refusal = Refusal::Format;
    else if (value > LonLimit)
        refusal = Refusal::TooLarge;
    else if (!code)
        refusal = Refusal::Unit;
    if (refusal != Refusal::None) return -1;
    long double east = west ? LonLimit - value : value;
    uint64_t field = east == LonLimit ? FieldValue(0xFFFFFFFFu, 0xFFFF)
                                      : FieldValue(LowBits32(east * LonScale), 0);
    return StoreField(field, *code, out);
}

// Encodes an altitude of metre and foot components.
int EncodeAltitude(const char* text, const char* unit, uint8_t* out, Refusal& refusal) {
    refusal = Refusal::None;
    uint32_t sum = 0;
    const UnitCode* code = FindUnit(AltUnits, unit);
    if (TooLong(text))
        refusal = Refusal::TooLong;
    else if (!ScanAltitude(text, sum))
        refusal = Refusal::Format;
    else if (!code)
        refusal = Refusal::Unit;
    if (refusal != Refusal::None) return -1;
    return StoreField(FieldValue(sum, 0), *code, out);
}

// Encodes an angle; `outOfRange` tells a negative value or one above a turn,
// which is stored all the same.
int EncodeAngle(const char* text, uint8_t* out, bool& outOfRange) {
    outOfRange = false;
    if (TooLong(text)) return -1;
    long double scaled = ReadDecimal(text) * AngleScale;
    uint32_t value = LowBits32(scaled);
    // Beyond 32 bits the value's low bits would not show it, so the product
    // itself is compared: its whole part is below 0 from -1 down, and above
    // the limit from the limit plus 1 up.
    outOfRange = scaled <= -1 || scaled >= static_cast<long double>(AngleLimit) + 1;
    return StoreField(FieldValue(value, 0), rec::AngleUnit, out);
}

}  // namespace

int EncodeLat(const char* text, const char* unit, uint8_t* out) {
    Refusal refusal;
    return EncodeLatitude(text, unit, out, refusal);
}

int EncodeLon(const char* text, const char* unit, uint8_t* out) {
    Refusal refusal;
    return EncodeLongitude(text, unit, out, refusal);
}

int EncodeAlt(const char* text, const char* unit, uint8_t* out) {
    Refusal refusal;
    return EncodeAltitude(text, unit, out, refusal);
}

int EncodeDeg(const char* text, uint8_t* out) {
    bool outOfRange;
    return EncodeAngle(text, out, outOfRange);
}

// Writes a latitude, e.g. 47d36m12.5sN, as the field of a unit code.
int WriteLat(const char* text, const char* unit) {
    uint8_t bytes[EncodedFieldSize];
    Refusal refusal;
    int length = EncodeLatitude(text, unit, bytes, refusal);
    switch (refusal) {
        case Refusal::TooLong: FatalError("Too Long Lat. Unit %s", text); return -1;
        case Refusal::Format: FatalError("Unknown Lat. format %s", text); return -1;
        case Refusal::TooLarge: FatalError("Lat. value too large %s", text); return -1;
        case Refusal::Unit: FatalError("WriteLat internal error %s", text); return -1;
        case Refusal::None: break;
    }
    CheckPositionText(text, 'N', 'S');
    PutBytes(bytes, static_cast<size_t>(length));
    return length;
}

// Writes a longitude, e.g. 122d30mW, as degrees east in the field of a unit
// code.
int WriteLon(const char* text, const char* unit) {
    uint8_t bytes[EncodedFieldSize];
    Refusal refusal;
    int length = EncodeLongitude(text, unit, bytes, refusal);
    switch (refusal) {
        case Refusal::TooLong: FatalError("Too Long Lon. Unit %s", text); return -1;
        case Refusal::Format: FatalError("Unknown Lon. format %s", text); return -1;
        case Refusal::TooLarge: FatalError("Lon. value too large %s", text); return -1;
        case Refusal::Unit: FatalError("WriteLon internal error %s", text); return -1;
        case Refusal::None: break;
    }
    CheckPositionText(text, 'E', 'W');
    PutBytes(bytes, static_cast<size_t>(length));
    return length;
}

// Writes an altitude, e.g. 120m or 400f, as the field of a unit code.
// Errors here are not fatal.
int WriteAlt(const char* text, const char* unit) {
    uint8_t bytes[EncodedFieldSize];
    Refusal refusal;
    int length = EncodeAltitude(text, unit, bytes, refusal);
    switch (refusal) {
        case Refusal::TooLong: LineError("Too Long Lon. Unit %s", text); return -1;
        case Refusal::Format: LineError("Unknown Alt. format %s", text); return -1;
        case Refusal::TooLarge:         // altitudes have no upper limit
        case Refusal::Unit: LineError("WriteLon internal error %s", text); return -1;
        case Refusal::None: break;
    }
    PutBytes(bytes, static_cast<size_t>(length));
    return length;
}

// Writes an angle in degrees as 2 bytes, one turn close to 65536; a value
// out of that range is reported but written all the same.
int WriteDeg(const char* text) {
    uint8_t bytes[EncodedFieldSize];
    bool outOfRange;
    if (EncodeAngle(text, bytes, outOfRange) < 0) {
        LineError("Too Long Deg. Unit %s", text);
        return -1;
    }
    if (outOfRange) LineError("Too Large Degree value %s", text);
    PutBytes(bytes, 2);
    return 2;
}

// Read exactly where the digits allow, otherwise by the library.
long double ReadFraction(const char* number) {
    long double value = 0;
    if (ReadExactly<long double, 18>(number, number + std::strlen(number), value)) return value;
    return std::strtold(number, nullptr);
}

bool ReadShortDecimal(const char* p, const char* end, double& value) {
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (!ReadExactly<double, 15>(p, end, value)) return false;
    if (negative) value = -value;
    return true;
}

// Hexadecimal, infinity and NaN spellings are not numbers here. The common
// shape is read in one pass (plain_decimal.cpp); the rest by its length,
// then exactly or by the library.
double ReadDecimal(const char* text) {
    double value = 0;
    if (ReadPlainDecimal(text, value)) return value;
    size_t length = DecimalLength(text);
    if (length == 0 || length > static_cast<size_t>(EncoderTextLimit)) return 0;
    if (ReadShortDecimal(text + std::strspn(text, " \t\n\v\f\r"), text + length, value)) return value;
    char number[NumberSize] = {};
    std::memcpy(number, text, length);
    return std::strtod(number, nullptr);
}
