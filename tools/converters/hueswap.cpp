// HUESWAP: converts a palette between the simulator's 768-byte raw palette
// and JASC-PAL text. The input's length picks the direction: exactly 768
// bytes is a raw palette and becomes text; anything else is read as text and
// becomes a raw palette. The target is written only when the source passed
// its checks, and replaces an existing target only once it is whole.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "safe_files.h"
#include "tool_files.h"
#include "vistac.h"

// The line buffer and the line counter, as the compiler has them.
char buf[LineSize];
int32_t LineNum;

namespace {

using ToolFiles::PaletteColours;
using ToolFiles::RawPaletteSize;
constexpr int HeaderLines = 3;          // JASC-PAL, 0100, colour count
constexpr size_t ReadBlock = size_t{1} << 16;
constexpr long MaxTextSize = long{1} << 20;   // 1 MiB, far above any palette; bounds the reading
const char JascHeader[] = "JASC-PAL\r\n0100\r\n256\r\n";

uint8_t Pal1[RawPaletteSize];           // the raw palette read
uint8_t Pal[RawPaletteSize];            // the raw palette built from text
uint8_t r, g, b;                        // last colour scanned; kept per line
long j;                                 // colour lines read
bool LineCut;                           // the current line was cut at buf's end

// Appends a component, 0 to 255, in decimal without leading zeros.
void AppendComponent(std::string& text, uint8_t value) {
    if (value >= 100) text += static_cast<char>('0' + value / 100);
    if (value >= 10) text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
}

// Writes the raw palette as JASC-PAL text, "r g b" and CR LF per colour, all
// in one write; a failed write shows when the target is committed. The
// digits are made here: formatting them took four fifths of a run.
void WriteText(std::FILE* ofile) {
    std::string text = JascHeader;
    text.reserve(text.size() + PaletteColours * 13);
    for (int n = 0; n < PaletteColours; ++n) {
        AppendComponent(text, Pal1[3 * n]);
        text += ' ';
        AppendComponent(text, Pal1[3 * n + 1]);
        text += ' ';
        AppendComponent(text, Pal1[3 * n + 2]);
        text += "\r\n";
    }
    std::fwrite(text.data(), 1, text.size(), ofile);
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
    if (j < PaletteColours) {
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
        ToolFiles::Say(ToolFiles::Tone::Warning, "\rLine %ld : Line too long, cut at %d characters\r\n", static_cast<long>(LineNum),
                    LineSize - 1);
    }
}

// Says that the source is too long to be a text palette.
void ReportTooLong(const char* source) {
    ToolFiles::Say(ToolFiles::Tone::Error, "\n%s Read Error : larger than 1 MiB, not a palette.", source);
}

// Reads the JASC-PAL text in blocks into Pal; a last line without a line feed
// is not scanned. False (with the message) on a read error or when the text
// grew past MaxTextSize since its length was taken.
bool ReadText(std::FILE* ifile1, const char* source) {
    LineNum = 1;
    j = 0;
    r = g = b = 0;
    LineCut = false;
    int i = 0;
    std::vector<char> block(ReadBlock);
    long total = 0;
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), ifile1)) > 0) {
        total += static_cast<long>(got);
        if (total > MaxTextSize) break;     // grown since its length was taken
        for (size_t k = 0; k < got; ++k) TakeCharacter(block[k], i);
    }
    if (std::ferror(ifile1)) {
        int error = errno;
        ToolFiles::Say(ToolFiles::Tone::Error, "\r\n%s Read Error.", source);
        ToolFiles::SayReason(error);
        return false;
    }
    if (total > MaxTextSize) {
        ReportTooLong(source);
        return false;
    }
    return true;
}

// Refuses a source longer than MaxTextSize before the target is created: no
// palette is that long.
bool CheckSource(std::FILE* const* ifiles, const char* const* names) {
    if (ToolFiles::FileLength(ifiles[0]) <= MaxTextSize) return true;
    ReportTooLong(names[0]);
    return false;
}

// Converts the raw palette source to text in the target.
ToolFiles::Ending RawToText(std::FILE* ifile1, std::FILE* ofile, const char* source) {
    if (!ToolFiles::ReadWhole(ifile1, 0, Pal1, sizeof Pal1, source)) return ToolFiles::Ending::Failed;
    WriteText(ofile);
    return ToolFiles::Ending::Complete;
}

// Converts the text source to a raw palette in the target; the palette is
// written even when the source did not hold exactly 256 colour lines.
ToolFiles::Ending TextToRaw(std::FILE* ifile1, std::FILE* ofile, const char* source) {
    if (!ReadText(ifile1, source)) return ToolFiles::Ending::Failed;
    bool complete = j == PaletteColours;
    if (!complete) ToolFiles::Say(ToolFiles::Tone::Error, "\rUnexpected EOF");
    std::fwrite(Pal, 1, sizeof Pal, ofile);   // written whatever the count
    return complete ? ToolFiles::Ending::Complete : ToolFiles::Ending::Reported;
}

// Converts the checked source to the open target in the direction that its
// length picks.
ToolFiles::Ending Convert(std::FILE* const* ifiles, std::FILE* ofile, const char* const* names) {
    if (ToolFiles::FileLength(ifiles[0]) == RawPaletteSize) return RawToText(ifiles[0], ofile, names[0]);
    return TextToRaw(ifiles[0], ofile, names[0]);
}

// Checks the source, then converts it into the target; returns the exit status.
int RunHueswap(const char* source, const char* target) {
    const char* names[] = {source, target};
    return ToolFiles::RunConverter(names, 1, CheckSource, Convert);
}

}  // namespace

#ifndef VISTAC_TOOL_NO_MAIN  // the fuzzers call the converter themselves
int main(int argc, char** argv) {
    SafeFiles::InstallSignalHandlers();
    static const ToolFiles::Program program = {
        "hueswap", "\r\nUsage: HUESWAP <source> <target>",
        "Usage: hueswap [options] <source> <target>\n"
        "\n"
        "Converts a palette between the simulator's 768-byte raw form and JASC-PAL\n"
        "text. A source of exactly 768 bytes is raw and becomes text; any other\n"
        "source (at most 1 MiB) is text and becomes a raw palette. The target is\n"
        "replaced only once it has been written whole.\n"
        "\n",
        "Exit status: 0 when the target was written and no error was reported\n"
        "(a text without exactly 256 colour lines is one); 1 otherwise.\n",
        2};
    return ToolFiles::RunCommandLine(argc, argv, program, [](const char* const* names) {
        return RunHueswap(names[0], names[1]);
    });
}
#endif
