// HUEJOIN: merges two raw palettes into a third. Colour by colour, the first
// palette's entry wins where all three of its components are non-zero; the
// second palette's entry fills every other place.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr long RawPaletteSize = 768;    // 256 colours of red, green, blue
constexpr int Colours = 256;

uint8_t Pal1[RawPaletteSize];           // first source
uint8_t Pal2[RawPaletteSize];           // second source
uint8_t Pal[RawPaletteSize];            // the merged palette

// Opens a source for reading without newline translation. The program reads
// in whole blocks of its own, so the stream keeps no buffer of its own.
std::FILE* OpenSource(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The length of an open file, or -1 when it has none (a pipe, say).
long FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

// True when the target would overwrite the source (same file by any name).
bool SameFile(const char* source, const char* target) {
    std::error_code error;
    return std::filesystem::equivalent(source, target, error) && !error;
}

// Closes the target; false (with the message) when its bytes did not land.
bool CloseTarget(std::FILE* ofile, const char* target) {
    bool failed = std::ferror(ofile) != 0;
    if (std::fclose(ofile) != 0 || failed) {
        std::printf("\r\n%s Write Error.", target);
        return false;
    }
    return true;
}

// True when the open file is 768 bytes long; otherwise says it is no palette.
bool IsRawPalette(std::FILE* file, const char* name) {
    if (FileLength(file) == RawPaletteSize) return true;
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
    if (!CloseTarget(ofile, names[2])) ok = false;
    return ok ? 0 : 1;
}

// Opens the three files (first source, second source, target) and merges;
// returns the exit status.
int RunHuejoin(const char* const* names) {
    std::FILE* ifile1 = OpenSource(names[0]);
    if (!ifile1) {
        std::printf("\n%s Not Found.", names[0]);
        return 1;
    }
    std::FILE* ifile2 = OpenSource(names[1]);
    if (!ifile2) {
        std::fclose(ifile1);
        std::printf("\n%s Not Found.", names[1]);
        return 1;
    }
    std::FILE* ofile = nullptr;
    if (SameFile(names[0], names[2]) || SameFile(names[1], names[2]))
        std::printf("\n%s Creation Error : same file as the source.", names[2]);
    else if (!(ofile = std::fopen(names[2], "wb")))
        std::printf("\n%s Creation Error.", names[2]);
    if (!ofile) {
        std::fclose(ifile1);
        std::fclose(ifile2);
        return 1;
    }
    return Merge(ifile1, ifile2, ofile, names);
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
