// Entry points that the fuzzers and the regression replay share: each takes
// arbitrary bytes, runs one program on them in-process and must never crash.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The compiler on a source made of the bytes.
void FuzzCompiler(const uint8_t* data, size_t size);

// A path in a scratch folder of this process, in memory where possible.
inline std::string FuzzScratch(const std::string& name) {
    static const std::filesystem::path dir = [] {
        std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::filesystem::path d = base / ("vistac-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        static char made[4096];            // outlives the path object, for atexit
        std::snprintf(made, sizeof made, "%s", d.c_str());
        std::atexit([] {                   // leave no folder behind
            std::error_code error;
            std::filesystem::remove_all(made, error);
        });
        return d;
    }();
    return (dir / name).string();
}

// Writes bytes to a scratch file and returns its path.
inline std::string FuzzFile(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = FuzzScratch(name);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}
