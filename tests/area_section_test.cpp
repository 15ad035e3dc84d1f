// The area section 11: Area entries, area objects, Setup and Description.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"

namespace {

// The encoded fields of "Setup 47d36mN 122d20mW 120m 90": latitude,
// longitude, altitude and heading.
const std::string TowerSetup = "Setup 47d36mN 122d20mW 120m 90\n";
const std::string TowerLat = "2F AB 5B 28";
const std::string TowerLon = "73 E5 01 A9";
const std::string TowerAlt = "00 78 00 00";
const std::string TowerHeading = "FF 3F";
const std::string Zeros10 = "00 00 00 00 00 00 00 00 00 00";
const std::string Undefined = "75 6E 64 65 66 69 6E 65 64 00";  // "undefined"
// A Setup whose fields all encode to zero.
const std::string ZeroSetup = "Setup 0d 0d 0 0\n";
const std::string ZeroRecord = "03 25 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 " + Zeros10 + Undefined;

// An Area entry for `name` with a zero object offset.
Bytes AreaEntry(const std::string& name) {
    Bytes entry(8 + name.size(), 0);
    entry[0] = 1;
    entry[1] = static_cast<uint8_t>(8 + name.size());
    std::copy(name.begin(), name.end(), entry.begin() + 7);
    return entry;
}

// A section of one area "T" whose object holds the given lines.
std::string OneArea(const std::string& objectLines) {
    return "Section 11\nArea T\nEndArea\n:\n" + objectLines + "EOR\nEOR\n";
}

// Where the Setup record of OneArea lands: behind the 9-byte entry and the 0.
const size_t OneAreaObject = 10;

}  // namespace

TEST(AreaSection, CompilesEntriesObjectsAndSetupRecords) {
    const std::string towerEntry = "01 0D 00 0E 00 00 00  54 6F 77 65 72 00";
    const std::string towerRecord = "03 25 00 " + TowerLat + TowerLon + TowerAlt + TowerHeading + Zeros10 + Undefined;
    ExpectSourceCases({
        {"list ended by EndArea", "Section 11\nArea Tower\nEndArea\n:\n" + TowerSetup + "EOR\nEOR\n",
         towerEntry + " 00 " + towerRecord + " 00 00", NormalStop},
        {"list ended by EOR", "Section 11\nArea Tower\nEOR\n:\n" + TowerSetup + "EOR\nEOR\n",
         towerEntry + " 00 " + towerRecord + " 00 00", NormalStop},
        {"with a description",
         "Section 11\nArea Tower\nEndArea\n:\n" + TowerSetup + "Description Main tower, north side\nEOR\nEOR\n",
         towerEntry + " 00  03 32 00 " + TowerLat + TowerLon + TowerAlt + TowerHeading + Zeros10 +
             HexOf(BytesOf("Main tower, north side")) + " 00  00 00",
         NormalStop},
        {"empty list", "Section 11\nEOR\nEOR\n", "00 00", NormalStop},
        {"object without records", OneArea(""), "01 09 00 0A 00 00 00 54 00  00  00  00", NormalStop},
        {"objects are not checked for completeness", "Section 11\nArea A\nArea B\nEndArea\n:\nEOR\nEOR\n",
         "01 09 00 13 00 00 00 41 00  01 09 00 00 00 00 00 42 00  00  00  00", NormalStop},
        {"second : re-points the entry", OneArea(ZeroSetup + ":\n"),
         "01 09 00 2F 00 00 00 54 00  00 " + ZeroRecord + " 00 00", NormalStop},
        {"second Setup gets the description",
         OneArea(ZeroSetup + ZeroSetup + "Description The newer record\n"),
         "01 09 00 0A 00 00 00 54 00  00 " + ZeroRecord +
             "03 2C 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 " + Zeros10 +
             HexOf(BytesOf("The newer record")) + " 00  00 00",
         NormalStop},
        {"unknown words go on", "Section 11\nPoints 1\nEOR\nLatRange 1\nEOR\n", "00 00",
         "\rError at Line 2 : Unrecognized command word Points\r\n"
         "\rError at Line 4 : Unrecognized command word LatRange\r\n" + NormalStop},
        {"keywords are case-sensitive", "Section 11\narea T\neor\n",
         "", "\rError at Line 2 : Unrecognized command word area\r\n"
             "\rError at Line 3 : Unrecognized command word eor\r\n" + EofStop},
    });
}

TEST(AreaSection, TakesTheNameFromTheSixthCharacterOfTheLine) {
    struct NameCase {
        const char* line;
        const char* name;
    };
    const NameCase cases[] = {
        {"Area Tower", "Tower"},
        {"Area\tTower", "Tower"},
        {"Area Tower   ", "Tower   "},
        {"Area  Two  words ; kept", " Two  words ; kept"},
        {"   Area Tower", "Tower"},                // counted from the keyword
        {"\t Area  Tower", " Tower"},
        {"Area Tower\r", "Tower"},
        {"Area Tower\rhidden", "Tower"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.line);
        Output run = CompileText(std::string("Section 11\n") + c.line + "\nEndArea\nEOR\n");
        Bytes expected = AreaEntry(c.name);
        expected.insert(expected.end(), {0, 0});
        EXPECT_SAME_BYTES(run.Body(), expected);
        EXPECT_EQ(run.console, NormalStop);
    }
}

TEST(AreaSection, NameMayFillTheWholeLine) {
    const std::string name(LineSize - 6, 'N');       // the longest line the driver takes
    Output run = CompileText("Section 11\nArea " + name + "\nEndArea\nEOR\n");
    Bytes body = run.Body();
    ASSERT_EQ(body.size(), 8 + name.size() + 2);
    EXPECT_BYTES(Bytes(body.begin(), body.begin() + 7), "01 EA 03 00 00 00 00");
    EXPECT_EQ(std::string(body.begin() + 7, body.end() - 3), name);
    EXPECT_BYTES(Bytes(body.end() - 3, body.end()), "00 00 00");
    EXPECT_EQ(run.console, NormalStop);
}

TEST(AreaSection, EmptyNameIsFatalAndTheEntryIsStillWritten) {
    for (const char* line : {"Area", "Area ", " Area", "Area\t", "Area\r more"}) {
        SCOPED_TRACE(line);
        Output run = CompileText(std::string("Section 11\n") + line + "\nEndArea\n");
        EXPECT_BYTES(run.Body(), "01 08 00 00 00 00 00 00");
        EXPECT_EQ(run.console, "\rError at Line 2 : Area name missing\r\n" + FatalStop);
    }
}

TEST(AreaSection, TakesTheDescriptionFromTheThirteenthCharacter) {
    struct TextCase {
        const char* line;
        const char* text;
    };
    const TextCase cases[] = {
        {"Description Main tower, north side", "Main tower, north side"},
        {"Description  two  blanks ", " two  blanks "},
        {"Description\tx ; y", "x ; y"},
        {"   Description abc", "abc"},               // counted from the keyword
        {"\tDescription  abc", " abc"},
        {"Description a\rhidden", "a"},
        {"Description x", "x"},                      // shorter than the default text
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.line);
        Output run = CompileText(OneArea(ZeroSetup + c.line + "\n"));
        size_t record = BodyStart() + OneAreaObject;
        size_t n = std::strlen(c.text);
        EXPECT_BYTES(run.At(record, 3), HexOf({3, static_cast<uint8_t>(28 + n), 0}));
        Bytes tail = BytesOf(c.text);
        tail.insert(tail.end(), {0, 0, 0});           // its zero, then both EOR bytes
        EXPECT_SAME_BYTES(run.At(record + 27, n + 3), tail);
        EXPECT_EQ(run.console, NormalStop);
    }
}

TEST(AreaSection, SecondDescriptionReplacesTheFirst) {
    Output run = CompileText(OneArea(ZeroSetup + "Description Main tower, north side\nDescription x\n"));
    size_t record = BodyStart() + OneAreaObject;
    EXPECT_BYTES(run.At(record, 3), "03 1D 00");
    EXPECT_BYTES(run.At(record + 27, 4), "78 00  00 00");
    EXPECT_EQ(run.console, NormalStop);
}

TEST(AreaSection, RejectedAltitudeOrHeadingLeavesZerosAndGoesOn) {
    const std::string longHeading(100, '1');
    struct FieldCase {
        const char* name;
        std::string setup;
        std::string fields;   // bytes 3 to 16 of the record
        std::string message;
    };
    const FieldCase cases[] = {
        {"altitude", "Setup 47d36mN 122d20mW 12.5m 90\n", TowerLat + TowerLon + "00 00 00 00" + TowerHeading,
         "\rError at Line 5 : Unknown Alt. format 12.5m\r\n"},
        {"heading", "Setup 47d36mN 122d20mW 120m " + longHeading + "\n", TowerLat + TowerLon + TowerAlt + "00 00",
         "\rError at Line 5 : Too Long Deg. Unit " + longHeading + "\r\n"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Output run = CompileText(OneArea(c.setup));
        size_t record = BodyStart() + OneAreaObject;
        EXPECT_BYTES(run.At(record, 37), "03 25 00" + c.fields + Zeros10 + Undefined);
        EXPECT_BYTES(run.At(record + 37, 3), "00 00");
        EXPECT_EQ(run.bytes.size(), record + 39);
        EXPECT_EQ(run.console, c.message + NormalStop);
    }
}

TEST(AreaSection, StructureErrorsAreFatal) {
    const std::string entry = "01 09 00 00 00 00 00 54 00";
    const std::string pointed = "01 09 00 0A 00 00 00 54 00";
    ExpectSourceCases({
        {"Area after the list", "Section 11\nEndArea\nArea T\n", "00",
         "\rError at Line 3 : Misplaced 'Area'\r\n" + FatalStop},
        {": while the list is open", "Section 11\nArea T\n:\n", entry,
         "\rError at Line 3 : Undefined 'Area' object : 1\r\n" + FatalStop},
        {": with an empty list", "Section 11\nEndArea\n:\n", "00",
         "\rError at Line 3 : Undefined 'Area' object : 0\r\n" + FatalStop},
        {": beyond the last entry", "Section 11\nArea T\nEndArea\n:\nEOR\n:\n", pointed + " 00 00",
         "\rError at Line 6 : Undefined 'Area' object : 1\r\n" + FatalStop},
        {"EndArea after the list", "Section 11\nArea T\nEndArea\nEndArea\n", entry + " 00 00",
         "\rError at Line 4 : 'EndArea' within Area definition\r\n" + FatalStop},
        {"EndArea inside an object", "Section 11\nArea T\nEndArea\n:\nEndArea\n", pointed + " 00",
         "\rError at Line 5 : 'EndArea' within Area definition\r\n"
         "\rError at Line 5 : 'EndArea' within Area object\r\n" + FatalStop},
        {"Setup in the list", "Section 11\n" + ZeroSetup, "",
         "\rError at Line 2 : Setup defined out of 'Area' object\r\n" + FatalStop},
        {"Setup after the object", "Section 11\nArea T\nEndArea\n:\nEOR\n" + ZeroSetup, pointed + " 00 00",
         "\rError at Line 6 : Setup defined out of 'Area' object\r\n" + FatalStop},
        {"Description outside an object", "Section 11\nDescription text\n", "",
         "\rError at Line 2 : Description defined out of 'Area' object\r\n" + FatalStop},
        {"Description before Setup", "Section 11\nArea T\nEndArea\n:\nDescription text\n", pointed + " 00",
         "\rError at Line 5 : Description defined without 'Setup' definition\r\n" + FatalStop},
        {"Description after a second :", "Section 11\nArea T\nEndArea\n:\n" + ZeroSetup + ":\nDescription text\n",
         "01 09 00 2F 00 00 00 54 00  00 " + ZeroRecord,
         "\rError at Line 7 : Description defined without 'Setup' definition\r\n" + FatalStop},
        {"Description without text", "Section 11\nArea T\nEndArea\n:\n" + ZeroSetup + "Description\n",
         pointed + " 00 " + ZeroRecord,
         "\rError at Line 6 : Description defined without actual description text\r\n" + FatalStop},
        {"Description with blanks only", "Section 11\nArea T\nEndArea\n:\n" + ZeroSetup + "Description   \n",
         pointed + " 00 " + ZeroRecord,
         "\rError at Line 6 : Description defined without actual description text\r\n" + FatalStop},
        {"latitude rejected", "Section 11\nArea T\nEndArea\n:\nSetup 91d 0d 0 0\nEOR\n", pointed + " 00 " + ZeroRecord,
         "\rError at Line 5 : Lat. value too large 91d\r\n" + FatalStop},
        {"longitude rejected", "Section 11\nArea T\nEndArea\n:\nSetup 0d 361d 0 0\nEOR\n",
         pointed + " 00 " + ZeroRecord, "\rError at Line 5 : Lon. value too large 361d\r\n" + FatalStop},
    });
}

TEST(AreaSection, MissingSetupParameterIsFatalAndWritesNothing) {
    const char* parameters[] = {"", "47d36mN", "47d36mN 122d20mW", "47d36mN 122d20mW 120m"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(parameters[i]);
        Output run = CompileText(std::string("Section 11\nArea T\nEndArea\n:\nSetup ") + parameters[i] + "\n");
        EXPECT_BYTES(run.Body(), "01 09 00 0A 00 00 00 54 00  00");
        EXPECT_EQ(run.console, "\rError at Line 5 : Syntax error : Setup parameter " + std::to_string(i + 1) +
                                   " missing\r\n" + FatalStop);
    }
}

TEST(AreaSection, TakesAHundredEntriesAndRefusesTheNext) {
    std::string areas;
    for (int i = 0; i < 101; ++i) areas += "Area A" + std::to_string(i % 10) + "\n";
    const size_t hundred = areas.size() - 8;          // the last line is the 101st
    std::string objects;
    for (int i = 0; i < 100; ++i) objects += ":\nEOR\n";

    Output full = CompileText("Section 11\n" + areas.substr(0, hundred) + "EndArea\n" + objects + "EOR\n");
    EXPECT_EQ(full.console, NormalStop);
    Bytes body = full.Body();
    ASSERT_EQ(body.size(), 100u * 10 + 1 + 100 + 1);
    // The last entry points past the list and 99 empty objects.
    EXPECT_BYTES(Bytes(body.begin() + 990, body.begin() + 1000), "01 0A 00  4C 04 00 00  41 39 00");

    Output over = CompileText("Section 11\n" + areas + "EndArea\n");
    EXPECT_EQ(over.console, "\rError at Line 102 : Too many Area definitions\r\n" + FatalStop);
    EXPECT_EQ(over.Body().size(), 1000u);
}
