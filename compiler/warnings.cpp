// Likely mistakes that compile all the same: the one table of their texts,
// and the checks that statements call. Nothing here changes a byte of the
// scenery file; with -W the checks report, without it they are skipped.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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
