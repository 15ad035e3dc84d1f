// TEXSTRIP: turns a 256 by 256, 8-bit, uncompressed bitmap file into the
// simulator's raw texture of 65,536 palette indices. The input is known by
// its length alone; its pixel bytes are copied unchanged, in stored order.
// With a third name, the bitmap's colour table is also written as a raw
// palette. The source is checked before any target is created, and the
// targets replace existing files only once both are whole.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "safe_files.h"
#include "tool_files.h"

namespace {

using ToolFiles::PaletteColours;
using ToolFiles::RawPaletteSize;
using ToolFiles::Tone;

constexpr long ColourTable = 14 + 40;   // behind the file header and the information header
constexpr long ColourTableSize = 4 * PaletteColours;   // blue, green, red, unused for each colour
constexpr long LeadIn = ColourTable + ColourTableSize; // file header, information header, colour table
constexpr long TextureSize = 256 * 256; // one palette index per pixel
constexpr long BitmapSize = LeadIn + TextureSize;
static_assert(LeadIn == 1078, "the warning about a bitmap's header names the offset 1078");

// The fields of a bitmap's headers that say whether texstrip can take it.
struct BitmapHeader {
    bool present = false;               // "BM" and a whole information header
    uint32_t headerSize = 0;            // of the information header
    int32_t width = 0, height = 0;      // a negative height: top row first
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;           // 0: as many as the bits allow
};

// A little-endian field of `width` bytes at `offset`.
uint32_t FieldAt(const uint8_t* bytes, int offset, int width) {
    uint32_t value = 0;
    for (int n = width - 1; n >= 0; --n) value = value << 8 | bytes[offset + n];
    return value;
}

// Reads the headers at the start of the open source; `present` is false
// when the file does not start as a bitmap does.
BitmapHeader ReadHeader(std::FILE* file) {
    uint8_t bytes[ColourTable] = {};
    BitmapHeader header;
    bool whole = std::fseek(file, 0, SEEK_SET) == 0 && std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    if (!whole || bytes[0] != 'B' || bytes[1] != 'M') return header;
    header.present = true;
    header.headerSize = FieldAt(bytes, 14, 4);
    header.width = static_cast<int32_t>(FieldAt(bytes, 18, 4));
    header.height = static_cast<int32_t>(FieldAt(bytes, 22, 4));
    header.bitsPerPixel = static_cast<uint16_t>(FieldAt(bytes, 28, 2));
    header.compression = FieldAt(bytes, 30, 4);
    header.coloursUsed = FieldAt(bytes, 46, 4);
    return header;
}

// The name of a bitmap's compression method.
std::string CompressionName(uint32_t compression) {
    static const char* const names[] = {"none", "RLE8", "RLE4", "bit fields", "JPEG", "PNG"};
    if (compression < std::size(names)) return names[compression];
    return "method " + std::to_string(compression);
}

// What the header says that texstrip does not take, as a list such as
// "512 by 384 pixels, 4 bits per pixel"; empty when it says nothing wrong.
std::string HeaderFaults(const BitmapHeader& h) {
    std::vector<std::string> faults;
    if (h.width != 256 || (h.height != 256 && h.height != -256))
        faults.push_back(std::to_string(h.width) + " by " + std::to_string(h.height < 0 ? -int64_t{h.height} : h.height) + " pixels");
    if (h.bitsPerPixel != 8)
        faults.push_back(std::to_string(h.bitsPerPixel) + (h.bitsPerPixel == 1 ? " bit" : " bits") + " per pixel");
    if (h.compression != 0) faults.push_back("compressed (" + CompressionName(h.compression) + ")");
    if (h.headerSize != 40) faults.push_back("a " + std::to_string(h.headerSize) + "-byte header");
    if (h.coloursUsed != 0 && h.coloursUsed != PaletteColours)
        faults.push_back("a colour table of " + std::to_string(h.coloursUsed) + " colours");
    std::string list;
    for (const std::string& fault : faults) list += (list.empty() ? "" : ", ") + fault;
    return list;
}

// Says what the refused bitmap is, by its header, and how to make one that
// texstrip takes.
void DescribeBitmap(const BitmapHeader& h) {
    ToolFiles::Say(Tone::Plain,
                   "\ntexstrip: the bitmap is %ld by %ld pixels, %u %s per pixel, compression %s; save it "
                   "uncompressed, 8 bits per pixel, 256 by 256 (the ImageMagick command in the README, "
                   "\"Making textures\", does)",
                   static_cast<long>(h.width), h.height < 0 ? -static_cast<long>(h.height) : static_cast<long>(h.height),
                   static_cast<unsigned>(h.bitsPerPixel), h.bitsPerPixel == 1 ? "bit" : "bits",
                   CompressionName(h.compression).c_str());
}

// Says why a bitmap of the wrong length is refused, when its header tells.
void ExplainRefusal(const BitmapHeader& header, long long length, const char* name) {
    if (!header.present) return;        // no bitmap at all: the refusal says it all
    std::string faults = HeaderFaults(header);
    if (faults.empty()) {
        ToolFiles::Say(Tone::Plain, "\r\n%s: %lld bytes long; texstrip takes exactly %ld", name, length, BitmapSize);
    } else {
        ToolFiles::Say(Tone::Plain, "\r\n%s: %s; texstrip takes 256 by 256 pixels, 8 bits per pixel, no compression, "
                       "a 40-byte header and 256 colours", name, faults.c_str());
    }
    DescribeBitmap(header);
}

// Warns that a bitmap of the right length says it is not the kind texstrip
// takes; its bytes are converted all the same.
void WarnOfHeader(const BitmapHeader& header, const char* name) {
    std::string faults = header.present ? HeaderFaults(header) : std::string();
    if (faults.empty()) return;
    ToolFiles::Say(Tone::Warning, "\r\nWarning : %s says %s; its bytes from offset 1078 on are copied as they stand", name,
                faults.c_str());
}

// Refuses a source of any other length than a bitmap's, before a target is
// created; warns about the header of one that has the length.
bool CheckSource(std::FILE* const* ifiles, const char* const* names) {
    long long length = ToolFiles::FileLength(ifiles[0]);
    BitmapHeader header = ReadHeader(ifiles[0]);
    if (length == BitmapSize) {
        WarnOfHeader(header, names[0]);
        return true;
    }
    ToolFiles::Say(Tone::Error, "\n%s : Error.  Not a 256x256 bitmap ", names[0]);
    ExplainRefusal(header, length, names[0]);
    return false;
}

// Reads the colour table and the pixel bytes behind it from the checked
// source in one read; false (with the message) when they cannot be read.
bool ReadBitmap(std::FILE* file, const char* name, std::vector<uint8_t>& bitmap) {
    bitmap.resize(BitmapSize - ColourTable);
    return ToolFiles::ReadWhole(file, ColourTable, bitmap.data(), bitmap.size(), name);
}

// The pixel bytes of what ReadBitmap read: those behind the colour table.
const uint8_t* Pixels(const std::vector<uint8_t>& bitmap) {
    return bitmap.data() + ColourTableSize;
}

// The colour table at the start of what ReadBitmap read (blue, green, red,
// unused for each colour) as a raw palette (red, green, blue).
std::vector<uint8_t> RawPalette(const std::vector<uint8_t>& bitmap) {
    std::vector<uint8_t> palette(RawPaletteSize);
    for (int n = 0; n < PaletteColours; ++n)
        for (int c = 0; c < 3; ++c) palette[3 * n + c] = bitmap[4 * n + 2 - c];
    return palette;
}

// Copies the pixel bytes behind the lead-in to the open target in one read
// and one write; a failed write shows when the target is committed.
ToolFiles::Ending CopyPixels(std::FILE* const* ifiles, std::FILE* ofile, const char* const* names) {
    std::vector<uint8_t> bitmap;
    if (!ReadBitmap(ifiles[0], names[0], bitmap)) return ToolFiles::Ending::Failed;
    std::fwrite(Pixels(bitmap), 1, TextureSize, ofile);
    return ToolFiles::Ending::Complete;
}

// True when two names are one file, or would be once created: the same
// existing file, or the same path once links and "." or ".." are resolved.
bool SameTarget(const char* a, const char* b) {
    if (ToolFiles::SameFile(a, b)) return true;
    std::error_code error;
    auto resolved = [&error](const char* name) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(SafeFiles::ResolveLinks(name), error), error);
    };
    std::filesystem::path first = resolved(a), second = resolved(b);
    return !error && first == second;
}

// Refuses a palette target that is the bitmap or the texture, by any name.
bool CheckPaletteName(const char* const* names) {
    const char* what = nullptr;
    if (ToolFiles::SameFile(names[0], names[2]))
        what = "source";
    else if (SameTarget(names[1], names[2]))
        what = "texture";
    if (!what) return true;
    ToolFiles::Say(Tone::Error, "\n%s Creation Error : same file as the %s.", names[2], what);
    return false;
}

// True when every byte written to the output has landed; otherwise says so.
bool Flushed(SafeFiles::PendingFile& output, const char* name) {
    if (std::fflush(output.file) == 0 && std::ferror(output.file) == 0) return true;
    ToolFiles::SayWriteError(name, errno);
    return false;
}

// Puts the texture and the palette in place only when both are whole;
// otherwise leaves both targets as they were. Returns the exit status.
int FinishBoth(SafeFiles::PendingFile& texture, SafeFiles::PendingFile& palette, const char* const* names) {
    if (!Flushed(texture, names[1]) || !Flushed(palette, names[2])) {
        SafeFiles::Abandon(texture);
        SafeFiles::Abandon(palette);
        return 1;
    }
    if (!SafeFiles::Commit(texture)) {
        int error = errno;
        SafeFiles::Abandon(palette);
        ToolFiles::SayWriteError(names[1], error);
        return 1;
    }
    if (SafeFiles::Commit(palette)) return 0;
    ToolFiles::SayWriteError(names[2], errno);
    return 1;
}

// Writes the texture and the palette of the checked, open source into their
// targets' temporary files, then puts both in place; returns the exit status.
int WriteBoth(std::FILE* source, const char* const* names) {
    SafeFiles::PendingFile texture, palette;
    if (!ToolFiles::CreateTarget(names[1], texture)) return 1;
    if (!ToolFiles::CreateTarget(names[2], palette)) {
        SafeFiles::Abandon(texture);
        return 1;
    }
    std::vector<uint8_t> bitmap;
    if (!ReadBitmap(source, names[0], bitmap)) {
        SafeFiles::Abandon(texture);
        SafeFiles::Abandon(palette);
        return 1;
    }
    std::vector<uint8_t> raw = RawPalette(bitmap);
    std::fwrite(Pixels(bitmap), 1, TextureSize, texture.file);
    std::fwrite(raw.data(), 1, raw.size(), palette.file);
    return FinishBoth(texture, palette, names);
}

// texstrip <bitmap> <texture> <palette>: checks the three names and the
// source, then writes both targets; returns the exit status.
int RunWithPalette(const char* const* names) {
    std::FILE* source = nullptr;
    if (!ToolFiles::OpenSources(names, 1, &source)) return 1;
    int status = 1;
    if (CheckPaletteName(names) && CheckSource(&source, names)) status = WriteBoth(source, names);
    std::fclose(source);
    return status;
}

// Checks the source, then converts it into the texture and, when `palette`
// is not null, its colour table into the palette; returns the exit status.
int RunTexstrip(const char* source, const char* target, const char* palette = nullptr) {
    const char* names[] = {source, target, palette};
    if (palette) return RunWithPalette(names);
    return ToolFiles::RunConverter(names, 1, CheckSource, CopyPixels);
}

}  // namespace

#ifndef VISTAC_TOOL_NO_MAIN  // the fuzzers call the converter themselves
int main(int argc, char** argv) {
    SafeFiles::InstallSignalHandlers();
    static const char usage[] = "\r\nUsage: TEXSTRIP <source1> <target>";
    static const char help[] =
        "Usage: texstrip [options] <bitmap> <texture> [<palette>]\n"
        "\n"
        "Turns a 256 by 256, 8-bit, uncompressed bitmap (exactly 66,614 bytes) into\n"
        "the simulator's raw texture: its 65,536 palette indices in stored order.\n"
        "With a third name, also writes the bitmap's colour table as a raw palette\n"
        "(768 bytes: red, green, blue of colours 0 to 255) for hueswap and huejoin.\n"
        "No name may be the file of another. The targets are replaced only once\n"
        "both have been written whole.\n"
        "\n";
    static const char exitStatus[] =
        "Exit status: 0 when the texture (and the palette) were written and no\n"
        "error was reported; 1 otherwise.\n";
    static const ToolFiles::Program program = {"texstrip", usage, help, exitStatus, 2, 1};   // the palette is optional
    return ToolFiles::RunCommandLine(argc, argv, program, [](const char* const* names) {
        return RunTexstrip(names[0], names[1], names[2]);   // names[2] is null without a palette
    });
}
#endif
