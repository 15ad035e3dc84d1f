// The formatter (vistac --format): what it changes, what it keeps, and that
// no source compiles to other bytes or console text once formatted: every
// source the test suite compiles, the examples and the fuzz corpus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string Vistac = Quote(ProgramPath("vistac"));

// The files of a folder (none when it does not exist).
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Compiles `source` as `folder`/source.vsc; the bytes and the console.
std::pair<Bytes, std::string> CompileAs(const std::string& folder, const std::string& source) {
    fs::create_directories(folder);
    WriteText(folder + "/source.vsc", source);
    CompileOptions options;
    options.warnings = true;
    CompileResult run = CompileFile(folder + "/source.vsc", folder + "/target.bgl", options);
    return {ReadFile(folder + "/target.bgl"), run.console + run.diagnostics + std::to_string(run.status)};
}

}  // namespace

// Each line as it is formatted: the blanks between words become one and
// trailing blanks go; everything the compiler reads otherwise stays.
TEST(Formatter, OneBlankBetweenWordsAndTheRestAsItWas) {
    const std::string longLine = "Points 1" + std::string(995, ' ') + "\n";   // 1003 characters: too long, kept
    const std::string manyWords = [] {
        std::string line = "Binary";
        for (int i = 0; i < 100; ++i) line += "  00";
        return line + "\n";
    }();
    struct Case {
        const char* name;
        std::string source;
        std::string formatted;
    } cases[] = {
        {"blanks and tabs", "MoveTo\t 1   2\t\t3  \n", "MoveTo 1 2 3\n"},
        {"indentation stays", "\t  Length   4500 \n", "\t  Length 4500\n"},
        {"comments stay", ";  a   comment  \nID   1   ;  the   id  \n", ";  a   comment  \nID 1   ;  the   id  \n"},
        {"blank lines stay, their blanks go", "\n   \n\t\nID 1\n", "\n\n\nID 1\n"},
        {"CR LF stays line by line", "ID  1\r\nID  2\nID  3 \r\n", "ID 1\r\nID 2\nID 3\r\n"},
        {"text after a CR stays", "ID  1\rx   y  \n", "ID 1\rx   y  \n"},
        {"text after a NUL stays", std::string("ID  1\0  z  \n", 12), std::string("ID 1\0  z  \n", 11)},
        {"byte-order mark", "\xEF\xBB\xBFID   1\n", "\xEF\xBB\xBFID 1\n"},
        {"a last line without a line feed", "ID  1\nID   2  ", "ID 1\nID   2  "},
        {"Area and Description text", "  Area   Lake   Side  \nDescription  two  blanks \n",
         "  Area   Lake   Side  \nDescription  two  blanks \n"},
        {"a word with a semicolon inside", "Link a;b   c\n", "Link a;b c\n"},
        {"a line over the length limit", longLine, longLine},
        {"a line over the word limit", manyWords, manyWords},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSource(c.source), c.formatted) << c.name;
}

// `--format` writes to standard output; `--in-place` replaces the source
// through a temporary file, keeping its permission bits, and leaves a
// formatted source untouched.
TEST(Formatter, TheCommandLineWritesOrReplaces) {
    std::string folder = FreshFolder("format");
    std::string source = folder + "/a.vsc";
    WriteText(source, "ID   1  \n");
    ::chmod(source.c_str(), 0640);
    SplitRun out = RunSplit(Vistac + " --format " + Quote(source));
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, "ID 1\n");
    EXPECT_EQ(Text(ReadFile(source)), "ID   1  \n");

    struct stat before {};
    ::stat(source.c_str(), &before);
    EXPECT_EQ(RunSplit(Vistac + " --format --in-place " + Quote(source)).status, 0);
    EXPECT_EQ(Text(ReadFile(source)), "ID 1\n");
    struct stat after {};
    ::stat(source.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);   // a new file took its place
    EXPECT_EQ(RunSplit(Vistac + " --format --in-place " + Quote(source)).status, 0);
    struct stat again {};
    ::stat(source.c_str(), &again);
    EXPECT_EQ(again.st_ino, after.st_ino);    // nothing to change: left alone
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"a.vsc"});

    SplitRun missing = RunSplit(Vistac + " --format " + Quote(folder + "/none.vsc"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, folder + "/none.vsc Not Found.\n");
    EXPECT_EQ(RunSplit(Vistac + " --in-place " + Quote(source)).status, 1);
}

// Formatting never changes what a source compiles to: the sources every
// other test compiles, the examples, and the fuzz corpus where one is.
TEST(Formatter, EverySourceCompilesTheSameFormatted) {
    std::string seeds = FreshFolder("format-seeds");
    ProgramRun suite = RunCommand("VISTAC_SEED_DIR=" + Quote(seeds) + " " + Quote(ProgramPath("vistac_tests")) +
                                  " --gtest_filter=-Formatter.*:Package.*:LanguageServer.*:WatchMode.*:Editors.* >/dev/null 2>&1");
    (void)suite;                          // its own failures are reported by its own run
    std::vector<std::string> sources = FilesIn(seeds);
    ASSERT_GT(sources.size(), 100u);
    for (const std::string& folder : {std::string(VISTAC_SOURCE_DIR) + "/examples",
                                      std::string(VISTAC_SOURCE_DIR) + "/build-fuzz/corpus/compiler",
                                      std::string("/tmp/fuzzsrc/build-fuzz/corpus/compiler")})
        for (const std::string& file : FilesIn(folder))
            if (folder.find("corpus") != std::string::npos || file.ends_with(".vsc")) sources.push_back(file);
    std::string scratch = FreshFolder("format-identity");
    size_t changed = 0;
    for (const std::string& file : sources) {
        std::string text = Text(ReadFile(file));
        std::string formatted = FormatSource(text);
        if (formatted == text) continue;
        ++changed;
        auto original = CompileAs(scratch + "/original", text);
        auto again = CompileAs(scratch + "/formatted", formatted);
        EXPECT_EQ(HexOf(again.first), HexOf(original.first)) << file;
        EXPECT_EQ(again.second, original.second) << file;
    }
    EXPECT_GT(changed, 10u);
}
