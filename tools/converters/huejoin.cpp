// HUEJOIN: merges two raw palettes into a third. Colour by colour, the first
// palette's entry wins where all three of its components are non-zero; the
// second palette's entry fills every other place. Both sources are checked
// before the target is created, and the merged palette replaces an existing
// target only once it is whole.
#include <cstdint>
#include <cstdio>

#include "safe_files.h"
#include "tool_files.h"

namespace {

using ToolFiles::PaletteColours;
using ToolFiles::RawPaletteSize;

uint8_t Pal1[RawPaletteSize];           // first source
uint8_t Pal2[RawPaletteSize];           // second source
uint8_t Pal[RawPaletteSize];            // the merged palette

// True when the open file is 768 bytes long; otherwise says it is no palette.
bool IsRawPalette(std::FILE* file, const char* name) {
    if (ToolFiles::FileLength(file) == RawPaletteSize) return true;
    ToolFiles::Say(ToolFiles::Tone::Error, "\n%s : Error.  Not an FS5 PAL", name);
    return false;
}

// Builds Pal: entry j of Pal1 where none of its components is 0, else Pal2's.
void MergePalettes() {
    for (int j = 0; j < PaletteColours; ++j) {
        const uint8_t* entry = Pal2 + 3 * j;
        if (Pal1[3 * j] != 0 && Pal1[3 * j + 1] != 0 && Pal1[3 * j + 2] != 0) entry = Pal1 + 3 * j;
        Pal[3 * j] = entry[0];
        Pal[3 * j + 1] = entry[1];
        Pal[3 * j + 2] = entry[2];
    }
}

// Refuses the first source of the two that is no raw palette, before the
// target is created.
bool CheckSources(std::FILE* const* ifiles, const char* const* names) {
    return IsRawPalette(ifiles[0], names[0]) && IsRawPalette(ifiles[1], names[1]);
}

// Reads both checked sources and writes their merge to the open target; a
// failed write shows when the target is committed.
ToolFiles::Ending Merge(std::FILE* const* ifiles, std::FILE* ofile, const char* const* names) {
    if (!ToolFiles::ReadWhole(ifiles[0], 0, Pal1, sizeof Pal1, names[0]) ||
        !ToolFiles::ReadWhole(ifiles[1], 0, Pal2, sizeof Pal2, names[1]))
        return ToolFiles::Ending::Failed;
    MergePalettes();
    std::fwrite(Pal, 1, sizeof Pal, ofile);
    return ToolFiles::Ending::Complete;
}

// Checks the two sources (names[0], names[1]), then merges them into the
// target names[2]; returns the exit status.
int RunHuejoin(const char* const* names) {
    return ToolFiles::RunConverter(names, 2, CheckSources, Merge);
}

}  // namespace

#ifndef VISTAC_TOOL_NO_MAIN  // the fuzzers call the converter themselves
int main(int argc, char** argv) {
    SafeFiles::InstallSignalHandlers();
    static const ToolFiles::Program program = {
        "huejoin", "\r\nUsage: HUEJOIN <source1> <source2> <target>",
        "Usage: huejoin [options] <source1> <source2> <target>\n"
        "\n"
        "Merges two raw palettes (768 bytes each) into a third, colour by colour:\n"
        "the first palette's colour wins where none of its red, green and blue is\n"
        "0; the second palette fills every other entry. The target is replaced\n"
        "only once it has been written whole.\n"
        "\n",
        "Exit status: 0 when the palette was written and no error was reported;\n"
        "1 otherwise.\n",
        3};
    return ToolFiles::RunCommandLine(argc, argv, program, RunHuejoin);
}
#endif
