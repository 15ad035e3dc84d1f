// The driver: command line, files, banner, the line loop, the splitting of a
// line into words and the conversions of words to numbers.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "vistac.h"

const char BannerText[] =
    "\r\nCompiled Using VISTAC Ver. 1.0c\r\n"
    "Scenery compiler for FS5 scenery authors\r\n";

namespace {

constexpr size_t ReadBlock = size_t{1} << 16;

// Reads the source in blocks and hands out one character at a time.
class SourceReader {
public:
    explicit SourceReader(std::FILE* file) : file_(file), block_(ReadBlock) {}

    // The next character, or EOF at the end of the file or on a read error.
    int Next() {
        if (next_ == filled_) {
            filled_ = std::fread(block_.data(), 1, block_.size(), file_);
            next_ = 0;
            if (filled_ == 0) return EOF;
        }
        return static_cast<unsigned char>(block_[next_++]);
    }

private:
    std::FILE* file_;
    std::vector<char> block_;
    size_t next_ = 0;
    size_t filled_ = 0;
};

// True when the target would overwrite the source (same file by any name).
bool SameFile(const char* source, const char* target) {
    std::error_code error;
    return std::filesystem::equivalent(source, target, error) && !error;
}

// Reads and compiles every line of the source; a line feed ends a line.
void CompileSource(SourceReader& source) {
    int length = 0;
    while (Fail != 1) {
        int c = source.Next();
        if (c == EOF) break;               // an unterminated last line is dropped
        if (c == '\n') {
            buf[length] = '\0';
            if (SplitTokens()) CompileLine();
            LineNum += 1;
            length = 0;
        } else if (length == LineSize - 1) {
            FatalError("Line too long");   // nothing past buf is stored
        } else {
            buf[length++] = (c == '\r') ? '\0' : static_cast<char>(c);
        }
    }
}

// Compiles source into target; returns the exit status.
int Compile(const char* source, const char* target) {
    ResetCompiler();
    std::FILE* in = std::fopen(source, "rb");
    if (!in) {
        Say("\n%s Not Found.", source);
        return 1;
    }
    if (SameFile(source, target)) {
        std::fclose(in);
        Say("\n%s Creation Error : same file as the source.", target);
        return 1;
    }
    if (!OpenOutput(target)) {
        std::fclose(in);
        Say("\n%s Creation Error.", target);
        return 1;
    }
    static const uint8_t header[128] = {};
    PutBytes(header, sizeof header);
    LineNum = 1;
    AbsPtr = 128;
    PutBytes(BannerText, sizeof BannerText - 1);
    AbsPtr += static_cast<int32_t>(sizeof BannerText - 1);

    SourceReader reader(in);
    CompileSource(reader);
    std::fclose(in);

    int status = 0;
    if (Fail == 1) {
        Say("\rFatal Error Compiler Stop!");
        status = 1;
    } else if (SecNum != -1) {
        Say("\rUnexpected EOF Stop");
        status = 1;
    } else {
        Say("\rNormal Compiler Stop");
    }
    if (!CloseOutput()) {
        Say("\r\n%s Write Error.", target);
        status = 1;
    }
    return status;
}

}  // namespace

int RunVistac(int argc, const char* const* argv) {
    if (argc < 3) {
        Say("\r\nUsage: VISTAC <source> <target>");
        return 1;
    }
    int status = Compile(argv[1], argv[2]);
    std::fflush(stdout);
    return status;
}

CompileResult CompileFile(const std::string& source, const std::string& target) {
    CompileResult result;
    ConsoleSink = &result.console;
    result.status = Compile(source.c_str(), target.c_str());
    ConsoleSink = nullptr;
    return result;
}

// Splits buf into the Token slots: words are runs between blanks and tabs,
// and a semicolon that starts a word starts a comment.
bool SplitTokens() {
    for (auto& slot : Token) slot[0] = '\0';
    int slot = 0;
    int count = 0;
    for (const char* p = buf; *p; ++p) {
        char c = *p;
        if (c == ' ' || c == '\t') {
            if (count > 0) {
                slot += 1;
                count = 0;
            }
            continue;
        }
        if (c == ';' && count == 0) break;
        if (slot == MaxTokens) {
            FatalError("Too many words");
            return false;
        }
        Token[slot][count++] = c;          // a word fits: it is part of buf
        Token[slot][count] = '\0';
    }
    return true;
}

bool IsEmpty(const char* word) { return word[0] == '\0'; }

bool Same(const char* word, const char* keyword) { return std::strcmp(word, keyword) == 0; }

// Reads a decimal number as the standard text-to-integer conversion does
// (blanks and tabs, a sign, digits), keeping the low 32 bits.
int32_t DecValue(const char* word) {
    while (*word == ' ' || *word == '\t') ++word;
    bool negative = false;
    if (*word == '+' || *word == '-') negative = (*word++ == '-');
    uint32_t value = 0;
    for (; *word >= '0' && *word <= '9'; ++word) value = value * 10 + static_cast<uint32_t>(*word - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int16_t Dec16(const char* word) { return static_cast<int16_t>(DecValue(word)); }

// Reads a hexadecimal number with the "%x" conversion; 0 when there is none.
uint32_t HexValue(const char* word) {
    unsigned int value = 0;
    if (std::sscanf(word, "%x", &value) != 1) value = 0;
    return value;
}
