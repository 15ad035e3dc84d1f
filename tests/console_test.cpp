// The console as a person sees it on a terminal and as a program reads it
// through a pipe: rendering, colours, the default warnings, and the reason
// lines after a refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// A source with an echo line, a warning, an error and a last line that has
// no line feed.
const std::string Mixed = "ID 5\nMaxNorth 47.5N\nFoo\nMinEast 122d30mW";
const std::string DigitsWarning = "Warning at Line 2 : 47.5N : the digits 47.5 have no d, m or s after them and are ignored";
const std::string FooError = "Error at Line 3 : Unrecognized command word Foo";
const std::string LastLineWarning = "Warning at Line 4 : the last line has no line feed and is not compiled";

// The colours of an error, a warning and a good end, and the end of one.
const std::string Red = "\033[1;31m", Magenta = "\033[1;35m", Green = "\033[1;32m", Plain = "\033[0m";

// A folder holding `mixed.vsc`, a 768-byte palette and a short file.
std::string ConsoleFolder() {
    static const std::string folder = [] {
        std::string made = FreshFolder("console");
        WriteText(made + "/mixed.vsc", Mixed);
        WriteFile(made + "/raw.pal", Bytes(768, 7));
        WriteFile(made + "/short.bin", Bytes(10, 1));
        return made;
    }();
    return folder;
}

// A command run from the console folder with the given environment.
std::string InFolder(const std::string& environment, const std::string& program, const std::string& arguments) {
    return "cd " + Quote(ConsoleFolder()) + " && env " + environment + " " + ProgramPath(program) + " " + arguments;
}

}  // namespace

// On a terminal every program shows each message on a line of its own,
// with no carriage return, and ends its last line; the compiler's warnings
// are on unless --no-warnings says otherwise.
TEST(Console, OnATerminalEachMessageIsALine) {
    NEED_TOOL(HasCommand("script"), "script (util-linux) is needed to run the programs on a terminal");
    const struct {
        const char* program;
        std::string arguments;
        std::string shown;
    } cases[] = {
        {"vistac", "mixed.vsc out.bgl",
         "ID word 5\n" + DigitsWarning + "\n" + FooError + "\n" + LastLineWarning + "\nNormal Compiler Stop\n"},
        {"vistac", "--no-warnings mixed.vsc out.bgl", "ID word 5\n" + FooError + "\nNormal Compiler Stop\n"},
        {"vistac", "-q --diagnostics=gnu mixed.vsc out.bgl",
         "mixed.vsc:2: warning: 47.5N : the digits 47.5 have no d, m or s after them and are ignored [W101]\n"
         "mixed.vsc:3: error: Unrecognized command word Foo [E104]\n"
         "mixed.vsc:4: warning: the last line has no line feed and is not compiled [W112]\nNormal Compiler Stop\n"},
        {"vistac", "none.vsc out.bgl", "none.vsc Not Found.\nvistac: No such file or directory\n"},
        {"vistac", "", "Usage: VISTAC <source> <target>\nvistac: Try 'vistac --help' for more.\n"},
        {"vistac", "--bogus a b", "Unknown option --bogus\nUsage: VISTAC <source> <target>\n"
                                  "vistac: Try 'vistac --help' for more.\n"},
        {"hueswap", "raw.pal /dev/full", "/dev/full Write Error.\nhueswap: No space left on device\n"},
        {"hueswap", "short.bin out.pal", "Unexpected EOF\n"},
        {"huejoin", "short.bin raw.pal out.pal", "short.bin : Error.  Not an FS5 PAL\n"},
        {"texstrip", "a", "Usage: TEXSTRIP <source1> <target>\ntexstrip: Try 'texstrip --help' for more.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        ProgramRun run = RunOnTerminal(InFolder("NO_COLOR=1", c.program, c.arguments));
        EXPECT_EQ(run.output, c.shown);
    }
    ProgramRun help = RunOnTerminal(InFolder("NO_COLOR=1", "vistac", "--help"));
    EXPECT_EQ(help.output, RunProgram("vistac", "--help").output);   // its line feeds were lines already
}

// Colour: with auto only on a terminal, never under NO_COLOR or TERM=dumb;
// always colours through a pipe too, where nothing else changes; never
// leaves a terminal plain.
TEST(Console, ColoursFollowTheTerminalAndTheEnvironment) {
    NEED_TOOL(HasCommand("script"), "script (util-linux) is needed to run the programs on a terminal");
    const std::string coloured = "ID word 5\n" + Magenta + DigitsWarning + Plain + "\n" + Red + FooError + Plain +
                                 "\n" + Magenta + LastLineWarning + Plain + "\n" + Green + "Normal Compiler Stop" +
                                 Plain + "\n";
    const std::string plain = "ID word 5\n" + DigitsWarning + "\n" + FooError + "\n" + LastLineWarning +
                              "\nNormal Compiler Stop\n";
    const struct {
        const char* environment;
        const char* options;
        std::string shown;
    } terminal[] = {
        {"TERM=xterm", "", coloured},
        {"TERM=xterm", "--color=auto", coloured},
        {"TERM=xterm NO_COLOR=1", "", plain},
        {"TERM=xterm NO_COLOR=", "", coloured},          // an empty NO_COLOR is none
        {"TERM=dumb", "", plain},
        {"TERM=dumb", "--color=always", coloured},
        {"TERM=xterm", "--color=never", plain},
        {"TERM=xterm", "--color never", plain},
    };
    for (const auto& c : terminal) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.options);
        ProgramRun run =
            RunOnTerminal(InFolder(std::string("--unset=NO_COLOR ") + c.environment, "vistac",
                                   std::string(c.options) + " mixed.vsc out.bgl"));
        EXPECT_EQ(run.output, c.shown);
    }

    const std::string piped = "\rID word 5\r\n\r" + FooError + "\r\n\rNormal Compiler Stop";
    EXPECT_EQ(RunCommand(InFolder("TERM=xterm", "vistac", "mixed.vsc out.bgl")).output, piped);
    EXPECT_EQ(RunCommand(InFolder("TERM=xterm", "vistac", "--color=always mixed.vsc out.bgl")).output,
              "\rID word 5\r\n\r" + Red + FooError + Plain + "\r\n\r" + Green + "Normal Compiler Stop" + Plain);
    EXPECT_EQ(RunCommand(InFolder("", "hueswap", "--color=always short.bin out.pal")).output,
              "\r" + Red + "Unexpected EOF" + Plain);
    ProgramRun diagnostics = RunOnTerminal(InFolder("TERM=xterm", "vistac", "-q --diagnostics=gnu mixed.vsc out.bgl"));
    EXPECT_NE(diagnostics.output.find("mixed.vsc:3: " + Red + "error" + Plain + ": Unrecognized command word Foo [E104]\n"),
              std::string::npos)
        << diagnostics.output;
    EXPECT_EQ(RunOnTerminal(InFolder("--unset=NO_COLOR TERM=xterm", "texstrip", "--bogus")).output,
              Red + "Unknown option --bogus" + Plain + "\nUsage: TEXSTRIP <source1> <target>\n" +
                  "texstrip: Try 'texstrip --help' for more.\n");
    EXPECT_EQ(RunOnTerminal(InFolder("--unset=NO_COLOR TERM=xterm", "vistac", "--bogus")).output,
              Red + "Unknown option --bogus" + Plain + "\nUsage: VISTAC <source> <target>\n" +
                  "vistac: Try 'vistac --help' for more.\n");
    ProgramRun refused = RunCommand(InFolder("", "vistac", "--color=sometimes mixed.vsc out.bgl"));
    EXPECT_EQ(refused.output, "\r\nOption --color takes auto, always or never\r\nUsage: VISTAC <source> <target>" +
                                  HelpHint("vistac"));
    EXPECT_EQ(refused.status, 1);

    // The readers colour their own lines on standard error, never their data.
    EXPECT_EQ(RunOnTerminal(InFolder("--unset=NO_COLOR TERM=xterm", "vistacmap", "none.bgl m.svg")).output,
              Red + "vistacmap: none.bgl cannot be opened: No such file or directory" + Plain + "\n");
    EXPECT_EQ(RunOnTerminal(InFolder("--unset=NO_COLOR TERM=xterm", "vistacdump", "none.bgl")).output,
              Red + "vistacdump: none.bgl cannot be opened" + Plain + "\n");
    EXPECT_EQ(RunSplit(InFolder("TERM=xterm", "vistacdump", "none.bgl")).err, "vistacdump: none.bgl cannot be opened\n");
    EXPECT_EQ(RunSplit(InFolder("TERM=xterm", "vistacdump", "--color=always none.bgl")).err,
              Red + "vistacdump: none.bgl cannot be opened" + Plain + "\n");
    EXPECT_EQ(RunOnTerminal(InFolder("--unset=NO_COLOR TERM=xterm", "vistacmap", "--color=never none.bgl m.svg")).output,
              "vistacmap: none.bgl cannot be opened: No such file or directory\n");
    EXPECT_EQ(RunOnTerminal(InFolder("--unset=NO_COLOR TERM=xterm", "vistacimport", "none.csv --ident X o.vsc")).output,
              Red + "vistacimport: none.csv cannot be opened: No such file or directory" + Plain + "\n");
}

// After a refusal one line gives the system's reason, on the stream of the
// refusal, through a pipe too.
TEST(Console, EveryRefusalGivesItsReason) {
    std::string folder = FreshFolder("reasons");
    WriteText(folder + "/ok.vsc", "ID 1\n");
    WriteFile(folder + "/ok.pal", Bytes(768, 3));
    fs::create_directory(folder + "/dir");
    const std::string none = "No such file or directory";
    const struct {
        const char* program;
        std::string arguments;
        std::string console;
    } cases[] = {
        {"vistac", "ok.vsc nodir/x.bgl", "\nnodir/x.bgl Creation Error." + ReasonLine("vistac", none)},
        {"vistac", "nodir/x.vsc x.bgl", "\nnodir/x.vsc Not Found." + ReasonLine("vistac", none)},
        {"vistac", "dir x.bgl", "\r\ndir Read Error." + ReasonLine("vistac", "Is a directory")},
        {"vistac", "/dev/zero x.bgl", "\r\n/dev/zero Read Error." + ReasonLine("vistac", "not a regular file or a pipe")},
        {"vistac", "-q ok.vsc /dev/full",
         NormalStop + "\r\n/dev/full Write Error." + ReasonLine("vistac", "No space left on device")},
        {"hueswap", "ok.pal nodir/x.txt", "\nnodir/x.txt Creation Error." + ReasonLine("hueswap", none)},
        {"huejoin", "ok.pal nodir/b.pal x.pal", "\nnodir/b.pal Not Found." + ReasonLine("huejoin", none)},
        {"texstrip", "none.bmp x.raw", "\nnone.bmp Not Found." + ReasonLine("texstrip", none)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        SplitRun run = RunSplit("cd " + Quote(folder) + " && " + ProgramPath(c.program) + " " + c.arguments);
        EXPECT_EQ(run.out, c.console);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 1);
    }
    SplitRun gnu = RunSplit("cd " + Quote(folder) + " && " + ProgramPath("vistac") + " --diagnostics=gnu dir x.bgl");
    EXPECT_EQ(gnu.out, "");
    EXPECT_EQ(gnu.err, "dir: error: Read Error. [E002]\nvistac: Is a directory\n");
}

// A source the user may not read is "Not Found." with the reason
// "Permission denied", for a user without root's powers.
TEST(Console, AnUnreadableSourceSaysPermissionDenied) {
    std::string folder = "/tmp/vistac-console-" + std::to_string(::getpid());
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0777));
    WriteText(folder + "/secret.vsc", "ID 1\n");
    fs::permissions(folder + "/secret.vsc", fs::perms::none);
    std::string prefix;
    if (::geteuid() == 0) {
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        bool works = RunCommand(prefix + "test -x " + Quote(ProgramPath("vistac")) + " 2>/dev/null").status == 0;
        if (!works) fs::remove_all(folder);
        NEED_TOOL(works, "setpriv cannot run the programs as nobody here");
    }
    for (const char* program : {"vistac", "hueswap"}) {
        ProgramRun run = RunCommand("cd " + folder + " && " + prefix + ProgramPath(program) + " secret.vsc out.x");
        EXPECT_EQ(run.output, "\nsecret.vsc Not Found." + ReasonLine(program, "Permission denied")) << program;
        EXPECT_EQ(run.status, 1);
    }
    fs::remove_all(folder);
}
