// The editor support in editors/: a source that uses every keyword of the
// compiler's tables in its place, highlighted by Vim's syntax file and by the
// TextMate grammar through VS Code's own engine; and the compiler's messages
// read by Vim's error format and by the VS Code problem matcher.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "records.h"

namespace fs = std::filesystem;

namespace {

const std::string Editors = std::string(VISTAC_SOURCE_DIR) + "/editors";

// What a line of the keyword source holds: its first word, and what the
// rest must be highlighted as.
enum class Rest { Comment, Text };
struct SourceLine {
    int number;
    std::string keyword;                // "" for a line that only frames the others
    bool tag;                           // the first word is a jump tag that marks its place
    Rest rest;
};

// A source that uses every keyword of the statement tables in its place,
// each line with its parameters (0 for each) and a comment, and the lines it
// is made of. Area and Description take the rest of their line as text.
struct KeywordSource {
    std::string text;
    std::vector<SourceLine> lines;

    // Adds a line for a row of a statement table; with `text`, the row
    // takes the rest of its line as its text.
    void Add(const rec::Statement& row, const std::string& indent = "", bool text = false) {
        std::string keyword = row.tagLine ? ":tag" : row.keyword;
        std::string line = indent + keyword;
        int parameters = row.uses == HandlerCounts ? 2 : row.uses;
        for (int n = 0; n < parameters; ++n) line += " 0";
        line += text ? " ;part of the text" : " ; " + keyword;
        Frame(line, {0, keyword, static_cast<bool>(row.tagLine), text ? Rest::Text : Rest::Comment});
    }
    // Adds a line; a framing line has no keyword to check.
    void Frame(const std::string& line, SourceLine what = {0, "", false, Rest::Comment}) {
        what.number = static_cast<int>(lines.size()) + 1;
        lines.push_back(what);
        text += line + "\n";
    }
    // Adds a line for each row; with `texts`, the rows whose parameters the
    // handler reads itself take the rest of their line as text.
    void AddAll(std::span<const rec::Statement> table, const std::string& indent = "", bool texts = false) {
        for (const rec::Statement& row : table) Add(row, indent, texts && row.uses == HandlerCounts);
    }
};

// Builds the keyword source from records.h: the top level, section 9 with
// both object tables and a runway's sub-statements, section 11 and section 1.
KeywordSource MakeKeywordSource() {
    KeywordSource source;
    source.Frame("; every statement of the compiler's tables, in its place");
    source.AddAll(rec::TopLevel);
    source.Frame("Section 9");
    source.AddAll(rec::ObjectSection);
    for (std::span<const rec::Statement> table : {std::span<const rec::Statement>(rec::FirstTable),
                                                  std::span<const rec::Statement>(rec::SecondTable)})
        for (const rec::Statement& row : table) {
            source.Add(row, "  ");
            if (row.continuation == CompileRunwayLine) {
                source.AddAll(rec::RunwayStatements, "    ");
                source.Frame("  /");
            } else if (row.continuation) {
                source.Frame("  /");
            }
        }
    source.Frame("Section 11");
    source.AddAll(rec::AreaSection, "", true);      // Area and Description
    source.AddAll(rec::AreaSection, " \t", true);   // indented, as the compiler reads them too
    source.Frame("Section 1");
    source.AddAll(rec::BlockSection);
    return source;
}

// The highlighting of one word of a line: its column and its scopes or
// syntax groups.
struct Word {
    int line, column;
    std::string text, kind;
};

// Reads tab-separated lines "line, column, text, kind..." into words.
std::vector<Word> ReadWords(const std::string& listing, int kindColumns) {
    std::vector<Word> words;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        if (fields.size() < static_cast<size_t>(3 + kindColumns) || fields[0].find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string kind;
        for (int k = 0; k < kindColumns; ++k) kind += (k ? "\t" : "") + fields[3 + static_cast<size_t>(k)];
        words.push_back({std::stoi(fields[0]), std::stoi(fields[1]), fields[2], kind});
    }
    return words;
}

// The index-th word of `line` that is not blank, as the listing gives them.
const Word* WordAt(const std::vector<Word>& words, int line, size_t index) {
    size_t seen = 0;
    for (const Word& word : words)
        if (word.line == line && word.text.find_first_not_of(" \t") != std::string::npos && seen++ == index) return &word;
    return nullptr;
}

// The word of `line` that holds its ';'.
const Word* SemicolonOf(const std::vector<Word>& words, int line) {
    for (const Word& word : words)
        if (word.line == line && word.text.find(';') != std::string::npos) return &word;
    return nullptr;
}

// Checks, line by line, that the keyword, tag and rest of each line of the
// source have the kinds the editor should give them.
void ExpectHighlighting(const KeywordSource& source, const std::vector<Word>& words,
                        const std::map<std::string, std::string>& kinds) {
    auto has = [&kinds](const Word* word, const std::string& what) {
        return word && word->kind.find(kinds.at(what)) != std::string::npos;
    };
    for (const SourceLine& line : source.lines) {
        if (line.keyword.empty()) continue;
        SCOPED_TRACE("line " + std::to_string(line.number) + ": " + line.keyword);
        const Word* first = WordAt(words, line.number, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text, line.keyword);
        EXPECT_TRUE(has(first, line.tag ? "tag" : "keyword")) << first->kind;
        if (line.rest == Rest::Text) {
            const Word* text = WordAt(words, line.number, 1);
            EXPECT_TRUE(has(text, "text")) << (text ? text->text + " " + text->kind : "no text");
            EXPECT_TRUE(has(SemicolonOf(words, line.number), "text")) << "';' in the text is no comment";
        } else {
            const Word* comment = SemicolonOf(words, line.number);
            EXPECT_TRUE(has(comment, "comment")) << (comment ? comment->kind : "no comment");
        }
    }
}

// Writes the keyword source to a file; returns its path.
std::string KeywordSourceFile(const KeywordSource& source) {
    std::string path = TempPath("keywords.vsc");
    WriteText(path, source.text);
    return path;
}

const std::string NodeTests = Editors + "/vscode/test";

// Skips the test with the reason (fails it under CI=true) when node or the
// engine packages are missing.
#define ASSERT_NODE_READY()                                                                              \
    NEED_TOOL(HasCommand("node"), "node is needed: apt-get install nodejs");                              \
    NEED_TOOL(fs::exists(NodeTests + "/node_modules/vscode-textmate"),                                    \
              "the TextMate engine is needed: npm ci --prefix editors/vscode/test")

#define ASSERT_VIM_READY() NEED_TOOL(HasCommand("vim"), "vim is needed: apt-get install vim")

// Runs Vim without any user set-up on `file`, with editors/vim on its
// runtime path, file types and syntax on, and one of the test scripts of
// editors/vim/test, which writes its findings to the returned text.
std::string RunVim(const std::string& script, const std::string& file, const std::string& settings = "") {
    std::string out = TempPath("vim.out");
    std::string command = "vim -Nu NONE -i NONE -es --cmd " + Quote("set rtp^=" + Editors + "/vim") +
                          " --cmd 'filetype on' --cmd 'syntax on' --cmd " + Quote("let g:vistac_out = \"" + out + "\"") +
                          settings + " -S " + Quote(Editors + "/vim/test/" + script) + " " + Quote(file) + " </dev/null";
    RunMerged(command);
    return Text(ReadFile(out));
}

// A source with a warning on line 5 and a fatal error on line 6; the
// console lines and the --diagnostics=gnu lines that vistac prints for it.
struct Messages {
    std::string source, console, gnu;
};

// Compiles the faulty source both ways and keeps what vistac printed.
Messages CompilerMessages() {
    std::string folder = FreshFolder("messages");
    Messages m{folder + "/faulty.vsc", folder + "/console.txt", folder + "/gnu.txt"};
    WriteText(m.source, "Section 9\nLatRange 47d30mN 47d35mN\nEOR\n:\nMoveTo 99999 0 0\nLineTo 1 2\nEOR\nEOR\n");
    std::string vistac = Quote(ProgramPath("vistac"));
    RunMerged("cd " + Quote(folder) + " && " + vistac + " -W faulty.vsc faulty.bgl > console.txt");
    RunMerged("cd " + Quote(folder) + " && (" + vistac + " --check --diagnostics=gnu faulty.vsc; " + vistac +
              " --check --diagnostics=gnu absent.vsc) 2> gnu.txt");
    return m;
}

const std::string Warning = "99999 does not fit 16 bits : it is stored as -31073";
const std::string Error = "Syntax error : LineTo parameter 3 missing";

}  // namespace

TEST(Editors, TheVsCodeGrammarGivesEveryKeywordItsScopeAndCommentsTheirs) {
    ASSERT_NODE_READY();
    KeywordSource source = MakeKeywordSource();
    ProgramRun run = RunMerged("node " + Quote(NodeTests + "/tokenize.js") + " " + Quote(KeywordSourceFile(source)));
    ASSERT_EQ(run.status, 0) << run.output;
    ExpectHighlighting(source, ReadWords(run.output, 1),
                       {{"keyword", "keyword.control"}, {"tag", "entity.name.label"},
                        {"comment", "comment.line.semicolon"}, {"text", "string"}});
}

TEST(Editors, TheVimSyntaxNamesAndHighlightsEveryKeyword) {
    ASSERT_VIM_READY();
    KeywordSource source = MakeKeywordSource();
    std::string listing = RunVim("groups.vim", KeywordSourceFile(source));
    ASSERT_TRUE(listing.starts_with("filetype vistac\n")) << "a .vsc file is not detected as vistac:\n" << listing;
    ExpectHighlighting(source, ReadWords(listing, 2),
                       {{"keyword", "vistacStatement\tStatement"}, {"tag", "vistacLabel"},
                        {"comment", "\tComment"}, {"text", "vistacText"}});
}

TEST(Editors, VimReadsTheConsoleLinesAndTheGnuDiagnostics) {
    ASSERT_VIM_READY();
    Messages messages = CompilerMessages();
    struct Case {
        std::string file, expected;
    } cases[] = {
        {messages.console, "5\tW\t-1\t" + Warning + "\t\n6\tE\t-1\t" + Error + "\t\n"},   // no file: the current one
        {messages.gnu, "5\tw\t106\t" + Warning + "\tfaulty.vsc\n6\te\t102\t" + Error +
                           "\tfaulty.vsc\n0\te\t1\tNot Found.\tabsent.vsc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(RunVim("quickfix.vim", messages.source, " --cmd " + Quote("let g:vistac_errors = \"" + c.file + "\"")),
                  c.expected);
    }
}

TEST(Editors, TheVsCodeProblemMatcherReadsTheGnuDiagnostics) {
    ASSERT_NODE_READY();
    Messages messages = CompilerMessages();
    ProgramRun run = RunMerged("node " + Quote(NodeTests + "/match.js") + " " + Quote(messages.gnu));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "faulty.vsc\t5\twarning\t" + Warning + "\tW106\nfaulty.vsc\t6\terror\t" + Error +
                              "\tE102\nabsent.vsc\t\terror\tNot Found.\tE001\n");
}

// ---- The language server in the editors ------------------------------------------

// Neovim's own client, started by editors/nvim on a source with a warning
// and an error, receives the compiler's diagnostics with their codes.
TEST(Editors, NeovimReceivesTheServersDiagnostics) {
    ASSERT_EQ(RunMerged("command -v nvim").status, 0) << "Neovim is needed: apt-get install neovim";
    std::string folder = FreshFolder("nvim");
    WriteText(folder + "/faulty.vsc", "Section 9\nLatRange 47d30mN 47d35mN\nEOR\n:\nMoveTo 99999 0 0\nFoo\n");
    std::string out = folder + "/out.txt";
    std::string command = "cd " + Quote(folder) + " && nvim --headless -u NONE -i NONE --cmd " +
                          Quote("set rtp^=" + Editors + "/nvim") + " --cmd 'filetype on' --cmd " +
                          Quote("let g:vistac_out = '" + out + "'") + " --cmd " +
                          Quote("lua require('vistac').setup({ cmd = { '" + ProgramPath("vistac-lsp") + "' } })") +
                          " -c " + Quote("luafile " + Editors + "/nvim/test/diagnostics.lua") + " faulty.vsc </dev/null";
    ProgramRun run = RunMerged(command);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Text(ReadFile(out)), "5\t2\tW106\t99999 does not fit 16 bits : it is stored as -31073\n"
                                   "6\t1\tE104\tUnrecognized command word Foo\n"
                                   "6\t1\tE199\tUnexpected EOF Stop\n");
}

// VS Code's JSON-RPC library drives the server as the extension's client
// does: three quick changes give the diagnostics of the last text only.
TEST(Editors, TheVsCodeJsonRpcLibraryDrivesTheServer) {
    ASSERT_NODE_READY();
    ASSERT_TRUE(fs::exists(NodeTests + "/node_modules/vscode-jsonrpc")) << "npm ci --prefix editors/vscode/test";
    std::string folder = FreshFolder("jsonrpc");
    ProgramRun run = RunMerged("node " + Quote(NodeTests + "/drive.js") + " " + Quote(ProgramPath("vistac-lsp")) + " " +
                               Quote(folder));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "server vistac-lsp\n"
                          "diagnostics 1: 0:E107:Illegal ID word 0\n"
                          "diagnostics 4: 2:E199:Unexpected EOF Stop\n"
                          "hover **LatRange**\n"
                          "completion LatRange EndSec EOR\n"
                          "exit 0\n");
}

// The extension's manifest and code, checked without the editor.
TEST(Editors, TheVsCodeExtensionStartsTheServerWithItsSettings) {
    ASSERT_NODE_READY();
    ProgramRun run = RunMerged("node " + Quote(NodeTests + "/manifest.js"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "ok\n");
    EXPECT_TRUE(fs::exists(Editors + "/vscode/node_modules/vscode-languageclient")) << "npm ci --prefix editors/vscode";
}

// The README's VS Code task, run on a terminal as VS Code runs its tasks,
// prints diagnostics that the problem matcher reads: no colour codes.
TEST(Editors, TheReadmesVsCodeTaskGivesTheMatcherPlainLines) {
    ASSERT_NODE_READY();
    NEED_TOOL(HasCommand("script"), "script (util-linux) is needed to run the task on a terminal");
    std::string readme = Text(ReadFile(std::string(VISTAC_SOURCE_DIR) + "/README.md"));
    static const std::regex task(R"re("type": "shell", "command": "([^"]+)")re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(readme, found, task)) << "the README shows no VS Code task";
    std::string command = found[1].str();
    ASSERT_EQ(command.rfind("vistac ", 0), 0u) << command;
    size_t file = command.find("${file}");
    ASSERT_NE(file, std::string::npos) << command;
    Messages messages = CompilerMessages();
    std::string folder = fs::path(messages.source).parent_path().string();
    command = Quote(ProgramPath("vistac")) + command.substr(6, file - 6) + "faulty.vsc" + command.substr(file + 7);
    ProgramRun shown = RunOnTerminal("cd " + Quote(folder) + " && TERM=xterm " + command);
    WriteText(folder + "/task.txt", shown.output);
    ProgramRun run = RunMerged("node " + Quote(NodeTests + "/match.js") + " " + Quote(folder + "/task.txt"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "faulty.vsc\t5\twarning\t" + Warning + "\tW106\nfaulty.vsc\t6\terror\t" + Error + "\tE102\n");
}

// The lines the README tells a user to add to ~/.vimrc are all Vim needs to
// know a source by its name and highlight it.
TEST(Editors, TheReadmesVimLinesHighlightASource) {
    ASSERT_VIM_READY();
    std::string readme = Text(ReadFile(std::string(VISTAC_SOURCE_DIR) + "/README.md"));
    size_t at = readme.find("`~/.vimrc`");
    ASSERT_NE(at, std::string::npos) << "the README names no ~/.vimrc lines";
    at = readme.find("\n\n    ", at);
    ASSERT_NE(at, std::string::npos);
    std::string vimrc;
    for (at += 2; readme.compare(at, 4, "    ") == 0;) {
        size_t end = readme.find('\n', at);
        vimrc += readme.substr(at + 4, end - at - 4) + "\n";
        at = end + 1;
    }
    size_t path = vimrc.find("/path/to");
    ASSERT_NE(path, std::string::npos) << vimrc;
    vimrc.replace(path, 8, VISTAC_SOURCE_DIR);
    std::string folder = FreshFolder("vimrc");
    WriteText(folder + "/vimrc", vimrc);
    WriteText(folder + "/a.vsc", "ID 5\n");
    RunMerged("cd " + Quote(folder) + " && vim -u vimrc -i NONE -es -c " +
              Quote("call writefile([&filetype, get(b:, 'current_syntax', 'none')], 'seen.txt')") +
              " -c 'qa!' a.vsc </dev/null");
    EXPECT_EQ(Text(ReadFile(folder + "/seen.txt")), "vistac\nvistac\n") << vimrc;
}
