// The runway: the 64-byte record with its defaults, every sub-statement
// patching its field in place, the closing line and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string Opening = "Runway 45d 8d30mE 100m 90\n";  // line 5

// The record that Opening writes before any sub-statement.
const std::string DefaultRecord =
    "44 00"
    " 00 00 AA 4E 4C 00"                    // latitude 45d
    " 00 00 B6 60 0B 06"                    // longitude 8d30mE
    " 00 00 64 00"                          // altitude 100m
    " 00 00"
    " FF 3F"                                // heading 90
    " E8 03 64 00 1E 00 01 00 02 00"        // length, width, markers, ID, edge, surface
    " 00 00 00 00 00 00 00 00"              // displaced thresholds
    " 01 02 10 00 00 00 00 00 00 00 00 00"  // near end
    " 01 02 10 00 00 00 00 00 00 00 00 00"; // far end

// The default record with `hex` written over it at `offset`, then the bytes
// `after` of the records that follow it.
Bytes RecordWith(size_t offset, const std::string& hex, const std::string& after = "") {
    Bytes record = Hex(DefaultRecord);
    Bytes patch = Hex(hex);
    for (size_t i = 0; i < patch.size(); ++i) record[offset + i] = patch[i];
    Bytes next = Hex(after);
    record.insert(record.end(), next.begin(), next.end());
    return record;
}

}  // namespace

TEST(Runway, OpeningWritesTheWholeRecordWithDefaults) {
    Output run = CompileObject(Opening + "/\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_BYTES(ObjectRecords(run), DefaultRecord);
}

TEST(Runway, NextCommandFollowsTheRecord) {
    Output run = CompileObject(Opening + "Length 1200\n/end of runway\nPerspective\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_SAME_BYTES(ObjectRecords(run), RecordWith(22, "B0 04", "76 00"));
}

struct SubStatementCase {
    std::string lines;                      // sub-statements after Opening
    size_t offset;                          // first byte they change
    std::string bytes;                      // the bytes there afterwards
};

TEST(Runway, SubStatementsPatchTheirField) {
    const std::vector<SubStatementCase> cases = {
        {"Length 1200\n", 22, "B0 04"},
        {"Length -1\n", 22, "FF FF"},
        {"Length 70000\n", 22, "70 11"},
        {"Length 5\nLength 6\n", 22, "06 00"},
        {"Width 12abc\n", 24, "0C 00"},
        {"Width x\n", 24, "00 00"},
        {"Markers 300\n", 26, "2C"},
        {"ID 27L\n", 27, "5B"},
        {"ID 27R\n", 27, "9B"},
        {"ID 27C\n", 27, "DB"},
        {"ID 09\n", 27, "09"},
        {"ID 36\n", 27, "24"},
        {"ID C\n", 27, "C0"},
        {"ID L27\n", 27, "40"},
        {"ID 27LX\n", 27, "5B"},
        {"ID 27l\n", 27, "1B"},
        {"ID 100\n", 27, "64"},
        {"ID 300R\n", 27, "AC"},
        {"EdgeLight Off\n", 28, "00 00"},
        {"EdgeLight HIRL\n", 28, "02 00"},
        {"EdgeLight HIRL CenterLine\n", 28, "02 00"},
        {"EdgeLight HIRL - CenterLine\n", 28, "42 00"},
        {"EdgeLight On x CenterLine\n", 28, "41 00"},
        {"EdgeLight Off x CenterLine\n", 28, "40 00"},
        {"EdgeLight Off x centerline\n", 28, "00 00"},
        {"EdgeLight Bright - CenterLine\n", 28, "01 00"},
        {"Surface Mud\n", 30, "00 00"},
        {"Surface Concrete\n", 30, "01 00"},
        {"Surface Grass\n", 30, "03 00"},
        {"Surface Mud\nSurface Asphalt\n", 30, "02 00"},
        {"Surface Gravel\n", 30, "02 00"},
        {"Surface Mud\nSurface Gravel\n", 30, "00 00"},
        {"DisplacedThreshold Near 500\n", 32, "F4 01 00 00 00 00 00 00"},
        {"DisplacedThreshold Near 500 200\nDisplacedThreshold Near 7\n", 32,
         "07 00 00 00 00 00 00 00"},
        {"DisplacedThreshold Far 500 200\n", 32, "00 00 00 00 F4 01 C8 00"},
        {"DisplacedThreshold near 500\n", 32, "00 00 00 00 F4 01 00 00"},
        {"ThresholdLights Near On REIL\n", 40, "41"},
        {"ThresholdLights Near Off\n", 40, "00"},
        {"ThresholdLights Far Off REIL\n", 52, "40"},
        {"ThresholdLights near Off\n", 40, "01 02 10 00 00 00 00 00 00 00 00 00 00"},
        {"ThresholdLights Near Dim\n", 40, "01"},
        {"ThresholdLights Near on\n", 40, "01"},
        {"ApproachLights Near flash\n", 41, "01"},
        {"ApproachLights Near MALSR\n", 41, "03"},
        {"ApproachLights Near ALSF-1\n", 41, "06"},
        {"ApproachLights Near ALSF-2\n", 41, "07"},
        {"ApproachLights Near running\n", 41, "08"},
        {"ApproachLights Near 09\n", 41, "09"},
        {"ApproachLights Near ICAO3\n", 41, "0A"},
        {"ApproachLights Near none\n", 41, "00"},
        {"ApproachLights Near SSALR\n", 41, "00"},
        {"ApproachLights Near malsf\n", 41, "00"},
        {"ApproachLights Far MALSF\nApproachLights Far 9\n", 53, "00"},
        {"Strobes Near 3\n", 42, "03"},
        {"Strobes Far 300\n", 54, "2C"},
        {"VASI Near 2\n", 43, "02"},
        {"VASI Far 4\n", 55, "04"},
        {"VASISlope Near 3\n", 44, "22 02"},
        {"VASISlope Far 90\n", 56, "FF 3F"},
        {"VASIOffsetX Near -100\n", 46, "9C FF"},
        {"VASIOffsetX Far 100\n", 58, "64 00"},
        {"VASIOffsetY Near 50\n", 48, "32 00"},
        {"VASIOffsetY Far 50\n", 60, "32 00"},
        {"VASISpace Near 300\n", 50, "2C 01"},
        {"VASISpace Far 300\n", 62, "2C 01"},
    };
    for (const SubStatementCase& c : cases) {
        SCOPED_TRACE(c.lines);
        Output run = CompileObject(Opening + c.lines + "/\n");
        EXPECT_EQ(run.console, NormalStop);
        EXPECT_SAME_BYTES(ObjectRecords(run), RecordWith(c.offset, c.bytes));
    }
}

TEST(Runway, SlopeWarningStillWritesTheAngle) {
    Output run = CompileObject(Opening + "VASISlope Near -90\n/\n");
    EXPECT_EQ(run.console,
              ErrorAt(6, "Too Large Degree value -90") + NormalStop);
    EXPECT_SAME_BYTES(ObjectRecords(run), RecordWith(44, "01 C0"));
}

struct MissingCase {
    std::string line;
    std::string message;
};

TEST(Runway, MissingSubStatementParameterWritesNothing) {
    const std::vector<MissingCase> cases = {
        {"Length", "Syntax error : Length parameter 1 (length) missing"},
        {"Width", "Syntax error : Width parameter 1 (width) missing"},
        {"Markers", "Syntax error : Markers parameter 1 missing"},
        {"ID", "Syntax error : ID parameter 1 missing"},
        {"EdgeLight", "Syntax error : EdgeLight parameter 1 missing"},
        {"Surface", "Syntax error : Surface parameter 1 missing"},
        {"DisplacedThreshold", "Syntax error : DisplacedThreshold parameter 1 (near/far) missing"},
        {"DisplacedThreshold Near", "Syntax error : DisplacedThreshold parameter 2 (feet) missing"},
        {"ThresholdLights", "Syntax error : ThresholdLights parameter 1 (near/far) missing"},
        {"ThresholdLights Near", "Syntax error : ThresholdLights parameter 2 (on/off) missing"},
        {"ApproachLights", "Syntax error : ApproachLights parameter 1 (near/far) missing"},
        {"ApproachLights Far", "Syntax error : ApproachLights parameter 2 (type) missing"},
        {"Strobes", "Syntax error : Strobes parameter 1 (near/far) missing"},
        {"Strobes Near", "Syntax error : Strobes parameter 2 (number) missing"},
        {"VASI", "Syntax error : VASI parameter 1 (near/far) missing"},
        {"VASI Near", "Syntax error : VASI parameter 2 (# of bars) missing"},
        {"VASISlope", "Syntax error : VASISlope parameter 1 (near/far) missing"},
        {"VASISlope Near", "Syntax error : VASISlope parameter 2 (degree) missing"},
        {"VASIOffsetX", "Syntax error : VASIOffsetX parameter 1 (near/far) missing"},
        {"VASIOffsetX Near", "Syntax error : VASIOffsetX parameter 2 (feet) missing"},
        {"VASIOffsetY Far", "Syntax error : VASIOffsetY parameter 2 (feet) missing"},
        {"VASISpace Far", "Syntax error : VASISpace parameter 2 (feet) missing"},
        {"Taxiway 3", "Syntax error : Taxiway missing '/' after point def."},
        {"length 5", "Syntax error : length missing '/' after point def."},
        {"Runway 45d 8d30mE 100m 90", "Syntax error : Runway missing '/' after point def."},
        {"Stop", "Syntax error : Stop missing '/' after point def."},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.line);
        Output run = CompileObject(Opening + c.line + "\n/\n");
        EXPECT_EQ(run.console, FatalAt(6, c.message));
        EXPECT_BYTES(ObjectRecords(run), DefaultRecord);
    }
}

TEST(Runway, MissingOpeningParameterWritesNothing) {
    ExpectMissingParameters({{"Runway", {"45d", "8d", "100m", "90"}, {"Lat", "Lon", "Alt", "Hdg"}}});
}

TEST(Runway, AfterTheClosingLineWordsAreCommandsAgain) {
    // "Surface" is the runway's surface inside, the first table's command after.
    Output run = CompileObject(Opening + "Surface Concrete\n/\nSurface\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_SAME_BYTES(ObjectRecords(run), RecordWith(30, "01 00", "05 00"));
}

struct RejectedCase {
    std::string line;
    size_t offset;                          // the rejected field, left as zeros
    std::string zeros;
    std::string console;
};

TEST(Runway, RejectedWordLeavesZerosAndTheFullRecord) {
    const std::string longHeading(100, '1');
    const std::vector<RejectedCase> cases = {
        {"Runway 45d 8d30mE 12.5m 90\n/\nPerspective\n", 14, "00 00 00 00",
         ErrorAt(5, "Unknown Alt. format 12.5m") + NormalStop},
        {"Runway 45d 8d30mE 100m " + longHeading + "\n/\nPerspective\n", 20, "00 00",
         ErrorAt(5, "Too Long Deg. Unit " + longHeading) + NormalStop},
        {"Runway 45D 8d30mE 100m 90\n", 2, "00 00 00 00 00 00",
         FatalAt(5, "Unknown Lat. format 45D")},
        {"Runway 45d 8d30mX 100m 90\n", 8, "00 00 00 00 00 00",
         FatalAt(5, "Unknown Lon. format 8d30mX")},
        {Opening + "VASISlope Far 90\nVASISlope Far " + longHeading + "\n/\nPerspective\n", 56,
         "00 00",
         ErrorAt(7, "Too Long Deg. Unit " + longHeading) + NormalStop},
    };
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(c.line);
        Output run = CompileObject(c.line);
        EXPECT_EQ(run.console, c.console);
        // Perspective right behind the record when the run went on.
        std::string after = run.console.ends_with("Normal Compiler Stop") ? "76 00" : "";
        EXPECT_SAME_BYTES(ObjectRecords(run), RecordWith(c.offset, c.zeros, after));
    }
}
