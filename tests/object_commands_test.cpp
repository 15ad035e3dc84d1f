// The first keyword table: simple commands, drawing states, parameter errors
// and the routing of continuation lines to an open multi-line command.
#include <gtest/gtest.h>

#include "harness.h"

TEST(ObjectCommands, SimpleRecords) {
    ExpectObjectCases({
        {"Stop", "Stop\n", "00  00 00", NormalStop},
        {"Return", "Return\n", "22 00  00 00", NormalStop},
        {"line drawing wraps to 16 bits",
         "MoveTo 10 -20 70000\nLineTo 1 2 3\nLineTo -1 x 9x\nEndLine\nStop\n",
         "06 00 0A 00 EC FF 70 11  07 00 01 00 02 00 03 00  07 00 FF FF 00 00 09 00  00  00 00",
         NormalStop},
        {"words after the parameters ignored", "MoveTo 1 2 3 4 5\nEndLine\n",
         "06 00 01 00 02 00 03 00  00 00", NormalStop},
        {"surface", "Surface\nMoveToPt 1\nDrawToPt 2\nDrawToPt -2\nEndSurface\n",
         "05 00  0F 00 01 00  10 00 02 00  10 00 FE FF  08 00  00 00", NormalStop},
        {"point drawing without Surface",
         "MoveToPt 3\nDrawToPt 4\nEndSurface\nStop\n",
         "0F 00 03 00  10 00 04 00  08 00  00  00 00", NormalStop},
        {"surface closed by EndDraw", "Surface\nMoveToPt 1\nDrawToPt 2\nEndDraw\nStop\n",
         "05 00  0F 00 01 00  10 00 02 00  00  00 00", NormalStop},
        {"point number that is no number", "MoveToPt x\nEndDraw\n", "0F 00 00 00  00 00",
         NormalStop},
        {"unknown word keeps the drawing", "MoveTo 1 2 3\nlineto 4 5 6\nLineTo 4 5 6\nEndLine\n",
         "06 00 01 00 02 00 03 00  07 00 04 00 05 00 06 00  00 00",
         ErrorAt(FirstObjectLine + 1, "Unrecognized command word lineto") + NormalStop},
    });
}

TEST(ObjectCommands, DrawingStatesRefuseOtherKeywords) {
    ExpectObjectCases({
        {"LineTo without MoveTo", "LineTo 1 2 3\n", "", ErrorAt(FirstObjectLine, "Syntax error LineTo") + FatalStop},
        {"EndLine without MoveTo", "EndLine\n", "", ErrorAt(FirstObjectLine, "Syntax error EndLine") + FatalStop},
        {"EndSurface right after Surface", "Surface\nEndSurface\n", "05 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error EndSurface") + FatalStop},
        {"DrawToPt right after Surface", "Surface\nDrawToPt 1\n", "05 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error DrawToPt") + FatalStop},
        {"Surface inside a surface", "Surface\nSurface\n", "05 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error Surface") + FatalStop},
        {"Stop in a line drawing", "MoveTo 1 2 3\nStop\n", "06 00 01 00 02 00 03 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error Stop") + FatalStop},
        {"MoveToPt in a line drawing", "MoveTo 1 2 3\nMoveToPt 1\n", "06 00 01 00 02 00 03 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error MoveToPt") + FatalStop},
        {"EndDraw in a line drawing", "MoveTo 1 2 3\nEndDraw\n", "06 00 01 00 02 00 03 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error EndDraw") + FatalStop},
        {"tag line in a point drawing", "MoveToPt 1\n:tag\n", "0F 00 01 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error :tag") + FatalStop},
        {"MoveToPt twice", "MoveToPt 1\nMoveToPt 2\n", "0F 00 01 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error MoveToPt") + FatalStop},
        {"EndLine in a point drawing", "MoveToPt 1\nEndLine\n", "0F 00 01 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error EndLine") + FatalStop},
        {"Link in a surface", "Surface\nLink x\n", "05 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error Link") + FatalStop},
    });
}

TEST(ObjectCommands, MissingParametersWriteNothing) {
    ExpectObjectCases({
        {"MoveTo without values", "MoveTo\n", "",
         ErrorAt(FirstObjectLine, "Syntax error : MoveTo parameter 1 missing") + FatalStop},
        {"MoveTo with one value", "MoveTo 1\n", "",
         ErrorAt(FirstObjectLine, "Syntax error : MoveTo parameter 2 missing") + FatalStop},
        {"LineTo with two values", "MoveTo 1 2 3\nLineTo 1 2\n", "06 00 01 00 02 00 03 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error : LineTo parameter 3 missing") + FatalStop},
        {"MoveToPt without a point", "MoveToPt\n", "",
         ErrorAt(FirstObjectLine, "Syntax error : MoveToPt parameter 1 missing") + FatalStop},
        {"DrawToPt without a point", "MoveToPt 1\nDrawToPt\n", "0F 00 01 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error : DrawToPt parameter 1 missing") + FatalStop},
    });
}

TEST(ObjectCommands, OpenPointListTakesEveryLine) {
    // While a point list is open its lines never reach the keyword table;
    // after the closing line Stop is a command again.
    ExpectObjectCases({
        {"list closed", "Points 0\n1 2 3\n/\nStop\n",
         "1A 00 00 00 01 00  01 00 02 00 03 00  00  00 00", NormalStop},
        {"MoveTo as a point line", "Points 0\nMoveTo 4 5 6\n", "1A 00 00 00 00 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error : MoveTo missing '/' after point def.") + FatalStop},
        {"Stop as a point line", "Points 0\nStop\n", "1A 00 00 00 00 00",
         ErrorAt(FirstObjectLine + 1, "Syntax error : Stop parameter 2 (delta Alt) missing") + FatalStop},
    });
}
