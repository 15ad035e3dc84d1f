// The output layer against a plain model of the file: any mix of appends,
// patches near and far behind, and gaps gives the same bytes.
#include <gtest/gtest.h>

#include <random>

#include "harness.h"

TEST(OutputLayer, RandomWritesMatchAPlainModel) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        ResetCompiler();
        std::string path = TempPath("model.bin");
        ASSERT_TRUE(OpenOutput(path.c_str()));
        Bytes model;
        int32_t end = 0;
        for (int step = 0; step < 4000; ++step) {
            int kind = pick(0, 9);
            int32_t at = end;
            if (kind == 0 && end > 0) at = pick(0, end - 1);                          // far patch
            if (kind == 1 && end > 0) at = std::max(0, end - pick(1, 70000));         // near patch
            if (kind == 2) at = end + pick(1, 5000);                                  // a gap
            Bytes bytes(static_cast<size_t>(kind <= 1 ? pick(1, 8) : pick(1, kind == 9 ? 65000 : 300)));
            for (auto& b : bytes) b = static_cast<uint8_t>(pick(0, 255));
            SeekOut(at);
            PutBytes(bytes.data(), bytes.size());
            if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), 0);
            std::copy(bytes.begin(), bytes.end(), model.begin() + at);
            end = std::max<int32_t>(end, at + static_cast<int32_t>(bytes.size()));
        }
        ASSERT_TRUE(CloseOutput());
        Bytes file = ReadFile(path);
        ASSERT_EQ(file.size(), model.size()) << "seed " << seed;
        EXPECT_TRUE(file == model) << "seed " << seed;
    }
}

// HexValue must read exactly what the "%x" conversion of formatted input
// reads, on any text.
TEST(Numbers, HexValueReadsAsFormattedInputDoes) {
    std::mt19937 random(7);
    const std::string alphabet = "0123456789abcdefABCDEFxXgG+- \t";
    for (int i = 0; i < 200000; ++i) {
        std::string word;
        int length = std::uniform_int_distribution<int>(0, 22)(random);
        for (int k = 0; k < length; ++k)
            word += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        unsigned int expected = 0;
        if (std::sscanf(word.c_str(), "%x", &expected) != 1) expected = 0;
        ASSERT_EQ(HexValue(word.c_str()), expected) << "'" << word << "'";
    }
}
