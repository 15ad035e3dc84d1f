// The text of an open source, its two ways of counting lines, its words
// and the walk through its sections.
#include "document.h"

#include <algorithm>
#include <map>

namespace lsp {

namespace {

// Line feeds never get here because Line() cuts them off, and Words() stops at a carriage return
// before it splits, so blanks and tabs are the whole set.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The multi-line statements of the object section whose lines end at '/'
// (the runway has a place of its own).
bool OpensList(std::string_view word) {
    // The whole word must match, case included. The walk skips a matched statement's lines until
    // the closing '/', so none of them is taken for a command or a tag.
    for (const char* keyword : {"Points", "VecPoints", "VecPoly", "ShadedPoly", "3DPoly", "TexPoly", "TexPoly7a",
                                "TextureWindow"})
        if (word == keyword) return true;
    return false;
}

// A lone ":" is no tag: between objects that word opens the next object, so a tag needs at least
// one character after the colon.
bool IsTagWord(std::string_view word) { return word.size() > 1 && word[0] == ':'; }

// UTF-8 bytes of the character whose first byte is `c`.
size_t CharacterBytes(unsigned char c) {
    // Continuation bytes and other bytes that start no character count as one, so a scan always
    // moves forward, even through text that is not UTF-8.
    if (c >= 0xF0 && c <= 0xF7) return 4;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xC0 && c <= 0xDF) return 2;
    return 1;
}

}  // namespace

Chapter ChapterOf(Place place) {
    switch (place) {
        case Place::TopLevel: return Chapter::TopLevel;
        case Place::ObjectList:
        case Place::BetweenObjects: return Chapter::ObjectStructure;
        case Place::InObject:
        case Place::InList: return Chapter::ObjectCommands;
        case Place::InRunway: return Chapter::Runway;
        case Place::AreaList:
        case Place::BetweenAreas:
        case Place::InArea: return Chapter::Area;
        case Place::BlockList:
        case Place::BetweenBlocks:
        case Place::InBlock: return Chapter::Block;
        case Place::OtherSection: return Chapter::None;
    }
    return Chapter::None;
}

int Utf16Length(std::string_view text) {
    int units = 0;
    for (size_t i = 0; i < text.size();) {
        // A character cut off at the end counts as the bytes that are left: the first two bytes of
        // a four-byte character make one unit, not two.
        size_t bytes = std::min(CharacterBytes(static_cast<unsigned char>(text[i])), text.size() - i);
        // Only four-byte characters lie above U+FFFF and need a surrogate pair, so a letter
        // followed by an emoji gives 1 + 2 = 3 units.
        units += bytes == 4 ? 2 : 1;
        i += bytes;
    }
    return units;
}

Document::Document(std::string uri, std::string text, int version)
    : uri_(std::move(uri)), text_(std::move(text)), version_(version) {
    Index();
}

void Document::Replace(std::string text, int version) {
    text_ = std::move(text);
    version_ = version;
    Index();
}

// Both offsets come from the index of the old text, so they must be taken before the replacement.
// OffsetOf clamps positions outside the text, which leaves a reversed range as the one refusal;
// text and version then stay as they were.
bool Document::Edit(Position from, Position to, std::string_view text, int version) {
    size_t start = OffsetOf(from), end = OffsetOf(to);
    if (start > end) return false;
    text_.replace(start, end - start, text);
    version_ = version;
    // The replacement shifts every later line start. Words and line views taken before it no
    // longer fit the text.
    Index();
    return true;
}

// Rebuilds both tables from nothing. Each starts with 0, so an empty text still has one line, and
// a final line feed opens an empty last one. For "a\rb\r\nc" the compiler's starts are 0 and 5,
// the editor's 0, 2 and 5.
void Document::Index() {
    lineStarts_.assign(1, 0);
    editorStarts_.assign(1, 0);
    for (size_t i = 0; i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            lineStarts_.push_back(static_cast<uint32_t>(i + 1));
            editorStarts_.push_back(static_cast<uint32_t>(i + 1));
        } else if (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n')) {
            editorStarts_.push_back(static_cast<uint32_t>(i + 1));
        }
    }
}

std::string_view Document::Line(int line) const {
    size_t start = LineStart(line);
    // With lines counted from 1, index `line` is the next line's start, and one less is the line
    // feed. The last line has none and runs to the end of the text. A carriage return before the
    // line feed stays in the view.
    size_t end = line < Lines() ? lineStarts_[static_cast<size_t>(line)] - 1 : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

std::vector<Word> Document::Words(int line) const {
    std::vector<Word> words;
    std::string_view text = Line(line);
    // The explicit length 2 keeps the NUL in the set; a plain literal would end before it.
    size_t stop = text.find_first_of(std::string_view("\r\0", 2));
    if (stop != std::string_view::npos) text = text.substr(0, stop);
    size_t base = LineStart(line);
    // A byte order mark would otherwise stick to the first word and hide a "Section" there. The
    // base moves along so that word offsets still count from the start of the text.
    if (line == 1 && text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
        base += 3;
    }
    // Words after the hundredth are dropped.
    for (size_t p = 0; p < text.size() && words.size() < 100;) {
        while (p < text.size() && IsBlank(text[p])) ++p;
        // A semicolon starts a comment only at the start of a word: "a ;b" gives "a", while "a;b"
        // is one word.
        if (p >= text.size() || text[p] == ';') break;
        size_t end = p;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        words.push_back({base + p, end - p});
        p = end;
    }
    return words;
}

int Document::LineOf(size_t offset) const {
    auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return static_cast<int>(after - lineStarts_.begin());
}

Position Document::PositionOf(size_t offset) const {
    offset = std::min(offset, text_.size());
    auto after = std::upper_bound(editorStarts_.begin(), editorStarts_.end(), offset);
    size_t line = static_cast<size_t>(after - editorStarts_.begin()) - 1;
    size_t start = editorStarts_[line];
    return {static_cast<int>(line), Utf16Length(std::string_view(text_).substr(start, offset - start))};
}

size_t Document::OffsetOf(Position position) const {
    if (position.line < 0) return 0;
    if (static_cast<size_t>(position.line) >= editorStarts_.size()) return text_.size();
    size_t at = editorStarts_[static_cast<size_t>(position.line)];
    // This end still includes the line break. The loop below steps back over it, so a character
    // number that is too large lands before the break and not on the next line.
    size_t end = static_cast<size_t>(position.line) + 1 < editorStarts_.size()
                     ? editorStarts_[static_cast<size_t>(position.line) + 1]
                     : text_.size();
    while (end > at && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) --end;
    // A position inside a surrogate pair moves behind the character: unit 1 of a leading emoji
    // gives 4 bytes, not a split sequence. A negative character number stays at the line's start.
    for (int units = 0; at < end && units < position.character;) {
        size_t bytes = std::min(CharacterBytes(static_cast<unsigned char>(text_[at])), end - at);
        units += bytes == 4 ? 2 : 1;
        at += bytes;
    }
    return at;
}

// ---- The walk -------------------------------------------------------------

namespace {

// The protocol's symbol kinds that the outline uses.
constexpr int ModuleKind = 2, NamespaceKind = 3, FieldKind = 8, ObjectKind = 19, KeyKind = 20, StructKind = 23;

// What the walk carries from line to line.
struct WalkState {
    Place place = Place::TopLevel;
    std::vector<std::string> bands;     // the LatRange entries of the open section
    std::vector<std::string> areaNames;
    // Areas and blocks are counted here too. The count is the index into `bands` or `areaNames`,
    // so all three are reset together at each section.
    int objects = 0;                    // range objects opened so far
    std::map<std::string, std::vector<Tag>> waiting;   // references by tag name
    // These point into the outline's vectors, where an append may move the elements. The walk
    // therefore adds no sibling to a symbol while its pointer is still in use.
    Symbol* section = nullptr;          // open symbols, null when none
    Symbol* object = nullptr;
    Symbol* runway = nullptr;
};

}  // namespace

// A state machine over the compiler's lines: the current place decides what a line's first word
// means. Tag references wait by name until a later tag line takes them, so a tag never resolves a
// reference below it.
Outline Document::Walk() const {
    Outline outline;
    WalkState s;
    auto word = [this](const std::vector<Word>& words, size_t i) {
        return i < words.size() ? WordText(words[i]) : std::string_view();
    };
    auto settleTags = [&]() {            // the section ends: what still waits never resolves
        // The map goes by name, so unresolved references come out grouped by tag and not in line
        // order.
        for (auto& [name, refs] : s.waiting) outline.unresolved.insert(outline.unresolved.end(), refs.begin(), refs.end());
        s.waiting.clear();
    };
    auto close = [](Symbol*& symbol, int line) {
        if (symbol) symbol->lastLine = line;
        symbol = nullptr;
    };
    // Closes whatever is open, from the inside out, so an EndSec inside an object or before its
    // EOR still gives each open symbol its last line.
    auto closeSection = [&](int line) {
        close(s.runway, line);
        close(s.object, line);
        close(s.section, line);
        s.place = Place::TopLevel;
    };
    auto openChild = [](Symbol* parent, Symbol symbol) -> Symbol* {
        parent->children.push_back(std::move(symbol));
        // The pointer holds until the parent gets its next child.
        return &parent->children.back();
    };
    const int lines = Lines();
    outline.places.reserve(static_cast<size_t>(lines));
    for (int line = 1; line <= lines; ++line) {
        // Recorded before the line is acted on: a line that opens something still has the outer
        // place, and the line that closes it has the inner one.
        outline.places.push_back(s.place);
        std::vector<Word> words = Words(line);
        if (words.empty()) continue;
        std::string_view first = WordText(words[0]);
        switch (s.place) {
            case Place::TopLevel: {
                if (first != "Section" || words.size() < 2) break;
                // With a file word the section opens nothing here; the word is noted and the walk
                // stays at the top level.
                if (words.size() >= 3) {
                    outline.files.push_back({line, words[2]});
                    break;
                }
                std::string number(word(words, 1));
                // Digits alone, at most three of them, keep std::stoi from throwing. "12a" and
                // "1000" both give -1 and so end up as OtherSection.
                int n = number.find_first_not_of("0123456789") == std::string::npos && number.size() < 4 ? std::stoi(number) : -1;
                settleTags();
                s.bands.clear();
                s.areaNames.clear();
                s.objects = 0;
                s.place = n == 9 ? Place::ObjectList : n == 11 ? Place::AreaList : n >= 1 && n <= 6 ? Place::BlockList : Place::OtherSection;
                const char* what = n == 9 ? "objects" : n == 11 ? "areas" : n >= 1 && n <= 6 ? "blocks" : "no statements";
                // The last line starts as the end of the source, which stands if nothing closes
                // the section. Objects, areas and runways are opened the same way.
                outline.symbols.push_back({"Section " + number, what, ModuleKind, line, lines, words[0], {}});
                s.section = &outline.symbols.back();
                break;
            }
            case Place::ObjectList:
            case Place::BlockList:
                if (first == "LatRange") {
                    std::string band(word(words, 1));
                    // In the object section a band is two words, so "LatRange 30 40" gives "30
                    // 40"; in a block section only the first is kept.
                    if (s.place == Place::ObjectList && words.size() > 2) band += " " + std::string(word(words, 2));
                    s.bands.push_back(band);
                } else if (first == "EOR") {
                    s.place = s.place == Place::ObjectList ? Place::BetweenObjects : Place::BetweenBlocks;
                } else if (first == "EndSec") {
                    closeSection(line);
                }
                break;
            case Place::BetweenObjects:
            case Place::BetweenBlocks:
                if (first == ":") {
                    // The first ':' line belongs to the first LatRange entry, the second to the
                    // second, and so on. An object beyond the list is still opened, with "no
                    // band".
                    size_t index = static_cast<size_t>(s.objects++);
                    std::string band = index < s.bands.size() ? s.bands[index] : "no band";
                    if (s.section) s.object = openChild(s.section, {"Range object " + std::to_string(index), band, ObjectKind, line, lines, words[0], {}});
                    s.place = s.place == Place::BetweenObjects ? Place::InObject : Place::InBlock;
                } else if (first == "EOR" || first == "EndSec") {
                    closeSection(line);
                }
                break;
            case Place::InObject:
                if (first == "EOR") {
                    close(s.object, line);
                    s.place = Place::BetweenObjects;
                    break;
                }
                if (first == "EndSec") {
                    closeSection(line);
                    break;
                }
                if (IsTagWord(first)) {
                    std::string name(first);
                    Tag tag{line, words[0]};
                    // The lookup creates an empty list when nothing waits, so an unused tag is
                    // bound too. Erasing the entry lets a second tag line of the same name collect
                    // only the references after this one.
                    outline.bindings.push_back({name, tag, std::move(s.waiting[name])});
                    s.waiting.erase(name);
                    if (s.object) openChild(s.object, {name, "jump tag", KeyKind, line, line, words[0], {}});
                    break;
                }
                // Starts at 1 because a tag as first word was handled above. A tag named twice on
                // a line is recorded twice, each with its own word.
                for (size_t i = 1; i < words.size(); ++i)
                    if (IsTagWord(WordText(words[i]))) s.waiting[std::string(WordText(words[i]))].push_back({line, words[i]});
                if (first == "Link" && words.size() >= 2) outline.files.push_back({line, words[1]});
                if (first == "Runway") {
                    s.place = Place::InRunway;
                    if (s.object) s.runway = openChild(s.object, {"Runway", "", StructKind, line, lines, words[0], {}});
                } else if (OpensList(first)) {
                    s.place = Place::InList;
                }
                break;
            case Place::InList:
                // A line with words has a first word of at least one character, so the index is
                // valid. Only that character counts, so "/" with more text attached closes the
                // list as well.
                if (first[0] == '/') s.place = Place::InObject;
                break;
            case Place::InRunway:
                if (first[0] == '/') {
                    close(s.runway, line);
                    s.place = Place::InObject;
                } else if (first == "ID" && words.size() >= 2 && s.runway) {
                    // The symbol is called plain "Runway" until its ID line: "ID 27L" makes it
                    // "Runway 27L". A later ID line replaces the name.
                    s.runway->name = "Runway " + std::string(WordText(words[1]));
                    s.runway->detail = "designator " + std::string(WordText(words[1]));
                }
                break;
            case Place::AreaList:
                if (first == "Area") {
                    std::string_view text = Line(line);
                    // The 5 is "Area" and one blank. For "  Area North Field" the word is at 2, so
                    // the name starts at 7. It is cut from the raw line because it may hold
                    // blanks; a bare "Area" gives an empty name, which still takes its place in
                    // the list.
                    size_t from = words[0].at - LineStart(line) + 5;
                    std::string name = from < text.size() ? std::string(text.substr(from)) : "";
                    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
                    s.areaNames.push_back(name);
                } else if (first == "EndArea") {
                    s.place = Place::BetweenAreas;
                }
                break;
            case Place::BetweenAreas:
                if (first == ":") {
                    size_t index = static_cast<size_t>(s.objects++);
                    std::string name = index < s.areaNames.size() ? s.areaNames[index] : "";
                    if (s.section) s.object = openChild(s.section, {name.empty() ? "Area " + std::to_string(index) : name, "area", NamespaceKind, line, lines, words[0], {}});
                    s.place = Place::InArea;
                } else if (first == "EOR") {
                    // An area's own EOR leads back to this place, so it takes a further EOR to end
                    // the section.
                    closeSection(line);
                }
                break;
            case Place::InArea:
                if (first == "EOR") {
                    close(s.object, line);
                    s.place = Place::BetweenAreas;
                } else if (first == "Setup" && s.object) {
                    openChild(s.object, {"Setup", "", FieldKind, line, line, words[0], {}});
                }
                break;
            case Place::InBlock:
                if (first == "EOR") {
                    close(s.object, line);
                    s.place = Place::BetweenBlocks;
                }
                break;
            // No line leads out of this place, so the remaining lines all get it and the section's
            // symbol reaches to the end of the source.
            case Place::OtherSection:
                break;
        }
    }
    // The last section has no following Section line to settle its references, so the end of the
    // text does it.
    settleTags();
    return outline;
}

}  // namespace lsp
