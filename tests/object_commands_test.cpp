// The first keyword table: simple commands, drawing states, parameter errors
// and the routing of continuation lines to an open multi-line command.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const std::string Normal = "\rNormal Compiler Stop";
const std::string Fatal = "\rFatal Error Compiler Stop!";
constexpr int FirstLine = 5;            // line of the first object command

std::string Err(int line, const std::string& text) {
    return "\rError at Line " + std::to_string(line) + " : " + text + "\r\n";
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

struct CommandCase {
    const char* name;
    std::string commands;
    const char* bytes;                  // the range object on, EOR bytes included
    std::string console;
};

// Runs a table of cases and compares bytes and console text exactly.
void ExpectCases(const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Output run = CompileObject(c.commands);
        EXPECT_EQ(run.console, c.console);
        EXPECT_BYTES(ObjectBytes(run), c.bytes);
    }
}

TEST(ObjectCommands, SimpleRecords) {
    ExpectCases({
        {"Stop", "Stop\n", "00  00 00", Normal},
        {"Return", "Return\n", "22 00  00 00", Normal},
        {"line drawing wraps to 16 bits",
         "MoveTo 10 -20 70000\nLineTo 1 2 3\nLineTo -1 x 9x\nEndLine\nStop\n",
         "06 00 0A 00 EC FF 70 11  07 00 01 00 02 00 03 00  07 00 FF FF 00 00 09 00  00  00 00",
         Normal},
        {"words after the parameters ignored", "MoveTo 1 2 3 4 5\nEndLine\n",
         "06 00 01 00 02 00 03 00  00 00", Normal},
        {"surface", "Surface\nMoveToPt 1\nDrawToPt 2\nDrawToPt -2\nEndSurface\n",
         "05 00  0F 00 01 00  10 00 02 00  10 00 FE FF  08 00  00 00", Normal},
        {"point drawing without Surface",
         "MoveToPt 3\nDrawToPt 4\nEndSurface\nStop\n",
         "0F 00 03 00  10 00 04 00  08 00  00  00 00", Normal},
        {"surface closed by EndDraw", "Surface\nMoveToPt 1\nDrawToPt 2\nEndDraw\nStop\n",
         "05 00  0F 00 01 00  10 00 02 00  00  00 00", Normal},
        {"point number that is no number", "MoveToPt x\nEndDraw\n", "0F 00 00 00  00 00",
         Normal},
        {"unknown word keeps the drawing", "MoveTo 1 2 3\nlineto 4 5 6\nLineTo 4 5 6\nEndLine\n",
         "06 00 01 00 02 00 03 00  07 00 04 00 05 00 06 00  00 00",
         Err(FirstLine + 1, "Unrecognized command word lineto") + Normal},
    });
}

TEST(ObjectCommands, DrawingStatesRefuseOtherKeywords) {
    ExpectCases({
        {"LineTo without MoveTo", "LineTo 1 2 3\n", "", Err(FirstLine, "Syntax error LineTo") + Fatal},
        {"EndLine without MoveTo", "EndLine\n", "", Err(FirstLine, "Syntax error EndLine") + Fatal},
        {"EndSurface right after Surface", "Surface\nEndSurface\n", "05 00",
         Err(FirstLine + 1, "Syntax error EndSurface") + Fatal},
        {"DrawToPt right after Surface", "Surface\nDrawToPt 1\n", "05 00",
         Err(FirstLine + 1, "Syntax error DrawToPt") + Fatal},
        {"Surface inside a surface", "Surface\nSurface\n", "05 00",
         Err(FirstLine + 1, "Syntax error Surface") + Fatal},
        {"Stop in a line drawing", "MoveTo 1 2 3\nStop\n", "06 00 01 00 02 00 03 00",
         Err(FirstLine + 1, "Syntax error Stop") + Fatal},
        {"MoveToPt in a line drawing", "MoveTo 1 2 3\nMoveToPt 1\n", "06 00 01 00 02 00 03 00",
         Err(FirstLine + 1, "Syntax error MoveToPt") + Fatal},
        {"EndDraw in a line drawing", "MoveTo 1 2 3\nEndDraw\n", "06 00 01 00 02 00 03 00",
         Err(FirstLine + 1, "Syntax error EndDraw") + Fatal},
        {"tag line in a point drawing", "MoveToPt 1\n:tag\n", "0F 00 01 00",
         Err(FirstLine + 1, "Syntax error :tag") + Fatal},
        {"MoveToPt twice", "MoveToPt 1\nMoveToPt 2\n", "0F 00 01 00",
         Err(FirstLine + 1, "Syntax error MoveToPt") + Fatal},
        {"EndLine in a point drawing", "MoveToPt 1\nEndLine\n", "0F 00 01 00",
         Err(FirstLine + 1, "Syntax error EndLine") + Fatal},
        {"Link in a surface", "Surface\nLink x\n", "05 00",
         Err(FirstLine + 1, "Syntax error Link") + Fatal},
    });
}

TEST(ObjectCommands, MissingParametersWriteNothing) {
    ExpectCases({
        {"MoveTo without values", "MoveTo\n", "",
         Err(FirstLine, "Syntax error : MoveTo parameter 1 missing") + Fatal},
        {"MoveTo with one value", "MoveTo 1\n", "",
         Err(FirstLine, "Syntax error : MoveTo parameter 2 missing") + Fatal},
        {"LineTo with two values", "MoveTo 1 2 3\nLineTo 1 2\n", "06 00 01 00 02 00 03 00",
         Err(FirstLine + 1, "Syntax error : LineTo parameter 3 missing") + Fatal},
        {"MoveToPt without a point", "MoveToPt\n", "",
         Err(FirstLine, "Syntax error : MoveToPt parameter 1 missing") + Fatal},
        {"DrawToPt without a point", "MoveToPt 1\nDrawToPt\n", "0F 00 01 00",
         Err(FirstLine + 1, "Syntax error : DrawToPt parameter 1 missing") + Fatal},
    });
}

TEST(ObjectCommands, OpenPointListTakesEveryLine) {
    // While a point list is open its lines never reach the keyword table;
    // after the closing line Stop is a command again.
    ExpectCases({
        {"list closed", "Points 0\n1 2 3\n/\nStop\n",
         "1A 00 00 00 01 00  01 00 02 00 03 00  00  00 00", Normal},
        {"MoveTo as a point line", "Points 0\nMoveTo 4 5 6\n", "1A 00 00 00 00 00",
         Err(FirstLine + 1, "Syntax error : MoveTo missing '/' after point def.") + Fatal},
        {"Stop as a point line", "Points 0\nStop\n", "1A 00 00 00 00 00",
         Err(FirstLine + 1, "Syntax error : Stop parameter 2 (delta Alt) missing") + Fatal},
    });
}

}  // namespace
