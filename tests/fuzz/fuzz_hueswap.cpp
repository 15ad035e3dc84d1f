// libFuzzer entry for HUESWAP: the bytes are the source, text or raw.
#include "hueswap.cpp"
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = FuzzScratch("palette.out");
    std::string source = FuzzFile("palette.in", data, size);
    RunHueswap(source.c_str(), target.c_str());
    return 0;
}
