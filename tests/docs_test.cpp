// The documentation against the programs: the statement reference against
// the compiler's own statement tables and record descriptions, and the
// manual pages against groff and each program's --help.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "records.h"

namespace {

using Table = std::span<const rec::Statement>;

// How the statements of a chapter are placed and what they write.
enum class Place { TopLevel, Structure, Object, Runway, Area, Block };

// A chapter of the reference and the statement tables it covers.
struct Chapter {
    const char* title;
    std::vector<Table> tables;
    Place place;
};

// The chapters of the reference, in its order.
const std::vector<Chapter>& Chapters() {
    static const std::vector<Chapter> chapters = {
        {"Top-level statements", {rec::TopLevel}, Place::TopLevel},
        {"The object section: structure", {rec::ObjectSection}, Place::Structure},
        {"Object commands", {rec::FirstTable, rec::SecondTable}, Place::Object},
        {"Runway sub-statements", {rec::RunwayStatements}, Place::Runway},
        {"The area section", {rec::AreaSection}, Place::Area},
        {"The block sections", {rec::BlockSection}, Place::Block},
    };
    return chapters;
}

// One entry of the reference: the keyword of its heading and its lines.
struct Entry {
    std::string chapter;
    std::string keyword;
    std::vector<std::string> lines;
};

// A file of the source tree, whole.
std::string SourceFile(const std::string& path) {
    return Text(ReadFile(std::string(VISTAC_SOURCE_DIR) + "/" + path));
}

// The keyword of a heading "### `Keyword`", or "" for any other heading.
std::string HeadingKeyword(const std::string& line) {
    static const std::regex heading("#+ `([^`]+)`");
    std::smatch match;
    return std::regex_match(line, match, heading) ? match[1].str() : "";
}

// The entries of the reference, each under its chapter ("## " heading).
std::vector<Entry> ReadEntries() {
    std::istringstream text(SourceFile("docs/statements.md"));
    std::vector<Entry> entries;
    std::string line, chapter;
    bool inEntry = false;
    while (std::getline(text, line)) {
        if (line.starts_with("#")) {
            if (line.starts_with("## ")) chapter = line.substr(3);
            std::string keyword = HeadingKeyword(line);
            inEntry = !keyword.empty();
            if (inEntry) entries.push_back({chapter, keyword, {}});
        } else if (inEntry) {
            entries.back().lines.push_back(line);
        }
    }
    return entries;
}

// The entry of `keyword` in `chapter`, or null.
const Entry* FindEntry(const std::vector<Entry>& entries, const std::string& chapter, const std::string& keyword) {
    for (const Entry& entry : entries)
        if (entry.chapter == chapter && entry.keyword == keyword) return &entry;
    return nullptr;
}

// The text after "- <label>: " in an entry, or "" when it has no such line.
std::string Item(const Entry& entry, const std::string& label) {
    for (const std::string& line : entry.lines)
        if (line.starts_with("- " + label + ": ")) return line.substr(label.size() + 4);
    return "";
}

// The texts in backquotes of an entry's lines outside its code blocks, as
// patterns in which a placeholder such as <word> stands for any text.
std::vector<std::regex> QuotedPatterns(const Entry& entry) {
    static const std::regex quoted("`([^`]+)`"), special(R"([.^$|()\[\]{}*+?\\])"), placeholder("<[^>]+>");
    std::vector<std::regex> patterns;
    bool inBlock = false;
    for (const std::string& line : entry.lines) {
        if (line.starts_with("```")) inBlock = !inBlock;
        if (inBlock || line.starts_with("```")) continue;
        for (std::sregex_iterator m(line.begin(), line.end(), quoted), end; m != end; ++m) {
            std::string text = std::regex_replace((*m)[1].str(), special, "\\$&");
            patterns.emplace_back(std::regex_replace(text, placeholder, ".*"));
        }
    }
    return patterns;
}

// True when one of the patterns is the whole message.
bool Lists(const std::vector<std::regex>& patterns, const std::string& message) {
    for (const std::regex& pattern : patterns)
        if (std::regex_match(message, pattern)) return true;
    return false;
}

// The heading keyword of a row: the tag line stands for every ":tag".
std::string EntryKeyword(const rec::Statement& row) { return row.tagLine ? ":tag" : row.keyword; }

// A byte as the reference writes it: 0x1D.
std::string HexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// "1 byte", "12 bytes".
std::string ByteCount(int32_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// What the "Record:" line of a section statement begins with.
std::string ExpectedRecord(const rec::Statement& row) {
    if (std::string(row.keyword) == "FarJump") {            // the range picks one of the opcodes
        std::set<unsigned> opcodes;
        for (const rec::RangeClass& c : rec::FarJumpClasses) opcodes.insert(c.opcode);
        std::string list;
        for (unsigned opcode : opcodes)
            list += (list.empty() ? "" : opcode == *opcodes.rbegin() ? " or " : ", ") + HexByte(opcode);
        return "opcode " + list + ", " + ByteCount(row.size);
    }
    if (row.size == 0) return "none";
    std::string opcode = row.opcode ? "opcode " + HexByte(row.opcode) + ", " : "";
    if (row.size == rec::VariesInSize) return opcode + "varies";
    std::string text = "opcode " + HexByte(row.opcode) + ", " + ByteCount(row.size);
    return row.entry ? text + ", then " + ByteCount(row.entry) + " per " : text;
}

// What the "Record:" line of a top-level statement begins with.
std::string ExpectedHeaderRecord(const rec::Statement& row) {
    std::string text = "header, " + ByteCount(row.size);
    if (std::string(row.keyword) == "ID") return text + " at offset " + std::to_string(rec::IdOffset);
    for (const rec::Bound& bound : rec::Bounds)
        if (std::string(row.keyword) == bound.keyword) return text + " at offset " + std::to_string(bound.offset);
    return text;
}

// What the "Field:" line of a runway sub-statement says.
std::string ExpectedField(const rec::Statement& row) {
    const rec::RunwayField& field = rec::RunwayFields[row.opcode];
    std::string where = "offset " + std::to_string(field.nearOffset);
    if (field.selectsEnd) where += " (near end) or " + std::to_string(field.farOffset) + " (far end)";
    return where + ", " + ByteCount(row.size);
}

// "word = code" for each row of a word table.
template <size_t N>
std::vector<std::string> Coded(const rec::WordCode (&table)[N]) {
    std::vector<std::string> words;
    for (const rec::WordCode& entry : table) words.push_back(std::string(entry.word) + " = " + std::to_string(entry.code));
    return words;
}

// The words a runway sub-statement takes, with the values they stand for.
std::vector<std::string> RunwayWords(const rec::Statement& row) {
    const rec::RunwayField& field = rec::RunwayFields[row.opcode];
    std::vector<std::string> words;
    if (field.selectsEnd) words.push_back(rec::NearWord);
    auto add = [&words](std::vector<std::string> more) { words.insert(words.end(), more.begin(), more.end()); };
    switch (field.value) {
        case rec::RunwayValue::Surface: add(Coded(rec::SurfaceWords)); break;
        case rec::RunwayValue::EdgeLight: add(Coded(rec::EdgeLightWords)); add({std::string(rec::CenterLineWord) + " = " + HexByte(rec::CenterLineBit)}); break;
        case rec::RunwayValue::ThresholdLights: add(Coded(rec::ThresholdLightWords)); add({std::string(rec::ReilWord) + " = " + HexByte(rec::ReilBit)}); break;
        case rec::RunwayValue::ApproachLights: add(Coded(rec::ApproachLightWords)); break;
        default: break;
    }
    return words;
}

// The words an entry's "Words:" line must list, in this order.
std::vector<std::string> ExpectedWords(Place place, const rec::Statement& row) {
    if (place == Place::Runway) return RunwayWords(row);
    if (place == Place::Object && (row.compile == CompileVecPoly || row.compile == CompilePlanePoly))
        return {"auto", "-auto"};                           // in place of a polygon's vector
    return {};
}

// The items of a list "a, b, c".
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    for (size_t at = 0; !list.empty() && at != std::string::npos;) {
        size_t comma = list.find(", ", at);
        items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? comma : comma + 2;
    }
    return items;
}

// The parameters of an entry's synopsis (its first indented line), optional
// ones in brackets counted too.
int SynopsisParameters(const Entry& entry) {
    for (const std::string& line : entry.lines) {
        if (!line.starts_with("    ")) continue;
        std::istringstream words(line);
        std::string word;
        int count = -1;                                     // the keyword is no parameter
        while (words >> word)
            if (word.find_first_not_of("[]") != std::string::npos) ++count;
        return count;
    }
    return -1;
}

// ---- Examples, compiled in their place ----------------------------------------

const std::string ObjectHead = "Section 9\nLatRange 47d30mN 47d40mN\nEOR\n:\n";
const std::string RunwayOpen = "Runway 47d36mN 122d20mW 120m 270\n";    // as the example ID 27L faces
const std::string AreaHead = "Section 11\nArea Tower\nEndArea\n:\n";
const std::string SetupLine = "Setup 47d36mN 122d20mW 120m 90\n";
const std::string BlockHead = "Section 1\nLatRange 4730\nEOR\n:\n";

// A source that puts `line` in the place of its statement: the lines
// before it, the line itself, and the lines after it.
struct Placed {
    std::string before, after;
    std::string Source(const std::string& line) const { return before + line + "\n" + after; }
    int32_t Line() const { return static_cast<int32_t>(std::count(before.begin(), before.end(), '\n')) + 1; }
};

// A tag line for each jump tag among the parameters of `example`.
std::string TagLines(const std::string& example) {
    std::istringstream words(example);
    std::string word, lines;
    words >> word;
    while (words >> word)
        if (word.size() > 1 && word[0] == ':') lines += word + "\n";
    return lines;
}

// What must come before an object command: the drawing state it is taken
// in, or the jump that a tag line resolves.
std::string ObjectPrefix(const rec::Statement& row, const std::string& example) {
    if (row.tagLine) return "Jump " + example + "\n";
    if (!(row.accepts & rec::InIdle)) return row.accepts & rec::InLine ? "MoveTo 0 0 0\n" : "MoveToPt 0\n";
    return "";
}

// Where the example of a row is compiled: the lines around it in its section.
Placed PlaceOf(Place place, const rec::Statement& row, const std::string& example) {
    switch (place) {
        case Place::Object: return {ObjectHead + ObjectPrefix(row, example), TagLines(example) + "EOR\nEOR\n"};
        case Place::Runway: return {ObjectHead + RunwayOpen, "/\nEOR\nEOR\n"};
        case Place::Area:
            return {AreaHead + (std::string(row.keyword) == "Description" ? SetupLine : ""), "EOR\nEOR\n"};
        case Place::Block: return {BlockHead, "EOR\nEOR\n"};
        default: return {"", ""};
    }
}

// Compiles a source from this test's scratch folder, the examples folder
// searched for linked files.
Output CompileWith(const std::string& source, bool warnings) {
    std::string sourcePath = TempPath("example.vsc"), targetPath = TempPath("example.bgl");
    WriteText(sourcePath, source);
    CompileOptions options;
    options.warnings = warnings;
    options.includeFolders = {std::string(VISTAC_SOURCE_DIR) + "/examples"};
    CompileResult result = CompileFile(sourcePath, targetPath, options);
    return {result.status, result.console, ReadFile(targetPath)};
}

// The texts of the errors and warnings a console shows for line `line`.
std::vector<std::string> MessagesAt(const std::string& console, int32_t line) {
    static const std::regex message("\r(?:Error|Warning) at Line ([0-9]+) : ([^\r]*)\r\n");
    std::vector<std::string> texts;
    for (std::sregex_iterator m(console.begin(), console.end(), message), end; m != end; ++m) {
        if (std::stol((*m)[1].str()) != line) continue;
        std::string text = (*m)[2].str();
        texts.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return texts;
}

// True when a console shows an error or a warning.
bool HasMessage(const std::string& console) {
    return console.find("Error at") != std::string::npos || console.find("Warning at") != std::string::npos;
}

// The bytes `line` writes in its place: the body of the whole source, less
// that of the lines before it and less the two 0 bytes of the final EORs.
// (Tag lines after it write nothing.)
Bytes WrittenBy(const Placed& placed, const std::string& line) {
    constexpr size_t closing = 2;
    Bytes before = CompileWith(placed.before + "EOR\nEOR\n", false).Body();
    Bytes with = CompileWith(placed.Source(line), false).Body();
    if (before.size() < closing || with.size() < before.size()) return {};
    return Bytes(with.begin() + static_cast<long>(before.size() - closing), with.end() - static_cast<long>(closing));
}

// Checks that the example of a section statement writes its record: the
// size of its table row and, first, its opcode.
void ExpectRecordOf(Place place, const rec::Statement& row, const std::string& example) {
    if (row.size == rec::VariesInSize) return;
    Bytes written = WrittenBy(PlaceOf(place, row, example), example);
    ASSERT_EQ(static_cast<int32_t>(written.size()), row.size) << HexOf(written);
    if (row.size == 0) return;
    std::set<unsigned> opcodes = {row.opcode};
    if (std::string(row.keyword) == "FarJump")
        for (const rec::RangeClass& c : rec::FarJumpClasses) opcodes.insert(c.opcode);
    EXPECT_TRUE(opcodes.count(written[0])) << "first byte " << HexByte(written[0]);
}

// Checks that a runway sub-statement's example changes the record only
// inside its field.
void ExpectFieldOf(const rec::Statement& row, const std::string& example) {
    Placed placed = PlaceOf(Place::Runway, row, example);
    Bytes plain = ObjectBytes(CompileWith(placed.before + placed.after, false));
    Bytes set = ObjectBytes(CompileWith(placed.Source(example), false));
    ASSERT_GE(plain.size(), size_t(rec::Runway.size));
    ASSERT_EQ(set.size(), plain.size());
    const rec::RunwayField& field = rec::RunwayFields[row.opcode];
    std::istringstream words(example);
    std::string keyword, end;
    words >> keyword >> end;
    int32_t offset = field.selectsEnd && end != rec::NearWord ? field.farOffset : field.nearOffset;
    bool changed = false;
    for (int32_t at = 0; at < rec::Runway.size; ++at) {
        if (plain[static_cast<size_t>(at)] == set[static_cast<size_t>(at)]) continue;
        changed = true;
        EXPECT_TRUE(at >= offset && at < offset + row.size) << "byte " << at << " changed";
    }
    EXPECT_TRUE(changed) << "the example leaves the record as the defaults have it";
}

// True for the statements that build a section's frame (its lists, its
// objects and its end), whose examples stand for themselves; the others are
// compiled in their place.
bool IsFrame(Place place, const rec::Statement& row) {
    static const std::set<std::string> filling = {"Setup", "Description", "Block"};
    if (place == Place::Structure) return true;
    return (place == Place::Area || place == Place::Block) && !filling.count(row.keyword);
}

// Every entry of the reference, with its chapter's placing and table row.
struct Documented {
    const Entry* entry;
    Place place;
    const rec::Statement* row;
};

// The rows of every chapter's tables that have their entry.
std::vector<Documented> DocumentedRows(const std::vector<Entry>& entries) {
    std::vector<Documented> rows;
    for (const Chapter& chapter : Chapters())
        for (Table table : chapter.tables)
            for (const rec::Statement& row : table)
                if (const Entry* entry = FindEntry(entries, chapter.title, EntryKeyword(row)))
                    rows.push_back({entry, chapter.place, &row});
    return rows;
}

}  // namespace

// ---- The statement reference ------------------------------------------------------

TEST(StatementReference, EveryKeywordOfTheTablesHasItsEntry) {
    std::vector<Entry> entries = ReadEntries();
    for (const Chapter& chapter : Chapters()) {
        std::set<std::string> keywords;
        for (Table table : chapter.tables)
            for (const rec::Statement& row : table) {
                keywords.insert(EntryKeyword(row));
                EXPECT_NE(FindEntry(entries, chapter.title, EntryKeyword(row)), nullptr)
                    << "no entry for " << EntryKeyword(row) << " under \"" << chapter.title << "\"";
            }
        for (const Entry& entry : entries) {
            if (entry.chapter != chapter.title) continue;
            EXPECT_TRUE(keywords.count(entry.keyword))
                << "entry " << entry.keyword << " under \"" << chapter.title << "\" is no statement of it";
        }
    }
}

TEST(StatementReference, EntriesGiveTheRecordWordsAndParametersOfTheTables) {
    std::vector<Entry> entries = ReadEntries();
    for (const Documented& d : DocumentedRows(entries)) {
        const rec::Statement& row = *d.row;
        SCOPED_TRACE(d.entry->chapter + ": " + d.entry->keyword);
        if (d.place == Place::Runway) {
            EXPECT_EQ(Item(*d.entry, "Field"), ExpectedField(row));
        } else {
            std::string record = Item(*d.entry, "Record");
            std::string expected = d.place == Place::TopLevel ? ExpectedHeaderRecord(row) : ExpectedRecord(row);
            EXPECT_TRUE(record.starts_with(expected)) << "Record: " << record << "\nexpected: " << expected;
            if (!row.entry) {
                EXPECT_EQ(record.find(", then "), std::string::npos) << record;
            }
            bool wordGoesOn = record.size() > expected.size() && !expected.ends_with(" ") &&
                              std::isalnum(static_cast<unsigned char>(record[expected.size()]));
            EXPECT_FALSE(wordGoesOn) << record;
        }
        EXPECT_EQ(SplitList(Item(*d.entry, "Words")), ExpectedWords(d.place, row));
        if (row.uses != HandlerCounts) {
            EXPECT_EQ(SynopsisParameters(*d.entry), row.uses) << "parameters of the synopsis";
        }
        EXPECT_FALSE(Item(*d.entry, "Example").empty()) << "no example";
    }
}

TEST(StatementReference, EveryExampleCompilesCleanlyInItsPlaceAndWritesItsRecord) {
    std::vector<Entry> entries = ReadEntries();
    for (const Documented& d : DocumentedRows(entries)) {
        SCOPED_TRACE(d.entry->chapter + ": " + d.entry->keyword);
        std::string example = Item(*d.entry, "Example");
        ASSERT_TRUE(example.size() > 2 && example.front() == '`' && example.back() == '`') << example;
        example = example.substr(1, example.size() - 2);
        std::string first = example.substr(0, example.find(' '));
        EXPECT_EQ(d.row->tagLine ? ":" : std::string(d.row->keyword), d.row->tagLine ? first.substr(0, 1) : first);
        if (IsFrame(d.place, *d.row)) continue;
        Placed placed = PlaceOf(d.place, *d.row, example);
        Output run = CompileWith(placed.Source(example), true);
        EXPECT_FALSE(HasMessage(run.console)) << run.console;
        if (d.place == Place::Runway)
            ExpectFieldOf(*d.row, example);
        else if (d.place != Place::TopLevel)
            ExpectRecordOf(d.place, *d.row, example);
    }
}

TEST(StatementReference, AnExampleCutShortGivesOnlyErrorsItsEntryLists) {
    std::vector<Entry> entries = ReadEntries();
    for (const Documented& d : DocumentedRows(entries)) {
        std::string example = Item(*d.entry, "Example");
        example = example.substr(1, example.size() - 2);
        if (IsFrame(d.place, *d.row)) continue;
        Placed placed = PlaceOf(d.place, *d.row, example);
        std::istringstream words(example);
        std::string word, cut;
        std::vector<std::regex> listed = QuotedPatterns(*d.entry);
        for (bool firstWord = true; words >> word; firstWord = false) {
            if (!firstWord) {
                for (const std::string& message : MessagesAt(CompileWith(placed.Source(cut), false).console, placed.Line()))
                    EXPECT_TRUE(Lists(listed, message))
                        << d.entry->keyword << ": \"" << cut << "\" gives \"" << message << "\", which its entry does not list";
            }
            cut += (cut.empty() ? "" : " ") + word;
        }
    }
}

// ---- The manual pages ---------------------------------------------------------------

namespace {

const std::vector<std::string> Programs = {"vistac", "hueswap", "huejoin", "texstrip", "vistacdump", "vistacmap", "vistacimport", "vistac-lsp"};

// The path of a manual page in the source tree.
std::string ManualPage(const std::string& name) { return std::string(VISTAC_SOURCE_DIR) + "/docs/man/" + name; }

// A manual page's text with the escapes of its options undone: "\-" is "-".
std::string PageText(const std::string& name) {
    std::string text = Text(ReadFile(ManualPage(name)));
    for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
    return text;
}

// The options a program's --help lists: the words that open its option lines.
std::vector<std::string> HelpOptions(const std::string& program) {
    static const std::regex optionLine(R"(^\s+(-[^\s,]+)(?:,\s+(-[^\s,]+))?)");
    std::istringstream help(RunProgram(program, "--help").output);
    std::vector<std::string> options;
    std::string line;
    std::smatch match;
    while (std::getline(help, line))
        if (std::regex_search(line, match, optionLine))
            for (size_t group = 1; group < match.size(); ++group)
                if (match[group].matched) options.push_back(match[group].str());
    return options;
}

}  // namespace

TEST(ManualPages, RenderWithoutAWarning) {
    NEED_TOOL(HasCommand("groff"), "groff is needed to check the manual pages: apt-get install groff-base");
    std::vector<std::string> pages;
    for (const std::string& program : Programs) pages.push_back(program + ".1");
    pages.push_back("vistac.5");
    for (const std::string& page : pages) {
        ProgramRun run = RunMerged("groff -ww -z -man " + Quote(ManualPage(page)));
        EXPECT_EQ(run.status, 0) << page;
        EXPECT_EQ(run.output, "") << page;
    }
}

TEST(ManualPages, NameEveryOptionTheirProgramTakes) {
    for (const std::string& program : Programs) {
        std::vector<std::string> options = HelpOptions(program);
        EXPECT_GE(options.size(), 3u) << program << " --help lists no options";
        std::string text = PageText(program + ".1");
        for (const std::string& option : options)
            EXPECT_NE(text.find(option), std::string::npos) << program << ".1 does not mention " << option;
    }
}

TEST(ManualPages, TheSourceLanguagePageNamesEveryStatement) {
    std::string text = PageText("vistac.5");
    std::set<std::string> named;
    static const std::regex statement(R"(^\.BI? "?([^" ]+))");
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
        if (std::regex_search(line, match, statement)) named.insert(match[1].str());
    for (const Chapter& chapter : Chapters())
        for (Table table : chapter.tables)
            for (const rec::Statement& row : table)
                EXPECT_TRUE(named.count(EntryKeyword(row))) << "vistac.5 names no " << EntryKeyword(row);
}

// The stored angle values the reference gives ("90 is 16383", "-90 as
// 49153, which reads back as 270.01") are the ones the encoder writes.
TEST(StatementReference, TheStoredAngleValuesAreTheEncodersOwn) {
    std::string text = SourceFile("docs/statements.md");
    size_t start = text.find("### Angles"), end = text.find("\n### ", start + 1);
    ASSERT_NE(start, std::string::npos);
    std::string angles = text.substr(start, end - start);
    static const std::regex stored(R"((-?[0-9]+(?:\.[0-9]+)?) (?:is|as) ([0-9]+)(?:, which reads back as ([0-9.]+))?)");
    int claims = 0;
    for (std::sregex_iterator it(angles.begin(), angles.end(), stored), last; it != last; ++it, ++claims) {
        const std::smatch& claim = *it;
        SCOPED_TRACE(claim.str());
        uint8_t field[EncodedFieldSize] = {};
        ASSERT_EQ(EncodeDeg(claim[1].str().c_str(), field), rec::AngleSize);
        unsigned value = field[0] | unsigned{field[1]} << 8;
        EXPECT_EQ(std::to_string(value), claim[2].str());
        if (claim[3].matched) {
            char read[32];
            std::snprintf(read, sizeof read, "%.2f", value * 360.0 / 65536);
            EXPECT_EQ(read, claim[3].str());
        }
    }
    EXPECT_GE(claims, 3) << "the Angles paragraph gives no stored values";
}
