// The language server: transcripts of whole sessions (tests/lsp/*.transcript)
// sent to vistac-lsp and its replies checked, the reference it has built in
// against docs/statements.md and the statement tables, and a document past
// the size it compiles.
//
// A transcript holds, one a line: "--> <message>" to send, "<-- <message>"
// for the next message the server must send, exactly, "<~~ <message>" for
// one that must hold at least what is given (objects may have more members;
// arrays are compared element by element), "raw <text>" to send as it is
// (\r and \n written so), "file <name> <hex bytes>" for a file in the
// document's folder, and "status <n>" for the server's exit status.
// ${FOLDER} stands for that folder; the server runs in its subfolder
// elsewhere/. Lines starting with # are comments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "protocol.h"
#include "reference.h"
#include "records.h"
#include "server.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string TranscriptFolder = std::string(VISTAC_SOURCE_DIR) + "/tests/lsp";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

// The message bodies of the server's output, in order.
std::vector<std::string> Bodies(const std::string& output) {
    lsp::MessageReader reader;
    reader.Feed(output);
    std::vector<std::string> bodies;
    std::string body;
    while (reader.Next(body) == lsp::MessageReader::Got::Message) bodies.push_back(body);
    return bodies;
}

// True when `actual` holds what `expected` gives; the path of the first
// difference goes to `where`.
bool Holds(const json& actual, const json& expected, std::string& where) {
    if (expected.is_object()) {
        if (!actual.is_object()) return false;
        for (const auto& [key, value] : expected.items()) {
            if (!actual.contains(key) || !Holds(actual[key], value, where)) {
                where = "/" + key + where;
                return false;
            }
        }
        return true;
    }
    if (expected.is_array()) {
        if (!actual.is_array() || actual.size() != expected.size()) return false;
        for (size_t i = 0; i < expected.size(); ++i)
            if (!Holds(actual[i], expected[i], where)) {
                where = "/" + std::to_string(i) + where;
                return false;
            }
        return true;
    }
    return actual == expected;
}

// Runs one transcript and checks every reply.
void RunTranscript(const std::string& name) {
    SCOPED_TRACE(name);
    std::string folder = fs::weakly_canonical(FreshFolder("lsp-" + name)).string();
    std::ifstream in(TranscriptFolder + "/" + name);
    std::string input;
    struct Expected {
        bool exact;
        std::string text;
    };
    std::vector<Expected> expected;
    int status = -1;
    for (std::string line; std::getline(in, line);) {
        line = Replace(line, "${FOLDER}", folder);
        if (line.empty() || line[0] == '#') continue;
        if (line.starts_with("--> ")) {
            input += lsp::Frame(line.substr(4));
        } else if (line.starts_with("raw ")) {
            input += Replace(Replace(line.substr(4), "\\r", "\r"), "\\n", "\n");
        } else if (line.starts_with("<-- ") || line.starts_with("<~~ ")) {
            expected.push_back({line[1] == '-', line.substr(4)});
        } else if (line.starts_with("file ")) {
            std::istringstream words(line.substr(5));
            std::string file, hex, rest;
            words >> file;
            std::getline(words, rest);
            fs::create_directories(fs::path(folder + "/" + file).parent_path());
            WriteFile(folder + "/" + file, Hex(rest));
        } else if (line.starts_with("status ")) {
            status = std::stoi(line.substr(7));
        } else {
            FAIL() << "a transcript line of no known kind: " << line;
        }
    }
    WriteText(folder + "/input.bin", input);
    fs::create_directories(folder + "/elsewhere");   // the server's current folder
    ProgramRun run = RunCommand("cd " + Quote(folder + "/elsewhere") + " && " + Quote(ProgramPath("vistac-lsp")) + " < ../input.bin");
    if (status >= 0) {
        EXPECT_EQ(run.status, status);
    }
    std::vector<std::string> bodies = Bodies(run.output);
    for (size_t i = 0; i < std::max(bodies.size(), expected.size()); ++i) {
        if (i >= bodies.size()) {
            ADD_FAILURE() << "no reply " << i << "; expected " << expected[i].text;
            continue;
        }
        if (i >= expected.size()) {
            ADD_FAILURE() << "a reply more than expected: " << bodies[i];
            continue;
        }
        json actual = json::parse(bodies[i]);
        json wanted = json::parse(expected[i].text);
        std::string where;
        bool same = expected[i].exact ? actual == wanted : Holds(actual, wanted, where);
        EXPECT_TRUE(same) << "reply " << i << (where.empty() ? "" : " at " + where) << "\n  got:      " << bodies[i]
                          << "\n  expected: " << expected[i].text;
    }
}

}  // namespace

TEST(LanguageServer, TranscriptsGetTheirReplies) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TranscriptFolder))
        if (entry.path().extension() == ".transcript") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) RunTranscript(name);
}

extern const char StatementsReference[];

// The reference built into the server is docs/statements.md as it stands,
// and every keyword the server offers at a place has its entry there, with
// a synopsis that begins with the keyword.
TEST(LanguageServer, EveryKeywordHasItsReferenceEntry) {
    EXPECT_EQ(std::string(StatementsReference), Text(ReadFile(std::string(VISTAC_SOURCE_DIR) + "/docs/statements.md")))
        << "the server's reference is stale: configure the build again";
    using lsp::Place;
    size_t keywords = 0;
    for (Place place : {Place::TopLevel, Place::ObjectList, Place::BetweenObjects, Place::InObject, Place::InRunway,
                        Place::AreaList, Place::BetweenAreas, Place::InArea, Place::BlockList, Place::BetweenBlocks,
                        Place::InBlock}) {
        for (const std::string& keyword : lsp::KeywordsAt(place)) {
            if (keyword == "/") continue;
            ++keywords;
            const lsp::Entry* entry = lsp::FindEntry(place, keyword);
            ASSERT_NE(entry, nullptr) << keyword << " at place " << static_cast<int>(place);
            EXPECT_TRUE(entry->synopsis.starts_with(keyword)) << keyword << ": " << entry->synopsis;
            bool described = entry->text.find("Record:") != std::string::npos ||
                             entry->text.find("Field:") != std::string::npos ||
                             entry->text.find("Example:") != std::string::npos;
            EXPECT_TRUE(described) << keyword << " has no record, field or example line";
        }
    }
    // Every statement of every table is offered somewhere.
    size_t rows = std::size(rec::TopLevel) + std::size(rec::ObjectSection) + std::size(rec::FirstTable) - 1 +
                  std::size(rec::SecondTable) + std::size(rec::RunwayStatements) + std::size(rec::AreaSection) +
                  std::size(rec::BlockSection);
    EXPECT_GE(keywords, rows);
    const lsp::Entry* tag = lsp::FindEntry(Place::InObject, ":landing");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->keyword, ":tag");
}

// A document past 64 MB gets one diagnostic that says so, and no compile;
// the server goes on answering.
TEST(LanguageServer, ADocumentPastItsSizeIsNotCompiled) {
    std::string folder = FreshFolder("lsp-large");
    std::string text(lsp::MaxDocument + 10, 'x');
    text.replace(0, 6, "Foo 1\n");
    json open = {{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", "file://" + folder + "/big.vsc"}, {"version", 1}, {"text", text}}}}}};
    std::string input = lsp::Frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})") + lsp::Frame(open.dump()) +
                        lsp::Frame(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") + lsp::Frame(R"({"jsonrpc":"2.0","method":"exit"})");
    text.clear();
    WriteText(folder + "/input.bin", input);
    input.clear();
    ProgramRun run = RunCommand(Quote(ProgramPath("vistac-lsp")) + " < " + Quote(folder + "/input.bin"));
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> bodies = Bodies(run.output);
    ASSERT_EQ(bodies.size(), 3u);
    json diagnostics = json::parse(bodies[1])["params"]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0]["message"], "The document is larger than 64 MB: it is not compiled (vistac-lsp compiles sources up to 64 MB)");
    EXPECT_EQ(json::parse(bodies[2])["id"], 2);
}

// The reader takes messages whatever pieces they come in, and drops what
// it cannot read without losing the messages after it.
TEST(LanguageServer, TheReaderTakesMessagesInAnyPieces) {
    std::string stream = lsp::Frame("{\"a\":1}") + "Content-Type: x\r\n\r\n" + "content-length:  3 \r\n\r\n[1]" +
                         "Content-Length: 99999999999\r\n\r\n" + "xyz";
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, stream.size()}) {
        SCOPED_TRACE(piece);
        lsp::MessageReader reader;
        std::vector<std::string> seen;
        std::string body;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Feed(std::string_view(stream).substr(at, piece));
            for (lsp::MessageReader::Got got; (got = reader.Next(body)) != lsp::MessageReader::Got::Nothing;)
                seen.push_back(got == lsp::MessageReader::Got::Message ? body
                               : got == lsp::MessageReader::Got::BadHeader ? "bad" : "large");
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"{\"a\":1}", "bad", "[1]", "large"}));
    }
}
