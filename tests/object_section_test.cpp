// The object section's structure: the range list, range objects, EOR and
// EndSec, and the hand-off of other lines to the keyword tables.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const std::string Normal = "\rNormal Compiler Stop";
const std::string Fatal = "\rFatal Error Compiler Stop!";
const std::string Eof = "\rUnexpected EOF Stop";

std::string Err(int line, const std::string& text) {
    return "\rError at Line " + std::to_string(line) + " : " + text + "\r\n";
}

struct StructureCase {
    const char* name;
    std::string source;
    const char* body;                   // bytes behind header and banner
    std::string console;
};

TEST(ObjectSection, LayoutAndErrors) {
    const StructureCase cases[] = {
        {"empty section", "Section 9\nEOR\nEOR\n", "00 00", Normal},
        {"entries in source order, extra words ignored",
         "Section 9\nLatRange 46d 45d 47d\nEOR\n:\nEOR\nEOR\n",
         "15 00 27 27 26 0A 00 00 00  00  00  00", Normal},
        {"two objects closed by EndSec",
         "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n:\nStop\nEOR\n:\nEOR\nEndSec\n",
         "15 00 00 00 00 13 00 00 00  15 00 00 00 00 15 00 00 00  00  00 00  00", Normal},
        {"two objects closed by EOR",
         "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n:\nStop\nEOR\n:\nEOR\nEOR\n",
         "15 00 00 00 00 13 00 00 00  15 00 00 00 00 15 00 00 00  00  00 00  00  00", Normal},
        {"second ':' re-points the entry",
         "Section 9\nLatRange 0d 0d\nEOR\n:\nStop\n:\nReturn\nEOR\nEndSec\n",
         "15 00 00 00 00 0B 00 00 00  00  00  22 00  00", Normal},
        {"unknown word between objects goes on",
         "Section 9\nLatRange 0d 0d\nEOR\nMoveTo 1 2 3\n:\nEOR\nEOR\n",
         "15 00 00 00 00 0A 00 00 00  00  00  00",
         Err(4, "Unrecognized command word MoveTo") + Normal},
        {"unknown word in an object goes on",
         "Section 9\nLatRange 0d 0d\nEOR\n:\nmoveto 1 2 3\nStop\nEOR\nEOR\n",
         "15 00 00 00 00 0A 00 00 00  00  00  00  00",
         Err(5, "Unrecognized command word moveto") + Normal},
        {"top-level word inside the section", "Section 9\nID 5\nEOR\nEOR\n", "00 00",
         Err(2, "Unrecognized command word ID") + Normal},
        {"rejected latitude leaves its field 0", "Section 9\nLatRange 91d 45d\n",
         "15 00 00 27 26 00 00 00 00", Err(2, "Lat. value too large 91d") + Fatal},
        {"LatRange after the list", "Section 9\nEOR\nLatRange 0d 0d\n", "00",
         Err(3, "Misplaced 'LatRange'") + Fatal},
        {"LatRange without its second latitude", "Section 9\nLatRange 0d\n", "",
         Err(2, "Missing LatRange parameter(s)") + Fatal},
        {"LatRange without latitudes", "Section 9\nLatRange\n", "",
         Err(2, "Missing LatRange parameter(s)") + Fatal},
        {"EndSec in the list", "Section 9\nEndSec\n", "",
         Err(2, "'EndSec' within LatRange definition") + Fatal},
        {"EndSec in an object", "Section 9\nLatRange 0d 0d\nEOR\n:\nEndSec\n",
         "15 00 00 00 00 0A 00 00 00  00",
         Err(5, "'EndSec' within Range object") + Fatal},
        {"EOR closes with an object missing",
         "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n:\nEOR\nEOR\n",
         "15 00 00 00 00 13 00 00 00  15 00 00 00 00 00 00 00 00  00  00  00",
         Err(7, "Unresolved 'LatRange' definition") + Fatal},
        {"EndSec closes with an object missing", "Section 9\nLatRange 0d 0d\nEOR\nEndSec\n",
         "15 00 00 00 00 00 00 00 00  00", Err(4, "Unresolved 'LatRange' definition") + Fatal},
        {"':' with no entry left",
         "Section 9\nLatRange 0d 0d\nEOR\n:\nEOR\n:\n",
         "15 00 00 00 00 0A 00 00 00  00  00",
         Err(6, "Undefined 'LatRange' object : 1") + Fatal},
        {"':' in an empty open list", "Section 9\n:\n", "",
         Err(2, "Undefined 'LatRange' object : 0") + Fatal},
        {"':' in an open list", "Section 9\nLatRange 0d 0d\n:\n",
         "15 00 00 00 00 00 00 00 00", Err(3, "Undefined 'LatRange' object : 1") + Fatal},
        {"section left open", "Section 9\nEOR\n", "00", Eof},
    };
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Output run = CompileText(c.source);
        EXPECT_EQ(run.console, c.console);
        EXPECT_BYTES(run.Body(), c.body);
    }
}

TEST(ObjectSection, ThirdObjectOfTwoEntriesIsUndefined) {
    Output run = CompileText(
        "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n:\nEOR\n:\nEOR\n:\n");
    EXPECT_EQ(run.console, Err(9, "Undefined 'LatRange' object : 2") + Fatal);
}

TEST(ObjectSection, ErrorInListLeavesHeaderSlotOnly) {
    Output run = CompileText("Section 9\n:\n");
    Bytes header(128, 0);
    for (int i = 0; i < 4; ++i) header[58 + i] = static_cast<uint8_t>(BodyStart() >> (8 * i));
    EXPECT_EQ(run.At(0, 128), header);
}

TEST(ObjectSection, TwoHundredEntriesAndNoMore) {
    std::string source = "Section 9\n";
    for (int i = 0; i < 201; ++i) source += "LatRange 0d 0d\n";
    Output run = CompileText(source);
    EXPECT_EQ(run.console, Err(202, "Too many LatRange definitions") + Fatal);
    EXPECT_EQ(run.Body().size(), 200u * 9);
}

TEST(ObjectSection, ObjectPointersAreRelativeToTheSection) {
    // A header statement before the section moves nothing; a second section
    // starts later in the file and its pointers still count from its start.
    Output run = CompileText(
        "Section 9\nEOR\nEOR\n"
        "Section 9\nLatRange 0d 0d\nEOR\n:\nReturn\nEOR\nEOR\n");
    EXPECT_BYTES(run.Body(), "00 00  15 00 00 00 00 0A 00 00 00  00  22 00  00  00");
    EXPECT_EQ(run.console, Normal);
}

TEST(ObjectSection, RangeObjectClearsDrawingState) {
    // MoveTo leaves the line drawing open; the next range object starts
    // with no drawing open, so Stop is accepted there.
    Output run = CompileText(
        "Section 9\nLatRange 0d 0d\nLatRange 0d 0d\nEOR\n"
        ":\nMoveTo 1 2 3\nEOR\n:\nStop\nEOR\nEOR\n");
    EXPECT_EQ(run.console, Normal);
    EXPECT_BYTES(run.Body(),
                 "15 00 00 00 00 13 00 00 00  15 00 00 00 00 1C 00 00 00  00"
                 "  06 00 01 00 02 00 03 00  00  00  00  00");
}

}  // namespace
