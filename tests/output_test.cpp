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

// A line whose last bytes straddle the end of a source block, at each of
// its last nine bytes and with or without a carriage return, reads as the
// same line.
TEST(SourceBlocks, LinesAcrossABlockEndReadWhole) {
    for (const std::string end : {"\n", "\r\n"}) {
        const std::string line = "ID 23456" + end;
        for (size_t inLine = line.size() > 9 ? line.size() - 9 : 0; inLine <= line.size(); ++inLine) {
            // the block ends after `inLine` bytes of the line
            size_t filler = SourceBlock - inLine;
            std::string source;
            while (source.size() + 600 < filler) source += ";" + std::string(498, 'x') + "\n";
            source += ";" + std::string(filler - source.size() - 2, 'y') + "\n";
            ASSERT_EQ(source.size(), filler);
            Output run = CompileText(source + line + "ID 7\n");
            SCOPED_TRACE("block ends after " + std::to_string(inLine) + " bytes of the line");
            EXPECT_EQ(run.console, "\rID word 23456\r\n\rID word 7\r\n" + NormalStop);
        }
    }
}

// A line of 999 characters whose carriage returns run across block ends
// still reads as its 999 characters; a character after those carriage
// returns, in a later block, makes it too long, also on a last line
// without a line feed.
TEST(SourceBlocks, CarriageReturnsPastTheLineRoomSpanBlocks) {
    const std::string full = "ID 7 " + std::string(994, 'x');
    const std::string returns(2 * SourceBlock + 5, '\r');
    EXPECT_EQ(CompileText(full + returns + "\nID 8\n").console, "\rID word 7\r\n\rID word 8\r\n" + NormalStop);
    EXPECT_EQ(CompileText(full + returns + "y\nID 8\n").console, FatalAt(1, "Line too long"));
    EXPECT_EQ(CompileText("ID 6\n" + full + returns).console, "\rID word 6\r\n" + NormalStop);
    EXPECT_EQ(CompileText("ID 6\n" + full + returns + "y").console, "\rID word 6\r\n" + FatalAt(2, "Line too long"));
}

// A compile several times the size of the output layer's window: the
// patches far behind it (a section slot, a range pointer, the count of a
// long list) are all in the file read back.
TEST(OutputLayer, FarPatchesOfALargeCompileLand) {
    const int links = 70;                        // 4.2 MB of linked bytes
    const int points = 65000;
    std::string object = TempPath("big.obj");
    WriteFile(object, Bytes(60000, 0xAB));
    std::string source = "ID 1\nSection 9\nLatRange 0dN 1dN\nLatRange 1dN 2dN\nEOR\n:\n";
    for (int n = 0; n < links / 2; ++n) source += "Link " + object + "\n";
    source += "VecPoly 1 2 3 4 5 6\n";
    for (int n = 0; n < points; ++n) source += n % 100 == 99 ? "7\n" : "7 ";
    source += "/\n";
    for (int n = 0; n < links / 2; ++n) source += "Link " + object + "\n";
    source += "EOR\n:\nReturn\nEOR\nEOR\nSection 11\nArea T\nEndArea\n:\nSetup 0d 0d 0 0\nEOR\nEOR\n";
    Output run = CompileText(source);
    ASSERT_EQ(run.console, "\rID word 1\r\n" + NormalStop);
    const Bytes& file = run.bytes;
    auto word = [&](size_t at) { return static_cast<uint32_t>(file[at] | file[at + 1] << 8); };
    auto longAt = [&](size_t at) { return word(at) | word(at + 2) << 16; };
    const size_t section9 = BodyStart();
    const size_t object0 = 19;                   // two 9-byte entries and the list's 0 byte
    const size_t vecPoly = object0 + (links / 2) * 60000;
    const size_t object1 = vecPoly + 16 + 2 * points + (links / 2) * 60000 + 1;
    const size_t section11 = section9 + object1 + 2 + 1 + 1;
    ASSERT_GT(file.size(), section11);
    EXPECT_EQ(longAt(58), section9);             // the slot of section 9
    EXPECT_EQ(longAt(66), section11);            // the slot of section 11, patched 4 MB later
    EXPECT_EQ(longAt(section9 + 5), object0);    // range pointers, relative to the section
    EXPECT_EQ(longAt(section9 + 9 + 5), object1);
    EXPECT_EQ(word(section9 + vecPoly), 0x1Du);
    EXPECT_EQ(word(section9 + vecPoly + 2), static_cast<uint32_t>(points));   // patched after 130 KB of numbers
    EXPECT_EQ(word(section9 + object1), 0x22u);  // the Return of object 1
}
