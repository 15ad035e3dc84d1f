// Entry points that the fuzzers and the regression replay share: each takes
// arbitrary bytes, runs one program on them in-process and must never crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The compiler on a source made of the bytes.
void FuzzCompiler(const uint8_t* data, size_t size);

// A scratch folder of this process for the fuzzers' files.
std::string FuzzScratch(const std::string& name);
