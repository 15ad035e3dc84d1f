// The second keyword table of the object section and its own commands:
// texture windows, reference points, rotated calls, dot lines, variable
// jumps, buildings, the runway call, raw bytes and road strokes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Reference point fields behind the scale pair: 45d, 8d30mE, 100m, two zeros.
const std::string RefPointPlace = "00 00 AA 4E 4C 00  00 00 B6 60 0B 06  00 00 64 00  00 00";

const std::vector<std::string> Keywords = {
    "TextureWindow", "VecPoints",      "ShadedPoly",  "RefPoint",    "Brightness",
    "PerspectiveCall", "Perspective",  "RotatedCall", "DotLine",     "Dot",
    "ConcavePoly",   "JumpOnVarNot",   "3DPoly",      "ShadowCall",  "Runway",
    "Building",      "ShadedColor",    "LineColor",   "SurfaceColor", "RunwayCall",
    "Binary",        "TexPolyShading", "RoadMoveTo",  "RoadLineTo",  "RoadMoveTo2",
    "RoadLineTo2",   "TaxiMoveTo",     "TaxiLineTo",  "RefPoint77",
};

struct RecordCase {
    std::string lines;
    std::string bytes;                      // the range object's bytes
    std::string console;
};

// Compiles each case and compares the range object and the console.
void ExpectRecords(const std::vector<RecordCase>& cases) {
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.lines);
        ExpectObject(c.lines, c.bytes, c.console, ObjectRecords);
    }
}

}  // namespace

TEST(ExtendedDispatch, SharedHandlersWriteTheirRecords) {
    ExpectRecords({
        {"Brightness 5\n", "30 00 05 00", NormalStop},
        {"Brightness\n", "30 00 00 00", NormalStop},
        {"Brightness -2\n", "30 00 FE FF", NormalStop},
        {"Brightness x\n", "30 00 00 00", NormalStop},
        {"Perspective\n", "76 00", NormalStop},
        {"PerspectiveCall :a\n:a\n", "32 00 04 00", TagEcho(6, ":a") + NormalStop},
        {"ConcavePoly\n", "38 00", NormalStop},
        {"Dot 1 2 -3\n", "37 00 01 00 02 00 FD FF", NormalStop},
        {"TexPolyShading 1 2 3\n", "68 00 01 00 02 00 03 00", NormalStop},
        {"RoadLineTo 1 2 3\n", "6A 00 01 00 02 00 03 00", NormalStop},
        {"RoadLineTo2 1 2 3\n", "6C 00 01 00 02 00 03 00", NormalStop},
        {"TaxiLineTo 1 2 3\n", "6F 00 01 00 02 00 03 00", NormalStop},
        {"ShadowCall :b\n:b\n", "3F 00 04 00", TagEcho(6, ":b") + NormalStop},
        {"VecPoints 3\n1 2 3 4 5 6\n/\n", "29 00 03 00 01 00  01 00 02 00 03 00 04 00 05 00 06 00",
         NormalStop},
        {"ShadedPoly 1 2 3 70000\n5 6\n/\n", "2A 00 02 00 01 00 02 00 03 00 70 11 01 00  05 00 06 00",
         NormalStop},
        {"3DPoly 1 2 3 4\n5\n/\n", "3E 00 01 00 01 00 02 00 03 00 04 00 00 00  05 00", NormalStop},
        {"ShadedColor 300\n", "50 00 2C 01", NormalStop},
        {"LineColor 1 2\n", "51 00 01 02", NormalStop},
        {"SurfaceColor F0 1A7\n", "52 00 F0 A7", NormalStop},
        {"Runway 45d 8d30mE 100m 90\n/\n",
         "44 00 00 00 AA 4E 4C 00 00 00 B6 60 0B 06 00 00 64 00 00 00 FF 3F"
         " E8 03 64 00 1E 00 01 00 02 00 00 00 00 00 00 00 00 00"
         " 01 02 10 00 00 00 00 00 00 00 00 00 01 02 10 00 00 00 00 00 00 00 00 00",
         NormalStop},
    });
}

TEST(ExtendedDispatch, KeywordInADrawingStateIsASyntaxError) {
    struct State {
        std::string line;
        std::string bytes;
    };
    const std::vector<State> states = {
        {"Surface\n", "05 00"},
        {"MoveTo 1 2 3\n", "06 00 01 00 02 00 03 00"},
        {"MoveToPt 4\n", "0F 00 04 00"},
    };
    for (const State& state : states) {
        for (const std::string& keyword : Keywords) {
            SCOPED_TRACE(state.line + keyword);
            Output run = CompileObject(state.line + keyword + " 1 2 3 4 5 6 7\n");
            EXPECT_EQ(run.console, FatalAt(6, "Syntax error " + keyword));
            EXPECT_BYTES(ObjectRecords(run), state.bytes);
        }
    }
}

TEST(ExtendedDispatch, OnlyTheExactWordIsAKeyword) {
    std::vector<std::string> words = {"Dots", "DotLines", "Perspectiv", "PerspectiveCalls",
                                      "RefPoint7", "RefPoint777", "BUILDING"};
    for (const std::string& keyword : Keywords) {
        std::string lower = keyword;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        words.push_back(lower);
    }
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        Output run = CompileObject(word + " 1 2 3 4 5 6 7\n");
        EXPECT_EQ(run.console, ErrorAt(5, "Unrecognized command word " + word) + NormalStop);
        EXPECT_BYTES(ObjectRecords(run), "");
    }
}

TEST(ExtendedCommands, RecordsOfTheirOwnHandlers) {
    ExpectRecords({
        {"TextureWindow 1 -2 3 70000\n4 5\n/\n",
         "27 00 02 00 01 00 FE FF 03 00 70 11 01 00  04 00 05 00", NormalStop},
        {"TextureWindow 0 0 1 -1\n/\nPerspective\n", "27 00 00 00 00 00 00 00 01 00 FF FF FF FF  76 00",
         NormalStop},
        // no "auto" form: the word reads 0, and closing computes no vector
        {"Points 0\n0 10 0\n20 10 0\n20 25 20\n/\nTextureWindow auto 1 2 3\n0 1 2\n/\n",
         "1A 00 00 00 03 00 00 00 0A 00 00 00 14 00 0A 00 00 00 14 00 19 00 14 00"
         " 27 00 03 00 00 00 01 00 02 00 03 00 00 00  00 00 01 00 02 00",
         NormalStop},
        {"RotatedCall 90 360 45.5 :r\n:r\nPerspective\n", "33 00 0A 00 FF 3F FF FF 5B 20  76 00",
         TagEcho(6, ":r") + NormalStop},
        {"RotatedCall 1 2 3 r\n", "33 00 00 00 B6 00 6C 01 22 02",
         FatalAt(5, "Invalid jump tag r : missing ':'")},
        {"DotLine 1 2 3 -4 5 6 70000\n", "35 00 01 00 02 00 03 00 FC FF 05 00 06 00 70 11", NormalStop},
        {"JumpOnVarNot 3 -1 :j\n:j\n", "39 00 08 00 03 00 FF FF", TagEcho(6, ":j") + NormalStop},
        {"JumpOnVarNot 1 2 :abcdefghi\n", "39 00 00 00 01 00 02 00",
         FatalAt(5, "Invalid jump tag :abcdefghi : too long")},
        {"Building 1 2 3 4 5 6\n", "49 00 00 00 1F 00 01 00 02 00 03 00 04 00 05 00 06 00", NormalStop},
        {"Building 1 2 3 4 5 6 7\n", "49 00 07 00 1F 00 01 00 02 00 03 00 04 00 05 00 06 00", NormalStop},
        {"Building 1 2 3 4 5 6 7 -8\n", "49 00 07 00 F8 FF 01 00 02 00 03 00 04 00 05 00 06 00",
         NormalStop},
        {"Building 1 2 3 4 5 6 x\n", "49 00 00 00 1F 00 01 00 02 00 03 00 04 00 05 00 06 00", NormalStop},
        {"Building -1 70000 3 4 5 6 7 8 9\n", "49 00 07 00 08 00 FF FF 70 11 03 00 04 00 05 00 06 00",
         NormalStop},
        {"RunwayCall\n", "74 00 0A 00 18 00 0D 00 46 00", NormalStop},
        {"RunwayCall 1 2 3\n", "74 00 0A 00 18 00 0D 00 46 00", NormalStop},
        {"RoadMoveTo 1 2 3 4\n", "69 00 04 00 01 00 02 00 03 00", NormalStop},
        {"RoadMoveTo2 -1 0 1 -2\n", "6B 00 FE FF FF FF 00 00 01 00", NormalStop},
        {"TaxiMoveTo 1 2 3 70000\n", "6E 00 70 11 01 00 02 00 03 00", NormalStop},
    });
}

TEST(ExtendedCommands, BinaryWritesBytesUpToABadWord) {
    ExpectRecords({
        {"Binary 41 ff 1FF\nPerspective\n", "41 FF FF 76 00", NormalStop},
        {"Binary\nPerspective\n", "76 00", NormalStop},
        {"Binary 0x41 abc 7\n", "41 BC 07", NormalStop},
        {"Binary 41 G2 7\n", "41", FatalAt(5, "Syntax error : invalid value G2")},
        {"Binary -1\n", "", FatalAt(5, "Syntax error : invalid value -1")},
    });
}

TEST(RefPoint, RecordWithScalePairAndJump) {
    ExpectRecords({
        {"RefPoint 45d 8d30mE 100m 2 :t\n:t\n", "2F 00 20 00 00 00 00 00 00 00 00 80 00 00 " + RefPointPlace,
         TagEcho(6, ":t") + NormalStop},
        {"RefPoint77 45d 8d30mE 100m 2 :t\n:t\n",
         "77 00 20 00 00 00 00 00 00 00 00 80 00 00 " + RefPointPlace, TagEcho(6, ":t") + NormalStop},
        {"RefPoint 45d 8d30mE 100m 2 t\n", "2F 00 00 00 00 00 00 00 00 00 00 80 00 00 " + RefPointPlace,
         FatalAt(5, "Invalid jump tag t : missing ':'")},
    });
}

TEST(RefPoint, ScalePairIsTheReciprocal) {
    struct ScaleCase {
        std::string scale;
        std::string pair;                   // F, then I
    };
    const std::vector<ScaleCase> cases = {
        {"2", "00 80 00 00"},        {"-2", "00 00 00 00"},      {"1", "00 00 01 00"},
        {"0.5", "00 00 02 00"},      {"0.4", "00 00 02 00"},     {"0.25", "00 00 04 00"},
        {"-0.4", "00 00 FE FF"},     {"3", "55 55 00 00"},       {"1.0000001", "FF FF 00 00"},
        {"65536", "01 00 00 00"},    {"100000", "00 00 00 00"},  {"1.5e-5", "00 00 6A 04"},
        {"0.00000762939453125", "00 00 00 00"}, {"2abc", "00 80 00 00"}, {"1e400", "00 00 00 00"},
        {".5", "00 00 02 00"},       {"1e2", "8F 02 00 00"},     {"+4", "00 40 00 00"},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.scale);
        Output run = CompileObject("RefPoint 45d 8d30mE 100m " + c.scale + " :t\n:t\n");
        EXPECT_EQ(run.console, TagEcho(6, ":t") + NormalStop);
        EXPECT_BYTES(ObjectRecords(run), "2F 00 20 00 00 00 00 00 00 00 " + c.pair + RefPointPlace);
    }
}

TEST(RefPoint, ZeroScaleIsRefused) {
    // only decimal numbers are scales: hexadecimal, infinity and NaN read 0
    for (const std::string scale : {"0", "0.0", "-0", "x", "nan", "1e-400", "0x10", "inf", "-infinity", "NAN"}) {
        SCOPED_TRACE(scale);
        Output run = CompileObject("RefPoint77 45d 8d30mE 100m " + scale + " :t\n");
        EXPECT_EQ(run.console, FatalAt(5, "Syntax error : RefPoint77 invalid scale factor 0.0"));
        EXPECT_BYTES(ObjectRecords(run), "");
    }
}

TEST(RefPoint, RejectedWordLeavesZerosAndTheFullRecord) {
    const std::string longAngle(100, '1');
    ExpectRecords({
        {"RefPoint 45d 8d30mE 12.5m 2 :t\n:t\n",
         "2F 00 20 00 00 00 00 00 00 00 00 80 00 00"
         " 00 00 AA 4E 4C 00  00 00 B6 60 0B 06  00 00 00 00  00 00",
         ErrorAt(5, "Unknown Alt. format 12.5m") + TagEcho(6, ":t") + NormalStop},
        {"RefPoint77 45D 8d30mE 100m 2 :t\n",
         "77 00 00 00 00 00 00 00 00 00 00 80 00 00"
         " 00 00 00 00 00 00  00 00 B6 60 0B 06  00 00 64 00  00 00",
         FatalAt(5, "Unknown Lat. format 45D")},
        {"RefPoint 45d 8dX 100m 2 :t\n",
         "2F 00 00 00 00 00 00 00 00 00 00 80 00 00"
         " 00 00 AA 4E 4C 00  00 00 00 00 00 00  00 00 64 00  00 00",
         FatalAt(5, "Unknown Lon. format 8dX")},
        {"RotatedCall 90 " + longAngle + " 90 :r\n:r\nPerspective\n",
         "33 00 0A 00 FF 3F 00 00 FF 3F  76 00",
         ErrorAt(5, "Too Long Deg. Unit " + longAngle) + TagEcho(6, ":r") + NormalStop},
    });
}

TEST(ExtendedCommands, MissingParameterWritesNothing) {
    ExpectMissingParameters({
        {"TextureWindow", {"1", "2", "3", "4"}, {"vE", "vA", "vN", "range"}},
        {"RefPoint", {"45d", "8d", "100m", "2", ":t"},
         {"Lat.", "Lon.", "MSL Alt.", "scale", "jump target"}},
        {"RefPoint77", {"45d", "8d", "100m", "2", ":t"},
         {"Lat.", "Lon.", "MSL Alt.", "scale", "jump target"}},
        {"RotatedCall", {"1", "2", "3", ":r"},
         {"x-rotation", "y-rotation", "z-rotation", "call target"}},
        {"DotLine", {"1", "2", "3", "4", "5", "6", "7"},
         {"from dE", "from dA", "from dN", "to dE", "to dA", "to dN", "dot #"}},
        {"JumpOnVarNot", {"1", "2", ":j"}, {"Var Type", "Var Value", "Jump Target"}},
        {"Building", {"1", "2", "3", "4", "5", "6"},
         {"dE", "dA", "dN", "dHeight", "dN-S Width", "dE-W Length"}},
        {"RoadMoveTo", {"1", "2", "3", "4"}, {"delta E", "delta A", "delta N", "delta W"}},
        {"RoadMoveTo2", {"1", "2", "3", "4"}, {"delta E", "delta A", "delta N", "delta W"}},
        {"TaxiMoveTo", {"1", "2", "3", "4"}, {"delta E", "delta A", "delta N", "delta W"}},
    });
}
