// Jump tags, the reference table, Jump/Call16/Call and the FarJump family.
#include <gtest/gtest.h>

#include "harness.h"

TEST(JumpTags, ResolveForwardReferences) {
    ExpectObjectCases({
        {"distance from the record start",
         "Jump :end\nMoveTo 1 2 3\nEndLine\nReturn\n:end\nStop\n",
         "0D 00 0E 00  06 00 01 00 02 00 03 00  22 00  00  00 00", TagEcho(9, ":end") + NormalStop},
        {"one tag resolves every waiting reference", "Call16 :s\nCall :s\n:s\n",
         "16 00 08 00  23 00 04 00  00 00", TagEcho(7, ":s") + NormalStop},
        {"tag defined again for later references", "Jump :a\n:a\nJump :a\nReturn\n:a\n",
         "0D 00 04 00  0D 00 06 00  22 00  00 00", TagEcho(6, ":a") + TagEcho(9, ":a") + NormalStop},
        {"nine characters", "Jump :abcdefgh\n:abcdefgh\n", "0D 00 04 00  00 00",
         TagEcho(6, ":abcdefgh") + NormalStop},
        {"a tag that never comes is left 0 and reported", "Jump :never\n", "0D 00 00 00  00 00",
         ErrorAt(5, "Jump tag :never never defined") + NormalStop},
    });
}

// A reference still waiting when its slots are freed is an error, not
// fatal, with the line that named the tag; references come in the order
// they were made, also when slots freed earlier are taken again.
TEST(JumpTags, UndefinedTagsAreReported) {
    const SourceCase cases[] = {
        {"at the end, in the order made",
         "Section 9\nLatRange 0d 0d\nEOR\n:\nJump :a\nCall :b\n:a\nJump :c\nCall16 :d\nEOR\nEOR\n",
         "15 00 00 00 00 0A 00 00 00  00  0D 00 08 00  23 00 00 00  0D 00 00 00  16 00 00 00  00  00",
         TagEcho(7, ":a") + ErrorAt(6, "Jump tag :b never defined") + ErrorAt(8, "Jump tag :c never defined") +
             ErrorAt(9, "Jump tag :d never defined") + NormalStop},
        {"when a section opens, and at an unexpected end",
         "Section 9\nLatRange 0d 0d\nEOR\n:\nJump :t\nEOR\nEOR\nSection 9\nLatRange 0d 0d\nEOR\n:\nCall :u\n",
         "15 00 00 00 00 0A 00 00 00  00  0D 00 00 00  00  00"
         "15 00 00 00 00 0A 00 00 00  00  23 00 00 00",
         ErrorAt(5, "Jump tag :t never defined") + ErrorAt(12, "Jump tag :u never defined") + EofStop},
        {"not after a fatal stop", ObjectSource("Jump :t\nCall\n"), "",
         ErrorAt(6, "Syntax error : Call parameter 1 missing") + FatalStop},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Output run = CompileText(c.source);
        EXPECT_EQ(run.console, c.console);
        if (!c.body.empty()) {
            EXPECT_BYTES(run.Body(), c.body);
        }
        EXPECT_EQ(run.status, 1);
    }
}

TEST(JumpTags, Errors) {
    ExpectObjectCases({
        {"reference of ten characters", "Jump :abcdefghi\n", "0D 00 00 00",
         ErrorAt(FirstObjectLine, "Invalid jump tag :abcdefghi : too long") + FatalStop},
        {"tag line of ten characters", ":abcdefghi\n", "",
         TagEcho(FirstObjectLine, ":abcdefghi") + ErrorAt(FirstObjectLine, "Invalid jump tag :abcdefghi : too long") + FatalStop},
        {"reference without ':'", "Jump end\n", "0D 00 00 00",
         ErrorAt(FirstObjectLine, "Invalid jump tag end : missing ':'") + FatalStop},
        {"no tag", "Call\n", "", ErrorAt(FirstObjectLine, "Syntax error : Call parameter 1 missing") + FatalStop},
        {"tag before its jump", ":x\nJump :x\n", "",
         TagEcho(FirstObjectLine, ":x") + ErrorAt(FirstObjectLine, "Jump tag not found") + FatalStop},
        {"tags differ in letter case", "Jump :A\n:a\n", "0D 00 00 00",
         TagEcho(FirstObjectLine + 1, ":a") + ErrorAt(FirstObjectLine + 1, "Jump tag not found") + FatalStop},
    });
}

TEST(JumpTags, HundredReferencesAndNoMore) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "Jump :t\n";
    Output run = CompileObject(hundred + ":t\n");
    EXPECT_EQ(run.console, TagEcho(FirstObjectLine + 100, ":t") + NormalStop);
    Bytes object = ObjectBytes(run);
    ASSERT_EQ(object.size(), 402u);
    EXPECT_BYTES(Bytes(object.begin(), object.begin() + 4), "0D 00 90 01");   // 400
    EXPECT_BYTES(Bytes(object.end() - 6, object.end()), "0D 00 04 00  00 00");

    run = CompileObject(hundred + "Jump :t\n");
    EXPECT_EQ(run.console, ErrorAt(FirstObjectLine + 100, "Jump stack full.") + FatalStop);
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
        std::string console = TagEcho(FirstObjectLine + 3, ":far");
        console += c.tooFar ? ErrorAt(FirstObjectLine + 3, "Jump too far.") + FatalStop : NormalStop;
        EXPECT_EQ(run.console, console);
        Bytes object = ObjectBytes(run);
        ASSERT_GE(object.size(), 4u);
        EXPECT_BYTES(Bytes(object.begin() + 2, object.begin() + 4), c.field);
    }
}

// A tag line resolves its references lowest slot first: a newer reference
// in a slot freed before an older one's is patched before the older one is
// found too far, and the older one keeps its 0 distance.
TEST(JumpTags, ReferencesResolveInSlotOrderUpToTheOneTooFar) {
    std::string block = TempPath("block.obj");
    WriteFile(block, Bytes(40000, 0xAA));
    // :a takes slot 0 and frees it; the first :b waits in slot 1, the second in slot 0.
    Output run = CompileObject("Jump :a\nJump :b\n:a\nLink " + block + "\nJump :b\nLink " + block + "\n:b\n");
    EXPECT_EQ(run.console, TagEcho(FirstObjectLine + 2, ":a") + TagEcho(FirstObjectLine + 6, ":b") +
                               ErrorAt(FirstObjectLine + 6, "Jump too far.") + FatalStop);
    Bytes object = ObjectBytes(run);
    ASSERT_EQ(object.size(), 8u + 40000 + 4 + 40000);
    EXPECT_BYTES(Bytes(object.begin() + 6, object.begin() + 8), "00 00");       // the older :b, too far
    EXPECT_BYTES(Bytes(object.begin() + 40010, object.begin() + 40012), "44 9C");   // 40004 to the tag
}

TEST(JumpTags, ReferenceIntoALaterRangeObject) {
    Output run = CompileText(
        "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n"
        ":\nJump :next\nEOR\n:\n:next\nStop\nEOR\nEOR\n");
    EXPECT_EQ(run.console, TagEcho(9, ":next") + NormalStop);
    EXPECT_BYTES(run.Body(),
                 "15 00 00 00 00 13 00 00 00  15 00 00 00 00 18 00 00 00  00"
                 "  0D 00 05 00  00  00  00  00");
}

TEST(JumpTags, NewSectionForgetsWaitingReferences) {
    Output run = CompileText(
        "Section 9\nLatRange 0d 0d\nEOR\n:\nJump :t\nEOR\nEOR\n"
        "Section 9\nLatRange 0d 0d\nEOR\n:\n:t\n");
    EXPECT_EQ(run.console, ErrorAt(5, "Jump tag :t never defined") + TagEcho(12, ":t") +
                               ErrorAt(12, "Jump tag not found") + FatalStop);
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
            EXPECT_EQ(run.console, ErrorAt(FirstObjectLine, c.error) + FatalStop);
            EXPECT_BYTES(ObjectBytes(run), std::string(c.record) + " 00 00");
        } else {
            EXPECT_EQ(run.console, TagEcho(FirstObjectLine + 1, ":t") + NormalStop);
            EXPECT_BYTES(ObjectBytes(run), std::string(c.record) + " 0C 00  00 00");
        }
    }
}

TEST(JumpFar, FixedVariantsTakeAHexRangeByte) {
    ExpectObjectCases({
        {"FarJump0B 7f", "FarJump0B 0d 0d 7f :t\n:t\n",
         "0B 00 00 00 00 00 00 00 00 7F 0C 00  00 00", TagEcho(FirstObjectLine + 1, ":t") + NormalStop},
        {"FarJump05 1ff", "FarJump05 0d 0d 1ff :t\n:t\n",
         "05 00 00 00 00 00 00 00 00 FF 0C 00  00 00", TagEcho(FirstObjectLine + 1, ":t") + NormalStop},
        {"FarJump08 0 has no range check", "FarJump08 0d 0d 0 :t\n:t\n",
         "08 00 00 00 00 00 00 00 00 00 0C 00  00 00", TagEcho(FirstObjectLine + 1, ":t") + NormalStop},
        {"FarJump08 not hexadecimal", "FarJump08 0d 0d zz :t\n:t\n",
         "08 00 00 00 00 00 00 00 00 00 0C 00  00 00", TagEcho(FirstObjectLine + 1, ":t") + NormalStop},
    });
}

TEST(JumpFar, PositionAndDistance) {
    // The distance counts from the opcode byte and sits at offset 10.
    ExpectObjectCases({
        {"position fields", "FarJump 45d30mN 180d 22 :t\nStop\n:t\n",
         "05 B8 27 4D 00 FF FF FF 7F 0B 0D 00  00  00 00", TagEcho(FirstObjectLine + 2, ":t") + NormalStop},
        {"rejected latitude leaves its field 0", "FarJump 91d 180d 22 :t\n",
         "05 00 00 00 00 FF FF FF 7F 0B 00 00", ErrorAt(FirstObjectLine, "Lat. value too large 91d") + FatalStop},
    });
}

TEST(JumpFar, MissingParametersStillWriteTheRecord) {
    const std::string noTag = ErrorAt(FirstObjectLine, "Invalid jump tag  : missing ':'");
    ExpectObjectCases({
        {"nothing", "FarJump\n", "05 00 00 00 00 00 00 00 00 00 00 00",
         ErrorAt(FirstObjectLine, "Arguement 1 (Lat.)missing FarJump") + ErrorAt(FirstObjectLine, "Range 0km FarJump") +
             noTag + FatalStop},
        {"latitude only", "FarJump 0d\n", "05 00 00 00 00 00 00 00 00 00 00 00",
         ErrorAt(FirstObjectLine, "Arguement 2 (Lon.)missing FarJump") + ErrorAt(FirstObjectLine, "Range 0km FarJump") +
             noTag + FatalStop},
        {"no range", "FarJump 0d 0d\n", "05 00 00 00 00 00 00 00 00 00 00 00",
         ErrorAt(FirstObjectLine, "Arguement 3 (Range)missing FarJump") + ErrorAt(FirstObjectLine, "Range 0km FarJump") +
             noTag + FatalStop},
        {"no tag", "FarJump 0d 0d 30\n", "08 00 00 00 00 00 00 00 00 0F 00 00",
         ErrorAt(FirstObjectLine, "Arguement 4 (jump target)missing FarJump") + noTag + FatalStop},
        {"fixed variant without tag", "FarJump0B 0d 0d 7f\n", "0B 00 00 00 00 00 00 00 00 7F 00 00",
         ErrorAt(FirstObjectLine, "Arguement 4 (jump target)missing FarJump0B") + noTag + FatalStop},
        {"fixed variant without range", "FarJump05 0d 0d\n", "05 00 00 00 00 00 00 00 00 00 00 00",
         ErrorAt(FirstObjectLine, "Arguement 3 (Range)missing FarJump05") + noTag + FatalStop},
    });
}
