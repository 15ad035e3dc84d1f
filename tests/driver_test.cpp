// The driver: files, banner, the line loop, words and the end messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "harness.h"

TEST(Driver, EmptySourceGivesHeaderAndBanner) {
    Output run = CompileText("");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, NormalStop);
    ASSERT_EQ(run.bytes.size(), BodyStart());
    EXPECT_EQ(run.At(0, 128), Bytes(128, 0));
    EXPECT_EQ(std::string(run.bytes.begin() + 128, run.bytes.end()),
              "\r\nCompiled Using VISTAC Ver. 1.0c\r\n"
              "Scenery compiler for FS5 scenery authors\r\n");
}

// How lines are cut into words, shown by the console text they produce.
struct LineCase {
    const char* name;
    std::string source;
    std::string console;
};

// A case prints as its name, which keeps its test's name one short line.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class DriverLines : public testing::TestWithParam<LineCase> {};

TEST_P(DriverLines, GiveTheirConsoleText) {
    Output run = CompileText(GetParam().source);
    EXPECT_EQ(run.console, GetParam().console);
}

// Section 7 has no compiler, so each line echoes its second word.
INSTANTIATE_TEST_SUITE_P(
    Words, DriverLines,
    testing::Values(
        LineCase{"BlankAndCommentLines", " \t \n; a comment\n\t;also\nID 2\n",
                 "\rID word 2\r\n" + NormalStop},
        LineCase{"CommentAfterBlank", "Section 7\nx a ;b c\n",
                 "\rError at Line 2 : Unsupported section a\r\n" + EofStop},
        LineCase{"SemicolonInsideWord", "Section 7\nx a;b c\n",
                 "\rError at Line 2 : Unsupported section a;b\r\n" + EofStop},
        LineCase{"TabsAndBlanksMix", "Section 7\n\t x \t\t  second \n",
                 "\rError at Line 2 : Unsupported section second\r\n" + EofStop},
        LineCase{"CarriageReturnEndsTheText", "ID 5\rID 6\n", "\rID word 5\r\n" + NormalStop},
        LineCase{"CarriageReturnLineFeed", "ID 3\r\nID 4\r\n", "\rID word 3\r\n\rID word 4\r\n" + NormalStop},
        LineCase{"LastLineWithoutLineFeedIgnored", "ID 5\nID 6", "\rID word 5\r\n" + NormalStop},
        LineCase{"OnlyLineWithoutLineFeedIgnored", "ID 6", NormalStop},
        LineCase{"EndOfFileMarkIgnored", "ID 5\n\x1a", "\rID word 5\r\n" + NormalStop},
        LineCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBFID 5\n", "\rID word 5\r\n" + NormalStop},
        LineCase{"ByteOrderMarkOnlyAtTheStart", "ID 5\n\xEF\xBB\xBFID 6\n",
                 "\rID word 5\r\n\rError at Line 2 : Unrecognized command word \xEF\xBB\xBFID\r\n" + NormalStop},
        LineCase{"DecimalSkipsEveryWhiteSpace", "ID \v\f7\n", "\rID word 7\r\n" + NormalStop},
        LineCase{"LineNumbersCountEveryLine", "\n\nFoo\n",
                 "\rError at Line 3 : Unrecognized command word Foo\r\n" + NormalStop},
        LineCase{"FatalOnLastLine", "Section 22\n",
                 "\rError at Line 1 : Invalid Sec. Value : 22\r\n" + FatalStop},
        LineCase{"FatalStopsBeforeNextLine", "Section -1\nID 5\n",
                 "\rError at Line 1 : Invalid Sec. Value : -1\r\n" + FatalStop},
        LineCase{"EndOfFileInsideSection", "Section 7\n", EofStop}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Exit status 0 only for a run that printed no error and stopped normally;
// an error that is not fatal still fails the run.
TEST(Driver, ExitStatusTellsWhetherAnyErrorWasPrinted) {
    const struct {
        const char* name;
        std::string source;
        int status;
    } cases[] = {
        {"clean", "ID 1\n", 0},
        {"clean object section with echoes", ObjectSource("Jump :a\n:a\n"), 0},
        {"unexpected end", "Section 7\n", 1},
        {"fatal", "Section\n", 1},
        {"error that is not fatal", ObjectSource("Foo 1\n"), 1},
        {"top-level error that is not fatal", "Foo\n", 1},
        {"vector left unset", ObjectSource("VecPoly auto 1 2 3\n/\n"), 1},
        {"tag never defined", ObjectSource("Jump :nowhere\n"), 1},
    };
    for (const auto& c : cases) {
        Output run = CompileText(c.source);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.console;
    }
}

TEST(Driver, LineOf999CharactersCompilesAndLongerIsFatal) {
    std::string fits = "ID 7 " + std::string(994, 'x');   // 999 characters
    Output run = CompileText(fits + "\n");
    EXPECT_EQ(run.console, "\rID word 7\r\n" + NormalStop);

    Output longer = CompileText("ID 1\n" + fits + "x\nID 9\n");
    EXPECT_EQ(longer.console, "\rID word 1\r\n\rError at Line 2 : Line too long\r\n" + FatalStop);
    EXPECT_BYTES(longer.At(0, 2), "01 00");

    // a carriage return ending a full line is taken as the line feed's
    // partner, but text after it still counts toward the length
    Output withReturn = CompileText(fits + "\r\n");
    EXPECT_EQ(withReturn.console, "\rID word 7\r\n" + NormalStop);
    Output afterReturn = CompileText(fits + "\rx\n");
    EXPECT_EQ(afterReturn.console, "\rError at Line 1 : Line too long\r\n" + FatalStop);
}

TEST(Driver, HundredWordsFitAndMoreAreFatal) {
    std::string words = "ID 8";
    for (int i = 2; i < 100; ++i) words += " w";
    EXPECT_EQ(CompileText(words + "\n").console, "\rID word 8\r\n" + NormalStop);
    EXPECT_EQ(CompileText(words + " w\n").console, "\rError at Line 1 : Too many words\r\n" + FatalStop);
    // separators after the last word are not a word
    EXPECT_EQ(CompileText(words + " \t \n").console, "\rID word 8\r\n" + NormalStop);
}

TEST(Driver, LongWordsAreKeptWhole) {
    std::string name = "Section 7\nx " + std::string(300, 'n') + "\n";
    EXPECT_EQ(CompileText(name).console,
              "\rError at Line 2 : Unsupported section " + std::string(300, 'n') + "\r\n" + EofStop);
}

TEST(Driver, PutLongAndPutTripleAreLittleEndian) {
    ResetCompiler();
    std::string path = TempPath("put.bin");
    ASSERT_TRUE(OpenOutput(path.c_str()));
    EXPECT_EQ(PutLong(1), 4);
    PutLong(-2);
    PutTriple(1, 2, -1);
    ASSERT_TRUE(CloseOutput());
    EXPECT_BYTES(ReadFile(path), "01 00 00 00 FE FF FF FF 01 00 02 00 FF FF");
}

TEST(Driver, PatchesBehindAndInsideTheWindowLandInPlace) {
    ResetCompiler();
    std::string path = TempPath("window.bin");
    ASSERT_TRUE(OpenOutput(path.c_str()));
    Bytes block(700000, 0xAA);
    PutBytes(block.data(), block.size());
    PutBytes(block.data(), block.size());   // the window has moved on
    PatchWord(1, 0x1234);                   // far behind the window
    PatchLong(699998, 0x01020304);          // straddles two windows
    PatchWord(1399998, 0xBEEF);             // the last bytes
    SeekOut(1400000);
    PutByte(7);
    ASSERT_TRUE(CloseOutput());
    Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 1400001u);
    EXPECT_BYTES(Bytes(file.begin(), file.begin() + 4), "AA 34 12 AA");
    EXPECT_BYTES(Bytes(file.begin() + 699997, file.begin() + 700003), "AA 04 03 02 01 AA");
    EXPECT_BYTES(Bytes(file.end() - 3, file.end()), "EF BE 07");
}

// The program itself: command line, files and exit status.
TEST(DriverProgram, UsageMissingSourceAndCreationErrors) {
    ProgramRun usage = RunProgram("vistac", "");
    EXPECT_EQ(usage.output, "\r\nUsage: VISTAC <source> <target>" + HelpHint("vistac"));
    EXPECT_EQ(usage.status, 1);

    std::string missing = TempPath("missing.txt");
    ProgramRun notFound = RunProgram("vistac", missing + " " + TempPath("out.bgl"));
    EXPECT_EQ(notFound.output, "\n" + missing + " Not Found." + ReasonLine("vistac", "No such file or directory"));
    EXPECT_EQ(notFound.status, 1);

    std::string source = TempPath("ok.txt");
    WriteText(source, "ID 1\n");
    std::string badTarget = TempPath("no-such-dir") + "/out.bgl";
    ProgramRun creation = RunProgram("vistac", source + " " + badTarget);
    EXPECT_EQ(creation.output,
              "\n" + badTarget + " Creation Error." + ReasonLine("vistac", "No such file or directory"));
    EXPECT_EQ(creation.status, 1);

    std::string target = TempPath("good.bgl");
    ProgramRun good = RunProgram("vistac", source + " " + target);
    EXPECT_EQ(good.output, "\rID word 1\r\n" + NormalStop);
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(ReadFile(target).size(), BodyStart());
}

TEST(DriverProgram, TargetThatIsTheSourceIsRefused) {
    std::string source = TempPath("self.txt");
    WriteText(source, "ID 1\n");
    std::string link = TempPath("self-link.txt");
    std::filesystem::create_symlink(source, link);
    for (const std::string& target : {source, link}) {
        ProgramRun run = RunProgram("vistac", source + " " + target);
        EXPECT_EQ(run.output, "\n" + target + " Creation Error : same file as the source.");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ReadFile(source), Hex("49 44 20 31 0A"));   // "ID 1\n" untouched
    }
}

// File names may hold any character the system allows, on the command line
// and in a source: UTF-8 names of the source, of a linked file and of the
// target give the bytes and the console that ASCII names give.
TEST(DriverProgram, FileNamesInUtf8) {
    std::string folder = FreshFolder("utf8-names");
    const Bytes object = Hex("0D 00 04 00 22 00");
    const std::string source = "ID 1\nSection 9\nLatRange 0d 0d\nEOR\n:\nLink %s\nEOR\nEOR\n";
    auto run = [&](const std::string& sourceName, const std::string& objectName, const std::string& targetName) {
        WriteFile(folder + "/" + objectName, object);
        std::string text = source;
        text.replace(text.find("%s"), 2, objectName);
        WriteText(folder + "/" + sourceName, text);
        ProgramRun compiled = RunBash("cd " + Quote(folder) + " && " + ProgramPath("vistac") + " " + Quote(sourceName) +
                                      " " + Quote(targetName));
        return std::make_pair(compiled, ReadFile(folder + "/" + targetName));
    };
    auto [plain, plainBytes] = run("plain.vsc", "plain.bin", "plain.bgl");
    auto [named, namedBytes] = run("Fl\xC3\xBCgplatz \xE2\x82\xAC.vsc", "\xD0\xBE\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBA\xD1\x82.bin",
                                   "\xE7\x9B\xAE\xE6\xA8\x99.bgl");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.output, plain.output);
    EXPECT_FALSE(plainBytes.empty());
    EXPECT_EQ(HexOf(namedBytes), HexOf(plainBytes));
}

// A linked file is found in the source's own folder however the source's
// name gives that folder: on Windows also with '\'.
TEST(DriverProgram, LinkedFilesAreFoundBesideTheSource) {
    std::string folder = FreshFolder("beside");
    std::filesystem::create_directories(folder + "/sub");
    WriteFile(folder + "/sub/obj.bin", Hex("0D 00 04 00 22 00"));
    WriteText(folder + "/sub/src.vsc", "Section 9\nLatRange 0d 0d\nEOR\n:\nLink obj.bin\nEOR\nEOR\n");
    std::vector<std::string> names = {"sub/src.vsc"};
    if (ThroughRunner()) names.push_back("sub\\src.vsc");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ProgramRun run = RunBash("cd " + Quote(folder) + " && " + ProgramPath("vistac") + " " + Quote(name) + " out.bgl");
        EXPECT_EQ(run.output, NormalStop);
        EXPECT_EQ(run.status, 0);
        Bytes body = Output{0, "", ReadFile(folder + "/out.bgl")}.Body();
        EXPECT_NE(HexOf(body).find("0D 00 04 00 22 00"), std::string::npos);
    }
}
