// The words of a line: the splitting of a source line into the Token slots and the
// conversions of words to numbers that the statement handlers read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "keyword_index.h"
#include "vistac.h"

namespace {

// Where the words of the line last split ended, for putting its text back
// together in buf: the line's start and end, and for each word the offset of
// its end and the byte (a blank or tab, or the end of the text) that the NUL
// ending it replaced.
char* SplitLineStart = nullptr;
char* SplitLineEnd = nullptr;
uint16_t WordEnd[MaxTokens];
char Separator[MaxTokens];

void BeginSplit(char* line, char* end) {
    SplitLineStart = line;
    SplitLineEnd = end;
}

// Makes [word, stop) slot `slot`, ending it in place.
void TakeWord(int slot, char* word, char* stop) {
    if (slot == 0) CommandHash = KeywordHash(word, static_cast<size_t>(stop - word));
    WordEnd[slot] = static_cast<uint16_t>(stop - SplitLineStart);
    Separator[slot] = *stop;
    Token[slot] = word;
    *stop = '\0';
}

// The 101st word: the line is refused, its first 100 words in the slots.
bool RefuseTooManyWords() {
    FatalError("Too many words");
    TokensFilled = MaxTokens;
    return false;
}

// The line had `used` words: the slots past them read as empty again.
bool EndSplit(int used) {
    if (used == 0) CommandHash = 0;
    for (int i = used; i < TokensFilled; ++i) Token[i] = "";   // the rest of the last line's words
    TokensFilled = used;
    return true;
}

// What a character is to the splitter: part of a word, a blank or tab
// between words, or the end of the line's text (a NUL, a carriage return,
// or the line feed or carriage return the line's bytes stop at).
enum CharKind : uint8_t { Letter, Blank, TextEnd };
constexpr auto Kinds = [] {
    std::array<CharKind, 256> kinds{};
    kinds[' '] = kinds['\t'] = Blank;
    kinds['\0'] = kinds['\r'] = kinds['\n'] = TextEnd;
    return kinds;
}();
CharKind KindOf(char c) { return Kinds[static_cast<uint8_t>(c)]; }
bool EndsText(char c) { return c == '\0' || c == '\r'; }

}  // namespace

// Splits [line, end) into the Token slots: words are runs between blanks and
// tabs, and a semicolon that starts a word starts a comment. The slots past
// the last word read as empty. The byte at `end` is the line feed or the
// carriage return the line's bytes stop at, so it ends every scan.
bool SplitTokens(char* line, char* end) {
    BeginSplit(line, end);
    int used = 0;
    char* p = line;
    for (;;) {
        while (KindOf(*p) == Blank) ++p;
        if (KindOf(*p) == TextEnd || *p == ';') break;   // ';' at a word's start: comment
        if (used == MaxTokens) return RefuseTooManyWords();
        char* word = p;
        while (KindOf(*p) == Letter) ++p;
        bool more = KindOf(*p) == Blank;
        TakeWord(used++, word, p);
        if (!more) break;
        ++p;
    }
    return EndSplit(used);
}

// Copies the line last split into buf, with the blanks and tabs that ended
// its words put back, up to the end of its text.
void FillLineBuffer() {
    size_t length = static_cast<size_t>(SplitLineEnd - SplitLineStart);
    std::memcpy(buf, SplitLineStart, length);
    for (int i = 0; i < TokensFilled; ++i)
        if (KindOf(Separator[i]) == Blank) buf[WordEnd[i]] = Separator[i];
    buf[length] = '\0';
    buf[std::find_if(buf, buf + length, EndsText) - buf] = '\0';
}

namespace {

// One pass over a word: white space, a sign, digits, as the standard
// text-to-integer conversion reads them. The value for the warnings is
// summed only for them.
template <bool ForWarnings>
DecimalWord ReadDecimalWord(const char* word) {
    const char* p = word;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    const char* digits = p;
    uint32_t low = 0;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        low = low * 10 + static_cast<uint32_t>(*p - '0');
        if constexpr (ForWarnings) value = std::min<int64_t>(value * 10 + (*p - '0'), int64_t{1} << 40);
    }
    if (negative) low = 0u - low, value = -value;
    return {low, value, p != digits, *p == '\0'};
}

// The same with -W, which reports a word that does not fit `bits` bits or
// is not all digits; kept apart, so that the common reading stays small.
[[gnu::noinline]] uint32_t ReadCheckedDecimal(const char* word, int bits) {
    DecimalWord read = ReadDecimalWord<true>(word);
    CheckDecimal(word, read, bits);
    return read.low;
}

// The low 32 bits of a decimal word.
uint32_t ReadDecimalBits(const char* word, int bits) {
    if (Options.warnings) return ReadCheckedDecimal(word, bits);
    return ReadDecimalWord<false>(word).low;
}

}  // namespace

int32_t DecValue(const char* word) { return static_cast<int32_t>(ReadDecimalBits(word, 32)); }
int16_t Dec16(const char* word) { return static_cast<int16_t>(ReadDecimalBits(word, 16)); }
uint8_t Dec8(const char* word) { return static_cast<uint8_t>(ReadDecimalBits(word, 8)); }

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
