// libFuzzer entry for the scenery reader: the bytes are a scenery file. The
// listing must never fail, and a source that --source claims to compile back
// (exit 0, after its own check) must, compiled here once more, give the very
// same bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.h"
#include "vistac.h"
#include "vistacdump.h"

namespace {

std::vector<char> Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string source = FuzzScratch("rebuilt.vsc");
    static const std::string rebuilt = FuzzScratch("rebuilt.bgl");
    std::string scenery = FuzzFile("scenery.bgl", data, size);
    std::string out, messages;
    const char* list[] = {"vistacdump", scenery.c_str()};
    RunVistacDump(2, list, &out, &messages);
    out.clear();
    const char* write[] = {"vistacdump", "--source", scenery.c_str(), source.c_str()};
    if (RunVistacDump(4, write, &out, &messages) != 0) return 0;
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(FuzzScratch(""));   // the side files lie beside the source
    CompileResult result = CompileFile(source, rebuilt);
    std::filesystem::current_path(before);
    (void)result;
    if (Contents(rebuilt) != Contents(scenery)) __builtin_trap();
    return 0;
}
