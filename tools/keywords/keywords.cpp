// Writes the files that spell the statement keywords, from the statement
// tables of records.h, so that a new statement reaches them without a hand
// edit: Vim's syntax file, the VS Code grammar and the compiler fuzzer's
// dictionary whole, and two parts of the language's manual page, each
// between its marker comments: the names of the multi-line statements and
// the statement list. The list's synopses
// and one-line summaries come from each statement's entry in
// docs/statements.md, in the reference's order and groups.
//
//   vistac_keywords <repository root>
//       rewrites the four files (those whose text changed);
//   vistac_keywords --print vim|vscode|man|dict <repository root>
//       prints what one of them should hold, and writes nothing.
#include <cctype>
#include <fstream>
#include <iostream>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "records.h"

namespace {

using Table = std::span<const rec::Statement>;
using Words = std::vector<std::string>;

// The keyword of a row as a source writes it; the tag line stands for
// every word that begins with ':'.
std::string KeywordOf(const rec::Statement& row) { return row.tagLine ? ":tag" : row.keyword; }

// True for a row whose keyword is a word: ':' alone and the tag lines have
// patterns of their own in both editors.
bool IsWord(const rec::Statement& row) { return !row.tagLine && row.keyword[0] != ':'; }

// The words of `words` joined by `separator`, each put through `literal`.
std::string Join(const Words& words, const std::string& separator, std::string (*literal)(const std::string&)) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : separator) + literal(word);
    return text;
}

// Replaces the one `placeholder` of a template by `text`.
void Fill(std::string& page, const std::string& placeholder, const std::string& text) {
    size_t at = page.find(placeholder);
    if (at == std::string::npos) throw std::logic_error("template without " + placeholder);
    page.replace(at, placeholder.size(), text);
}

// ---- What the editors highlight -----------------------------------------------

// Statement keywords highlighted alike, with the comment each file gives them.
struct Group {
    const char* vimComment;
    const char* grammarComment;
    std::vector<Table> tables;
};

// The groups in the order of the files; a keyword is named by the first
// group that has it (the runway's ID and Surface are named at top level
// and in the first table).
const std::vector<Group>& Groups() {
    static const std::vector<Group> groups = {
        {"Top-level statements.", "Statements: top level", {rec::TopLevel}},
        {"Structure of the sections.", "Statements: structure", {rec::ObjectSection, rec::AreaSection, rec::BlockSection}},
        {"Object commands, first table.", "Statements: first table", {rec::FirstTable}},
        {"Object commands, second table.", "Statements: second table", {rec::SecondTable}},
        {"Runway sub-statements.", "Statements: runway", {rec::RunwayStatements}},
    };
    return groups;
}

// The keywords of each group, in the order of its tables, each once.
std::vector<Words> GroupKeywords() {
    std::vector<Words> lists;
    std::set<std::string> named;
    for (const Group& group : Groups()) {
        Words& list = lists.emplace_back();
        for (Table table : group.tables)
            for (const rec::Statement& row : table)
                if (IsWord(row) && named.insert(row.keyword).second) list.push_back(row.keyword);
    }
    return lists;
}

// The keywords that take the rest of their line as text: the rows of the
// area section whose handler reads the line itself (Area, Description).
Words TextKeywords() {
    Words words;
    for (const rec::Statement& row : rec::AreaSection)
        if (row.uses == HandlerCounts) words.push_back(row.keyword);
    return words;
}

// Adds each word of a word table that is no number (the approach system
// "09" is highlighted as the number it reads as) and is not in `words` yet.
template <size_t N>
void AddWords(Words& words, const rec::WordCode (&table)[N]) {
    for (const rec::WordCode& entry : table) {
        std::string word = entry.word;
        bool number = word.find_first_not_of("0123456789") == std::string::npos;
        bool known = false;
        for (const std::string& have : words) known = known || have == word;
        if (!number && !known) words.push_back(word);
    }
}

// The words that parameters take: a polygon's vector words, which the
// polygon handlers compare themselves (no table holds them), the runway's
// end words, then the words of each runway field in the fields' order.
Words ParameterWords() {
    Words words = {"auto", "-auto", rec::NearWord, rec::FarWord};
    for (const rec::RunwayField& field : rec::RunwayFields) {
        switch (field.value) {
            case rec::RunwayValue::EdgeLight:
                AddWords(words, rec::EdgeLightWords);
                words.push_back(rec::CenterLineWord);
                break;
            case rec::RunwayValue::Surface: AddWords(words, rec::SurfaceWords); break;
            case rec::RunwayValue::ThresholdLights:
                AddWords(words, rec::ThresholdLightWords);
                words.push_back(rec::ReilWord);
                break;
            case rec::RunwayValue::ApproachLights: AddWords(words, rec::ApproachLightWords); break;
            case rec::RunwayValue::Word:
            case rec::RunwayValue::Byte:
            case rec::RunwayValue::Identifier:
            case rec::RunwayValue::Threshold:
            case rec::RunwayValue::Slope: break;
        }
    }
    return words;
}

// ---- Vim's syntax file ----------------------------------------------------------

// A word as a Vim pattern (magic) matches it literally.
std::string VimLiteral(const std::string& word) {
    std::string text;
    for (char c : word) {
        if (std::string("\\.*[]~^$\"").find(c) != std::string::npos) text += '\\';
        text += c;
    }
    return text;
}

// Vim's syntax file, around the keyword lists.
const char* const VimTemplate = R"vim(" Vim syntax file: VISTAC scenery sources (*.vsc). A keyword counts only as
" the first word of its line, in its exact letter case; a word that begins
" with ';' starts a comment, a ';' inside a word does not. The name of an
" Area and the text of a Description are the rest of their line, from the
" second character after the keyword, whether or not the line is indented.
" Written by vistac_keywords (tools/keywords) from the statement tables in
" common/records.h; edit those and refresh it: build/vistac_keywords .
if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim
syn case match

" Parameters: numbers, positions and altitudes, jump tags, and the words that
" polygons and runway sub-statements take.
syn match vistacNumber "\%(^\|[ \t]\)\zs[-+]\=\d\+\%(\.\d*\)\=\ze\%([ \t]\|$\)"
syn match vistacPosition "\%(^\|[ \t]\)\zs[0-9.]\+[dmsf][0-9.dmsfNSEW]*\ze\%([ \t]\|$\)"
syn match vistacTagName "\%([ \t]\)\zs:[^ \t]\+"
syn match vistacWord "\%([ \t]\)\zs\%(@WORDS@\)\ze\%([ \t]\|$\)"
syn match vistacComment "\%(^\|[ \t]\)\zs;.*$" contains=@Spell

" The first word of a line: a statement, ':' that opens an object, a jump
" tag that marks its place, or the '/' that closes a list or a runway.
@STATEMENTS@
syn match vistacStatement "^[ \t]*\zs:\ze\%([ \t]\|$\)"
syn match vistacLabel "^[ \t]*\zs:[^ \t]\+"
syn match vistacClose "^[ \t]*\zs/[^ \t]*"
syn match vistacText "\%(^[ \t]*\%(@TEXTS@\)[ \t]\)\@<=.*$"

hi def link vistacStatement Statement
hi def link vistacLabel Label
hi def link vistacTagName Identifier
hi def link vistacClose Delimiter
hi def link vistacText String
hi def link vistacNumber Number
hi def link vistacPosition Number
hi def link vistacWord Constant
hi def link vistacComment Comment

let b:current_syntax = "vistac"
let &cpo = s:cpo_save
unlet s:cpo_save
)vim";

// The text of editors/vim/syntax/vistac.vim.
std::string VimSyntax() {
    std::string statements;
    std::vector<Words> lists = GroupKeywords();
    for (size_t g = 0; g < lists.size(); ++g)
        statements += "\n\" " + std::string(Groups()[g].vimComment) + "\nsyn match vistacStatement \"^[ \\t]*\\zs\\%(" +
                      Join(lists[g], "\\|", VimLiteral) + "\\)\\ze\\%([ \\t]\\|$\\)\"";
    std::string page = VimTemplate;
    Fill(page, "@WORDS@", Join(ParameterWords(), "\\|", VimLiteral));
    Fill(page, "@STATEMENTS@", statements);
    Fill(page, "@TEXTS@", Join(TextKeywords(), "\\|", VimLiteral));
    return page;
}

// ---- The VS Code grammar -----------------------------------------------------------

// A word as a regular expression that matches it literally, written as the
// inside of a JSON string.
std::string GrammarLiteral(const std::string& word) {
    std::string text;
    for (char c : word) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!plain) text += c == '"' ? "\\" : "\\\\";
        text += c;
    }
    return text;
}

// The grammar, around the keyword lists.
const char* const GrammarTemplate = R"json({
  "$schema": "https://raw.githubusercontent.com/martinring/tmlanguage/master/tmlanguage.json",
  "name": "VISTAC",
  "scopeName": "source.vistac",
  "comment": "VISTAC scenery sources. A keyword counts only as the first word of its line, in its exact letter case; a word that begins with ';' starts a comment, a ';' inside a word does not. The name of an Area and the text of a Description are the rest of their line from the second character after the keyword, indented or not. Written by vistac_keywords (tools/keywords) from the statement tables in common/records.h; edit those and refresh it: build/vistac_keywords .",
  "patterns": [
    {
      "include": "#text-line"
    },
    {
      "include": "#first-word"
    },
    {
      "include": "#comment"
    },
    {
      "include": "#parameter"
    }
  ],
  "repository": {
    "text-line": {
      "comment": "@TEXTPROSE@ take the rest of the line from the second character behind the keyword, indented or not, semicolons included",
      "match": "^[ \\t]*(@TEXTS@)([ \\t])(.*)$",
      "captures": {
        "1": {
          "name": "keyword.control.statement.vistac"
        },
        "3": {
          "name": "string.unquoted.vistac"
        }
      }
    },
    "first-word": {
      "patterns": [@STATEMENTS@
        {
          "comment": "':' alone opens a range or area object",
          "match": "^[ \\t]*(:)(?=[ \\t]|$)",
          "captures": {
            "1": {
              "name": "keyword.control.statement.vistac"
            }
          }
        },
        {
          "comment": "a jump tag that marks its place",
          "match": "^[ \\t]*(:[^ \\t]+)",
          "captures": {
            "1": {
              "name": "entity.name.label.vistac"
            }
          }
        },
        {
          "comment": "the line that closes a list or a runway",
          "match": "^[ \\t]*(/[^ \\t]*)",
          "captures": {
            "1": {
              "name": "punctuation.section.block.end.vistac"
            }
          }
        }
      ]
    },
    "comment": {
      "match": "(?:^|(?<=[ \\t]));.*$",
      "name": "comment.line.semicolon.vistac"
    },
    "parameter": {
      "patterns": [
        {
          "comment": "a jump tag that a jump or call names",
          "match": "(?<=[ \\t]):[^ \\t]+",
          "name": "entity.name.label.reference.vistac"
        },
        {
          "comment": "the words of polygons and runway sub-statements",
          "match": "(?<=[ \\t])(?:@WORDS@)(?=[ \\t]|$)",
          "name": "constant.language.vistac"
        },
        {
          "comment": "positions and altitudes",
          "match": "(?<=[ \\t])[0-9.]+[dmsf][0-9.dmsfNSEW]*(?=[ \\t]|$)",
          "name": "constant.numeric.position.vistac"
        },
        {
          "comment": "decimal numbers",
          "match": "(?<=[ \\t])[-+]?[0-9]+(?:\\.[0-9]*)?(?=[ \\t]|$)",
          "name": "constant.numeric.vistac"
        }
      ]
    }
  }
}
)json";

// "a", "a and b", "a, b and c".
std::string Prose(const Words& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return text;
}

// The text of editors/vscode/syntaxes/vistac.tmLanguage.json.
std::string Grammar() {
    std::string statements;
    std::vector<Words> lists = GroupKeywords();
    for (size_t g = 0; g < lists.size(); ++g)
        statements += "\n        {\n          \"comment\": \"" + std::string(Groups()[g].grammarComment) +
                      "\",\n          \"match\": \"^[ \\\\t]*(" + Join(lists[g], "|", GrammarLiteral) +
                      ")(?=[ \\\\t]|$)\",\n          \"captures\": {\n            \"1\": {\n              \"name\": "
                      "\"keyword.control.statement.vistac\"\n            }\n          }\n        },";
    std::string page = GrammarTemplate;
    Fill(page, "@TEXTPROSE@", Prose(TextKeywords()));
    Fill(page, "@TEXTS@", Join(TextKeywords(), "|", GrammarLiteral));
    Fill(page, "@STATEMENTS@", statements);
    Fill(page, "@WORDS@", Join(ParameterWords(), "|", GrammarLiteral));
    return page;
}

// ---- The manual page's statement list ------------------------------------------------

// A chapter of the reference, the statement tables it covers, and the lines
// that open its part of the manual page.
struct Chapter {
    const char* title;
    std::vector<Table> tables;
    const char* opening;
};

// The chapters, in the order of the reference and of the page.
const std::vector<Chapter>& Chapters() {
    static const std::vector<Chapter> chapters = {
        {"Top-level statements", {rec::TopLevel}, ".SH TOP-LEVEL STATEMENTS"},
        {"The object section: structure", {rec::ObjectSection}, ".SH OBJECT SECTION (SECTION 9)"},
        {"Object commands", {rec::FirstTable, rec::SecondTable}, ".PP\nInside a range object:"},
        {"Runway sub-statements", {rec::RunwayStatements}, ".SH RUNWAY SUB-STATEMENTS"},
        {"The area section", {rec::AreaSection}, ".SH AREA SECTION (SECTION 11)"},
        {"The block sections", {rec::BlockSection}, ".SH BLOCK SECTIONS (SECTIONS 1 TO 6)"},
    };
    return chapters;
}

// One statement's entry of the reference: where it stands, its synopsis
// (its first indented line) and its first paragraph.
struct Entry {
    std::string chapter, group, keyword, synopsis, paragraph;
};

// The keyword of a heading "### `Keyword`", or "" for another heading.
std::string HeadingKeyword(const std::string& line) {
    size_t open = line.find_first_not_of('#');
    if (open == std::string::npos || line.compare(open, 2, " `") != 0 || !line.ends_with("`")) return "";
    return line.substr(open + 2, line.size() - open - 3);
}

// True for a line that ends a paragraph or is none: blank, indented, a
// table, a list, a code fence or a heading.
bool IsNoProse(const std::string& line) {
    return line.empty() || line.starts_with("    ") || line.starts_with("|") || line.starts_with("- ") ||
           line.starts_with("```") || line.starts_with("#");
}

// The statement entries of the reference, in its order; a heading without
// a keyword inside a chapter names the group of the entries below it.
std::vector<Entry> ReadEntries(const std::string& reference) {
    std::vector<Entry> entries;
    std::istringstream lines(reference);
    std::string line, chapter, group;
    Entry* entry = nullptr;
    bool inParagraph = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("#")) {
            std::string keyword = HeadingKeyword(line);
            if (line.starts_with("## ")) {
                chapter = line.substr(3);
                group = "";
            } else if (line.starts_with("### ")) {
                group = keyword.empty() ? line.substr(4) : "";
            }
            entry = keyword.empty() ? nullptr : &entries.emplace_back(Entry{chapter, group, keyword, "", ""});
            inParagraph = false;
        } else if (entry && entry->synopsis.empty() && line.starts_with("    ")) {
            entry->synopsis = line.substr(4);
        } else if (entry && !entry->synopsis.empty() && (entry->paragraph.empty() || inParagraph)) {
            inParagraph = !IsNoProse(line);
            if (inParagraph) entry->paragraph += (entry->paragraph.empty() ? "" : " ") + line;
        }
    }
    return entries;
}

// The first sentence of a paragraph, up to its first ". " or ": " outside
// backquotes, ended with a full stop.
std::string Summary(const std::string& paragraph) {
    bool quoted = false;
    for (size_t at = 0; at + 1 < paragraph.size(); ++at) {
        if (paragraph[at] == '`') quoted = !quoted;
        if (!quoted && (paragraph[at] == '.' || paragraph[at] == ':') && paragraph[at + 1] == ' ')
            return paragraph.substr(0, at) + ".";
    }
    return paragraph.ends_with(".") ? paragraph : paragraph + ".";
}

// Markdown text as a line of a manual page: `code` in bold, *words* in
// italics, minus signs and backslashes escaped.
std::string Roff(const std::string& text) {
    std::string line = text.starts_with(".") || text.starts_with("'") ? "\\&" : "";
    bool code = false, italic = false;
    for (char c : text) {
        if (c == '`') line += (code = !code) ? "\\fB" : "\\fR";
        else if (c == '*' && !code) line += (italic = !italic) ? "\\fI" : "\\fR";
        else if (c == '-') line += "\\-";
        else if (c == '\\') line += "\\e";
        else line += c;
    }
    return line;
}

// The synopsis as the tag of an entry: the keyword in bold, its parameters
// in italics.
std::string SynopsisLine(const std::string& synopsis) {
    size_t blank = synopsis.find(' ');
    if (blank == std::string::npos) return ".B " + Roff(synopsis);
    return ".BI \"" + Roff(synopsis.substr(0, blank + 1)) + "\" \"" + Roff(synopsis.substr(blank + 1)) + "\"";
}

// The keywords of a chapter's tables.
std::set<std::string> ChapterKeywords(const Chapter& chapter) {
    std::set<std::string> keywords;
    for (Table table : chapter.tables)
        for (const rec::Statement& row : table) keywords.insert(KeywordOf(row));
    return keywords;
}

// The statement list: for each chapter, each statement of its tables with
// its synopsis and summary, in the reference's order and groups. Fails on
// a statement without an entry and an entry without a statement.
std::string StatementList(const std::string& reference) {
    std::vector<Entry> entries = ReadEntries(reference);
    std::string list;
    for (const Chapter& chapter : Chapters()) {
        std::set<std::string> keywords = ChapterKeywords(chapter), documented;
        list += std::string(chapter.opening) + "\n";
        std::string group;
        for (const Entry& entry : entries) {
            if (entry.chapter != chapter.title) continue;
            if (!keywords.count(entry.keyword))
                throw std::runtime_error("entry " + entry.keyword + " under \"" + chapter.title + "\" is no statement of its tables");
            if (entry.synopsis.empty() || entry.paragraph.empty())
                throw std::runtime_error("entry " + entry.keyword + " under \"" + chapter.title + "\" has no synopsis or no paragraph");
            if (entry.group != group && !entry.group.empty()) list += ".SS " + Roff(entry.group) + "\n";
            group = entry.group;
            list += ".TP\n" + SynopsisLine(entry.synopsis) + "\n" + Roff(Summary(entry.paragraph)) + "\n";
            documented.insert(entry.keyword);
        }
        for (const std::string& keyword : keywords)
            if (!documented.count(keyword))
                throw std::runtime_error("docs/statements.md has no entry for " + keyword + " under \"" + chapter.title + "\"");
    }
    return list;
}

// The statements that open a list or a runway, as the sentence of the
// manual page names them: in the reference's order, the last two joined by
// "and".
std::string ListOpeners(const std::string& reference) {
    Words keywords;
    for (const Entry& entry : ReadEntries(reference))
        for (const Chapter& chapter : Chapters())
            if (entry.chapter == chapter.title)
                for (Table table : chapter.tables)
                    for (const rec::Statement& row : table)
                        if (row.continuation && entry.keyword == row.keyword) keywords.push_back(row.keyword);
    std::string lines;
    for (size_t i = 0; i < keywords.size(); ++i) {
        bool comma = i + 2 < keywords.size();
        lines += (comma ? ".BR " : ".B ") + Roff(keywords[i]) + (comma ? " ,\n" : "\n");
        if (i + 2 == keywords.size()) lines += "and\n";
    }
    return lines;
}

// A part of the manual page that the generator writes: the comments that
// frame it, and what it is.
struct Part {
    std::string start, end, what;
    std::string (*make)(const std::string& reference);
};

const Part ManualParts[] = {
    {".\\\" The statements that open a list, down to the end mark, are written by\n"
     ".\\\" vistac_keywords (tools/keywords): build/vistac_keywords .\n",
     ".\\\" The end of the statements that open a list.\n", "list of multi-line statements", ListOpeners},
    {".\\\" The statement list, down to its end mark, is written by vistac_keywords\n"
     ".\\\" (tools/keywords) from the statement tables and docs/statements.md;\n"
     ".\\\" edit those and refresh it: build/vistac_keywords .\n",
     ".\\\" The end of the statement list.\n", "statement list", StatementList},
};

// The manual page `page` with each of its written parts written anew.
std::string ManualPage(std::string page, const std::string& reference) {
    for (const Part& part : ManualParts) {
        size_t start = page.find(part.start), end = page.find(part.end);
        if (start == std::string::npos || end == std::string::npos || end < start)
            throw std::runtime_error("docs/man/vistac.5 has lost the comments that frame its " + part.what);
        start += part.start.size();
        page = page.substr(0, start) + part.make(reference) + page.substr(end);
    }
    return page;
}

// ---- The compiler fuzzer's dictionary ----------------------------------------------

// The fragments of a source that no table holds: separators, line ends,
// the letters of positions and altitudes, and a few whole lines; one
// entry per line.
const char* const FuzzFragments = R"dict(":"
"/"
";"
"\x0a"
"\x0d"
"\x09"
"d"
"m"
"s"
"N"
"S"
"E"
"W"
"f"
"45d30m12.5sN"
"122d30mW"
"120m"
"400f"
":tag"
"Section 9\x0a"
"Section 11\x0a"
"Section 1\x0a"
"\x0a:\x0a"
"EOR\x0a"
)dict";

// The text of tests/fuzz/compiler.dict: every keyword and parameter word,
// the unit codes, then the fragments, one entry per line.
std::string FuzzDictionary() {
    std::string text = "# Words of the scenery source language, for the compiler fuzzer (written by vistac_keywords).\n";
    auto entry = [&text](const std::string& word) { text += "\"" + word + "\"\n"; };
    for (const Words& list : GroupKeywords())
        for (const std::string& word : list) entry(word);
    for (const std::string& word : ParameterWords()) entry(word);
    for (const rec::WordCode& approach : rec::ApproachLightWords)   // "09", which the editors read as a number
        if (std::isdigit(static_cast<unsigned char>(approach.word[0]))) entry(approach.word);
    for (const rec::UnitCode& unit : rec::LatUnits) entry(unit.unit);
    return text + FuzzFragments;
}

// ---- The files -------------------------------------------------------------------------

// A file's whole text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One file the generator writes: its place in the repository and its text.
struct Output {
    const char* mode;
    const char* path;
    std::string (*make)(const std::string& root);
};

const Output Outputs[] = {
    {"vim", "editors/vim/syntax/vistac.vim", [](const std::string&) { return VimSyntax(); }},
    {"vscode", "editors/vscode/syntaxes/vistac.tmLanguage.json", [](const std::string&) { return Grammar(); }},
    {"man", "docs/man/vistac.5",
     [](const std::string& root) {
         return ManualPage(ReadText(root + "/docs/man/vistac.5"), ReadText(root + "/docs/statements.md"));
     }},
    {"dict", "tests/fuzz/compiler.dict", [](const std::string&) { return FuzzDictionary(); }},
};

// Writes each file whose text changed, and says so.
void WriteAll(const std::string& root) {
    for (const Output& output : Outputs) {
        std::string path = root + "/" + output.path, text = output.make(root);
        if (ReadText(path) == text) continue;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) throw std::runtime_error("cannot write " + path);
        std::cout << "vistac_keywords: wrote " << output.path << "\n";
    }
}

// Prints the file of `mode`.
void Print(const std::string& mode, const std::string& root) {
    for (const Output& output : Outputs)
        if (mode == output.mode) {
            std::cout << output.make(root);
            return;
        }
    throw std::invalid_argument("no file " + mode);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool print = args.size() == 3 && args[0] == "--print";
    if (!print && (args.size() != 1 || args[0].starts_with("-"))) {
        std::cerr << "usage: vistac_keywords <repository root>\n"
                     "       vistac_keywords --print vim|vscode|man|dict <repository root>\n";
        return 2;
    }
    try {
        if (print) Print(args[1], args[2]);
        else WriteAll(args[0]);
    } catch (const std::exception& error) {
        std::cerr << "vistac_keywords: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
