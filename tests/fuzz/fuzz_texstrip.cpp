// libFuzzer entry for TEXSTRIP: the bytes are the bitmap; short inputs are
// padded to a full bitmap's length so that the copying path is reached too.
#include <vector>

#include "texstrip.cpp"
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = FuzzScratch("texture.raw");
    std::vector<uint8_t> bitmap(data, data + size);
    if (size > 0 && data[0] & 1) bitmap.resize(66614, 0);
    std::string source = FuzzFile("bitmap.bmp", bitmap.data(), bitmap.size());
    RunTexstrip(source.c_str(), target.c_str());
    return 0;
}
