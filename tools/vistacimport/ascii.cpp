// Text of the CSV files in ASCII, for the source's comments and names: the
// Latin letters with marks lose their marks, a few punctuation marks get
// their plain form, anything else becomes '?'.
#include <cstdint>

#include "vistacimport.h"

namespace vimport {

namespace {

// U+00C0 to U+00FF.
constexpr const char* Latin1[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y",
};
// U+0100 to U+017F, one letter each.
constexpr char ExtendedA[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof ExtendedA == 129);

// The plain form of a code point beyond U+007F.
std::string_view PlainOf(uint32_t code) {
    if (code >= 0xC0 && code <= 0xFF) return Latin1[code - 0xC0];
    if (code >= 0x100 && code <= 0x17F) return {ExtendedA + (code - 0x100), 1};
    switch (code) {
        case 0xA0: return " ";
        case 0x2018: case 0x2019: case 0x2032: return "'";
        case 0x201C: case 0x201D: return "\"";
        case 0x2010: case 0x2011: case 0x2013: case 0x2014: return "-";
        default: return "?";
    }
}

// The code point of the UTF-8 sequence at `at` and its length; length 1
// and no code point for a byte that begins none.
uint32_t DecodeAt(std::string_view text, size_t at, size_t& length) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = byte(at);
    length = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        length = 1;
        return 0;
    }
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) >> 6) != 2) {
            length = 1;
            return 0;
        }
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    return code;
}

}  // namespace

std::string Ascii(std::string_view utf8, size_t limit) {
    std::string out;
    for (size_t at = 0; at < utf8.size() && out.size() < limit;) {
        auto c = static_cast<unsigned char>(utf8[at]);
        if (c < 0x80) {
            out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
            ++at;
            continue;
        }
        size_t length = 1;
        uint32_t code = DecodeAt(utf8, at, length);
        out.append(code ? PlainOf(code) : "?");
        at += length;
    }
    if (out.size() > limit) out.resize(limit);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace vimport
