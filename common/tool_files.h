// File handling that the converters share: opening the sources and the
// target with the converters' messages, and closing the target with a check
// that its bytes landed. The compiler uses the same-file test too.
// Header-only, so that each converter stays one source file that links only
// the standard library.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ToolFiles {

// Opens a source for reading without newline translation. The converters
// read in whole blocks of their own, so the stream keeps no buffer of its own.
inline std::FILE* OpenSource(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The length of an open file, or -1 when it has none (a pipe, say).
inline long FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

// True when the target would overwrite the source (same file by any name).
inline bool SameFile(const char* source, const char* target) {
    std::error_code error;
    return std::filesystem::equivalent(source, target, error) && !error;
}

// Closes the first `count` sources.
inline void CloseSources(std::FILE* const* ifiles, int count) {
    for (int n = 0; n < count; ++n) std::fclose(ifiles[n]);
}

// Opens the sources names[0] to names[count - 1] in order, then creates the
// target names[count] unless it is one of the sources. On the first failure
// prints its message, closes what it opened and returns false.
inline bool OpenFiles(const char* const* names, int count, std::FILE** ifiles, std::FILE*& ofile) {
    const char* target = names[count];
    for (int n = 0; n < count; ++n) {
        ifiles[n] = OpenSource(names[n]);
        if (!ifiles[n]) {
            CloseSources(ifiles, n);
            std::printf("\n%s Not Found.", names[n]);
            return false;
        }
    }
    ofile = nullptr;
    bool same = false;
    for (int n = 0; n < count && !same; ++n) same = SameFile(names[n], target);
    if (same)
        std::printf("\n%s Creation Error : same file as the source.", target);
    else if (!(ofile = std::fopen(target, "wb")))
        std::printf("\n%s Creation Error.", target);
    if (!ofile) CloseSources(ifiles, count);
    return ofile != nullptr;
}

// Converts the open source to the open target; returns the exit status.
using Converter = int (*)(std::FILE* ifile1, std::FILE* ofile, const char* source, const char* target);

// Opens one source and the target and converts; returns the exit status.
inline int RunConverter(const char* source, const char* target, Converter convert) {
    const char* names[] = {source, target};
    std::FILE* ifile1 = nullptr;
    std::FILE* ofile = nullptr;
    if (!OpenFiles(names, 1, &ifile1, ofile)) return 1;
    return convert(ifile1, ofile, source, target);
}

// Closes the target; false (with the message) when its bytes did not land.
inline bool CloseTarget(std::FILE* ofile, const char* target) {
    bool failed = std::ferror(ofile) != 0;
    if (std::fclose(ofile) != 0 || failed) {
        std::printf("\r\n%s Write Error.", target);
        return false;
    }
    return true;
}

}  // namespace ToolFiles
