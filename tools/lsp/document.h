// An open source as the server sees it: its text, its lines (as the
// compiler counts them and as the editor does), its words, and one walk
// through its sections that finds what the outline, the tags and the
// completion need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

// A place in the editor's terms: line and UTF-16 unit, both from 0.
struct Position {
    int line = 0;
    int character = 0;
};

// A word of a line, by its byte offsets in the text.
struct Word {
    size_t at = 0;
    size_t size = 0;
};

// Where a line stands in the source's structure, before it is compiled.
enum class Place {
    TopLevel,
    ObjectList,                         // section 9: LatRange lines
    BetweenObjects,                     // after the range list: ':' lines, EOR
    InObject,                           // a range object of section 9
    InList,                             // a point list or polygon of section 9
    InRunway,                           // an open runway
    AreaList,                           // section 11: Area lines
    BetweenAreas,
    InArea,
    BlockList,                          // sections 1 to 6: LatRange lines
    BetweenBlocks,
    InBlock,
    OtherSection,                       // a section without statements
};

// The section chapter of the reference a place looks keywords up in.
enum class Chapter { TopLevel, ObjectStructure, ObjectCommands, Runway, Area, Block, None };
Chapter ChapterOf(Place place);

struct Tag {
    int line = 0;                       // the compiler's line, from 1
    Word word;
};

// A jump tag line and the references it resolves: the references of its
// name since the last tag line of that name in the same section.
struct TagBinding {
    std::string name;
    Tag definition;
    std::vector<Tag> references;
};

// A symbol of the outline, with its children.
struct Symbol {
    std::string name;
    std::string detail;
    int kind = 0;                       // the protocol's SymbolKind
    int line = 0;                       // first and last line, the compiler's, from 1
    int lastLine = 0;
    Word word;                          // the word it is named by
    std::vector<Symbol> children;
};

// Everything one walk through the text found.
struct Outline {
    std::vector<Place> places;          // of every line, from line 1 (index 0)
    std::vector<TagBinding> bindings;
    std::vector<Tag> unresolved;        // references no tag line follows
    std::vector<Symbol> symbols;
    std::vector<Tag> files;             // the file words of Link and Section n file
};

class Document {
public:
    Document(std::string uri, std::string text, int version);

    const std::string& Uri() const { return uri_; }
    const std::string& Text() const { return text_; }
    int Version() const { return version_; }
    void Replace(std::string text, int version);
    // Applies an edit of a range; false when the range is not in the text.
    bool Edit(Position from, Position to, std::string_view text, int version);

    // The compiler's lines: count, and the text of line n (from 1) without
    // its line feed.
    int Lines() const { return static_cast<int>(lineStarts_.size()); }
    std::string_view Line(int line) const;
    size_t LineStart(int line) const { return lineStarts_[static_cast<size_t>(line - 1)]; }
    // The words of line n as the compiler splits them (up to a comment, a
    // carriage return or a NUL).
    std::vector<Word> Words(int line) const;
    std::string_view WordText(const Word& word) const { return std::string_view(text_).substr(word.at, word.size); }

    // Offsets and the editor's positions, both ways; an offset past a
    // line's end is at its end.
    Position PositionOf(size_t offset) const;
    size_t OffsetOf(Position position) const;
    // The compiler's line (from 1) of an offset.
    int LineOf(size_t offset) const;

    Outline Walk() const;

private:
    void Index();

    std::string uri_;
    std::string text_;
    int version_ = 0;
    std::vector<uint32_t> lineStarts_;  // the compiler's lines: after each line feed
    std::vector<uint32_t> editorStarts_;  // the editor's: after LF, CR LF or a lone CR
};

// The UTF-16 units of a piece of UTF-8 text.
int Utf16Length(std::string_view text);

}  // namespace lsp
