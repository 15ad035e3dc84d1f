// libFuzzer entry for HUEJOIN: the first byte chooses where the bytes are cut
// into the two sources (whole palettes when the rest is 1536 bytes long).
#include "huejoin.cpp"
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = FuzzScratch("merged.pal");
    size_t cut = 0;
    if (size > 0) {
        size_t rest = size - 1;
        cut = rest == 1536 ? 768 : (data[0] * rest) / 255;
        data += 1;
        size = rest;
    }
    std::string first = FuzzFile("first.pal", data, cut);
    std::string second = FuzzFile("second.pal", data + cut, size - cut);
    const char* names[] = {first.c_str(), second.c_str(), target.c_str()};
    RunHuejoin(names);
    return 0;
}
