// Linked object files, bitmap and palette records, SetVar and the two range
// jumps.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace {

// Object lines that name the row themselves, the bytes from the range object
// on and the console text.
struct RecordCase {
    std::string commands;
    const char* bytes;                  // the range object on, EOR bytes included
    std::string console;
};

// Runs a table of cases and compares bytes and console text exactly.
void ExpectCases(const std::vector<RecordCase>& cases) {
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.commands);
        ExpectObject(c.commands, c.bytes, c.console, ObjectBytes);
    }
}

TEST(LinkFile, CopiesTheFileAndMovesOn) {
    std::string file = TempPath("three.obj");
    WriteFile(file, Hex("01 02 03"));
    Output run = CompileObject("Link " + file + "\nLink " + file + "\nReturn\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_BYTES(ObjectBytes(run), "01 02 03  01 02 03  22 00  00 00");

    // Files linked again and again, in turns, and a file rewritten between
    // two compiles, even at the same length, each give their own bytes.
    std::string other = TempPath("two.obj");
    WriteFile(other, Hex("0A 0B"));
    run = CompileObject("Link " + file + "\nLink " + other + "\nLink " + file + "\nLink " + other + "\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_BYTES(ObjectBytes(run), "01 02 03  0A 0B  01 02 03  0A 0B  00 00");
    WriteFile(file, Hex("04 05 06"));
    run = CompileObject("Link " + file + "\n");
    EXPECT_BYTES(ObjectBytes(run), "04 05 06  00 00");
}

TEST(LinkFile, SizeLimit) {
    std::string exact = TempPath("exact.obj");
    WriteFile(exact, Bytes(60000, 0x11));
    Output run = CompileObject("Link " + exact + "\nStop\n");
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_EQ(ObjectBytes(run).size(), 60003u);

    for (size_t size : {size_t{60001}, size_t{70000}}) {
        std::string big = TempPath("big.obj");
        WriteFile(big, Bytes(size, 0x11));
        run = CompileObject("Link " + big + "\n");
        EXPECT_EQ(run.console, ErrorAt(FirstObjectLine, "File Error : " + big + " Too large") + FatalStop);
        EXPECT_TRUE(ObjectBytes(run).empty());
    }
}

TEST(LinkFile, Errors) {
    std::string empty = TempPath("empty.obj");
    WriteFile(empty, {});
    std::string missing = TempPath("missing.obj");
    std::string folder = FreshFolder("folder");
    struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"", "Syntax error : Link parameter 1 (object file name) missing"},
        {missing, "File Error : " + missing + " does not exist."},
        {empty, "File Error : " + empty + " No content"},
        {folder, "File Error : " + folder + " is not a regular file."},
        {"/dev/zero", "File Error : /dev/zero is not a regular file."},
        // Its reported length, 0, is the truth: no content, as the empty
        // file, though a read gives bytes. Last, as it may be skipped.
        {"/proc/self/stat", "File Error : /proc/self/stat No content"},
    };
    Output emptyRun;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool zeroLength = c.name == "/proc/self/stat";
        if (zeroLength && !ZeroLengthFileWithContent()) GTEST_SKIP() << "no /proc/self/stat of length 0";
        Output run = CompileObject("Link " + c.name + "\n");
        EXPECT_EQ(run.console, ErrorAt(FirstObjectLine, c.message) + FatalStop);
        EXPECT_TRUE(ObjectBytes(run).empty());
        if (c.name == empty) emptyRun = run;
        if (zeroLength) {
            EXPECT_EQ(run.status, emptyRun.status);
            EXPECT_SAME_BYTES(run.bytes, emptyRun.bytes);
        }
    }
}

TEST(BitmapRecord, NameFieldAndNumbers) {
    ExpectCases({
        {"Bitmap tex1.r8\n",
         "18 00 00 00  00 00 01 00 00 00  74 65 78 31 20 20 20 20 2E 72 38 20  00 00  00 00", NormalStop},
        {"Bitmap GROUND\n",
         "18 00 00 00  00 00 01 00 00 00  47 52 4F 55 4E 44 20 20 2E 20 20 20  00 00  00 00", NormalStop},
        {"Bitmap abcdefghijk\n",
         "18 00 00 00  00 00 01 00 00 00  61 62 63 64 65 66 67 68 2E 6A 6B 20  00 00  00 00", NormalStop},
        {"Bitmap abcdefghijklmnopqrstuvwxyz.ext\n",
         "18 00 00 00  00 00 01 00 00 00  61 62 63 64 65 66 67 68 2E 6A 6B 6C  00 00  00 00", NormalStop},
        {"Bitmap a.b.c\n",
         "18 00 00 00  00 00 01 00 00 00  61 20 20 20 20 20 20 20 2E 63 20 20  00 00  00 00", NormalStop},
        {"Bitmap t.r8 5\n",
         "18 00 00 00  05 00 01 00 00 00  74 20 20 20 20 20 20 20 2E 72 38 20  00 00  00 00", NormalStop},
        {"Bitmap t.r8 5 6 -7\n",
         "18 00 00 00  05 00 F9 FF 06 00  74 20 20 20 20 20 20 20 2E 72 38 20  00 00  00 00", NormalStop},
        {"Palette a.bcde\n", "19 00  61 20 20 20 20 20 20 20 2E 62 63 64  00 00  00 00", NormalStop},
        {"Bitmap\n", "", ErrorAt(FirstObjectLine, "Syntax error : Bitmap parameter 1 (bitmap name) missing") + FatalStop},
        {"Palette\n", "", ErrorAt(FirstObjectLine, "Syntax error : Palette parameter 1 (bitmap name) missing") + FatalStop},
    });
}

TEST(VariableCommands, SetVar) {
    ExpectCases({
        {"SetVar 2f0 ff\n", "26 00 F0 02 FF 00  00 00", NormalStop},
        {"SetVar 10 10\n", "26 00 10 00 10 00  00 00", NormalStop},
        {"SetVar zz 12345\n", "26 00 00 00 45 23  00 00", NormalStop},
        {"SetVar\n", "", ErrorAt(FirstObjectLine, "Syntax error : SetVar parameter 1 (var #) missing") + FatalStop},
        {"SetVar 1\n", "", ErrorAt(FirstObjectLine, "Syntax error : SetVar parameter 2 (value) missing") + FatalStop},
    });
}

TEST(VariableCommands, RangeJumps) {
    const std::string tag = TagEcho(FirstObjectLine + 1, ":t");
    ExpectCases({
        {"VarRangeJump 10 0 5 :t\n:t\n", "24 00 0A 00 0A 00 00 00 05 00  00 00", tag + NormalStop},
        {"VecRangeJump 0 1 0 300000 :t\n:t\n",
         "25 00 0E 00 00 00 01 00 00 00 E0 93 04 00  00 00", tag + NormalStop},
        {"VecRangeJump -1 70000 x -2 :t\n:t\n",
         "25 00 0E 00 FF FF 70 11 00 00 FE FF FF FF  00 00", tag + NormalStop},
        {"VarRangeJump 1 -2 70000 t\n", "24 00 00 00 01 00 FE FF 70 11",
         ErrorAt(FirstObjectLine, "Invalid jump tag t : missing ':'") + FatalStop},
        {"VecRangeJump 1 2 3 4 :toolongtag\n", "25 00 00 00 01 00 02 00 03 00 04 00 00 00",
         ErrorAt(FirstObjectLine, "Invalid jump tag :toolongtag : too long") + FatalStop},
    });
}

TEST(VariableCommands, RangeJumpMissingParameters) {
    ExpectMissingParameters({
        {"VarRangeJump", {"1", "2", "3", ":t"}, {"Var Type", "Min Value", "Max Value", "Jump Target"}},
        {"VecRangeJump", {"1", "2", "3", "4", ":t"}, {"vE", "vA", "vN", "range", "Jump Target"}},
    });
}

}  // namespace
