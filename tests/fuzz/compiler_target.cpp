// The compiler on arbitrary source bytes.
#include <filesystem>

#include "fuzz_targets.h"
#include "vistac.h"

void FuzzCompiler(const uint8_t* data, size_t size) {
    static const std::string target = FuzzScratch("scenery.bgl");
    std::string source = FuzzFile("source.vsc", data, size);
    CompileResult result = CompileFile(source, target);
    // A run that claims success has at least written its header and banner.
    if (result.status == 0 && std::filesystem::file_size(target) < 128) __builtin_trap();
}
