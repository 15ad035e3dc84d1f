// Test helpers: compile a small source and look at the exact bytes and the
// exact console text that came out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vistac.h"

using Bytes = std::vector<uint8_t>;

// What one compiler run left behind.
struct Output {
    int status = 0;
    std::string console;
    Bytes bytes;              // the whole scenery file
    Bytes Body() const;       // the bytes behind header and banner
    Bytes At(size_t offset, size_t length) const;
};

// Offset of the first byte behind the header and the banner.
size_t BodyStart();

// Compiles `source` from a fresh temporary file into a fresh target.
Output CompileText(const std::string& source);

// "01 0a FF" -> bytes; blanks are ignored.
Bytes Hex(const std::string& text);
// Bytes as "01 0A FF", for readable failure messages.
std::string HexOf(const Bytes& bytes);

// A fresh path in this test process's scratch folder.
std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);

// Runs a built program (vistac, hueswap, ...) with arguments through the
// shell; returns its exit status and what it printed on standard output.
struct ProgramRun {
    int status = 0;
    std::string output;
};
ProgramRun RunProgram(const std::string& program, const std::string& arguments);

// Compares bytes and shows both in hexadecimal when they differ.
#define EXPECT_BYTES(actual, expected_hex) EXPECT_EQ(HexOf(actual), HexOf(Hex(expected_hex)))
