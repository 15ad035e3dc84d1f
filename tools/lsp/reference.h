// What the server knows of the language: the entries of the statement
// reference (docs/statements.md, built into the server), the keywords each
// place takes, and the decoding of position, altitude and angle words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace lsp {

// One parameter row of an entry's table.
struct ParameterRow {
    std::string name;
    std::string form;                   // "position", "decimal, 16 bits", ...
    std::string meaning;
};

// One statement's entry of the reference.
struct Entry {
    std::string keyword;                // ":tag" for the tag line
    Chapter chapter = Chapter::None;
    std::string synopsis;               // "Runway latitude longitude altitude heading"
    std::string text;                   // the whole entry, Markdown
    std::vector<ParameterRow> parameters;
};

const std::vector<Entry>& Entries();
// The entry of a keyword at a place; the object section's structure words
// are found from inside a range object too.
const Entry* FindEntry(Place place, std::string_view keyword);

// The keywords a statement at `place` may begin with, in table order.
std::vector<std::string> KeywordsAt(Place place);
// The words parameter `index` (from 1) of `keyword` takes at `place`, or
// none when it takes any word.
std::vector<std::string> ParameterWords(Place place, std::string_view keyword, size_t index);
// The synopsis as a snippet: "Runway ${1:latitude} ${2:longitude} ...";
// optional parameters are left out.
std::string SnippetOf(const Entry& entry);

// What a parameter word stands for, in Markdown; "" when it is no
// position, altitude or angle, or does not encode.
std::string DecodeWord(const Entry& entry, size_t index, std::string_view word);

}  // namespace lsp
