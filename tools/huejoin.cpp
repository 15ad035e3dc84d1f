// HUEJOIN: merges two raw palettes into a third. Colour by colour, the first
// palette's entry wins where all three of its components are non-zero; the
// second palette's entry fills every other place.
#include <cstdint>
#include <cstdio>

#include "tool_files.h"

namespace {

constexpr long RawPaletteSize = 768;    // 256 colours of red, green, blue
constexpr int Colours = 256;

uint8_t Pal1[RawPaletteSize];           // first source
uint8_t Pal2[RawPaletteSize];           // second source
uint8_t Pal[RawPaletteSize];            // the merged palette

// True when the open file is 768 bytes long; otherwise says it is no palette.
bool IsRawPalette(std::FILE* file, const char* name) {
    if (ToolFiles::FileLength(file) == RawPaletteSize) return true;
    std::printf("\n%s : Error.  Not an FS5 PAL", name);
    return false;
}

// Reads a whole raw palette in one read; false (with the message) when short.
bool ReadPalette(std::FILE* file, uint8_t* palette, const char* name) {
    if (std::fread(palette, 1, RawPaletteSize, file) == RawPaletteSize) return true;
    std::printf("\r\n%s Read Error.", name);
    return false;
}

// Builds Pal: entry j of Pal1 where none of its components is 0, else Pal2's.
void MergePalettes() {
    for (int j = 0; j < Colours; ++j) {
        const uint8_t* entry = Pal2 + 3 * j;
        if (Pal1[3 * j] != 0 && Pal1[3 * j + 1] != 0 && Pal1[3 * j + 2] != 0) entry = Pal1 + 3 * j;
        Pal[3 * j] = entry[0];
        Pal[3 * j + 1] = entry[1];
        Pal[3 * j + 2] = entry[2];
    }
}

// Checks and reads both sources, then merges them into the target; returns
// the exit status. A refused source leaves the target empty.
int Merge(std::FILE* ifile1, std::FILE* ifile2, std::FILE* ofile, const char* const* names) {
    bool ok = IsRawPalette(ifile1, names[0]) && IsRawPalette(ifile2, names[1]) &&
              ReadPalette(ifile1, Pal1, names[0]) && ReadPalette(ifile2, Pal2, names[1]);
    std::fclose(ifile1);
    std::fclose(ifile2);
    if (ok) {
        MergePalettes();
        std::fwrite(Pal, 1, sizeof Pal, ofile);
    }
    if (!ToolFiles::CloseTarget(ofile, names[2])) ok = false;
    return ok ? 0 : 1;
}

// Opens the three files (first source, second source, target) and merges;
// returns the exit status.
int RunHuejoin(const char* const* names) {
    std::FILE* ifiles[2] = {};
    std::FILE* ofile = nullptr;
    if (!ToolFiles::OpenFiles(names, 2, ifiles, ofile)) return 1;
    return Merge(ifiles[0], ifiles[1], ofile, names);
}

}  // namespace

#ifndef VISTAC_TOOL_NO_MAIN  // the fuzzers call the converter themselves
int main(int argc, char** argv) {
    int status = 1;
    if (argc < 4)
        std::printf("\r\nUsage: HUEJOIN <source1> <source2> <target>");
    else
        status = RunHuejoin(argv + 1);
    std::fflush(stdout);
    return status;
}
#endif
