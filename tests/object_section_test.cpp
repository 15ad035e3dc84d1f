// The object section's structure: the range list, range objects, EOR and
// EndSec, and the hand-off of other lines to the keyword tables.
#include <gtest/gtest.h>

#include "harness.h"

// Each case pairs a source text with the bytes expected after the header and the console text. A
// list entry takes 9 bytes: 15, two 16-bit latitudes and a 32-bit pointer that stays 0 if no ':'
// fills it. The EOR that ends the list, the one that ends an object and one that closes the
// section write a 0 byte each; EndSec writes none. So the first object starts at 9 + 1 = 10 (0A)
// after one entry and at 18 + 1 = 19 (13) after two.
TEST(ObjectSection, LayoutAndErrors) {
    // A fatal case keeps the bytes written before the stop, even the 0 of a closing EOR that then
    // finds an object missing. Where a second ':' follows Stop, the pointer ends as 0B, one past
    // the byte Stop wrote at 0A.
    ExpectSourceCases({
        {"empty section", "Section 9\nEOR\nEOR\n", "00 00", NormalStop},
        {"entries in source order, extra words ignored",
         "Section 9\nLatRange 46d 45d 47d\nEOR\n:\nEOR\nEOR\n",
         "15 00 27 27 26 0A 00 00 00  00  00  00", NormalStop},
        {"two objects closed by EndSec",
         "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n:\nStop\nEOR\n:\nEOR\nEndSec\n",
         "15 00 00 00 00 13 00 00 00  15 00 00 00 00 15 00 00 00  00  00 00  00", NormalStop},
        {"two objects closed by EOR",
         "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n:\nStop\nEOR\n:\nEOR\nEOR\n",
         "15 00 00 00 00 13 00 00 00  15 00 00 00 00 15 00 00 00  00  00 00  00  00", NormalStop},
        {"second ':' re-points the entry",
         "Section 9\nLatRange 0d 0d\nEOR\n:\nStop\n:\nReturn\nEOR\nEndSec\n",
         "15 00 00 00 00 0B 00 00 00  00  00  22 00  00", NormalStop},
        {"unknown word between objects goes on",
         "Section 9\nLatRange 0d 0d\nEOR\nMoveTo 1 2 3\n:\nEOR\nEOR\n",
         "15 00 00 00 00 0A 00 00 00  00  00  00",
         ErrorAt(4, "Unrecognized command word MoveTo") + NormalStop},
        {"unknown word in an object goes on",
         "Section 9\nLatRange 0d 0d\nEOR\n:\nmoveto 1 2 3\nStop\nEOR\nEOR\n",
         "15 00 00 00 00 0A 00 00 00  00  00  00  00",
         ErrorAt(5, "Unrecognized command word moveto") + NormalStop},
        {"top-level word inside the section", "Section 9\nID 5\nEOR\nEOR\n", "00 00",
         ErrorAt(2, "Unrecognized command word ID") + NormalStop},
        {"rejected latitude leaves its field 0", "Section 9\nLatRange 91d 45d\n",
         "15 00 00 27 26 00 00 00 00", ErrorAt(2, "Lat. value too large 91d") + FatalStop},
        {"LatRange after the list", "Section 9\nEOR\nLatRange 0d 0d\n", "00",
         ErrorAt(3, "Misplaced 'LatRange'") + FatalStop},
        {"LatRange without its second latitude", "Section 9\nLatRange 0d\n", "",
         ErrorAt(2, "Missing LatRange parameter(s)") + FatalStop},
        {"LatRange without latitudes", "Section 9\nLatRange\n", "",
         ErrorAt(2, "Missing LatRange parameter(s)") + FatalStop},
        {"EndSec in the list", "Section 9\nEndSec\n", "",
         ErrorAt(2, "'EndSec' within LatRange definition") + FatalStop},
        {"EndSec in an object", "Section 9\nLatRange 0d 0d\nEOR\n:\nEndSec\n",
         "15 00 00 00 00 0A 00 00 00  00",
         ErrorAt(5, "'EndSec' within Range object") + FatalStop},
        {"EOR closes with an object missing",
         "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n:\nEOR\nEOR\n",
         "15 00 00 00 00 13 00 00 00  15 00 00 00 00 00 00 00 00  00  00  00",
         ErrorAt(7, "Unresolved 'LatRange' definition") + FatalStop},
        {"EndSec closes with an object missing", "Section 9\nLatRange 0d 0d\nEOR\nEndSec\n",
         "15 00 00 00 00 00 00 00 00  00", ErrorAt(4, "Unresolved 'LatRange' definition") + FatalStop},
        {"':' with no entry left",
         "Section 9\nLatRange 0d 0d\nEOR\n:\nEOR\n:\n",
         "15 00 00 00 00 0A 00 00 00  00  00",
         ErrorAt(6, "Undefined 'LatRange' object : 1") + FatalStop},
        {"':' in an empty open list", "Section 9\n:\n", "",
         ErrorAt(2, "Undefined 'LatRange' object : 0") + FatalStop},
        {"':' in an open list", "Section 9\nLatRange 0d 0d\n:\n",
         "15 00 00 00 00 00 00 00 00", ErrorAt(3, "Undefined 'LatRange' object : 1") + FatalStop},
        {"section left open", "Section 9\nEOR\n", "00", EofStop},
    });
}

TEST(ObjectSection, ThirdObjectOfTwoEntriesIsUndefined) {
    Output run = CompileText(
        "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n:\nEOR\n:\nEOR\n:\n");
    EXPECT_EQ(run.console, ErrorAt(9, "Undefined 'LatRange' object : 2") + FatalStop);
}

TEST(ObjectSection, ErrorInListLeavesHeaderSlotOnly) {
    Output run = CompileText("Section 9\n:\n");
    Bytes header(128, 0);
    // The slot of section 9 is four bytes at offset 58, low byte first: a start of 0x1234 would be
    // stored as 34 12 00 00. It is filled although the section fails on its very next line.
    for (int i = 0; i < 4; ++i) header[58 + i] = static_cast<uint8_t>(BodyStart() >> (8 * i));
    EXPECT_EQ(run.At(0, 128), header);
}

TEST(ObjectSection, TwoHundredEntriesAndNoMore) {
    std::string source = "Section 9\n";
    for (int i = 0; i < 201; ++i) source += "LatRange 0d 0d\n";
    Output run = CompileText(source);
    EXPECT_EQ(run.console, ErrorAt(202, "Too many LatRange definitions") + FatalStop);
    // The refused entry writes nothing, and the fatal stop adds no closing 0 byte: 200 entries of
    // 9 bytes make exactly 1800.
    EXPECT_EQ(run.Body().size(), 200u * 9);
}

TEST(ObjectSection, ObjectPointersAreRelativeToTheSection) {
    // A header statement before the section moves nothing; a second section
    // starts later in the file and its pointers still count from its start.
    Output run = CompileText(
        "Section 9\nEOR\nEOR\n"
        "Section 9\nLatRange 0d 0d\nEOR\n:\nReturn\nEOR\nEOR\n");
    // The first section takes two bytes, so the second object lies 12 bytes into the body. Its
    // pointer still reads 0A, which is 9 bytes of entry plus the list's 0, counted from the second
    // Section.
    EXPECT_BYTES(run.Body(), "00 00  15 00 00 00 00 0A 00 00 00  00  22 00  00  00");
    EXPECT_EQ(run.console, NormalStop);
}

TEST(ObjectSection, RangeObjectClearsDrawingState) {
    // MoveTo leaves the line drawing open; the next range object starts
    // with no drawing open, so Stop is accepted there.
    Output run = CompileText(
        "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n"
        ":\nMoveTo 1 2 3\nEOR\n:\nStop\nEOR\nEOR\n");
    // Stop raises no error here, which is what shows that the drawing left open by MoveTo did not
    // carry over.
    EXPECT_EQ(run.console, NormalStop);
    // The first object starts at 13 (19) and holds 8 bytes of MoveTo and the 0 of its EOR, so the
    // second starts at 19 + 9 = 28, or 1C.
    EXPECT_BYTES(run.Body(),
                 "15 00 00 00 00 13 00 00 00  15 00 00 00 00 1C 00 00 00  00"
                 "  06 00 01 00 02 00 03 00  00  00  00  00");
}
