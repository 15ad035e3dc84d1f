// TEXSTRIP: turns a 256 by 256, 8-bit, uncompressed bitmap file into the
// simulator's raw texture of 65,536 palette indices. The input is known by
// its length alone; its pixel bytes are copied unchanged, in stored order.
// The source is checked before the target is created, and the texture
// replaces an existing target only once it is whole.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "safe_files.h"
#include "tool_files.h"

namespace {

constexpr long LeadIn = 1078;           // file header, information header, colour table
constexpr long TextureSize = 256 * 256; // one palette index per pixel
constexpr long BitmapSize = LeadIn + TextureSize;

// Refuses a source of any other length than a bitmap's, before the target
// is created.
bool CheckSource(std::FILE* const* ifiles, const char* const* names) {
    if (ToolFiles::FileLength(ifiles[0]) == BitmapSize) return true;
    std::printf("\n%s : Error.  Not a 256x256 bitmap ", names[0]);
    return false;
}

// Copies the pixel bytes behind the lead-in to the open target in one read
// and one write; a failed write shows when the target is committed.
ToolFiles::Ending CopyPixels(std::FILE* const* ifiles, std::FILE* ofile, const char* const* names) {
    std::vector<uint8_t> texture(TextureSize);
    if (std::fseek(ifiles[0], LeadIn, SEEK_SET) != 0 ||
        std::fread(texture.data(), 1, texture.size(), ifiles[0]) != texture.size()) {
        std::printf("\r\n%s Read Error.", names[0]);
        return ToolFiles::Ending::Failed;
    }
    std::fwrite(texture.data(), 1, texture.size(), ofile);
    return ToolFiles::Ending::Complete;
}

// Checks the source, then converts it into the target; returns the exit status.
int RunTexstrip(const char* source, const char* target) {
    const char* names[] = {source, target};
    return ToolFiles::RunConverter(names, 1, CheckSource, CopyPixels);
}

}  // namespace

#ifndef VISTAC_TOOL_NO_MAIN  // the fuzzers call the converter themselves
int main(int argc, char** argv) {
    SafeFiles::InstallSignalHandlers();
    static const ToolFiles::Program program = {
        "texstrip", "\r\nUsage: TEXSTRIP <source1> <target>",
        "Usage: texstrip [options] <bitmap> <texture>\n"
        "\n"
        "Turns a 256 by 256, 8-bit, uncompressed bitmap (exactly 66,614 bytes) into\n"
        "the simulator's raw texture: its 65,536 palette indices in stored order.\n"
        "The target is replaced only once it has been written whole.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this text\n"
        "      --version  show the version\n"
        "      --         end of the options: every further word is a file name\n"
        "\n"
        "Exit status: 0 when the texture was written and no error was reported;\n"
        "1 otherwise.\n",
        2};
    return ToolFiles::RunCommandLine(argc, argv, program, [](const char* const* names) {
        return RunTexstrip(names[0], names[1]);
    });
}
#endif
