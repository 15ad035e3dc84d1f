// The words of a line: the splitting of buf into the Token slots and the
// conversions of words to numbers that the statement handlers read.
#include <cstdint>

#include "vistac.h"

// Splits buf into the Token slots: words are runs between blanks and tabs,
// and a semicolon that starts a word starts a comment.
bool SplitTokens() {
    int used = 0;
    const char* p = buf;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0' || *p == ';') break;   // ';' at a word's start: comment
        if (used == MaxTokens) {
            FatalError("Too many words");
            TokensFilled = MaxTokens;
            return false;
        }
        char* word = Token[used++];        // a word fits: it is part of buf
        while (*p != '\0' && *p != ' ' && *p != '\t') *word++ = *p++;
        *word = '\0';
    }
    for (int i = used; i < TokensFilled; ++i) Token[i][0] = '\0';   // the rest of the last line's words
    TokensFilled = used;
    return true;
}

namespace {

// Reads a decimal number as the standard text-to-integer conversion does
// (white space, a sign, digits), keeping the low 32 bits.
int32_t ReadDec(const char* word) {
    while (*word == ' ' || (*word >= '\t' && *word <= '\r')) ++word;
    bool negative = false;
    if (*word == '+' || *word == '-') negative = (*word++ == '-');
    uint32_t value = 0;
    for (; *word >= '0' && *word <= '9'; ++word) value = value * 10 + static_cast<uint32_t>(*word - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t DecValue(const char* word) {
    if (Options.warnings) CheckDecimal(word, 32);
    return ReadDec(word);
}

int16_t Dec16(const char* word) {
    if (Options.warnings) CheckDecimal(word, 16);
    return static_cast<int16_t>(ReadDec(word));
}

uint8_t Dec8(const char* word) {
    if (Options.warnings) CheckDecimal(word, 8);
    return static_cast<uint8_t>(ReadDec(word));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number as the "%x" conversion of formatted input does:
// white space, a sign, an optional 0x, hexadecimal digits; a value beyond 64
// bits is all ones, and the low 32 bits are kept. 0 when there is no number.
uint32_t HexValue(const char* word) {
    while (*word == ' ' || (*word >= '\t' && *word <= '\r')) ++word;
    bool negative = false;
    if (*word == '+' || *word == '-') negative = (*word++ == '-');
    bool digits = false;
    if (*word == '0') {
        digits = true;
        ++word;
        if (*word == 'x' || *word == 'X') ++word;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (;; ++word) {
        int digit = HexDigit(*word);
        if (digit < 0) break;
        digits = true;
        if (value >> 60) overflow = true;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    if (!digits) return 0;
    if (overflow) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(negative ? 0 - value : value);
}
