// Point lists, polygons, colours and the automatic surface vectors.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

// A Points list that fills the slots 0, 1, 2 with the three points of this
// file's fixture (object lines 5 to 9).
const std::string ExamplePoints = "Points 0\n0 10 0\n20 10 0\n20 25 20\n/\n";
const std::string ExamplePointBytes = "1A 00 00 00 03 00 00 00 0A 00 00 00 14 00 0A 00 00 00 14 00 19 00 14 00";

// `count` point numbers, 100 to a line, all `number`.
std::string NumberLines(int count, const char* number) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += number;
        text += (i % 100 == 99 || i == count - 1) ? "\n" : " ";
    }
    return text;
}

}  // namespace

TEST(PointsList, HeadersLinesAndClosingLines) {
    ExpectObjectRecordCases({
        {"points", "Points 5\n10 20 30\n/\n", "1A 00 05 00 01 00 0A 00 14 00 1E 00", NormalStop},
        {"empty list", "Points 7 extra\n/\n", "1A 00 07 00 00 00", NormalStop},
        {"closing word", "Points 1\n1 2 3\n4 5 6\n/end 1 2\n", "1A 00 01 00 02 00 01 00 02 00 03 00 04 00 05 00 06 00",
         NormalStop},
        {"wrap and non-numbers", "Points -2\n1 x 3 9 9\n70000 -1 +4\n\xE9 2 3\n/\n",
         "1A 00 FE FF 03 00 01 00 00 00 03 00 70 11 FF FF 04 00 00 00 02 00 03 00", NormalStop},
        {"vec points", "VecPoints 3\n1 2 3 4 5 -6\n/\n", "29 00 03 00 01 00 01 00 02 00 03 00 04 00 05 00 FA FF",
         NormalStop},
        {"keyword lines are points", "Points 0\nStop 1 2\n",
         "1A 00 00 00 00 00", ErrorAt(6, "Syntax error : Stop missing '/' after point def.") + FatalStop},
    });
}

TEST(PointsList, Errors) {
    ExpectObjectRecordCases({
        {"no first point", "Points\n", "", ErrorAt(5, "Syntax error : Points parameter 1 (first point #) missing") + FatalStop},
        {"no first point vec", "VecPoints\n", "",
         ErrorAt(5, "Syntax error : VecPoints parameter 1 (first point #) missing") + FatalStop},
        {"alt", "Points 0\n12\n", "1A 00 00 00 00 00", ErrorAt(6, "Syntax error : 12 parameter 2 (delta Alt) missing") + FatalStop},
        {"north", "Points 0\n1 2\n", "1A 00 00 00 00 00",
         ErrorAt(6, "Syntax error : 1 parameter 3 (delta North) missing") + FatalStop},
        {"letter", "Points 0\nA 1 2\n", "1A 00 00 00 00 00",
         ErrorAt(6, "Syntax error : A missing '/' after point def.") + FatalStop},
        {"keyword", "Points 0\nVecPoly auto\n", "1A 00 00 00 00 00",
         ErrorAt(6, "Syntax error : VecPoly parameter 3 (delta North) missing") + FatalStop},
        {"vec east", "VecPoints 0\n1 2 3\n", "29 00 00 00 00 00",
         ErrorAt(6, "Syntax error : 1 parameter 4 (vector East) missing") + FatalStop},
        {"vec alt", "VecPoints 0\n1 2 3 4\n", "29 00 00 00 00 00",
         ErrorAt(6, "Syntax error : 1 parameter 5 (vector Alt) missing") + FatalStop},
        {"vec north", "VecPoints 0\n1 2 3 4 5\n", "29 00 00 00 00 00",
         ErrorAt(6, "Syntax error : 1 parameter 6 (vector North) missing") + FatalStop},
        {"vec letter", "VecPoints 0\nz 2 3 4 5 6\n", "29 00 00 00 00 00",
         ErrorAt(6, "Syntax error : z missing '/' after point def.") + FatalStop},
    });
}

TEST(PointsList, KeepsTheFirst1000PointsAndWritesAll) {
    std::string body = "Points 9\n";
    for (int i = 0; i < 1001; ++i) body += std::to_string(i) + " " + std::to_string(-i) + " 7\n";
    Output run = CompileObject(body + "/\n");
    Bytes object = ObjectRecords(run);
    ASSERT_EQ(object.size(), 6u + 1001u * 6u);
    EXPECT_BYTES(Bytes(object.begin(), object.begin() + 6), "1A 00 09 00 E9 03");
    EXPECT_BYTES(Bytes(object.end() - 6, object.end()), "E8 03 18 FC 07 00");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_EQ(PointEast[0], 0);
    EXPECT_EQ(PointEast[999], 999);
    EXPECT_EQ(PointAlt[999], -999);
    EXPECT_EQ(PointAlt[0], 0);           // point 1000 went nowhere
}

TEST(PolyList, HeadersPointNumbersAndClosingLines) {
    ExpectObjectRecordCases({
        {"vec poly", "VecPoly 1 2 3 4 5 -6 x\n7 8\n9\n/\n",
         "1D 00 03 00 01 00 02 00 03 00 04 00 05 00 FA FF 07 00 08 00 09 00", NormalStop},
        {"vec poly auto", "VecPoly auto 1 2 3\n/\n", "1D 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         ErrorAt(6, "Warning : unable to set vector -- less than 3 points") + NormalStop},
        {"slash inside a line", "ShadedPoly 1 2 3 4\n1 2 3 /\n/x\n",
         "2A 00 04 00 01 00 02 00 03 00 04 00 00 00 01 00 02 00 03 00 00 00", NormalStop},
        {"wide distance, wrapped vector", "3DPoly 40000 0 -1 100000\n-1\n/\n",
         "3E 00 01 00 40 9C 00 00 FF FF A0 86 01 00 FF FF", NormalStop},
        {"tex poly", "TexPoly 1 2 3 70000\n4 5 6\n7 x 9 1\n/\n",
         "20 00 02 00 01 00 02 00 03 00 70 11 01 00 04 00 05 00 06 00 07 00 00 00 09 00", NormalStop},
        {"tex poly 7a auto", ExamplePoints + "TexPoly7a auto\n0 0 0\n1 0 0\n2 0 0\n/\n",
         ExamplePointBytes + "7A 00 03 00 00 00 00 00 00 00 00 00 00 00"
                             "00 00 00 00 00 00 01 00 00 00 00 00 02 00 00 00 00 00",
         NormalStop},
        {"letter stops the line", "ShadedPoly 0 0 0 0\n3 4 x 5\n", "2A 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 04 00",
         ErrorAt(6, "Syntax error : 3 missing '/' after point list.") + FatalStop},
    });
}

TEST(PolyList, HeaderErrors) {
    const std::string none = "";
    ExpectObjectRecordCases({
        {"vec E", "VecPoly\n", none, ErrorAt(5, "Syntax error : VecPoly parameter 1 (delta E) missing") + FatalStop},
        {"Auto is no keyword", "VecPoly Auto\n", none, ErrorAt(5, "Syntax error : VecPoly parameter 2 (delta A) missing") + FatalStop},
        {"vec N", "VecPoly 1 2\n", none, ErrorAt(5, "Syntax error : VecPoly parameter 3 (delta N) missing") + FatalStop},
        {"vec vE", "VecPoly 1 2 3\n", none, ErrorAt(5, "Syntax error : VecPoly parameter 4 (vector E) missing") + FatalStop},
        {"vec vA", "VecPoly 1 2 3 4\n", none, ErrorAt(5, "Syntax error : VecPoly parameter 5 (vector A) missing") + FatalStop},
        {"vec vN", "VecPoly 1 2 3 4 5\n", none, ErrorAt(5, "Syntax error : VecPoly parameter 6 (vector N) missing") + FatalStop},
        {"plane E", "3DPoly\n", none, ErrorAt(5, "Syntax error : 3DPoly parameter 1 (delta E) missing") + FatalStop},
        {"plane A", "ShadedPoly -Auto\n", none, ErrorAt(5, "Syntax error : ShadedPoly parameter 2 (delta A) missing") + FatalStop},
        {"plane N", "TexPoly 1 2\n", none, ErrorAt(5, "Syntax error : TexPoly parameter 3 (delta N) missing") + FatalStop},
        {"plane dist", "TexPoly7a 1 2 3\n", none, ErrorAt(5, "Syntax error : TexPoly7a parameter 4 (distance) missing") + FatalStop},
        {"tex X", "TexPoly 0 0 0 0\n1\n", "20 00 00 00 00 00 00 00 00 00 00 00 00 00",
         ErrorAt(6, "Syntax error : 1 parameter 2 (Bitmap X) missing") + FatalStop},
        {"tex Y", "TexPoly 0 0 0 0\n1 2\n", "20 00 00 00 00 00 00 00 00 00 00 00 00 00",
         ErrorAt(6, "Syntax error : 1 parameter 3 (Bitmap Y) missing") + FatalStop},
        {"tex letter", "TexPoly 0 0 0 0\nx 2 3\n", "20 00 00 00 00 00 00 00 00 00 00 00 00 00",
         ErrorAt(6, "Syntax error : x missing '/' after point def.") + FatalStop},
    });
}

TEST(ColorRecords, DecimalAndHexadecimalForms) {
    ExpectObjectRecordCases({
        {"decimal", "ShadedColor 300\n", "50 00 2C 01", NormalStop},
        {"hex", "SurfaceColor F0 1A7\n", "52 00 F0 A7", NormalStop},
        {"not hex", "LineColor zz 12\n", "51 00 00 12", NormalStop},
        {"negative", "LineColor -2\n", "51 00 FE FF", NormalStop},
        {"missing", "SurfaceColor\n", "", ErrorAt(5, "Syntax error : SurfaceColor parameter 1 (Color Value 1) missing") + FatalStop},
    });
}

TEST(VectorAuto, ComputesAndPatchesTheHeader) {
    // Slots 0 to 2 of lines 5 to 9; the polygon's closing line is line 12.
    ExpectObjectRecordCases({
        {"3DPoly auto", ExamplePoints + "3DPoly auto\n0 1 2\n/\n",
         ExamplePointBytes + "3E 00 03 00 00 00 9B 99 CC 4C F8 FF 03 00 00 00 01 00 02 00",
         "\rLine 12 : Vector Set -- 0vE, -26213vA, 19660vN ; Dist = 262136\r\n" + NormalStop},
        {"ShadedPoly -auto", ExamplePoints + "ShadedPoly -auto\n0 1 2\n/\n",
         ExamplePointBytes + "2A 00 03 00 00 00 65 66 34 B3 F8 FF 03 00 00 00 01 00 02 00",
         "\rLine 12 : Vector Set -- 0vE, 26213vA, -19660vN ; Dist = 262136\r\n" + NormalStop},
        {"VecPoly auto", ExamplePoints + "VecPoly auto\n0 1\n2\n/\n",
         ExamplePointBytes + "1D 00 03 00 0D 00 0F 00 06 00 00 00 9B 99 CC 4C 00 00 01 00 02 00",
         "\rLine 13 : Vector Set -- 13dE, 15dA, 6dN ; 0vE, -26213vA, 19660vN\r\n" + NormalStop},
        {"VecPoly -auto keeps the centre", ExamplePoints + "VecPoly -auto\n0 1 2\n/\n",
         ExamplePointBytes + "1D 00 03 00 0D 00 0F 00 06 00 00 00 65 66 34 B3 00 00 01 00 02 00",
         "\rLine 12 : Vector Set -- 13dE, 15dA, 6dN ; 0vE, 26213vA, -19660vN\r\n" + NormalStop},
        {"only the first three decide the vector", ExamplePoints + "3DPoly auto\n0 1 2 1 5000\n/\n",
         ExamplePointBytes + "3E 00 05 00 00 00 9B 99 CC 4C F8 FF 03 00 00 00 01 00 02 00 01 00 88 13",
         "\rLine 12 : Vector Set -- 0vE, -26213vA, 19660vN ; Dist = 262136\r\n" + NormalStop},
    });
}

TEST(VectorAuto, WholeValuesAndSixteenBitWrap) {
    ExpectObjectRecordCases({
        // Raw (0, 49, 0): a flat polygon at altitude 5 faces exactly up.
        {"flat", "Points 0\n7 5 0\n0 5 0\n0 5 7\n/\nShadedPoly auto\n0 1 2\n/\n",
         "1A 00 00 00 03 00 07 00 05 00 00 00 00 00 05 00 00 00 00 00 05 00 07 00"
         "2A 00 03 00 00 00 FF 7F 00 00 FB 7F 02 00 00 00 01 00 02 00",
         "\rLine 12 : Vector Set -- 0vE, 32767vA, 0vN ; Dist = 163835\r\n" + NormalStop},
        // 200 x 200 = 40000 wraps to -25536 and turns the polygon over.
        {"product wraps", "Points 0\n0 7 200\n0 7 0\n200 7 0\n/\nVecPoly auto\n0 1 2\n/\n",
         "1A 00 00 00 03 00 00 00 07 00 C8 00 00 00 07 00 00 00 C8 00 07 00 00 00"
         "1D 00 03 00 42 00 07 00 42 00 00 00 FF 7F 00 00 00 00 01 00 02 00",
         "\rLine 12 : Vector Set -- 66dE, 7dA, 66dN ; 0vE, 32767vA, 0vN\r\n" + NormalStop},
        // Differences and products wrap; -auto negates the wrapped vector.
        {"mixed wrap", "Points 0\n30000 -20000 100\n-30000 250 -7\n1234 31000 -32000\n/\n3DPoly -auto\n0 1 2\n/\n",
         "1A 00 00 00 03 00 30 75 E0 B1 64 00 D0 8A FA 00 F9 FF D2 04 18 79 00 83"
         "3E 00 03 00 B4 38 09 50 3B 52 B0 FC A7 01 00 00 01 00 02 00",
         "\rLine 12 : Vector Set -- 14516vE, 20489vA, 21051vN ; Dist = 27786416\r\n" + NormalStop},
    });
}

TEST(VectorAuto, WarningsAndErrors) {
    const std::string head = ExamplePoints;
    const std::string points = ExamplePointBytes;
    ExpectObjectRecordCases({
        {"less than 3 points", head + "VecPoly auto\n0 1\n/\n3DPoly 1 2 3 4\n/\n",
         points + "1D 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00"
                  "3E 00 00 00 01 00 02 00 03 00 04 00 00 00",
         ErrorAt(12, "Warning : unable to set vector -- less than 3 points") + NormalStop},
        {"warning comes before the range check", head + "3DPoly auto\n0 5000\n/\n",
         points + "3E 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 88 13",
         ErrorAt(12, "Warning : unable to set vector -- less than 3 points") + NormalStop},
        {"plane in one line", head + "ShadedPoly auto\n0 1 1\n/\n",
         points + "2A 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 00",
         ErrorAt(12, "Math error : Plane coefficient = 0.") + FatalStop},
        {"vec poly in one line", head + "VecPoly -auto\n2 2 0\n/\n",
         points + "1D 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 02 00 00 00",
         ErrorAt(12, "Math error : Plane coefficient = 0.") + FatalStop},
        {"plane point above the table", head + "3DPoly auto\n0 1 1000\n/\n",
         points + "3E 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 E8 03",
         ErrorAt(12, "Point number out of range 1000") + FatalStop},
        {"negative point", head + "ShadedPoly -auto\n0 -1 2\n/\n",
         points + "2A 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF 02 00",
         ErrorAt(12, "Point number out of range -1") + FatalStop},
        {"vec poly centre point", head + "VecPoly auto\n0 1 2 999 65535\n/\n",
         points + "1D 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 02 00 E7 03 FF FF",
         ErrorAt(12, "Point number out of range -1") + FatalStop},
        {"no vector without auto", head + "3DPoly 0 0 0 0\n0 1000\n/\n",
         points + "3E 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 E8 03", NormalStop},
    });
}

TEST(VectorAuto, VecPolyUsesAtMost1000Points) {
    std::string body = ExamplePoints + "VecPoly auto\n0 1 2\n";
    Output full = CompileObject(body + NumberLines(997, "1") + "/\n");
    // Sums 40 + 997 * 20, 45 + 997 * 10, 20 over 1000 points.
    EXPECT_EQ(full.console, "\rLine 22 : Vector Set -- 19dE, 10dA, 0dN ; 0vE, -26213vA, 19660vN\r\n" + NormalStop);
    Bytes header = ObjectRecords(full);
    header = Bytes(header.begin() + 24, header.begin() + 40);
    EXPECT_BYTES(header, "1D 00 E8 03 13 00 0A 00 00 00 00 00 9B 99 CC 4C");

    Output over = CompileObject(body + NumberLines(998, "1") + "/\n");
    EXPECT_EQ(over.console, ErrorAt(22, "Too many points") + FatalStop);
    Bytes object = ObjectRecords(over);
    ASSERT_EQ(object.size(), 24u + 16u + 1001u * 2u);
    EXPECT_BYTES(Bytes(object.begin() + 24, object.begin() + 40), "1D 00 E9 03 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(VectorAuto, ListsBeyondSixteenBitsKeepCounting) {
    // 3 + 65535 numbers: the count field keeps the low 16 bits (2), but the
    // list still has its three points, so the vector is set.
    std::string numbers = NumberLines(65535, "0");
    int closing = 12 + 656;
    Output plane = CompileObject(ExamplePoints + "ShadedPoly auto\n0 1 2\n" + numbers + "/\n");
    EXPECT_EQ(plane.console, "\rLine " + std::to_string(closing) +
                                 " : Vector Set -- 0vE, -26213vA, 19660vN ; Dist = 262136\r\n" + NormalStop);
    Bytes object = ObjectRecords(plane);
    ASSERT_EQ(object.size(), 24u + 14u + 65538u * 2u);
    EXPECT_BYTES(Bytes(object.begin() + 24, object.begin() + 38), "2A 00 02 00 00 00 9B 99 CC 4C F8 FF 03 00");

    Output vec = CompileObject(ExamplePoints + "VecPoly auto\n0 1 2\n" + numbers + "/\n");
    EXPECT_EQ(vec.console, ErrorAt(closing, "Too many points") + FatalStop);
}

TEST(VectorAuto, ResetsAfterTheClosingLine) {
    Output run = CompileObject(ExamplePoints + "TexPoly auto\n0 1 2\n/\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_EQ(AutoVec, 0);
    EXPECT_EQ(OpenPtr, 0);
    EXPECT_EQ(OpenCommand, 0);
}
