// TEXSTRIP: turns a 256 by 256, 8-bit, uncompressed bitmap file into the
// simulator's raw texture of 65,536 palette indices. The input is known by
// its length alone; its pixel bytes are copied unchanged, in stored order.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tool_files.h"

namespace {

constexpr long LeadIn = 1078;           // file header, information header, colour table
constexpr long TextureSize = 256 * 256; // one palette index per pixel
constexpr long BitmapSize = LeadIn + TextureSize;

// Copies the pixel bytes behind the lead-in in one read and one write; false
// (with the message) when the source could not be read.
bool CopyPixels(std::FILE* ifile1, std::FILE* ofile, const char* source) {
    std::vector<uint8_t> texture(TextureSize);
    if (std::fseek(ifile1, LeadIn, SEEK_SET) != 0 ||
        std::fread(texture.data(), 1, texture.size(), ifile1) != texture.size()) {
        std::printf("\r\n%s Read Error.", source);
        return false;
    }
    std::fwrite(texture.data(), 1, texture.size(), ofile);
    return true;                        // a failed write shows when closing
}

// Converts the open source to the open target; returns the exit status. A
// source of the wrong length leaves the target empty.
int Convert(std::FILE* ifile1, std::FILE* ofile, const char* source, const char* target) {
    bool ok = true;
    if (ToolFiles::FileLength(ifile1) != BitmapSize) {
        std::printf("\n%s : Error.  Not a 256x256 bitmap ", source);
        ok = false;
    } else {
        ok = CopyPixels(ifile1, ofile, source);
    }
    std::fclose(ifile1);
    if (!ToolFiles::CloseTarget(ofile, target)) ok = false;
    return ok ? 0 : 1;
}

// Opens the files and converts; returns the exit status.
int RunTexstrip(const char* source, const char* target) {
    return ToolFiles::RunConverter(source, target, Convert);
}

}  // namespace

#ifndef VISTAC_TOOL_NO_MAIN  // the fuzzers call the converter themselves
int main(int argc, char** argv) {
    int status = 1;
    if (argc < 3)
        std::printf("\r\nUsage: TEXSTRIP <source1> <target>");
    else
        status = RunTexstrip(argv[1], argv[2]);
    std::fflush(stdout);
    return status;
}
#endif
