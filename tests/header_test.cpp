// The header statements and the Section statement.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace {

// A compiled section file of `length` bytes counting 0, 1, 2, ...
std::string SectionFile(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i);
    std::string path = TempPath("section.bin");
    WriteFile(path, bytes);
    return path;
}

}  // namespace

struct IdCase {
    const char* source;
    const char* console;
    const char* word;     // bytes at offset 0
};

TEST(HeaderId, EchoesAndWritesTheLow16Bits) {
    const IdCase cases[] = {
        {"ID 1\n", "\rID word 1\r\n", "01 00"},
        {"ID 65537\n", "\rID word 1\r\n", "01 00"},
        {"ID -1\n", "\rID word -1\r\n", "FF FF"},
        {"ID 12abc\n", "\rID word 12\r\n", "0C 00"},
        {"ID 0\n", "\rError at Line 1 : Illegal ID word 0\r\n", "00 00"},
        {"ID abc\n", "\rError at Line 1 : Illegal ID word abc\r\n", "00 00"},
        {"ID\n", "\rError at Line 1 : Illegal ID word \r\n", "00 00"},
        {"ID 65536\n", "\rError at Line 1 : Illegal ID word 65536\r\n", "00 00"},
        {"ID 2\nID 0\n", "\rID word 2\r\n\rError at Line 2 : Illegal ID word 0\r\n", "02 00"},
    };
    for (const IdCase& c : cases) {
        Output run = CompileText(c.source);
        EXPECT_EQ(run.console, c.console + NormalStop) << c.source;
        EXPECT_BYTES(run.At(0, 2), c.word);
        EXPECT_EQ(run.status, std::string(c.console).find("Error") == std::string::npos ? 0 : 1) << c.source;
    }
}

TEST(HeaderBounds, MissingValuesAreReportedAndNotFatal) {
    Output run = CompileText("MaxNorth\nMinNorth\nMaxEast\nMinEast\n");
    EXPECT_EQ(run.console,
              "\rError at Line 1 : Missing Lat Value\r\n"
              "\rError at Line 2 : Missing Lat Value\r\n"
              "\rError at Line 3 : Missing Lon. Value\r\n"
              "\rError at Line 4 : Missing Lon. Value\r\n" + NormalStop);
    EXPECT_EQ(run.At(0, 128), Bytes(128, 0));
}

TEST(HeaderKeywords, AreCaseSensitive) {
    Output run = CompileText("id 5\nsection 9\nMaxnorth 1d\n");
    EXPECT_EQ(run.console,
              "\rError at Line 1 : Unrecognized command word id\r\n"
              "\rError at Line 2 : Unrecognized command word section\r\n"
              "\rError at Line 3 : Unrecognized command word Maxnorth\r\n" + NormalStop);
    EXPECT_EQ(run.At(0, 128), Bytes(128, 0));
}

TEST(HeaderSection, SlotOffsetsOfCopiedSections) {
    const std::pair<int, size_t> slots[] = {{0, 18}, {1, 26}, {5, 42}, {9, 58}, {15, 82}, {16, 102}, {21, 122}};
    for (auto [section, offset] : slots) {
        std::string file = SectionFile(3);
        Output run = CompileText("Section " + std::to_string(section) + " " + file + "\nID 4\n");
        EXPECT_EQ(run.console, "\rID word 4\r\n" + NormalStop);
        Bytes expectedHeader(128, 0);
        expectedHeader[0] = 4;
        expectedHeader[offset] = static_cast<uint8_t>(BodyStart());
        EXPECT_SAME_BYTES(run.At(0, 128), expectedHeader) << "section " << section;
        EXPECT_BYTES(run.Body(), "00 01 02");
    }
}

TEST(HeaderSection, OpenedSectionPointsAtTheBannerEnd) {
    Output run = CompileText("Section 7\n");
    Bytes expectedHeader(128, 0);
    expectedHeader[22 + 4 * 7] = static_cast<uint8_t>(BodyStart());
    EXPECT_SAME_BYTES(run.At(0, 128), expectedHeader);
    EXPECT_EQ(run.Body().size(), 0u);
}

TEST(HeaderSection, CopiedFilesFollowEachOther) {
    std::string first = SectionFile(2);
    std::string second = SectionFile(60000);
    Output run = CompileText("Section 1 " + first + "\nSection 2 " + second + "\n");
    EXPECT_EQ(run.console, NormalStop);
    ASSERT_EQ(run.bytes.size(), BodyStart() + 60002);
    uint32_t start = static_cast<uint32_t>(BodyStart());
    EXPECT_EQ(run.At(26, 4), Bytes({static_cast<uint8_t>(start), 0, 0, 0}));
    EXPECT_EQ(run.At(30, 4), Bytes({static_cast<uint8_t>(start + 2), 0, 0, 0}));
    EXPECT_EQ(run.bytes.back(), static_cast<uint8_t>(59999));
}

TEST(HeaderSection, LongFileNamesWork) {
    std::string file = SectionFile(1);
    ASSERT_GT(file.size(), 19u);
    Output run = CompileText("Section 3 " + file + "\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_BYTES(run.Body(), "00");
}

struct SectionError {
    std::string source;
    std::string message;
};

TEST(HeaderSection, ErrorsAreFatalAndWriteNothing) {
    std::string missing = TempPath("missing.bin");
    std::string empty = SectionFile(0);
    std::string large = SectionFile(60001);
    std::string dir = FreshFolder("a-directory");
    const SectionError cases[] = {
        {"Section\n", "Missing Sec. Value"},
        {"Section 22\n", "Invalid Sec. Value : 22"},
        {"Section -1\n", "Invalid Sec. Value : -1"},
        {"Section 4 " + missing + "\n", "File Error : " + missing + " does not exist."},
        {"Section 4 " + empty + "\n", "File Error : " + empty + " No content"},
        {"Section 4 " + large + "\n", "File Error : " + large + " Too large"},
        {"Section 4 " + dir + "\n", "File Error : " + dir + " is not a regular file."},
        {"Section 4 /dev/zero\n", "File Error : /dev/zero is not a regular file."},
        // Its reported length, 0, is the truth: no content, as the empty
        // file, though a read gives bytes. Last, as it may be skipped.
        {"Section 5 /proc/self/stat\n", "File Error : /proc/self/stat No content"},
    };
    Output emptyRun;
    for (const SectionError& c : cases) {
        bool zeroLength = c.source.find("/proc/self/stat") != std::string::npos;
        if (zeroLength && !ZeroLengthFileWithContent()) GTEST_SKIP() << "no /proc/self/stat of length 0";
        Output run = CompileText(c.source + "ID 1\n");
        EXPECT_EQ(run.console, "\rError at Line 1 : " + c.message + "\r\n" + FatalStop) << c.source;
        EXPECT_EQ(run.At(0, 128), Bytes(128, 0)) << c.source;
        EXPECT_EQ(run.Body().size(), 0u) << c.source;
        if (c.source.find(empty) != std::string::npos) emptyRun = run;
        if (zeroLength) {
            EXPECT_EQ(run.status, emptyRun.status) << c.source;
            EXPECT_SAME_BYTES(run.bytes, emptyRun.bytes) << c.source;
        }
    }
}

TEST(HeaderSection, TopLevelWordsInsideASectionGoToTheSection) {
    Output run = CompileText("Section 7\nSection 5 x\nID 4\n");
    EXPECT_EQ(run.console,
              "\rError at Line 2 : Unsupported section 5\r\n"
              "\rError at Line 3 : Unsupported section 4\r\n" + EofStop);
    EXPECT_BYTES(run.At(0, 2), "00 00");
}
