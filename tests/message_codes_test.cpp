// The stable codes of the console's messages: every message the compiler
// can give has one, the manual lists them all, and a source compiled from
// memory reports each error and warning with its line and code.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string Root = VISTAC_SOURCE_DIR;

// The message formats written in the compiler's sources: the first text of
// every error call, the rows of the warning table, the FarJump parameter
// texts and the file messages.
std::set<std::string> FormatsInTheSources() {
    const std::regex calls(R"re((?:FatalError|LineError|ErrorAtLine\([^,]+,)\s*\(?\s*"((?:[^"\\]|\\.)*)")re");
    const std::regex traps(R"re(\{Trap::\w+, "((?:[^"\\]|\\.)*)"\})re");
    const std::regex arguments(R"re("(Arguement [^"]*)")re");
    const std::regex files(R"re(FileError\("[^"]*", [^,]+, "([^"]*)"\))re");
    std::set<std::string> formats;
    for (const auto& entry : fs::directory_iterator(Root + "/compiler")) {
        if (entry.path().filename() == "message_codes.cpp" || entry.path().filename() == "console.cpp") continue;
        std::string text = Text(ReadFile(entry.path().string()));
        for (const std::regex* pattern : {&calls, &traps, &arguments, &files})
            for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it)
                formats.insert(std::regex_replace((*it)[1].str(), std::regex(R"re(\\")re"), "\""));
    }
    return formats;
}

}  // namespace

TEST(MessageCodes, EveryMessageHasOneCodeAndTheManualListsIt) {
    std::set<std::string> codes, formats;
    for (const MessageKind& row : MessageKindTable()) {
        EXPECT_TRUE(codes.insert(row.code).second) << "code given twice: " << row.code;
        formats.insert(row.format);
    }
    std::set<std::string> written = FormatsInTheSources();
    EXPECT_GT(written.size(), 60u);
    for (const std::string& format : written) EXPECT_TRUE(formats.count(format)) << "no code for \"" << format << "\"";
    std::string manual = Text(ReadFile(Root + "/docs/man/vistac.1"));
    for (const std::string& code : codes) EXPECT_NE(manual.find(".IP " + code + " "), std::string::npos) << code;
}

// A message is known by its text with the words filled in; where two
// formats fit, the one with more fixed text wins.
TEST(MessageCodes, TextsFindTheirKind) {
    struct Case {
        char kind;
        const char* text;
        const char* code;
    } cases[] = {
        {'E', "Syntax error Foo", "E101"},
        {'E', "Syntax error : LineTo parameter 3 missing", "E102"},
        {'E', "Syntax error : Bitmap parameter 2 (name) missing", "E103"},
        {'E', "Unrecognized command word Foo", "E104"},
        {'E', "Not Found.", "E001"},
        {'E', "File Error : a b.obj is not a regular file.", "E144"},
        {'W', "MoveTo takes 3 parameters : the extra words, from \"4\" on, are ignored", "W108"},
        {'W', "99999 does not fit 16 bits : it is stored as -31073", "W106"},
        {'E', "no such message", "E000"},
        {'W', "no such warning", "W000"},
    };
    for (const Case& c : cases) EXPECT_STREQ(MessageCode(c.kind, c.text), c.code) << c.text;
}

// The same source compiled from memory and from a file gives the same
// console text; the messages come with their lines and codes, the end
// inside an open section included.
TEST(MessageCodes, ASourceInMemoryReportsWhatTheFileDoes) {
    const std::string source = "Section 9\nLatRange 47d30mN 47d35mN\nEOR\n:\nMoveTo 99999 0 0\nFoo\n";
    std::string folder = FreshFolder("memory");
    WriteText(folder + "/a.vsc", source);
    CompileOptions options;
    options.warnings = true;
    options.check = true;
    CompileResult file = CompileFile(folder + "/a.vsc", "", options);
    std::vector<ConsoleMessage> messages;
    CompileResult memory = CompileMemory(folder + "/a.vsc", source, options, &messages);
    EXPECT_EQ(memory.console, file.console);
    EXPECT_EQ(memory.status, file.status);
    std::vector<std::string> seen;
    for (const ConsoleMessage& m : messages)
        seen.push_back(std::to_string(m.line) + " " + m.kind + " " + m.code + " " + m.text);
    EXPECT_EQ(seen, (std::vector<std::string>{"5 W W106 99999 does not fit 16 bits : it is stored as -31073",
                                              "6 E E104 Unrecognized command word Foo"}));
    EXPECT_EQ(memory.console.substr(memory.console.size() - EofStop.size()), EofStop);

    CompileResult empty = CompileMemory(folder + "/b.vsc", "", options);
    EXPECT_EQ(empty.console, NormalStop);
    EXPECT_EQ(empty.status, 0);
}
