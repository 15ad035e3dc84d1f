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
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vistac.h"
#include "scenery_reader.h"

namespace reader {

namespace {

constexpr double AngleLimit = 360.005;              // above: the encoder warns
constexpr int MaxSecondDecimals = 9;
constexpr int MaxAngleDecimals = 10;
constexpr int MaxFeetDigit = 9;                     // feet components tried: 1f to 9f
// Field units that a candidate may lie off the values its field stands for
// and still be tried: a text that gives the field lies within them, so the
// encoder need only be asked about candidates this close.
constexpr long double CandidateSlack = 2;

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

// Appends a number with at least `digits` digits, zeros in front.
void AppendDigits(std::string& text, uint64_t value, int digits) {
    char number[24];
    char* end = std::to_chars(number, number + sizeof number, value).ptr;
    auto length = static_cast<int>(end - number);
    if (length < digits) text.append(static_cast<size_t>(digits - length), '0');
    text.append(number, static_cast<size_t>(end - number));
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
    std::string text;
    AppendDigits(text, degrees, 1);
    text += 'd';
    if (full || minutes != 0 || seconds != 0) {
        AppendDigits(text, minutes, full ? 2 : 1);
        text += 'm';
    }
    if (full || seconds != 0) {
        uint64_t scale = Power10(decimals);
        AppendDigits(text, seconds / scale, full ? 2 : 1);
        if (decimals > 0) {
            text += '.';
            AppendDigits(text, seconds % scale, decimals);
        }
        text += 's';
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
    std::string text;                   // the short text, once found

    std::string Text(bool full) const { return !found ? "" : full ? GridText(units, level, hemisphere, true) : text; }
};

// The coarsest grid position near `degrees` (a magnitude) whose text encodes
// to the field; the texts that give the field lie within `reach` degrees of it.
template <typename Encoder>
GridPosition FindPosition(long double degrees, long double reach, char hemisphere, Encoder encode,
                          const uint8_t* field, int width) {
    GridPosition position;
    position.hemisphere = hemisphere;
    if (!(degrees >= 0) || degrees > 400) return position;
    for (int level = 0; level <= 2 + MaxSecondDecimals; ++level) {
        auto perDegree = static_cast<long double>(UnitsPerDegree(level));
        long double scaled = degrees * perDegree;
        auto nearest = static_cast<uint64_t>(std::llround(scaled));
        for (int delta : {0, -1, 1}) {
            if (nearest == 0 && delta < 0) continue;
            uint64_t units = nearest + static_cast<uint64_t>(static_cast<int64_t>(delta));
            if (std::fabs(static_cast<long double>(units) / perDegree - degrees) > reach) continue;
            std::string text = GridText(units, level, hemisphere, false);
            if (EncodesTo(encode, text, field, width)) {
                position.text = std::move(text);
                position.found = true;
                position.units = units;
                position.level = level;
                return position;
            }
        }
    }
    return position;
}

// The altitude sum A (in 1/65536 metre) of a text, as the "Mu" field holds it.
uint32_t AltitudeSum(const std::string& text) {
    uint8_t bytes[EncodedFieldSize];
    if (EncodeAlt(text.c_str(), "Mu", bytes) != 4) return 0;
    return static_cast<uint32_t>(rec::AltSpan(bytes, "Mu").WholeLow());
}

// Metres followed by feet components, e.g. "120m5f"; "" parts are left out.
std::string AltitudeText(uint64_t metres, const std::string& feet) {
    std::string text = metres > 0 || feet.empty() ? std::to_string(metres) + "m" : "";
    return text + feet;
}

// The grid position of a latitude field; the candidates start from the
// middle of the values whose truncation gives the field.
GridPosition LatPosition(const uint8_t* field, const char* unit) {
    int width = FieldBytes(unit, false);
    rec::FieldSpan span = rec::LatSpan(field, unit);
    if (span.Fraction() != 0) return {};            // the compiler writes no fraction
    long double scale = span.scale;
    rec::Truncated values = span.Sources();
    long double degrees = (values.from + values.to) / 2 / scale;
    long double reach = ((values.to - values.from) / 2 + CandidateSlack) / scale;
    auto encode = [unit](const char* text, uint8_t* out) { return EncodeLat(text, unit, out); };
    return FindPosition(std::fabs(degrees), reach, degrees < 0 ? 'S' : 'N', encode, field, width);
}

// The grid position of a longitude field, east up to 180 degrees, else west;
// the candidates start from the middle of the whole parts it stands for.
GridPosition LonPosition(const uint8_t* field, const char* unit) {
    int width = FieldBytes(unit, false);
    rec::FieldSpan span = rec::LonSpan(field, unit);
    bool allOnes = span.value == (int64_t{1} << rec::ValueBits) - 1;   // 360 degrees east
    if (span.Fraction() != 0 && !allOnes) return {};
    long double scale = span.scale;
    auto low = static_cast<long double>(span.WholeLow());
    auto high = static_cast<long double>(span.WholeHigh());
    long double east = (low + high) / 2 / scale;
    if (east > 360) east = 360;
    long double reach = ((high - low) / 2 + CandidateSlack) / scale;
    auto encode = [unit](const char* text, uint8_t* out) { return EncodeLon(text, unit, out); };
    if (east <= 180) return FindPosition(east, reach, 'E', encode, field, width);
    return FindPosition(360 - east, reach, 'W', encode, field, width);
}

}  // namespace

// Bytes of a unit code's field: latitudes and longitudes, or altitudes.
int FieldBytes(const char* unit, bool altitude) {
    const rec::UnitCode* code = altitude ? rec::FindUnit(rec::AltUnits, unit) : rec::FindUnit(rec::LatUnits, unit);
    return code ? code->length : 4;
}

std::string LatText(const uint8_t* field, const char* unit, bool full) { return LatPosition(field, unit).Text(full); }

std::string LonText(const uint8_t* field, const char* unit, bool full) { return LonPosition(field, unit).Text(full); }

// Altitudes: whole metres, whole feet, or metres with small feet parts.
std::string AltText(const uint8_t* field, const char* unit) {
    int width = FieldBytes(unit, true);
    rec::FieldSpan span = rec::AltSpan(field, unit);
    if (span.beyond) return "";                      // the zero byte behind a "Du" field
    auto low = static_cast<uint64_t>(span.WholeLow());
    auto encode = [unit](const char* text, uint8_t* out) { return EncodeAlt(text, unit, out); };
    auto fits = [&](const std::string& text) { return EncodesTo(encode, text, field, width); };
    // Whole metres.
    uint64_t metres = (low + 0xFFFF) >> 16;
    if (metres <= 0xFFFF && fits(AltitudeText(metres, ""))) return AltitudeText(metres, "");
    // Whole feet.
    auto feet = static_cast<uint64_t>(static_cast<long double>(low) / static_cast<long double>(rec::FootScale));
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

// Angles: decimal degrees with as few decimals as give the bytes. The
// bytes stand for one whole angle unit, which a text that gives them lies
// within.
std::string DegText(const uint8_t* field) {
    rec::FieldSpan span = rec::AngleSpan(field);
    double middle = span.Middle<double>();
    auto half = static_cast<double>(span.WholeHigh() - span.WholeLow()) / 2;
    double reach = (half + static_cast<double>(CandidateSlack)) / span.scale;
    auto encode = [](const char* text, uint8_t* out) { return EncodeDeg(text, out); };
    for (int decimals = 0; decimals <= MaxAngleDecimals; ++decimals) {
        uint64_t scale = Power10(decimals);
        auto nearest = static_cast<uint64_t>(std::llround(middle * static_cast<double>(scale)));
        for (int delta : {0, -1, 1}) {
            if (nearest == 0 && delta < 0) continue;
            uint64_t units = nearest + static_cast<uint64_t>(static_cast<int64_t>(delta));
            double value = static_cast<double>(units) / static_cast<double>(scale);
            if (value >= AngleLimit || std::fabs(value - middle) > reach) continue;
            std::string text;
            AppendDigits(text, units / scale, 1);
            if (decimals > 0) {
                text += '.';
                AppendDigits(text, units % scale, decimals);
            }
            if (EncodesTo(encode, text, field, 2)) return text;
        }
    }
    return "";
}

// The scale of a reference point, as the compiler reads it back: the
// reciprocal in 16.16 fixed point, each part truncated to its low 16 bits.
std::string ScaleText(uint16_t fraction, uint16_t integer) {
    auto fits = [&](const char* text) {
        double scale = std::strtod(text, nullptr);
        if (std::isnan(scale) || scale == 0.0) return false;
        return EncodeScale(scale) == ScalePair{fraction, integer};
    };
    if (fraction != 0 && integer != 0) return "";    // one part is always 0
    if (fraction == 0 && integer == 0) return fits("131072") ? "131072" : "";
    rec::ScaleSpan span = rec::DecodeScale(fraction, integer);
    double upper = span.Largest();
    double middle = span.Middle();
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
    std::string name(reinterpret_cast<const char*>(field), rec::NameFieldDot);
    std::string extension(reinterpret_cast<const char*>(field) + rec::NameFieldExtension,
                          rec::NameFieldSize - rec::NameFieldExtension);
    name.erase(name.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    std::string word = name + "." + extension;
    if (extension.empty() && !name.empty()) word = name;
    // The word must be one word of a line, and give the field back.
    for (unsigned char c : word)
        if (c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n') return "";
    if (word[0] == ';') return "";
    char rebuilt[rec::NameFieldSize];
    EncodeNameField(word.c_str(), rebuilt);
    return std::memcmp(rebuilt, field, sizeof rebuilt) == 0 ? word : "";
}

// Bytes as "01 0A FF".
std::string HexBytes(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// A file offset as six or more hexadecimal digits into `out`; their number.
size_t FormatOffset(Offset offset, char* out) {
    static const char digits[] = "0123456789ABCDEF";
    int length = 6;
    while (length < 16 && offset >> (4 * length) != 0) ++length;
    for (int i = length; i-- > 0; offset >>= 4) out[i] = digits[offset & 15];
    return static_cast<size_t>(length);
}

// A file offset as six or more hexadecimal digits, appended.
void AppendOffset(std::string& out, Offset offset) {
    char text[MaxOffsetDigits];
    out.append(text, FormatOffset(offset, text));
}

// A file offset as six or more hexadecimal digits.
std::string OffsetText(Offset offset) {
    std::string text;
    AppendOffset(text, offset);
    return text;
}

// ---- Statements --------------------------------------------------------------

void Statement::Reset(Offset at) {
    offset = at;
    length = 0;
    keyword = {};
    closed = false;
    problem.clear();
    accepts = InIdle;
    enters = rec::KeepState;
    used = 0;
    words.clear();
    lines.clear();
    jumps.clear();
}

// Frees the buffers when a long list grew them past the usual size.
void Statement::Shrink() {
    constexpr size_t Usual = size_t{1} << 12;   // words of the longest record but lists
    if (words.capacity() <= Usual && chars.capacity() <= 8 * Usual && lines.capacity() <= Usual) return;
    std::string().swap(chars);
    used = 0;
    std::vector<Word>().swap(words);
    std::vector<Line>().swap(lines);
}

// A word of the current line; nothing when no text is wanted.
void Statement::AddWord(std::string_view label, std::string_view text, std::string_view shown, bool listingOnly) {
    if (!textWanted) return;
    if (!shownWanted) shown = {};
    char* at = Room(text.size() + shown.size());
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    if (!shown.empty()) std::memcpy(at + text.size(), shown.data(), shown.size());
    auto textEnd = static_cast<uint32_t>(used + text.size());
    auto end = static_cast<uint32_t>(textEnd + shown.size());
    words.push_back({label.data(), used, textEnd, end, static_cast<uint8_t>(label.size()), listingOnly, false});
    used = end;
}

// A number word, its digits written straight into the buffer.
void Statement::AddNumberWord(std::string_view label, long long value, int base, bool listingOnly) {
    if (!textWanted) return;
    constexpr size_t Digits = 24;
    char* at = Room(Digits);
    char* last = base == 10 ? std::to_chars(at, at + Digits, value).ptr
                            : std::to_chars(at, at + Digits, static_cast<unsigned long long>(value), base).ptr;
    auto end = static_cast<uint32_t>(used + (last - at));
    words.push_back({label.data(), used, end, end, static_cast<uint8_t>(label.size()), listingOnly, false});
    used = end;
}

// A word that the listing shows as `raw`, quoted.
void Statement::AddQuotedWord(std::string_view label, std::string_view text, std::string_view raw) {
    if (!textWanted) return;
    std::string shown;
    if (shownWanted) {
        shown = "\"";
        AppendQuoted(shown, raw);
        shown += '"';
    }
    AddWord(label, text, shown);
}

// A jump word: no text of its own, the listing shows `shown`.
void Statement::AddJumpWord(Offset target, bool unresolved, std::string_view shown) {
    if (!textWanted) return;
    jumps.push_back({static_cast<uint32_t>(words.size()), target, unresolved});
    AddWord("", "", shown);
    words.back().jump = true;
}

// Starts a continuation line; the words that follow belong to it.
void Statement::BeginLine(Offset at, bool standard) {
    if (textWanted) lines.push_back({at, static_cast<uint32_t>(words.size()), standard});
}

// The words of a line: from its first word to the next line's.
std::pair<size_t, size_t> Statement::LineWords(long line) const {
    size_t first = line < 0 ? 0 : lines[static_cast<size_t>(line)].firstWord;
    size_t next = static_cast<size_t>(line + 1);
    return {first, next < lines.size() ? lines[next].firstWord : words.size()};
}

// The jump of a jump word.
const Statement::Jump& Statement::JumpOf(size_t word) const {
    for (const Jump& jump : jumps)
        if (jump.word == word) return jump;
    return jumps.front();
}

// ---- Words -----------------------------------------------------------------------

// A decimal word.
void AddNumber(Statement& s, std::string_view label, long long value) { s.AddNumberWord(label, value); }

// A hexadecimal word, as "%x" reads it back.
void AddHex(Statement& s, std::string_view label, unsigned value) { s.AddNumberWord(label, value, 16); }

// The count of a list, shown in the listing only.
void AddCount(Statement& s, long long count) { s.AddNumberWord("count", count, 10, true); }

// Keeps the first reason why no statement writes a record.
void SetProblem(Statement& s, const std::string& problem) {
    if (s.problem.empty()) s.problem = problem;
}

namespace {

// Adds an encoded word; without a text the listing shows the bytes.
void AddEncoded(Statement& s, std::string_view label, const std::string& text, const std::string& shown,
                const uint8_t* field, int width) {
    if (!text.empty()) {
        s.AddWord(label, text, shown == text ? std::string_view() : std::string_view(shown));
        return;
    }
    std::string bytes = HexBytes(field, static_cast<size_t>(width));
    SetProblem(s, std::string(label) + " bytes " + bytes + " have no text");
    s.AddWord(label, "?", "?(" + bytes + ")");
}

}  // namespace

// A latitude word of a unit code.
void AddLat(Statement& s, std::string_view label, const Image& image, Offset at, const char* unit) {
    if (!s.textWanted) return;
    const uint8_t* field = image.Bytes(at);
    GridPosition position = LatPosition(field, unit);
    AddEncoded(s, label, position.text, s.shownWanted ? position.Text(true) : position.text, field,
               FieldBytes(unit, false));
}

// A longitude word of a unit code.
void AddLon(Statement& s, std::string_view label, const Image& image, Offset at, const char* unit) {
    if (!s.textWanted) return;
    const uint8_t* field = image.Bytes(at);
    GridPosition position = LonPosition(field, unit);
    AddEncoded(s, label, position.text, s.shownWanted ? position.Text(true) : position.text, field,
               FieldBytes(unit, false));
}

// An altitude word of a unit code.
void AddAlt(Statement& s, std::string_view label, const Image& image, Offset at, const char* unit) {
    if (!s.textWanted) return;
    const uint8_t* field = image.Bytes(at);
    std::string text = AltText(field, unit);
    AddEncoded(s, label, text, text, field, FieldBytes(unit, true));
}

// An angle word.
void AddDeg(Statement& s, std::string_view label, const Image& image, Offset at) {
    if (!s.textWanted) return;
    const uint8_t* field = image.Bytes(at);
    std::string text = DegText(field);
    AddEncoded(s, label, text, text, field, 2);
}

// A jump word: the target is the record start plus the distance.
void AddJump(Statement& s, Offset recordStart, uint16_t distance) {
    if (!s.textWanted) return;
    Offset target = recordStart + distance;
    if (distance == 0) {
        s.AddJumpWord(target, true, "-> none (distance 0)");
        return;
    }
    std::string shown;
    if (s.shownWanted) {
        shown = "-> ";
        AppendOffset(shown, target);
    }
    s.AddJumpWord(target, false, shown);
}

// Puts `text` into a word of the listing, appended: the bytes that are not
// printable as escapes.
void AppendQuoted(std::string& shown, std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    for (char byte : text) {
        auto c = static_cast<unsigned char>(byte);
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
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 15];
        }
    }
}

// The text quoted, as the listing shows a name or a description.
std::string QuotedText(const std::string& text) {
    std::string shown = "\"";
    AppendQuoted(shown, text);
    return shown + "\"";
}

}  // namespace reader
