// The block sections 1 to 6: LatRange entries, range objects and Block records.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// `count` LatRange lines with the values 1, 2, ...
std::string LatRanges(int count) {
    std::string lines;
    for (int i = 1; i <= count; ++i) lines += "LatRange " + std::to_string(i) + "\n";
    return lines;
}

// A 32-bit value as the file holds it, low byte first.
Bytes Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

}  // namespace

TEST(BlockSection, CompilesEntriesObjectsAndRecords) {
    ExpectSourceCases({
        {"closed by EOR", "Section 1\nLatRange 5\nEOR\n:\nBlock 100 1F 2 0A3 250\nEOR\nEOR\n",
         "16 05 00 08 00 00 00  00  04 64 00 1F 02 A3 00 00 FA 00  00  00", NormalStop},
        {"closed by EndSec", "Section 1\nLatRange 5\nEOR\n:\nBlock 100 1F 2 0A3 250\nEOR\nEndSec\n",
         "16 05 00 08 00 00 00  00  04 64 00 1F 02 A3 00 00 FA 00  00", NormalStop},
        {"empty list", "Section 3\nEOR\nEOR\n", "00 00", NormalStop},
        {"two entries, two objects",
         "Section 6\nLatRange 1\nLatRange -1\nEOR\n:\nBlock 1 2 3 4 5\nEOR\n:\nEOR\nEOR\n",
         "16 01 00 0F 00 00 00  16 FF FF 1A 00 00 00  00"
         "  04 01 00 02 03 04 00 00 05 00  00  00  00",
         NormalStop},
        {"second : re-points the entry",
         "Section 2\nLatRange 70000\nEOR\n:\nBlock 1 2 3 4 5\n:\nEOR\nEOR\n",
         "16 70 11 12 00 00 00  00  04 01 00 02 03 04 00 00 05 00  00  00", NormalStop},
        {"extra parameters are ignored", "Section 1\nLatRange 7 8\nEOR\n:\nBlock 1 2 3 4 5 6\nEOR\nEOR\n",
         "16 07 00 08 00 00 00  00  04 01 00 02 03 04 00 00 05 00  00  00", NormalStop},
    });
}

TEST(BlockSection, ConvertsDecimalAndHexadecimalFields) {
    struct FieldCase {
        const char* parameters;
        const char* record;
    };
    const FieldCase cases[] = {
        {"-1 1FF 1ff A3 -2", "04 FF FF FF FF A3 00 00 FE FF"},
        {"65537 0x12 0X3 0x1BEEF 32767", "04 01 00 12 03 EF BE 00 FF 7F"},
        {"12abc 0a3 ffffffff 10000 -32768", "04 0C 00 A3 FF 00 00 00 00 80"},
        {"abc zz g1 xyz +5", "04 00 00 00 00 00 00 00 05 00"},  // no number gives 0
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.parameters);
        Output run = CompileText(std::string("Section 1\nLatRange 0\nEOR\n:\nBlock ") + c.parameters +
                                 "\nEOR\nEOR\n");
        EXPECT_BYTES(run.At(BodyStart() + 8, 10), c.record);
        EXPECT_EQ(run.console, NormalStop);
    }
}

TEST(BlockSection, OpensTheSlotOfItsNumberAndPointsFromTheSectionStart) {
    Output run = CompileText("Section 2\nEOR\nEOR\nSection 4\nLatRange 5\nEOR\n:\nEOR\nEOR\n");
    auto second = static_cast<uint32_t>(BodyStart()) + 2;
    EXPECT_BYTES(run.At(30, 4), HexOf(Le32(static_cast<uint32_t>(BodyStart()))));
    EXPECT_BYTES(run.At(38, 4), HexOf(Le32(second)));
    EXPECT_BYTES(run.At(second, 10), "16 05 00 08 00 00 00  00  00  00");
    EXPECT_EQ(run.console, NormalStop);
}

TEST(BlockSection, StructureErrorsAreFatal) {
    ExpectSourceCases({
        {"object missing, closed by EOR", "Section 2\nLatRange 1\nLatRange 2\nEOR\n:\nEOR\nEOR\n",
         "16 01 00 0F 00 00 00  16 02 00 00 00 00 00  00  00  00",
         "\rError at Line 7 : Unresolved 'LatRange' definition\r\n" + FatalStop},
        {"object missing, closed by EndSec", "Section 2\nLatRange 1\nLatRange 2\nEOR\n:\nEOR\nEndSec\n",
         "16 01 00 0F 00 00 00  16 02 00 00 00 00 00  00  00",
         "\rError at Line 7 : Unresolved 'LatRange' definition\r\n" + FatalStop},
        {"LatRange after the list", "Section 1\nLatRange 1\nEOR\nLatRange 2\n", "16 01 00 00 00 00 00  00",
         "\rError at Line 4 : Misplaced 'LatRange'\r\n" + FatalStop},
        {"LatRange without value", "Section 1\nLatRange\n", "",
         "\rError at Line 2 : Missing LatRange parameter(s)\r\n" + FatalStop},
        {": while the list is open", "Section 1\nLatRange 1\n:\n", "16 01 00 00 00 00 00",
         "\rError at Line 3 : Undefined 'LatRange' object : 1\r\n" + FatalStop},
        {": in an empty section", "Section 1\n:\n", "",
         "\rError at Line 2 : Undefined 'LatRange' object : 0\r\n" + FatalStop},
        {": beyond the last entry", "Section 1\nLatRange 1\nEOR\n:\nEOR\n:\n",
         "16 01 00 08 00 00 00  00  00",
         "\rError at Line 6 : Undefined 'LatRange' object : 1\r\n" + FatalStop},
        {"EndSec while the list is open", "Section 1\nLatRange 1\nEndSec\n", "16 01 00 00 00 00 00",
         "\rError at Line 3 : 'EndSec' within LatRange definition\r\n" + FatalStop},
        {"EndSec inside an object", "Section 1\nLatRange 1\nEOR\n:\nEndSec\n",
         "16 01 00 08 00 00 00  00", "\rError at Line 5 : 'EndSec' within Range object\r\n" + FatalStop},
    });
}

TEST(BlockSection, MissingBlockParameterIsFatalAndWritesNothing) {
    struct MissingCase {
        const char* parameters;
        const char* message;
    };
    const MissingCase cases[] = {
        {"", "Missing parameter 1 (Lon unit) Block"},
        {"100", "Missing parameter 2 (selector 2) Block"},
        {"100 1F", "Missing parameter 3 (selector 3) Block"},
        {"100 1F 2", "Missing parameter 4 (type) Block"},
        {"100 1F 2 0A3", "Missing parameter 5 (Alt) Block"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.parameters);
        Output run = CompileText(std::string("Section 1\nLatRange 5\nEOR\n:\nBlock ") + c.parameters + "\nEOR\n");
        EXPECT_BYTES(run.Body(), "16 05 00 08 00 00 00  00");
        EXPECT_EQ(run.console, std::string("\rError at Line 5 : ") + c.message + "\r\n" + FatalStop);
    }
}

TEST(BlockSection, UnknownWordsAreReportedAndCompilationGoesOn) {
    ExpectSourceCases({
        {"Block before the first :", "Section 1\nLatRange 5\nEOR\nBlock 1 2 3 4 5\n:\nEOR\nEOR\n",
         "16 05 00 08 00 00 00  00  00  00",
         "\rError at Line 4 : Unrecognized command word Block\r\n" + NormalStop},
        {"Block after the last object", "Section 1\nEOR\nBlock 1 2 3 4 5\nEOR\n", "00  00",
         "\rError at Line 3 : Unrecognized command word Block\r\n" + NormalStop},
        {"keywords are case-sensitive", "Section 1\neor\nSection 2\nEOR\nEOR\n", "00  00",
         "\rError at Line 2 : Unrecognized command word eor\r\n"
         "\rError at Line 3 : Unrecognized command word Section\r\n" + NormalStop},
        {"object words are not block words", "Section 5\nEOR\nPoints\n", "00",
         "\rError at Line 3 : Unrecognized command word Points\r\n" + EofStop},
    });
}

TEST(BlockSection, TakesAHundredEntriesAndRefusesTheNext) {
    std::string objects;
    for (int i = 0; i < 100; ++i) objects += ":\nBlock 1 2 3 4 5\nEOR\n";
    Output full = CompileText("Section 1\n" + LatRanges(100) + "EOR\n" + objects + "EOR\n");
    EXPECT_EQ(full.console, NormalStop);
    Bytes body = full.Body();
    ASSERT_EQ(body.size(), 700u + 1 + 100 * 11 + 1);
    // The last entry points past the list and 99 objects of 11 bytes.
    EXPECT_BYTES(Bytes(body.begin() + 693, body.begin() + 700), "16 64 00 " + HexOf(Le32(701 + 99 * 11)));

    Output over = CompileText("Section 1\n" + LatRanges(101) + "EOR\n");
    EXPECT_EQ(over.console, "\rError at Line 102 : Too many LatRange definitions\r\n" + FatalStop);
    EXPECT_EQ(over.Body().size(), 700u);
}
