// libFuzzer entry for the compiler.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCompiler(data, size);
    return 0;
}
