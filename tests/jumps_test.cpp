// Jump tags, the reference table, Jump/Call16/Call and the FarJump family.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const std::string Normal = "\rNormal Compiler Stop";
const std::string Fatal = "\rFatal Error Compiler Stop!";
constexpr int FirstLine = 5;            // line of the first object command

std::string Err(int line, const std::string& text) {
    return "\rError at Line " + std::to_string(line) + " : " + text + "\r\n";
}

std::string Tag(int line, const std::string& tag) {
    return "\rLine " + std::to_string(line) + " : Jump tag " + tag + "\r\n";
}

// Compiles commands inside the one range object of a one-entry section.
Output CompileObject(const std::string& commands) {
    return CompileText("Section 9\nLatRange 0d 0d\nEOR\n:\n" + commands + "EOR\nEOR\n");
}

// The bytes from the range object on (after the entry and the list's 0 byte).
Bytes ObjectBytes(const Output& run) {
    Bytes body = run.Body();
    if (body.size() < 10) return {};
    return Bytes(body.begin() + 10, body.end());
}

struct JumpCase {
    const char* name;
    std::string commands;
    const char* bytes;                  // the range object on, EOR bytes included
    std::string console;
};

// Runs a table of cases and compares bytes and console text exactly.
void ExpectCases(const std::vector<JumpCase>& cases) {
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        Output run = CompileObject(c.commands);
        EXPECT_EQ(run.console, c.console);
        EXPECT_BYTES(ObjectBytes(run), c.bytes);
    }
}

TEST(JumpTags, ResolveForwardReferences) {
    ExpectCases({
        {"distance from the record start",
         "Jump :end\nMoveTo 1 2 3\nEndLine\nReturn\n:end\nStop\n",
         "0D 00 0E 00  06 00 01 00 02 00 03 00  22 00  00  00 00", Tag(9, ":end") + Normal},
        {"one tag resolves every waiting reference", "Call16 :s\nCall :s\n:s\n",
         "16 00 08 00  23 00 04 00  00 00", Tag(7, ":s") + Normal},
        {"tag defined again for later references", "Jump :a\n:a\nJump :a\nReturn\n:a\n",
         "0D 00 04 00  0D 00 06 00  22 00  00 00", Tag(6, ":a") + Tag(9, ":a") + Normal},
        {"nine characters", "Jump :abcdefgh\n:abcdefgh\n", "0D 00 04 00  00 00",
         Tag(6, ":abcdefgh") + Normal},
        {"a tag that never comes is left 0", "Jump :never\n", "0D 00 00 00  00 00", Normal},
    });
}

TEST(JumpTags, Errors) {
    ExpectCases({
        {"reference of ten characters", "Jump :abcdefghi\n", "0D 00 00 00",
         Err(FirstLine, "Invalid jump tag :abcdefghi : too long") + Fatal},
        {"tag line of ten characters", ":abcdefghi\n", "",
         Tag(FirstLine, ":abcdefghi") + Err(FirstLine, "Invalid jump tag :abcdefghi : too long") + Fatal},
        {"reference without ':'", "Jump end\n", "0D 00 00 00",
         Err(FirstLine, "Invalid jump tag end : missing ':'") + Fatal},
        {"no tag", "Call\n", "", Err(FirstLine, "Syntax error : Call parameter 1 missing") + Fatal},
        {"tag before its jump", ":x\nJump :x\n", "",
         Tag(FirstLine, ":x") + Err(FirstLine, "Jump tag not found") + Fatal},
        {"tags differ in letter case", "Jump :A\n:a\n", "0D 00 00 00",
         Tag(FirstLine + 1, ":a") + Err(FirstLine + 1, "Jump tag not found") + Fatal},
    });
}

TEST(JumpTags, HundredReferencesAndNoMore) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "Jump :t\n";
    Output run = CompileObject(hundred + ":t\n");
    EXPECT_EQ(run.console, Tag(FirstLine + 100, ":t") + Normal);
    Bytes object = ObjectBytes(run);
    ASSERT_EQ(object.size(), 402u);
    EXPECT_BYTES(Bytes(object.begin(), object.begin() + 4), "0D 00 90 01");   // 400
    EXPECT_BYTES(Bytes(object.end() - 6, object.end()), "0D 00 04 00  00 00");

    run = CompileObject(hundred + "Jump :t\n");
    EXPECT_EQ(run.console, Err(FirstLine + 100, "Jump stack full.") + Fatal);
    object = ObjectBytes(run);
    ASSERT_EQ(object.size(), 404u);                 // the 101st record is written
    EXPECT_BYTES(Bytes(object.end() - 4, object.end()), "0D 00 00 00");
}

TEST(JumpTags, SixteenBitDistanceLimit) {
    // Jump (4 bytes), then linked files of 60000 and 5531 or 5532 bytes.
    std::string big = TempPath("big.obj");
    WriteFile(big, Bytes(60000, 0xAA));
    struct {
        size_t extra;
        const char* field;
        bool tooFar;
    } cases[] = {{5531, "FF FF", false}, {5532, "00 00", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        std::string rest = TempPath("rest.obj");
        WriteFile(rest, Bytes(c.extra, 0xBB));
        Output run = CompileObject("Jump :far\nLink " + big + "\nLink " + rest + "\n:far\n");
        std::string console = Tag(FirstLine + 3, ":far");
        console += c.tooFar ? Err(FirstLine + 3, "Jump too far.") + Fatal : Normal;
        EXPECT_EQ(run.console, console);
        Bytes object = ObjectBytes(run);
        ASSERT_GE(object.size(), 4u);
        EXPECT_BYTES(Bytes(object.begin() + 2, object.begin() + 4), c.field);
    }
}

TEST(JumpTags, ReferenceIntoALaterRangeObject) {
    Output run = CompileText(
        "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n"
        ":\nJump :next\nEOR\n:\n:next\nStop\nEOR\nEOR\n");
    EXPECT_EQ(run.console, Tag(9, ":next") + Normal);
    EXPECT_BYTES(run.Body(),
                 "15 00 00 00 00 13 00 00 00  15 00 00 00 00 18 00 00 00  00"
                 "  0D 00 05 00  00  00  00  00");
}

TEST(JumpTags, NewSectionForgetsWaitingReferences) {
    Output run = CompileText(
        "Section 9\nLatRange 0d 0d\nEOR\n:\nJump :t\nEOR\nEOR\n"
        "Section 9\nLatRange 0d 0d\nEOR\n:\n:t\n");
    EXPECT_EQ(run.console, Tag(12, ":t") + Err(12, "Jump tag not found") + Fatal);
}

TEST(JumpFar, OpcodeAndRangeByte) {
    // FarJump 0d 0d <range> :t, then the tag: 12 bytes with the distance 12.
    struct {
        const char* range;
        const char* record;
        const char* error;              // null when the range is accepted
    } cases[] = {
        {"1", "05 00 00 00 00 00 00 00 00 00", nullptr},
        {"22", "05 00 00 00 00 00 00 00 00 0B", nullptr},
        {"23", "08 00 00 00 00 00 00 00 00 0B", nullptr},
        {"69", "08 00 00 00 00 00 00 00 00 22", nullptr},
        {"70", "0B 00 00 00 00 00 00 00 00 23", nullptr},
        {"255", "0B 00 00 00 00 00 00 00 00 7F", nullptr},
        {"-4", "05 00 00 00 00 00 00 00 00 FE", nullptr},
        {"65558", "05 00 00 00 00 00 00 00 00 0B", nullptr},   // wraps to 22
        {"256", "0B 00 00 00 00 00 00 00 00 80", "Range too large FarJump"},
        {"0", "05 00 00 00 00 00 00 00 00 00", "Range 0km FarJump"},
        {"x", "05 00 00 00 00 00 00 00 00 00", "Range 0km FarJump"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        Output run = CompileObject(std::string("FarJump 0d 0d ") + c.range + " :t\n:t\n");
        if (c.error) {
            EXPECT_EQ(run.console, Err(FirstLine, c.error) + Fatal);
            EXPECT_BYTES(ObjectBytes(run), std::string(c.record) + " 00 00");
        } else {
            EXPECT_EQ(run.console, Tag(FirstLine + 1, ":t") + Normal);
            EXPECT_BYTES(ObjectBytes(run), std::string(c.record) + " 0C 00  00 00");
        }
    }
}

TEST(JumpFar, FixedVariantsTakeAHexRangeByte) {
    ExpectCases({
        {"FarJump0B 7f", "FarJump0B 0d 0d 7f :t\n:t\n",
         "0B 00 00 00 00 00 00 00 00 7F 0C 00  00 00", Tag(FirstLine + 1, ":t") + Normal},
        {"FarJump05 1ff", "FarJump05 0d 0d 1ff :t\n:t\n",
         "05 00 00 00 00 00 00 00 00 FF 0C 00  00 00", Tag(FirstLine + 1, ":t") + Normal},
        {"FarJump08 0 has no range check", "FarJump08 0d 0d 0 :t\n:t\n",
         "08 00 00 00 00 00 00 00 00 00 0C 00  00 00", Tag(FirstLine + 1, ":t") + Normal},
        {"FarJump08 not hexadecimal", "FarJump08 0d 0d zz :t\n:t\n",
         "08 00 00 00 00 00 00 00 00 00 0C 00  00 00", Tag(FirstLine + 1, ":t") + Normal},
    });
}

TEST(JumpFar, PositionAndDistance) {
    // The distance counts from the opcode byte and sits at offset 10.
    ExpectCases({
        {"position fields", "FarJump 45d30mN 180d 22 :t\nStop\n:t\n",
         "05 B8 27 4D 00 FF FF FF 7F 0B 0D 00  00  00 00", Tag(FirstLine + 2, ":t") + Normal},
        {"rejected latitude leaves its field 0", "FarJump 91d 180d 22 :t\n",
         "05 00 00 00 00 FF FF FF 7F 0B 00 00", Err(FirstLine, "Lat. value too large 91d") + Fatal},
    });
}

TEST(JumpFar, MissingParametersStillWriteTheRecord) {
    const std::string noTag = Err(FirstLine, "Invalid jump tag  : missing ':'");
    ExpectCases({
        {"nothing", "FarJump\n", "05 00 00 00 00 00 00 00 00 00 00 00",
         Err(FirstLine, "Arguement 1 (Lat.)missing FarJump") + Err(FirstLine, "Range 0km FarJump") +
             noTag + Fatal},
        {"latitude only", "FarJump 0d\n", "05 00 00 00 00 00 00 00 00 00 00 00",
         Err(FirstLine, "Arguement 2 (Lon.)missing FarJump") + Err(FirstLine, "Range 0km FarJump") +
             noTag + Fatal},
        {"no range", "FarJump 0d 0d\n", "05 00 00 00 00 00 00 00 00 00 00 00",
         Err(FirstLine, "Arguement 3 (Range)missing FarJump") + Err(FirstLine, "Range 0km FarJump") +
             noTag + Fatal},
        {"no tag", "FarJump 0d 0d 30\n", "08 00 00 00 00 00 00 00 00 0F 00 00",
         Err(FirstLine, "Arguement 4 (jump target)missing FarJump") + noTag + Fatal},
        {"fixed variant without tag", "FarJump0B 0d 0d 7f\n", "0B 00 00 00 00 00 00 00 00 7F 00 00",
         Err(FirstLine, "Arguement 4 (jump target)missing FarJump0B") + noTag + Fatal},
        {"fixed variant without range", "FarJump05 0d 0d\n", "05 00 00 00 00 00 00 00 00 00 00 00",
         Err(FirstLine, "Arguement 3 (Range)missing FarJump05") + noTag + Fatal},
    });
}

}  // namespace
