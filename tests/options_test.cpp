// The compiler's command line: its options, the warnings of -W, where
// linked files are looked for, and the diagnostics an editor reads.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// The path goes unquoted into the shell lines below, so it has to be one shell word.
const std::string Vistac = ProgramPath("vistac");

// A folder holding `source.vsc` with the given text.
std::string FolderWithSource(const std::string& name, const std::string& text) {
    // The name picks the folder, and tests write their targets beside the source there, so two
    // tests should not share a name.
    std::string folder = FreshFolder(name);
    WriteText(folder + "/source.vsc", text);
    return folder;
}

// A source with an echo line of each kind, one error and one warning.
const std::string Noisy =
    "ID 5\nSection 9\nLatRange 0dN 1dN\nEOR\n:\nJump :a\n:a\nMoveTo 1 2 3 4\nEndLine\nFoo\nEOR\nEOR\n";
const std::string NoisyEchoes = "\rID word 5\r\n" + TagEcho(7, ":a");
const std::string NoisyError = ErrorAt(10, "Unrecognized command word Foo");
// MoveTo takes three numbers, so the fourth word, 4, is the first extra one and the one the
// warning quotes.
const std::string NoisyWarning =
    "\rWarning at Line 8 : MoveTo takes 3 parameters : the extra words, from \"4\" on, are ignored\r\n";

// A source that compiles cleanly but for one warning.
const std::string Warned = "ID 5 6\n";
// ID uses its first word and ignores the rest: the echo for this source still reads "ID word 5",
// and the warning names 6.
const std::string WarnedWarning =
    "\rWarning at Line 1 : ID takes 1 parameter : the extra words, from \"6\" on, are ignored\r\n";

}  // namespace

// Each option alone and with others: what the console shows, the exit
// status, and that the scenery's bytes never change.
TEST(CompilerOptions, EachOptionAloneAndCombined) {
    // The source is held by reference to Noisy or Warned, so the table copies neither text.
    struct OptionCase {
        const char* options;
        const std::string& source;
        std::string console;
        int status;
    };
    const OptionCase cases[] = {
        {"", Noisy, NoisyEchoes + NoisyError + NormalStop, 1},
        {"-q", Noisy, NoisyError + NormalStop, 1},
        {"--quiet", Noisy, NoisyError + NormalStop, 1},
        {"-W", Noisy, NoisyEchoes + NoisyWarning + NoisyError + NormalStop, 1},
        {"--warnings -q", Noisy, NoisyWarning + NoisyError + NormalStop, 1},
        {"-W", Warned, "\rID word 5\r\n" + WarnedWarning + NormalStop, 0},
        {"--warnings-as-errors", Warned, "\rID word 5\r\n" + WarnedWarning + NormalStop, 1},   // implies -W
        {"-W --warnings-as-errors -q", Warned, WarnedWarning + NormalStop, 1},
        {"-q -W -I . -I /nowhere", Warned, WarnedWarning + NormalStop, 0},
    };
    // The empty text is a placeholder: the loop writes the row's own source over it before
    // compiling.
    std::string folder = FolderWithSource("options", "");
    std::string reference;
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.options);
        WriteText(folder + "/source.vsc", c.source);
        // The source changes between rows, so the file to compare with is compiled afresh, without
        // options, from the same text as the run under test.
        SplitRun plain = RunSplit("cd " + folder + " && " + Vistac + " source.vsc plain.bgl");
        SplitRun run = RunSplit("cd " + folder + " && " + Vistac + " " + c.options + " source.vsc out.bgl");
        EXPECT_EQ(run.out, c.console);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "");
        // The rows with status 1 are compared too: neither an error in the source nor a warning
        // counted as an error may alter the target.
        EXPECT_SAME_BYTES(ReadFile(folder + "/out.bgl"), ReadFile(folder + "/plain.bgl"));
    }
}

// --check compiles, reports as -W does and leaves no file behind.
TEST(CompilerOptions, CheckLeavesNoFile) {
    // The source has a warning but no error, so status 1 can come only from --warnings-as-errors.
    std::string folder = FolderWithSource("check", Warned);
    for (const char* options : {"--check", "--check --warnings-as-errors", "--check -q"}) {
        SCOPED_TRACE(options);
        SplitRun run = RunSplit("cd " + folder + " && " + Vistac + " " + options + " source.vsc");
        // The expected echo follows from the option text itself: a row with -q in it expects none.
        // The warning is expected in every row, though none of them gives -W.
        std::string echo = std::string(options).find("-q") == std::string::npos ? "\rID word 5\r\n" : "";
        EXPECT_EQ(run.out, echo + WarnedWarning + NormalStop);
        EXPECT_EQ(run.status, std::string(options).find("as-errors") == std::string::npos ? 0 : 1);
        // The whole folder listing is compared, so a target or a temporary file under any name
        // would fail the test. The folder is shared by the three runs, so a file left by one would
        // also show after the next.
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"source.vsc"});
    }
    // With --check a single name is the full command line; a second one is a usage mistake, not a
    // target to write.
    SplitRun twoNames = RunSplit("cd " + folder + " && " + Vistac + " --check source.vsc out.bgl");
    EXPECT_EQ(twoNames.out, "\r\nUsage: VISTAC <source> <target>" + HelpHint("vistac"));
    EXPECT_EQ(twoNames.status, 1);
}

// Help and version go to standard output with status 0; a usage mistake
// gives the usage line and status 1; "--" lets a file name start with "-".
TEST(CompilerOptions, HelpVersionUsageAndDashNames) {
    SplitRun help = RunSplit(Vistac + " --help");
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // when the help begins with this line and npos otherwise.
    EXPECT_EQ(help.out.rfind("Usage: vistac [options] <source> <target>\n", 0), 0u);
    for (const char* option : {"-q", "-W", "--warnings-as-errors", "-I <folder>", "--diagnostics=gnu", "--check",
                               "--version", "--"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(RunSplit(Vistac + " -h").out, help.out);

    SplitRun version = RunSplit(Vistac + " --version");
    EXPECT_EQ(version.status, 0);
    // The match has to cover the whole output: one line with three numbers, such as "vistac
    // 1.2.3", and nothing before or after it.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("vistac [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;

    // The hint is left out here because the loop looks for the usage line anywhere in the output;
    // a bare -I, for one, puts its own message before it.
    const std::string usage = "\r\nUsage: VISTAC <source> <target>";
    // No names, one name, three names, and an option without its value.
    for (const char* line : {"", "a.vsc", "a.vsc b.bgl c", "-I"}) {
        SplitRun run = RunSplit(Vistac + " " + line);
        EXPECT_EQ(run.status, 1) << line;
        EXPECT_NE(run.out.find(usage), std::string::npos) << line;
    }
    // The order is fixed: the message about the option, then the usage line, then the hint.
    SplitRun unknown = RunSplit(Vistac + " --bogus a.vsc b.bgl");
    EXPECT_EQ(unknown.out, "\r\nUnknown option --bogus" + usage + HelpHint("vistac"));

    std::string folder = FolderWithSource("dashes", "ID 2\n");
    // The source is written under its usual name and then renamed, so that both names on the
    // command line start with a dash.
    fs::rename(folder + "/source.vsc", folder + "/-x");
    SplitRun dashed = RunSplit("cd " + folder + " && " + Vistac + " -q -- -x -out.bgl");
    // The -q before "--" still works as an option: the echo of the ID line is missing from the
    // output.
    EXPECT_EQ(dashed.out, NormalStop);
    EXPECT_EQ(dashed.status, 0);
    // A source of one ID line adds nothing to the body, so the file ends exactly where the body
    // would start.
    EXPECT_EQ(ReadFile(folder + "/-out.bgl").size(), BodyStart());
}

// Odd command lines: an option after the names or twice, a value that
// looks like an option, the first of two problems, help or version among
// other words, and names after "--".
TEST(CompilerOptions, OddCommandLines) {
    // The source is Warned and no row gives -W, so a row that compiles shows the echo or, when
    // quiet, just the end message. That makes the echo the sign of whether -q was taken as an
    // option.
    std::string folder = FolderWithSource("odd", Warned);
    const std::string usage = "\r\nUsage: VISTAC <source> <target>" + HelpHint("vistac");
    const std::string needsFolder = "\r\nOption -I needs a folder" + usage;
    // Help and version are taken from the program itself, so the rows below check that other words
    // on the line leave them unchanged, not what they say.
    const std::string help = RunSplit(Vistac + " --help").out;
    const std::string version = RunSplit(Vistac + " --version").out;
    struct OddCase {
        const char* line;
        std::string console;
        int status;
    };
    // The first problem on the line is the one reported, so "--bogus -I" complains of --bogus
    // alone. Help and version win over an unknown option before them, and help wins over version.
    // Short options do not join, so -qW is unknown, while -I takes its folder joined or apart.
    // --diagnostics needs its value after an equals sign. A lone dash is a file name, not standard
    // input. After "--" even -I is a name, here the third, which gives the usage line.
    const OddCase cases[] = {
        {"source.vsc out.bgl -q", NormalStop, 0},
        {"-q -q source.vsc out.bgl", NormalStop, 0},
        {"-I -q source.vsc out.bgl", "\rID word 5\r\n" + NormalStop, 0},     // -q is the folder
        {"-I --help", usage, 1},                                               // so is --help
        {"-I", needsFolder, 1},
        {"source.vsc out.bgl -I", needsFolder, 1},
        {"--bogus -I", "\r\nUnknown option --bogus" + usage, 1},
        {"-I. --diagnostics gnu source.vsc out.bgl", "\r\nUnknown option --diagnostics" + usage, 1},
        {"-qW source.vsc out.bgl", "\r\nUnknown option -qW" + usage, 1},
        {"--bogus --help a b c", help, 0},
        {"--bogus --version -q", version, 0},
        {"--version --help", help, 0},
        {"-- -q source.vsc", "\n-q Not Found." + ReasonLine("vistac", "No such file or directory"), 1},
        {"- out.bgl", "\n- Not Found." + ReasonLine("vistac", "No such file or directory"), 1},
        {"source.vsc out.bgl -- -I", usage, 1},
    };
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.line);
        // With standard input empty, a run that did read from it, say for the name "-", would meet
        // its end at once instead of waiting for a terminal.
        SplitRun run = RunSplit("cd " + folder + " && " + Vistac + " " + c.line + " </dev/null");
        EXPECT_EQ(run.out, c.console);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "");
    }
}

// Errors and warnings as an editor reads them: file:line: severity: text on
// standard error; echo lines and the end message stay on standard output.
TEST(CompilerOptions, GnuDiagnosticsParseAsEditorsExpect) {
    // Noisy has 12 lines, so the added ones are 13 to 15. Its two closing EOR lines have ended the
    // section by then, so VecPoly and the slash are read at the top level, where neither is a
    // command word.
    std::string folder = FolderWithSource("gnu", Noisy + "ID 7\nVecPoly auto\n/\n");
    SplitRun run = RunSplit("cd " + folder + " && " + Vistac + " -W --diagnostics=gnu source.vsc out.bgl");
    EXPECT_EQ(run.out, NoisyEchoes + "\rID word 7\r\n" + NormalStop);
    EXPECT_EQ(run.status, 1);
    // The five groups are file, line, severity, text and code, as in "source.vsc:10: error:
    // Unrecognized command word Foo [E104]". The classes shut out line feeds, so a match cannot
    // run over into the next diagnostic.
    const std::regex format("([^:\n]+):([0-9]+): (error|warning): ([^\n]*) \\[([EW][0-9]+)\\]\n");
    std::vector<std::string> seen;
    for (std::sregex_iterator it(run.err.begin(), run.err.end(), format), end; it != end; ++it) {
        EXPECT_EQ((*it)[1], "source.vsc");
        seen.push_back((*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " + (*it)[5].str());
    }
    // The list is in source order, errors and warnings mixed, and the codes are those the
    // console's message table gives for the same texts.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "8 warning MoveTo takes 3 parameters : the extra words, from \"4\" on, are ignored W108",
                        "10 error Unrecognized command word Foo E104",
                        "14 error Unrecognized command word VecPoly E104",
                        "15 error Unrecognized command word / E104",
                    }));

    // A file that cannot be opened has no line to point at, so the line number is left out of the
    // diagnostic. The system's reason follows on a line of its own under the program's name, and
    // standard output stays empty, without even the end message.
    SplitRun missing = RunSplit(Vistac + " --diagnostics=gnu /no/such.vsc out.bgl");
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "/no/such.vsc: error: Not Found. [E001]\nvistac: No such file or directory\n");
    EXPECT_EQ(missing.status, 1);
}

// A relative Link or Section file is looked for in the current folder,
// then in the source's own folder, then in each -I folder in order.
TEST(CompilerOptions, LinkedFilesAreLookedForInOrder) {
    std::string root = TempPath("lookup");
    for (const char* folder : {"work", "src", "inc1", "inc2"}) fs::create_directories(root + "/" + folder);
    // The files are four bytes long and differ in their last two, so the bytes in the target tell
    // which copy was linked. Where a name exists in two folders, the copy that should lose has a
    // pair of its own: 0B 0B in the target would mean that src/ was searched before work/.
    WriteFile(root + "/work/a.obj", Hex("0D 00 0A 0A"));   // found from the current folder first
    WriteFile(root + "/src/a.obj", Hex("0D 00 0B 0B"));
    WriteFile(root + "/src/b.obj", Hex("0D 00 0C 0C"));    // the source's folder before -I
    WriteFile(root + "/inc1/b.obj", Hex("0D 00 0D 0D"));
    WriteFile(root + "/inc1/c.obj", Hex("0D 00 0E 0E"));   // the first -I folder before the second
    WriteFile(root + "/inc2/c.obj", Hex("0D 00 0F 0F"));
    WriteFile(root + "/inc2/d.obj", Hex("0D 00 01 01"));
    WriteText(root + "/src/source.vsc",
              "Section 9\nLatRange 0dN 0dN\nEOR\n:\nLink a.obj\nLink b.obj\nLink c.obj\nLink d.obj\nLink e.obj\n"
              "EOR\nEOR\n");
    // The run starts in work/, so that the current folder and the source's folder differ. One -I
    // has its folder as the next word, the other has it joined.
    SplitRun run = RunSplit("cd " + root + "/work && " + Vistac + " -I ../inc1 -I../inc2 ../src/source.vsc out.bgl");
    EXPECT_EQ(run.out, FatalAt(9, "File Error : e.obj does not exist."));
    // The missing e.obj stops the compile, yet the target is there with what was linked before the
    // stop.
    Bytes bytes = ReadFile(root + "/work/out.bgl");
    // Ten bytes stand between the start of the body and the first linked file, and four files of 4
    // bytes make 16. This has to be an ASSERT: on a shorter file the iterator below would point
    // past the end.
    ASSERT_GE(bytes.size(), BodyStart() + 10 + 16);
    // The range runs to the end of the file, so the check also fails if anything follows the
    // fourth linked file.
    EXPECT_BYTES(Bytes(bytes.begin() + static_cast<long>(BodyStart()) + 10, bytes.end()),
                 "0D 00 0A 0A  0D 00 0C 0C  0D 00 0E 0E  0D 00 01 01");
}

// The warnings of -W: each trap gives exactly its line; the bytes are the
// same as without -W.
TEST(CompilerWarnings, EachTrapGivesItsWarning) {
    struct TrapCase {
        const char* name;
        std::string source;
        std::string warnings;           // the warning texts, one per line
    };
    auto object = [](const std::string& lines) { return "Section 9\nLatRange 0dN 1dN\nEOR\n:\n" + lines + "EOR\nEOR\n"; };
    // Stored values wrap: -32769 + 65536 gives 32767, and 65536 gives 0, while 65535 fits and gets
    // no warning. An odd FarJump range of 25 is halved to 12, which stands for 24 km. Runway 2
    // against heading 355 is 25 degrees off across north and passes; 18L against 90 is 90 off and
    // does not. With MinEast 170dE and MaxEast 10dE the area runs east across the date line, so
    // 175dE, 175dW and 5dE lie inside, 20dE and 160dE outside.
    const TrapCase cases[] = {
        {"digits without a unit", "MaxNorth 47.5N\n",
         "1 47.5N : the digits 47.5 have no d, m or s after them and are ignored\n"},
        {"digits after the last unit", "MaxEast 8d30E\n",
         "1 8d30E : the digits 30 have no d, m or s after them and are ignored\n"},
        {"no hemisphere", "MinNorth 47d\nMinEast 8d\n",
         "1 latitude 47d has no N or S : it is taken as north\n"
         "2 longitude 8d has no E or W : it is taken as east\n"},
        {"sixty minutes or seconds", "MaxNorth 51d75mN\nMaxEast 10d0m60sW\n",
         "1 51d75mN : 75 minutes are 60 or more\n2 10d0m60sW : 60 seconds are 60 or more\n"},
        {"bounds crossed", "MaxNorth 47dN\nMinNorth 48dN\n", "2 MaxNorth 47dN is south of MinNorth 48dN\n"},
        {"bounds in order", "MinNorth 47dN\nMaxNorth 48dN\n", ""},
        {"16-bit field", object("MoveTo 65536 -32769 65535\nEndLine\n"),
         "5 65536 does not fit 16 bits : it is stored as 0\n5 -32769 does not fit 16 bits : it is stored as 32767\n"},
        {"32-bit field", object("VecRangeJump 1 2 3 4294967296 :a\n:a\n"),
         "5 4294967296 does not fit 32 bits : it is stored as 0\n"},
        {"byte field", object("Runway 0dN 0dE 0 0\nMarkers 256\nStrobes Near 255\n/\n"),
         "6 256 does not fit a byte : it is stored as 0\n"},
        {"characters after the digits", object("MoveTo -2OO 12abc x\nEndLine\n"),
         "5 -2OO is not a whole decimal number : it is read as -2\n"
         "5 12abc is not a whole decimal number : it is read as 12\n"
         "5 x is not a whole decimal number : it is read as 0\n"},
        {"words after the last parameter", "ID 1 2 ; a comment is no word\nSection 9\nLatRange 0dN 1dN\nEOR now\n"
                                           ":\nReturn now\nEOR\nEOR\n",
         "1 ID takes 1 parameter : the extra words, from \"2\" on, are ignored\n"
         "4 EOR takes no parameters : the extra words, from \"now\" on, are ignored\n"
         "6 Return takes no parameters : the extra words, from \"now\" on, are ignored\n"},
        {"continuation line", object("Points 0\n1 2 3 4\n/\n"),
         "6 a Points line takes 3 numbers : the extra words, from \"4\" on, are ignored\n"},
        {"runway words", object("Runway 0dN 0dE 0 0\nSurface Cheese\nEdgeLight MIRL\nThresholdLights near On\n"
                                "ApproachLights Far SSALR\n/\n"),
         "6 Surface : unknown word Cheese, not one of Mud Concrete Asphalt Grass\n"
         "7 EdgeLight : unknown word MIRL, not one of HIRL On Off\n"
         "8 ThresholdLights : unknown word near, not one of Near Far\n"
         "9 ApproachLights : unknown word SSALR, not one of flash MALSF MALSR ALSF-1 ALSF-2 running 09 ICAO3 none\n"},
        {"last line without a line feed", "ID 5\nMinEast 122d30mW",
         "2 the last line has no line feed and is not compiled\n"},
        {"only line, indented, without a line feed", " \tID 5", "1 the last line has no line feed and is not compiled\n"},
        {"last line a byte 26 word with more", "ID 5\n\x1a\x1a", "2 the last line has no line feed and is not compiled\n"},
        {"last line a byte 26", "ID 5\n\x1a", ""},
        {"last line a byte 26 after blanks", "ID 5\n \x1a \t", ""},
        {"last line blanks", "ID 5\n \t ", ""},
        {"last line a comment", "ID 5\n; no line feed", ""},
        {"last line text after a carriage return", "ID 5\n\rMinEast 122d30mW", ""},
        {"last line ended", "ID 5\nMinEast 122d30mW\n", ""},
        {"runway words the importer writes", object("Runway 0dN 0dE 0 0\nApproachLights Near none\nApproachLights Far none\n"
                                                   "EdgeLight Off\nThresholdLights Near Off\nStrobes Far 0\n/\n"),
         ""},
        {"far jump ranges", object("FarJump 0dN 0dE 25 :a\nFarJump 0dN 0dE -4 :a\nFarJump 0dN 0dE 24 :a\n:a\n"),
         "5 FarJump range 25 km is odd : the record holds half of it, 24 km in all\n"
         "6 FarJump range -4 km is negative\n"},
        {"runway numbers against their heading", object("Runway 0dN 0dE 0 90\nID 18L\n/\nRunway 0dN 0dE 0 355\nID 2\n/\n"
                                                       "Runway 0dN 0dE 0 90\nID 0\n/\nRunway 0dN 0dE 0 90\nID 9\n/\n"),
         "6 runway number 18L is 90 degrees from its heading 90.0\n"},
        {"placements outside their band", object("RefPoint 1d30mN 0dE 0 1 :a\n:a\nFarJump 0d30mS 0dE 2 :b\n:b\n"
                                                 "RefPoint 1dN 0dE 0 1 :c\n:c\nFarJump 0dN 0dE 2 :d\n:d\n"),
         "5 1d30mN lies outside its LatRange 0dN 1dN\n7 0d30mS lies outside its LatRange 0dN 1dN\n"},
        {"placements beyond the bounds given so far", "MaxNorth 1dN\n" + object("RefPoint 2dN 0dE 0 1 :a\n:a\n") +
                                                          "MinNorth 0dN\n",
         "6 2dN lies outside its LatRange 0dN 1dN\n6 2dN lies north of MaxNorth 1dN\n"},
        {"longitudes beyond MaxEast and MinEast", "MaxEast 10dE\nMinEast 170dE\n" +
                                                      object("RefPoint 0dN 175dE 0 1 :a\n:a\nFarJump 0dN 175dW 2 :b\n:b\n"
                                                             "RefPoint 0dN 5dE 0 1 :c\n:c\nFarJump 0dN 20dE 2 :d\n:d\n"
                                                             "RefPoint 0dN 160dE 0 1 :e\n:e\n"),
         "13 20dE lies east of MaxEast 10dE\n15 160dE lies west of MinEast 170dE\n"},
    };
    for (const TrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = TempPath("trap.vsc");
        WriteText(source, c.source);
        CompileOptions warnings;
        warnings.warnings = true;
        // Quiet keeps the ID and tag echoes out of the console and leaves the warnings in it.
        warnings.quiet = true;
        std::string plainTarget = TempPath("plain.bgl"), warnedTarget = TempPath("warned.bgl");
        // The compile without options gives the status and the bytes that the one with warnings
        // has to match.
        CompileResult plain = CompileFile(source, plainTarget);
        CompileResult warned = CompileFile(source, warnedTarget, warnings);
        std::string expected;
        for (size_t at = 0; at < c.warnings.size();) {
            size_t blank = c.warnings.find(' ', at), end = c.warnings.find('\n', at);
            expected += "\rWarning at Line " + c.warnings.substr(at, blank - at) + " : " +
                        c.warnings.substr(blank + 1, end - blank - 1) + "\r\n";
            at = end + 1;
        }
        std::string seen;
        // Warnings are cut out of the console from their carriage return to their closing line end
        // and joined in order. Error messages and the end message are passed over, so a row may
        // use a source that has errors as well.
        for (size_t at = 0; (at = warned.console.find("\rWarning", at)) != std::string::npos;) {
            size_t end = warned.console.find("\r\n", at) + 2;
            seen += warned.console.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(seen, expected);
        // Warnings alone leave the exit status as it was, whether the source compiles or has
        // errors.
        EXPECT_EQ(warned.status, plain.status);
        EXPECT_SAME_BYTES(ReadFile(warnedTarget), ReadFile(plainTarget));
    }
}

// The bundled example compiles with -W without a warning, from any folder.
TEST(CompilerWarnings, ExampleHasNone) {
    CompileOptions warnings;
    warnings.warnings = true;
    std::string target = TempPath("airfield.bgl");
    CompileResult run = CompileFile(std::string(VISTAC_SOURCE_DIR) + "/examples/airfield.vsc", target, warnings);
    EXPECT_EQ(run.console.find("Warning"), std::string::npos) << run.console;
    EXPECT_EQ(run.status, 0) << run.console;
}

// Options change what the console shows, never the scenery: the example
// and a generated source give the same bytes under every option.
TEST(CompilerOptions, NeverChangeTheBytes) {
    std::string folder = FreshFolder("same-bytes");
    std::string generated = folder + "/generated.vsc";
    // An ASSERT, because without the generated source the second round of the loop has nothing to
    // compile.
    ASSERT_EQ(RunSplit("cd " + folder + " && " + ProgramPath("vistac_gensource") + " 7 300000 " + generated).status,
              0);
    const std::string example = std::string(VISTAC_SOURCE_DIR) + "/examples/airfield.vsc";
    for (const std::string& source : {example, generated}) {
        SCOPED_TRACE(source);
        RunSplit("cd " + folder + " && " + Vistac + " " + source + " plain.bgl >/dev/null");
        Bytes plain = ReadFile(folder + "/plain.bgl");
        // The plain file must reach past the start of the body, or the comparisons below could
        // pass on files without any scenery in them.
        ASSERT_GT(plain.size(), BodyStart());
        for (const char* options : {"-q", "-W", "-W -q --warnings-as-errors", "-W --diagnostics=gnu", "-I /nowhere"}) {
            RunSplit("cd " + folder + " && " + Vistac + " " + options + " " + source + " with.bgl >/dev/null");
            // The exit status is not looked at, since --warnings-as-errors may turn it to 1; the
            // bytes have to be the same even then.
            EXPECT_EQ(ReadFile(folder + "/with.bgl"), plain) << options;
        }
    }
}
