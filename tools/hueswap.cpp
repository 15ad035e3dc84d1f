// HUESWAP: converts a palette between the simulator's 768-byte raw palette
// and JASC-PAL text. The input's length picks the direction: exactly 768
// bytes is a raw palette and becomes text; anything else is read as text and
// becomes a raw palette.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tool_files.h"
#include "vistac.h"

// The line buffer and the line counter, as the compiler has them.
char buf[LineSize];
int32_t LineNum;

namespace {

constexpr long RawPaletteSize = 768;    // 256 colours of red, green, blue
constexpr int Colours = 256;
constexpr int HeaderLines = 3;          // JASC-PAL, 0100, colour count
constexpr size_t ReadBlock = size_t{1} << 16;
const char JascHeader[] = "JASC-PAL\r\n0100\r\n256\r\n";

uint8_t Pal1[RawPaletteSize];           // the raw palette read
uint8_t Pal[RawPaletteSize];            // the raw palette built from text
uint8_t r, g, b;                        // last colour scanned; kept per line
long j;                                 // colour lines read
bool LineCut;                           // the current line was cut at buf's end

// Writes the raw palette as JASC-PAL text, all in one write.
bool WriteText(std::FILE* ofile) {
    std::string text = JascHeader;
    char line[16];
    for (int n = 0; n < Colours; ++n) {
        std::snprintf(line, sizeof line, "%d %d %d\r\n", Pal1[3 * n], Pal1[3 * n + 1], Pal1[3 * n + 2]);
        text += line;
    }
    return std::fwrite(text.data(), 1, text.size(), ofile) == text.size();
}

// Reads one "%d" number at p (white space, a sign, digits) and keeps its low
// 8 bits, as a 16-bit value would; false when no digits follow.
bool ScanNumber(const char*& p, uint8_t& value) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = (*p == '-');
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    unsigned number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) number = (number * 10 + unsigned(*p - '0')) & 0xFF;
    value = static_cast<uint8_t>(negative ? 0u - number : number);
    return true;
}

// Scans buf as "%d %d %d" into r, g, b and stores them as colour j; numbers
// that the line does not hold keep their values from the line before.
void ScanColourLine() {
    const char* p = buf;
    if (ScanNumber(p, r) && ScanNumber(p, g)) ScanNumber(p, b);
    if (j < Colours) {
        Pal[3 * j] = r;
        Pal[3 * j + 1] = g;
        Pal[3 * j + 2] = b;
    }
    j += 1;                             // lines past 256 count, unstored
}

// Ends the line in buf at a line feed; lines after the header are colours.
void EndLine(int& i) {
    buf[i] = '\0';
    if (LineNum > HeaderLines) ScanColourLine();
    i = 0;
    LineCut = false;
    if (LineNum < INT32_MAX) LineNum += 1;
}

// Takes one character of the text into buf; carriage returns are dropped and
// characters past the 999th of a line are cut off.
void TakeCharacter(char c, int& i) {
    if (c == '\n') {
        EndLine(i);
    } else if (c == '\r') {
        buf[i] = '\0';
    } else if (i < LineSize - 1) {
        buf[i++] = c;
    } else if (!LineCut) {
        LineCut = true;
        std::printf("\rLine %ld : Line too long, cut at %d characters\r\n", static_cast<long>(LineNum),
                    LineSize - 1);
    }
}

// Reads the JASC-PAL text in blocks into Pal; a last line without a line feed
// is not scanned. False on a read error.
bool ReadText(std::FILE* ifile1) {
    LineNum = 1;
    j = 0;
    r = g = b = 0;
    LineCut = false;
    int i = 0;
    std::vector<char> block(ReadBlock);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), ifile1)) > 0)
        for (size_t k = 0; k < got; ++k) TakeCharacter(block[k], i);
    return std::ferror(ifile1) == 0;
}

// Converts the open source to the open target; returns the exit status.
int Convert(std::FILE* ifile1, std::FILE* ofile, const char* source, const char* target) {
    int status = 0;
    if (ToolFiles::FileLength(ifile1) == RawPaletteSize) {
        if (std::fread(Pal1, 1, sizeof Pal1, ifile1) != sizeof Pal1) {
            std::printf("\r\n%s Read Error.", source);
            status = 1;
        } else if (!WriteText(ofile)) {
            status = 1;                 // reported when the target is closed
        }
    } else if (!ReadText(ifile1)) {
        std::printf("\r\n%s Read Error.", source);
        status = 1;
    } else {
        if (j != Colours) {
            std::printf("\rUnexpected EOF");
            status = 1;
        }
        std::fwrite(Pal, 1, sizeof Pal, ofile);   // written whatever the count
    }
    std::fclose(ifile1);
    if (!ToolFiles::CloseTarget(ofile, target)) status = 1;
    return status;
}

// Opens the files and converts; returns the exit status.
int RunHueswap(const char* source, const char* target) {
    return ToolFiles::RunConverter(source, target, Convert);
}

}  // namespace

#ifndef VISTAC_TOOL_NO_MAIN  // the fuzzers call the converter themselves
int main(int argc, char** argv) {
    int status = 1;
    if (argc < 3)
        std::printf("\r\nUsage: HUESWAP <source> <target>");
    else
        status = RunHueswap(argv[1], argv[2]);
    std::fflush(stdout);
    return status;
}
#endif
