// No run destroys an input or a good old target, and no failure is reported
// as success: every program, every input role, every way of naming a file
// twice; write failures, interrupts and a console that goes away.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// A raw palette: 768 bytes that are not all zero.
Bytes Palette(uint8_t seed) {
    Bytes palette(768);
    for (size_t n = 0; n < palette.size(); ++n) palette[n] = static_cast<uint8_t>(n * 7 + seed);
    return palette;
}

// A 256 by 256 8-bit bitmap of the one length texstrip takes.
Bytes Bitmap() {
    Bytes bitmap(1078 + 65536, 0x11);
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    return bitmap;
}

// Compiled object bytes that a Link or a Section line copies.
const Bytes Compiled = Hex("0D 00 04 00 22 00");
const std::string LinkSource = "Section 9\nLatRange 0d 0d\nEOR\n:\nLink obj.bin\nEOR\nEOR\n";
const std::string SectionSource = "Section 7 obj.bin\n";

// One program run in which one input is also named as the output, in one
// of the ways a file can have two names.
struct AliasCase {
    const char* role;
    std::vector<std::pair<std::string, Bytes>> inputs;   // files made before the run
    std::string command;                                 // "@" stands for the alias
    std::string aliased;                                 // the input the alias names
};

const std::vector<AliasCase>& AliasCases() {
    static const std::vector<AliasCase> cases = {
        {"vistac source", {{"src.vsc", BytesOf("ID 1\n")}}, "vistac src.vsc @", "src.vsc"},
        {"vistac linked file", {{"src.vsc", BytesOf(LinkSource)}, {"obj.bin", Compiled}}, "vistac src.vsc @",
         "obj.bin"},
        {"vistac section file", {{"src.vsc", BytesOf(SectionSource)}, {"obj.bin", Compiled}}, "vistac src.vsc @",
         "obj.bin"},
        {"hueswap source", {{"in.pal", Palette(1)}}, "hueswap in.pal @", "in.pal"},
        {"huejoin first source", {{"a.pal", Palette(1)}, {"b.pal", Palette(2)}}, "huejoin a.pal b.pal @", "a.pal"},
        {"huejoin second source", {{"a.pal", Palette(1)}, {"b.pal", Palette(2)}}, "huejoin a.pal b.pal @", "b.pal"},
        {"texstrip source", {{"in.bmp", Bitmap()}}, "texstrip in.bmp @", "in.bmp"},
        {"vistacdump scenery", {{"air.bgl", Bytes()}}, "vistacdump --source air.bgl @", "air.bgl"},
    };
    return cases;
}

// The alias forms: the same name, the name through "./", a symbolic link
// and a hard link made before the run.
enum class Alias { SameName, DotSlash, SymbolicLink, HardLink };

std::string MakeAlias(const std::string& folder, const std::string& input, Alias alias) {
    switch (alias) {
        case Alias::SameName:
            return input;
        case Alias::DotSlash:
            return "./" + input;
        case Alias::SymbolicLink:
            fs::create_symlink(input, folder + "/soft-alias");
            return "soft-alias";
        case Alias::HardLink:
            fs::create_hard_link(folder + "/" + input, folder + "/hard-alias");
            return "hard-alias";
    }
    return input;
}

// A small scenery for the reader to take as its input.
Bytes SmallScenery() {
    std::string source = TempPath("small.vsc");
    std::string target = TempPath("small.bgl");
    WriteText(source, "ID 3\nSection 9\nLatRange 0d 0d\nEOR\n:\nStop\nEOR\nEOR\n");
    EXPECT_EQ(CompileFile(source, target).status, 0);
    return ReadFile(target);
}

}  // namespace

TEST(DataSafety, AnInputNamedAsTheOutputIsNeverChanged) {
    const Bytes scenery = SmallScenery();
    int folderNumber = 0;
    for (const AliasCase& c : AliasCases()) {
        for (Alias alias : {Alias::SameName, Alias::DotSlash, Alias::SymbolicLink, Alias::HardLink}) {
            std::string folder = FreshFolder("alias-" + std::to_string(++folderNumber));
            for (const auto& [name, bytes] : c.inputs) WriteFile(folder + "/" + name, bytes.empty() ? scenery : bytes);
            std::string name = MakeAlias(folder, c.aliased, alias);
            std::string command = c.command;
            command.replace(command.find('@'), 1, name);
            std::vector<std::string> before = FolderNames(folder);
            ProgramRun run = RunBash("cd " + folder + " && " + ProgramPath(command.substr(0, command.find(' '))) +
                                     command.substr(command.find(' ')) + " >/dev/null 2>&1");
            SCOPED_TRACE(std::string(c.role) + ", alias form " + std::to_string(static_cast<int>(alias)));
            EXPECT_EQ(run.status, 1);
            for (const auto& [input, bytes] : c.inputs)
                EXPECT_EQ(HexOf(ReadFile(folder + "/" + input)), HexOf(bytes.empty() ? scenery : bytes)) << input;
            EXPECT_EQ(FolderNames(folder), before);   // nothing left behind, links still there
            if (alias == Alias::SymbolicLink) {
                EXPECT_TRUE(fs::is_symlink(folder + "/soft-alias"));
            }
        }
    }
}

// The compiler's messages when a linked or copied file is the target.
TEST(DataSafety, CompilerNamesTheInputThatIsTheTarget) {
    std::string folder = FreshFolder("target-input");
    WriteText(folder + "/src.vsc", LinkSource);
    WriteFile(folder + "/obj.bin", Compiled);
    ProgramRun run = RunBash("cd " + folder + " && " + ProgramPath("vistac") + " src.vsc ./obj.bin");
    EXPECT_EQ(run.output, ErrorAt(5, "File Error : obj.bin is the target file.") + FatalStop);
    EXPECT_EQ(run.status, 1);
}

// A target that exists keeps its bytes and permission bits until a run has
// written every byte; a write that fails leaves it as it was.
TEST(DataSafety, TargetIsReplacedOnlyByAWholeScenery) {
    std::string folder = FreshFolder("replace");
    std::string source = folder + "/big.vsc";
    std::string lines = "Section 9\nLatRange 0d 0d\nEOR\n:\n";
    for (int n = 0; n < 8000; ++n) lines += "Return\n";
    WriteText(source, lines + "EOR\nEOR\n");
    std::string target = folder + "/big.bgl";
    WriteText(target, "good old scenery");
    fs::permissions(target, fs::perms(0640));

    ProgramRun limited = RunBash("ulimit -f 8; " + ProgramPath("vistac") + " " + source + " " + target);
    EXPECT_EQ(limited.output, NormalStop + "\r\n" + target + " Write Error.");
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(ReadFile(target), BytesOf("good old scenery"));
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"big.bgl", "big.vsc"}));

    ProgramRun whole = RunBash(ProgramPath("vistac") + " " + source + " " + target);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(ReadFile(target).size(), BodyStart() + 10 + 8000 * 2 + 2);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"big.bgl", "big.vsc"}));
}

// After a fatal stop or an unexpected end the target holds what was
// compiled; a target that is a symbolic link stays one.
TEST(DataSafety, TargetAfterAStopAndThroughALink) {
    std::string folder = FreshFolder("stops");
    WriteText(folder + "/eof.vsc", "ID 4\nSection 7\n");
    WriteText(folder + "/old.bgl", "old");
    fs::create_symlink("old.bgl", folder + "/link.bgl");
    ProgramRun run = RunBash("cd " + folder + " && " + ProgramPath("vistac") + " eof.vsc link.bgl");
    EXPECT_EQ(run.output, "\rID word 4\r\n" + EofStop);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::is_symlink(folder + "/link.bgl"));
    Bytes written = ReadFile(folder + "/old.bgl");
    ASSERT_EQ(written.size(), BodyStart());
    EXPECT_BYTES(Bytes(written.begin(), written.begin() + 2), "04 00");
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"eof.vsc", "link.bgl", "old.bgl"}));
}

// A source that is no regular file or pipe is a read error; nothing is
// created.
TEST(DataSafety, SourceThatIsAFolderIsAReadError) {
    std::string folder = FreshFolder("folder-source");
    std::string target = folder + "/out.bgl";
    ProgramRun run = RunBash(ProgramPath("vistac") + " " + folder + " " + target);
    EXPECT_EQ(run.output, "\r\n" + folder + " Read Error.");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(target));
}

// An interrupted run removes its temporary file and leaves the target as
// it was. The source is a pipe that stays open, so the run is surely still
// going when the signal comes.
TEST(DataSafety, InterruptLeavesTheTargetAsItWas) {
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        std::string folder = FreshFolder(std::string("interrupt-") + signal);
        WriteText(folder + "/out.bgl", "old");
        ProgramRun run = RunBash("cd " + folder + " && mkfifo feed && (" + ProgramPath("vistac") +
                                 " feed out.bgl >/dev/null & pid=$!; exec 3>feed; echo \"ID 1\" >&3;"
                                 " for i in $(seq 500); do ls -a | grep -q \"^\\.out\\.bgl\\.\" && break;"
                                 " sleep 0.01; done;"
                                 " kill -" + signal + " $pid; wait $pid; echo $?) 2>/dev/null");
        EXPECT_NE(run.output, "0\n") << signal;
        EXPECT_EQ(ReadFile(folder + "/out.bgl"), BytesOf("old")) << signal;
        EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"feed", "out.bgl"})) << signal;
    }
}

// A console that goes away (a reader that stops reading) does not end the
// run: the scenery is written whole, and the exit status says the console
// was lost.
TEST(DataSafety, ClosedConsoleDoesNotStopTheCompile) {
    std::string folder = FreshFolder("sigpipe");
    std::string lines = "Section 9\nLatRange 0d 0d\nEOR\n:\n";
    for (int n = 0; n < 150000; ++n) lines += "Jump :a\n:a\n";   // about 4 MiB of echo lines
    WriteText(folder + "/noisy.vsc", lines + "EOR\nEOR\n");
    ProgramRun run = RunBash("cd " + folder + " && " + ProgramPath("vistac") +
                             " noisy.vsc noisy.bgl | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}");
    EXPECT_EQ(run.output, "1\n");
    EXPECT_EQ(ReadFile(folder + "/noisy.bgl").size(), BodyStart() + 10 + 150000 * 4 + 2);
}
