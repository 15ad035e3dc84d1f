// The files that vistac_keywords (tools/keywords) writes from the statement
// tables: the committed copies are what it writes today, byte for byte, and
// it refuses a reference or a manual page it cannot write the list from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"

namespace {

const std::string Root = VISTAC_SOURCE_DIR;

// The generator's command line with `arguments`.
std::string Generator(const std::string& arguments) { return Quote(ProgramPath("vistac_keywords")) + " " + arguments; }

// A copy of the two files the statement list is written from, in a root of
// its own, with `from` replaced by `to` in the file `path`.
std::string AlteredRoot(const std::string& path, const std::string& from, const std::string& to) {
    std::string root = FreshFolder("keywords-root");
    for (const std::string& file : {std::string("docs/statements.md"), std::string("docs/man/vistac.5")}) {
        std::string text = Text(ReadFile(Root + "/" + file));
        if (file == path) {
            size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from << " is not in " << file;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        std::filesystem::create_directories(root + "/docs/man");
        WriteText(root + "/" + file, text);
    }
    return root;
}

}  // namespace

TEST(Keywords, TheCommittedFilesAreWhatTheGeneratorWrites) {
    struct Case {
        const char* mode;
        const char* path;
    } cases[] = {
        {"vim", "editors/vim/syntax/vistac.vim"},
        {"vscode", "editors/vscode/syntaxes/vistac.tmLanguage.json"},
        {"man", "docs/man/vistac.5"},
        {"dict", "tests/fuzz/compiler.dict"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SplitRun run = RunSplit(Generator("--print " + std::string(c.mode) + " " + Quote(Root)));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out == Text(ReadFile(Root + "/" + c.path)))
            << c.path << " is stale: refresh it with " << Generator(Quote(Root));
    }
}

TEST(Keywords, TheGeneratorRefusesAStatementListItCannotWrite) {
    struct Case {
        const char* path;
        std::string from, to, message;
    } cases[] = {
        {"docs/statements.md", "#### `Dot`\n", "", "docs/statements.md has no entry for Dot under \"Object commands\""},
        {"docs/statements.md", "#### `Dot`\n", "#### `Dots`\n", "entry Dots under \"Object commands\" is no statement of its tables"},
        {"docs/man/vistac.5", ".\\\" The end of the statement list.\n", "",
         "docs/man/vistac.5 has lost the comments that frame its statement list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.empty() ? "without " + c.from : c.to);
        SplitRun run = RunSplit(Generator("--print man " + Quote(AlteredRoot(c.path, c.from, c.to))));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vistac_keywords: " + c.message + "\n");
    }
}
