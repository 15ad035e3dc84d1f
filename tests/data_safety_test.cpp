// No run destroys an input or a good old target, and no failure is reported
// as success: every program, every input role, every way of naming a file
// twice; write failures, interrupts and a console that goes away.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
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
// and a hard link made before the run; on Windows also the name through
// ".\" and the name in other case, which name the same file there.
enum class Alias { SameName, DotSlash, SymbolicLink, HardLink, DotBackslash, OtherCase };

// The alias forms this system has.
std::vector<Alias> AliasForms() {
    if (ThroughRunner()) return {Alias::SameName, Alias::DotSlash, Alias::DotBackslash, Alias::HardLink, Alias::OtherCase};
    return {Alias::SameName, Alias::DotSlash, Alias::SymbolicLink, Alias::HardLink};
}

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
        case Alias::DotBackslash:
            return ".\\" + input;
        case Alias::OtherCase: {
            std::string upper = input;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return upper;
        }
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

// One run whose existing target, or one of its side files or second
// outputs, is a file of mode 0444.
struct ProtectedCase {
    const char* program;
    std::vector<std::pair<std::string, Bytes>> inputs;   // an empty scenery stands for the section 7 one
    std::string arguments;
    std::vector<std::string> targets;                    // existing before the run; the first is 0444
    std::string refusal;                                 // the console (both streams) when it is refused
    std::string loopRefusal = "";                        // when the first target is a loop of links, if not that
    std::string lockedRefusal = "";                      // when no target's folder can be written, if not that
};

// What texstrip says of Bitmap() before it creates its targets.
const std::string BitmapWarning =
    "\r\nWarning : in.bmp says 286331153 by 286331153 pixels, 4369 bits per pixel, compressed (method 286331153), "
    "a 286331153-byte header, a colour table of 286331153 colours; its bytes from offset 1078 on are copied as they "
    "stand";

const std::vector<ProtectedCase>& ProtectedCases() {
    static const std::vector<ProtectedCase> cases = {
        {"vistac", {{"src.vsc", BytesOf("ID 1\n")}}, "src.vsc out.bgl", {"out.bgl"},
         "\nout.bgl Creation Error." + ReasonLine("vistac", "Permission denied")},
        {"hueswap", {{"in.pal", Palette(1)}}, "in.pal out.pal", {"out.pal"},
         "\nout.pal Creation Error." + ReasonLine("hueswap", "Permission denied")},
        {"huejoin", {{"a.pal", Palette(1)}, {"b.pal", Palette(2)}}, "a.pal b.pal out.pal", {"out.pal"},
         "\nout.pal Creation Error." + ReasonLine("huejoin", "Permission denied")},
        {"texstrip", {{"in.bmp", Bitmap()}}, "in.bmp out.tex", {"out.tex"},
         BitmapWarning + "\nout.tex Creation Error." + ReasonLine("texstrip", "Permission denied")},
        {"texstrip", {{"in.bmp", Bitmap()}}, "in.bmp out.tex out.pal", {"out.pal", "out.tex"},
         BitmapWarning + "\nout.pal Creation Error." + ReasonLine("texstrip", "Permission denied"), "",
         BitmapWarning + "\nout.tex Creation Error." + ReasonLine("texstrip", "Permission denied")},
        {"vistacdump", {{"air.bgl", Bytes()}}, "--source air.bgl out.vsc", {"out.vsc", "out-section-7.bin"},
         "vistacdump: out.vsc cannot be written\n"},
        {"vistacdump", {{"air.bgl", Bytes()}}, "--source air.bgl out.vsc", {"out-section-7.bin", "out.vsc"},
         "vistacdump: the side file out-section-7.bin cannot be written\n",
         "vistacdump: out-section-7.bin is a symbolic link, which a side file does not replace\n",
         "vistacdump: out.vsc cannot be written\n"},
        {"vistacmap", {{"air.bgl", Bytes()}}, "air.bgl out.svg", {"out.svg"},
         "vistacmap: out.svg cannot be created: Permission denied\n"},
    };
    return cases;
}

// A scenery with a section 7, which vistacdump --source writes a side file for.
Bytes SectionSevenScenery() {
    std::string folder = FreshFolder("section-7");
    WriteText(folder + "/src.vsc", SectionSource);
    WriteFile(folder + "/obj.bin", Compiled);
    EXPECT_EQ(CompileFile(folder + "/src.vsc", folder + "/air.bgl").status, 0);
    return ReadFile(folder + "/air.bgl");
}

// A folder that every user may write, outside the scratch folder (which only
// its owner may enter); removed with all it holds at the end of its scope.
class OpenFolder {
public:
    OpenFolder() {
        std::string pattern = (fs::temp_directory_path() / "vistac-open-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        if (!path_.empty()) fs::permissions(path_, fs::perms(0777));
    }
    ~OpenFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The words that run a command as a user without root's powers: none when
// this process has none, else setpriv or runuser as nobody, whichever can
// reach `folder` and the programs; "?" when neither can.
std::string UnprivilegedPrefix(const std::string& folder) {
    if (::geteuid() != 0) return "";
    for (std::string prefix : {"setpriv --reuid=65534 --regid=65534 --clear-groups ", "runuser -u nobody -- "}) {
        std::string probe = prefix + "sh -c " + Quote("test -w " + Quote(folder) + " && test -x " +
                                                      Quote(ProgramPath("vistac")));
        if (RunCommand(probe + " 2>/dev/null").status == 0) return prefix;
    }
    return "?";
}

// Makes a case's inputs and old targets in `folder`; the first target gets
// mode 0444, the others any user may write.
void MakeProtectedCase(const std::string& folder, const ProtectedCase& c, const Bytes& scenery) {
    for (const auto& [name, bytes] : c.inputs) WriteFile(folder + "/" + name, bytes.empty() ? scenery : bytes);
    for (const std::string& target : c.targets) {
        WriteText(folder + "/" + target, "old " + target);
        fs::permissions(folder + "/" + target, fs::perms(target == c.targets.front() ? 0444 : 0666));
    }
    fs::permissions(folder, fs::perms(0777));
}


// The example airfield, compiled.
Bytes Airfield() {
    std::string target = FreshFolder("airfield") + "/airfield.bgl";
    EXPECT_EQ(CompileFile(std::string(VISTAC_SOURCE_DIR) + "/examples/airfield.vsc", target).status, 0);
    return ReadFile(target);
}

// `bytes` with the 32-bit field at `at` set to `value`.
Bytes WithLong(Bytes bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

// The places where a listing says it cannot read the file ("! 00015C: ...",
// "00038F  bytes that no record explains (...):"), each with its texts; a
// record that no statement writes is read, and is none of them.
std::map<std::string, std::vector<std::string>> DamagedPlaces(const std::string& listing) {
    std::map<std::string, std::vector<std::string>> places;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        line.erase(0, line.find_first_not_of(' '));
        bool note = line.rfind("! ", 0) == 0;
        std::string rest = note ? line.substr(2) : line;
        size_t digits = rest.find_first_not_of("0123456789ABCDEF");
        if (digits < 6 || digits == std::string::npos) continue;
        std::string place = rest.substr(0, digits), text;
        if (note && rest.compare(digits, 2, ": ") == 0) text = rest.substr(digits + 2);
        if (!note && rest.compare(digits, 2, "  ") == 0 && rest.back() == ':' &&
            (rest.compare(digits + 2, 29, "bytes that no record explains") == 0 ||
             rest.compare(digits + 2, 39, "bytes that are not part of a range list") == 0))
            text = rest.substr(digits + 2, rest.size() - digits - 3);
        if (!text.empty()) places[place].push_back(text);
    }
    return places;
}
// Makes a case's inputs and old targets in `folder`, the targets of mode
// 0644 and owned by `owner`, then takes the right to write the folder away.
void MakeLockedCase(const std::string& folder, const ProtectedCase& c, const Bytes& scenery, uid_t owner) {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : c.inputs) WriteFile(folder + "/" + name, bytes.empty() ? scenery : bytes);
    for (const std::string& target : c.targets) {
        std::string path = folder + "/" + target;
        WriteText(path, "old " + target);
        fs::permissions(path, fs::perms(0644));
        EXPECT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    fs::permissions(folder, fs::perms(0555));
}

// The inode of a file; 0 when there is none.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// A target that the user may not write is refused with the program's own
// creation error, and every target of the run stays as it was, although
// the folder would let a rename replace it; nothing is left behind.
// On Windows a read-only file is refused for every user.
TEST(DataSafety, AWriteProtectedTargetIsRefused) {
    OpenFolder open;
    ASSERT_FALSE(open.Path().empty());
    std::string prefix = ThroughRunner() ? "" : UnprivilegedPrefix(open.Path());
    if (prefix == "?") GTEST_SKIP() << "no way to run the programs as a user without root's powers";
    const Bytes scenery = SectionSevenScenery();
    int folderNumber = 0;
    for (const ProtectedCase& c : ProtectedCases()) {
        std::string folder = open.Path() + "/protected-" + std::to_string(++folderNumber);
        fs::create_directories(folder);
        MakeProtectedCase(folder, c, scenery);
        std::vector<std::string> before = FolderNames(folder);
        ProgramRun run = RunMerged("cd " + folder + " && " + prefix + ProgramPath(c.program) + " " + c.arguments);
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments + ", " + c.targets.front() + " protected");
        EXPECT_EQ(ReasonFree(run.output), ReasonFree(c.refusal));
        EXPECT_EQ(run.status, 1);
        for (const std::string& target : c.targets) EXPECT_EQ(Text(ReadFile(folder + "/" + target)), "old " + target);
        EXPECT_EQ(fs::status(folder + "/" + c.targets.front()).permissions(), fs::perms(0444));
        EXPECT_EQ(FolderNames(folder), before);
    }
}

// Root keeps its power over a file of mode 0444 that another user owns: the
// target is replaced and keeps its mode, its owner and its group.
TEST(DataSafety, RootReplacesAWriteProtectedTarget) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may write a file of mode 0444";
    const Bytes scenery = SectionSevenScenery();
    constexpr uid_t Nobody = 65534;
    int folderNumber = 0;
    for (const ProtectedCase& c : ProtectedCases()) {
        std::string folder = FreshFolder("root-protected-" + std::to_string(++folderNumber));
        MakeProtectedCase(folder, c, scenery);
        for (const std::string& target : c.targets)
            ASSERT_EQ(::chown((folder + "/" + target).c_str(), Nobody, Nobody), 0);
        std::vector<std::string> before = FolderNames(folder);
        ProgramRun run = RunMerged("cd " + folder + " && " + ProgramPath(c.program) + " " + c.arguments);
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments + ", " + c.targets.front() + " protected");
        EXPECT_NE(run.output, c.refusal);
        for (const std::string& target : c.targets) {
            EXPECT_NE(Text(ReadFile(folder + "/" + target)), "old " + target);
            struct stat info {};
            ASSERT_EQ(::stat((folder + "/" + target).c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, Nobody) << target;
            EXPECT_EQ(info.st_gid, Nobody) << target;
        }
        EXPECT_EQ(fs::status(folder + "/" + c.targets.front()).permissions(), fs::perms(0444));
        EXPECT_EQ(FolderNames(folder), before);
    }
}

// A target that is a loop of symbolic links is refused with the program's
// creation error and the system's reason where the program gives one; the
// links stay as they were, and nothing is left behind.
TEST(DataSafety, ALoopOfLinksIsRefused) {
    const Bytes scenery = SectionSevenScenery();
    int folderNumber = 0;
    for (const ProtectedCase& c : ProtectedCases()) {
        std::string folder = FreshFolder("loop-" + std::to_string(++folderNumber));
        MakeProtectedCase(folder, c, scenery);
        std::string loop = folder + "/" + c.targets.front();
        fs::remove(loop);
        fs::create_symlink(c.targets.front() + ".loop", loop);
        fs::create_symlink(c.targets.front(), loop + ".loop");
        std::vector<std::string> before = FolderNames(folder);
        ProgramRun run = RunMerged("cd " + folder + " && " + ProgramPath(c.program) + " " + c.arguments);
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments + ", " + c.targets.front() + " a loop");
        std::string refusal = c.refusal;
        if (size_t why = refusal.find(std::strerror(EACCES)); why != std::string::npos)
            refusal.replace(why, std::strlen(std::strerror(EACCES)), std::strerror(ELOOP));
        EXPECT_EQ(run.output, c.loopRefusal.empty() ? refusal : c.loopRefusal);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(fs::read_symlink(loop), c.targets.front() + ".loop");
        EXPECT_EQ(fs::read_symlink(loop + ".loop"), c.targets.front());
        for (size_t i = 1; i < c.targets.size(); ++i)
            EXPECT_EQ(Text(ReadFile(folder + "/" + c.targets[i])), "old " + c.targets[i]);
        EXPECT_EQ(FolderNames(folder), before);
    }
}

TEST(DataSafety, AnInputNamedAsTheOutputIsNeverChanged) {
    const Bytes scenery = SmallScenery();
    int folderNumber = 0;
    for (const AliasCase& c : AliasCases()) {
        for (Alias alias : AliasForms()) {
            std::string folder = FreshFolder("alias-" + std::to_string(++folderNumber));
            for (const auto& [name, bytes] : c.inputs) WriteFile(folder + "/" + name, bytes.empty() ? scenery : bytes);
            std::string name = MakeAlias(folder, c.aliased, alias);
            std::string command = c.command;
            command.replace(command.find('@'), 1, Quote(name));
            std::vector<std::string> before = FolderNames(folder);
            ProgramRun run = RunBash("cd " + folder + " && " + ProgramPath(command.substr(0, command.find(' '))) +
                                     command.substr(command.find(' ')) + " >/dev/null 2>&1");
            SCOPED_TRACE(std::string(c.role) + ", alias form " + std::to_string(static_cast<int>(alias)));
            EXPECT_EQ(run.status, 1);
            for (const auto& [input, bytes] : c.inputs)
                EXPECT_SAME_BYTES(ReadFile(folder + "/" + input), bytes.empty() ? scenery : bytes) << input;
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
    EXPECT_EQ(limited.output, NormalStop + "\r\n" + target + " Write Error." + ReasonLine("vistac", "File too large"));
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
    EXPECT_EQ(run.output, "\r\n" + folder + " Read Error." + ReasonLine("vistac", "Is a directory"));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(target));
}

// A run ended by any catchable signal whose default action ends the
// process (the fault signals aside, and SIGPIPE and SIGXFSZ, which are
// ignored) removes its temporary file, leaves the target as it was and ends
// by that signal. The source is a pipe that stays open, so the run is surely
// still going when the signal comes; no core file is left either.
// On Windows only the console control events reach a program: Wine turns
// SIGINT into Ctrl+C, and the run ends with STATUS_CONTROL_C_EXIT
// (0xC000013A), of which the shell sees the low byte.
TEST(DataSafety, InterruptLeavesTheTargetAsItWas) {
    std::vector<std::pair<const char*, int>> signals = {
        {"INT", SIGINT},   {"TERM", SIGTERM},     {"HUP", SIGHUP},   {"QUIT", SIGQUIT},
        {"XCPU", SIGXCPU}, {"USR1", SIGUSR1},     {"USR2", SIGUSR2}, {"ALRM", SIGALRM},
        {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}, {"PWR", SIGPWR},   {"TRAP", SIGTRAP},
        {"IO", SIGIO},     {"STKFLT", SIGSTKFLT}, {"RTMIN", SIGRTMIN}, {"RTMAX", SIGRTMAX},
    };
    if (ThroughRunner()) signals = {{"INT", 0xC000013A % 256 - 128}};
    for (const auto& [signal, number] : signals) {
        std::string folder = FreshFolder(std::string("interrupt-") + signal);
        WriteText(folder + "/out.bgl", "old");
        ProgramRun run = RunBash("ulimit -c 0; cd " + folder + " && mkfifo feed && (" + ProgramPath("vistac") +
                                 " feed out.bgl >/dev/null & pid=$!; exec 3>feed; echo \"ID 1\" >&3;"
                                 " for i in $(seq 500); do ls -a | grep -q \"^\\.out\\.bgl\\.\" && break;"
                                 " sleep 0.01; done;"
                                 " kill -" + signal + " $pid; wait $pid; echo $?) 2>/dev/null");
        EXPECT_EQ(run.output, std::to_string(128 + number) + "\n") << signal;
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

// A damaged scenery is no success for the map either: whatever makes the
// listing mark bytes it cannot read makes the map name the first such place
// on standard error and in its legend (the page shows the same legend), and
// exit 1, with the map written all the same.
TEST(DataSafety, TheMapReportsADamagedScenery) {
    const Bytes airfield = Airfield();
    Bytes unclosed = airfield;                      // the area section's EOR byte
    unclosed[0x156] = 1;
    struct Case {
        const char* name;
        Bytes bytes;
        std::string place;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"an empty file", {}, "000000", "the file is shorter than its 128-byte header"},
        {"cut after the header", Bytes(airfield.begin(), airfield.begin() + 128), "00001A",
         "section 1 slot points at 0000D6, outside the file"},
        {"one byte short", Bytes(airfield.begin(), airfield.end() - 1), "00038F",
         "bytes that no record explains (Return: the record runs past 000390)"},
        {"a slot outside the file", WithLong(airfield, 58, static_cast<uint32_t>(airfield.size()) + 100), "00003A",
         "section 9 slot points at 0003F6, outside the file"},
        {"a range pointer outside the file", WithLong(airfield, 0x15C, 0x7FFFFFF0), "00015C",
         "LatRange entry 0 points at 80000147, outside the file"},
        {"a section never closed", unclosed, "000156", "the section ends without being closed"},
    };
    std::string folder = FreshFolder("damaged-map");
    std::string input = folder + "/in.bgl";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(input, c.bytes);
        SplitRun listing = RunSplit(ProgramPath("vistacdump") + " " + Quote(input));
        EXPECT_EQ(listing.status, 1);
        EXPECT_EQ(DamagedPlaces(listing.out).begin()->first, c.place);
        for (const char* target : {"out.svg", "out.html"}) {
            SCOPED_TRACE(target);
            std::string output = folder + "/" + target;
            fs::remove(output);
            SplitRun run = RunSplit(ProgramPath("vistacmap") + " " + Quote(input) + " " + Quote(output));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "vistacmap: " + input + ": damaged at " + c.place + ": " + c.text + "\n");
            EXPECT_NE(Text(ReadFile(output)).find("Damaged at " + c.place + ": " + c.text + "."), std::string::npos);
        }
    }
    WriteFile(input, airfield);
    SplitRun whole = RunSplit(ProgramPath("vistacmap") + " " + Quote(input) + " " + Quote(folder + "/out.svg"));
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.status, 0);
}

// The map's verdict is the listing's, on damaged copies of the airfield:
// bytes changed, fields set, the file cut. The map names the first place the
// listing marks (as the listing words it there); the listing fails exactly
// when it marks a place or shows a record that no statement writes.
TEST(DataSafety, TheMapsVerdictIsTheListings) {
    const Bytes airfield = Airfield();
    std::mt19937 random(24);
    std::string folder = FreshFolder("verdicts");
    std::string input = folder + "/in.bgl";
    int damaged = 0;
    for (int n = 0; n < 160; ++n) {
        Bytes bytes = airfield;
        size_t at = random() % bytes.size();
        if (n % 4 == 0) bytes.resize(at);
        if (n % 4 == 1) bytes[at] = static_cast<uint8_t>(random());
        if (n % 4 == 2) bytes = WithLong(bytes, std::min(at, bytes.size() - 4), random() % (2 * bytes.size()));
        if (n % 4 == 3)
            for (int k = 0; k < 3; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        WriteFile(input, bytes);
        SCOPED_TRACE("case " + std::to_string(n) + ": " + HexOf(bytes));
        SplitRun listing = RunSplit(ProgramPath("vistacdump") + " " + Quote(input));
        auto places = DamagedPlaces(listing.out);
        bool unwritten = listing.out.find("! no statement writes these bytes: ") != std::string::npos;
        EXPECT_EQ(listing.status, places.empty() && !unwritten ? 0 : 1);
        SplitRun map = RunSplit(ProgramPath("vistacmap") + " " + Quote(input) + " " + Quote(folder + "/out.svg"));
        std::string prefix = "vistacmap: " + input + ": damaged at ";
        size_t line = map.err.find(prefix);
        if (places.empty()) {
            EXPECT_EQ(line, std::string::npos) << map.err;
            continue;
        }
        ++damaged;
        EXPECT_EQ(map.status, 1);
        ASSERT_NE(line, std::string::npos);
        std::string named = map.err.substr(line + prefix.size(), map.err.find('\n', line) - line - prefix.size());
        const auto& [place, texts] = *places.begin();
        EXPECT_EQ(named.substr(0, place.size() + 2), place + ": ");
        EXPECT_NE(std::find(texts.begin(), texts.end(), named.substr(place.size() + 2)), texts.end()) << named;
    }
    EXPECT_GT(damaged, 40);
}

// A target that the user may write in a folder that the user may not is
// written in the system's temporary folder (TMPDIR) and copied over in place
// once complete: the same file afterwards, with the bytes and the console of
// a run in a folder the user may write, and nothing left in either folder.
// When the temporary folder cannot be used either, the creation error stays
// and every target is left as it was.
TEST(DataSafety, AWritableTargetInAFolderThatIsNotIsCopiedOver) {
    OpenFolder open;
    ASSERT_FALSE(open.Path().empty());
    std::string prefix = UnprivilegedPrefix(open.Path());
    if (prefix == "?") GTEST_SKIP() << "no way to run the programs as a user without root's powers";
    uid_t user = prefix.empty() ? ::geteuid() : 65534;
    const Bytes scenery = SectionSevenScenery();
    std::string temporary = open.Path() + "/tmp";
    fs::create_directories(temporary);
    fs::permissions(temporary, fs::perms(0777));
    int folderNumber = 0;
    for (const ProtectedCase& c : ProtectedCases()) {
        std::string folder = open.Path() + "/locked-" + std::to_string(++folderNumber);
        std::string reference = folder + "-open";
        MakeLockedCase(folder, c, scenery, user);
        MakeLockedCase(reference, c, scenery, user);
        fs::permissions(reference, fs::perms(0777));
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        auto runIn = [&](const std::string& where, const std::string& tmpdir) {
            return RunMerged("cd " + where + " && TMPDIR=" + Quote(tmpdir) + " " + prefix + ProgramPath(c.program) +
                             " " + c.arguments);
        };
        ProgramRun expected = runIn(reference, temporary);
        std::vector<std::string> before = FolderNames(folder);
        std::vector<ino_t> inodes;
        for (const std::string& target : c.targets) inodes.push_back(InodeOf(folder + "/" + target));

        ProgramRun run = runIn(folder, temporary);
        EXPECT_EQ(run.output, expected.output);
        EXPECT_EQ(run.status, expected.status);
        for (size_t i = 0; i < c.targets.size(); ++i) {
            std::string target = folder + "/" + c.targets[i];
            EXPECT_EQ(HexOf(ReadFile(target)), HexOf(ReadFile(reference + "/" + c.targets[i]))) << c.targets[i];
            EXPECT_NE(Text(ReadFile(target)), "old " + c.targets[i]);
            EXPECT_EQ(InodeOf(target), inodes[i]) << c.targets[i];
        }
        EXPECT_EQ(FolderNames(folder), before);
        EXPECT_EQ(FolderNames(temporary), std::vector<std::string>{});

        for (const std::string& target : c.targets) WriteText(folder + "/" + target, "old " + target);
        ProgramRun refused = runIn(folder, open.Path() + "/missing");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.output, c.lockedRefusal.empty() ? c.refusal : c.lockedRefusal);
        for (const std::string& target : c.targets) EXPECT_EQ(Text(ReadFile(folder + "/" + target)), "old " + target);
        EXPECT_EQ(FolderNames(folder), before);
    }
}
