// The command line of vistacdump: reads the scenery file and hands it to the
// listing or to the source writer.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "vistacdump.h"
#include "vistacdump_model.h"

namespace {

// The largest size let through is 4294967295 bytes; one byte more is refused.
constexpr uint64_t MaxSceneryFile = 0xFFFFFFFFu;    // file positions have 32 bits
constexpr size_t ReadBlock = size_t{1} << 16;

const char UsageText[] =
    "Usage: vistacdump <scenery file>\n"
    "       vistacdump --source <scenery file> [<output.vsc>]\n"
    "\n"
    "Without an option, lists the scenery file: its header, banner and\n"
    "sections, every record with its file offset; jumps show the offset they\n"
    "lead to, and bytes that no record explains are shown in hexadecimal.\n"
    "\n"
    "With --source, writes a VISTAC source that compiles back to the same\n"
    "file, to standard output or to <output.vsc>. Sections that the source\n"
    "copies whole (Section n <file>) are written as side files next to\n"
    "<output.vsc>, named <output>-section-<n>.bin; without <output.vsc> they\n"
    "are named but not written. Compile the source from its own folder.\n";

// Sends text to the capture, or to standard output.
void Print(std::string* out, const std::string& text) {
    if (out)
        *out += text;
    else
        std::fwrite(text.data(), 1, text.size(), stdout);
}

// Reads a whole file; false with a message when it cannot be read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
    // Binary mode matters: in text mode some platforms translate line ends, which would shift
    // every file offset.
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::string("vistacdump: ") + path + " cannot be opened\n";
        return false;
    }
    bool ok = true;
    // Both the block and the growing vector can throw; catching that here lets every path after
    // the open reach the one fclose below.
    try {
        std::vector<uint8_t> block(ReadBlock);
        size_t got;
        // A short read still delivers its bytes. Zero ends the loop at the end of the file and on
        // a read error alike, so ferror has to tell them apart afterwards.
        while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
            // Tested before the insert, so `bytes` never grows past the limit.
            if (bytes.size() + got > MaxSceneryFile) {
                error = std::string("vistacdump: ") + path + " is too large for a scenery file\n";
                ok = false;
                break;
            }
            bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<long>(got));
        }
        // Looks at the stream only while `ok` holds, so that the message for an oversized file is
        // not replaced.
        if (ok && std::ferror(file)) {
            error = std::string("vistacdump: ") + path + " cannot be read\n";
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        error = std::string("vistacdump: not enough memory for ") + path + "\n";
        ok = false;
    }
    std::fclose(file);
    return ok;
}

// Writes text to a file; false when that fails.
bool WriteText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the expression so that it runs even after a short write. It also
    // flushes buffered text, so a full disk may show only here.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// Lists the file, or writes its source, as the command line asks.
int RunVistacDump(int argc, const char* const* argv, std::string* out) {
    bool source = argc >= 2 && std::strcmp(argv[1], "--source") == 0;
    int first = source ? 2 : 1;
    // The count is tested before argv[first] is read. With `--source a b`, argc is 4 and first is
    // 2, which leaves the two names allowed; without the option only one is. A first name starting
    // with '-' gets the usage text, which also catches unknown options.
    if (argc - first < 1 || argc - first > (source ? 2 : 1) || argv[first][0] == '-') {
        Print(out, UsageText);
        return 1;
    }
    const char* name = argv[first];
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(name, bytes, error)) {
        Print(out, error);
        return 1;
    }
    dump::Image image(std::move(bytes));
    dump::File file = dump::ReadFile(image);
    std::string text;
    if (!source) {
        dump::WriteListing(image, file, name, text);
        Print(out, text);
        return 0;
    }
    // From here on an empty path means standard output.
    std::string outputPath = argc - first == 2 ? argv[first + 1] : "";
    std::error_code same;
    // Compares the files themselves, so another spelling of the path or a link is caught too. An
    // output that does not exist yet is no match and passes. This must precede WriteText, whose
    // "wb" empties an existing file.
    if (!outputPath.empty() && std::filesystem::equivalent(name, outputPath, same) && !same) {
        Print(out, "vistacdump: " + outputPath + " is the scenery file itself\n");
        return 1;
    }
    bool complete = dump::WriteSource(image, file, name, outputPath, text);
    if (outputPath.empty()) {
        Print(out, text);
        // Print sends messages where the source goes, so an incomplete source is reported by the
        // status alone.
        return complete ? 0 : 1;
    }
    if (!WriteText(outputPath, text)) {
        Print(out, "vistacdump: " + outputPath + " cannot be written\n");
        return 1;
    }
    Print(out, "Source written to " + outputPath +
                   (complete ? "\n" : "; some bytes are not reproduced, see its comments\n"));
    // An incomplete source stays on disk, but the status is still 1.
    return complete ? 0 : 1;
}
