// The compiler on arbitrary source bytes.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "fuzz_targets.h"
#include "vistac.h"

std::string FuzzScratch(const std::string& name) {
    static const std::filesystem::path dir = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::filesystem::path d = base / ("vistac-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return (dir / name).string();
}

void FuzzCompiler(const uint8_t* data, size_t size) {
    static const std::string source = FuzzScratch("source.vsc");
    static const std::string target = FuzzScratch("scenery.bgl");
    std::FILE* file = std::fopen(source.c_str(), "wb");
    if (!file) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CompileResult result = CompileFile(source, target);
    // A run that claims success has at least written its header and banner.
    if (result.status == 0 && std::filesystem::file_size(target) < 128) __builtin_trap();
}
