// The reference built into the server, read into entries once, and the
// keyword and word tables of records.h by place.
#include "reference.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "records.h"
#include "vistac.h"

extern const char StatementsReference[];   // docs/statements.md, written into the build

namespace lsp {

namespace {

// The chapter a "## " heading of the reference opens.
Chapter ChapterNamed(std::string_view heading) {
    // Headings must match to the letter. A chapter renamed in the reference gives Chapter::None
    // here, and ReadEntries then leaves out its entries.
    if (heading == "Top-level statements") return Chapter::TopLevel;
    if (heading == "The object section: structure") return Chapter::ObjectStructure;
    if (heading == "Object commands") return Chapter::ObjectCommands;
    if (heading == "Runway sub-statements") return Chapter::Runway;
    if (heading == "The area section") return Chapter::Area;
    if (heading == "The block sections") return Chapter::Block;
    return Chapter::None;
}

// The cells of a table row "| a | b | c |".
std::vector<std::string> Cells(std::string_view row) {
    // The scan starts behind the leading bar, and each cell ends at the next one; text after the
    // last bar is dropped. "| a | b |" gives "a" from " a " and "b" from " b ", while an empty
    // cell is kept as "" so that the columns hold their places.
    std::vector<std::string> cells;
    size_t at = 1;
    while (at < row.size()) {
        size_t bar = row.find('|', at);
        if (bar == std::string_view::npos) break;
        std::string cell(row.substr(at, bar - at));
        while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        cells.push_back(cell);
        at = bar + 1;
    }
    return cells;
}

// The entries of the reference: a "### `kw`" or "#### `kw`" heading
// inside a statement chapter, up to the next heading.
std::vector<Entry> ReadEntries() {
    std::vector<Entry> entries;
    std::istringstream in(StatementsReference);
    Chapter chapter = Chapter::None;
    // This points into `entries`, where a push_back may move the elements. It holds because each
    // heading clears it before an entry is added and it is taken anew right after.
    Entry* open = nullptr;
    for (std::string line; std::getline(in, line);) {
        // The space matters: "### " also starts with "##" and must go on to the entry branch
        // below.
        if (line.starts_with("## ")) {
            chapter = ChapterNamed(line.substr(3));
            open = nullptr;
            continue;
        }
        if (line.starts_with("#")) {
            open = nullptr;
            size_t tick = line.find("`");
            // With no first backtick this stays npos, so the single test of `end` below covers a
            // missing opening and a missing closing one.
            size_t end = tick == std::string::npos ? tick : line.find('`', tick + 1);
            // The keyword's backtick must come one character after the hashes and the space. In
            // "### `Runway`" the first character that is no '#' is at 3 and the backtick at 4, so
            // 3 + 1 matches; "### The `Runway` line" has it at 8 and opens no entry.
            if (chapter == Chapter::None || end == std::string::npos || line.find_first_not_of('#') + 1 != tick) continue;
            entries.push_back({line.substr(tick + 1, end - tick - 1), chapter, "", "", {}});
            open = &entries.back();
            open->text = "**" + open->keyword + "**\n";
            continue;
        }
        if (!open) continue;
        open->text += line + "\n";
        // The first line indented by four spaces that is not blank is the synopsis; later ones
        // only join the text.
        if (open->synopsis.empty() && line.starts_with("    ") && line.find_first_not_of(' ') != std::string::npos)
            open->synopsis = line.substr(4);
        if (line.starts_with("| `")) {
            std::vector<std::string> cells = Cells(line);
            // Column 0 loses its backticks to become the name, and columns 2 and 3 are the form
            // and the meaning; column 1 is not kept. The table's heading row has no backtick after
            // its bar and so does not get here.
            if (cells.size() >= 4) open->parameters.push_back({cells[0].substr(1, cells[0].size() - 2), cells[2], cells[3]});
        }
    }
    return entries;
}

// The keywords of a statement table, the tag line left out.
template <size_t N>
void AddKeywords(std::vector<std::string>& words, const rec::Statement (&table)[N], std::initializer_list<const char*> only = {}) {
    // An empty `only` takes every row but the tag lines. The words come out in the order of the
    // table, not in the order of `only`.
    for (const rec::Statement& row : table) {
        if (row.tagLine) continue;
        bool wanted = only.size() == 0;
        for (const char* word : only) wanted = wanted || std::string_view(word) == row.keyword;
        if (wanted) words.emplace_back(row.keyword);
    }
}

template <size_t N>
void AddWords(std::vector<std::string>& words, const rec::WordCode (&table)[N]) {
    for (const rec::WordCode& row : table) words.emplace_back(row.word);
}

// Hexadecimal bytes, "01 02 03".
std::string HexBytes(const uint8_t* bytes, int count) {
    std::string text;
    char byte[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
        text += (i ? " " : "") + std::string(byte);
    }
    return text;
}

std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The values a decoded field stands for, "47.49999 to 47.50000".
std::string SpanText(const rec::FieldSpan& span, double shift = 0) {
    // The field holds a whole interval: its low end, and a step that is divided by FractionOne and
    // then by the scale to get its width in the unit shown. `shift` moves both ends alike.
    double low = span.Low<double>() + shift;
    double high = low + static_cast<double>(span.step) / static_cast<double>(rec::FractionOne) / span.scale;
    return Number(low, 8) + " to " + Number(high, 8);
}

}  // namespace

// The reference is parsed on the first call, and the list does not change afterwards, so the
// pointers FindEntry gives out stay good for the life of the process.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = ReadEntries();
    return entries;
}

const Entry* FindEntry(Place place, std::string_view keyword) {
    Chapter chapter = ChapterOf(place);
    // A tag line such as ":Loop" is looked up under ":tag", the keyword the reference gives it; a
    // lone ":" keeps its own entry.
    std::string_view wanted = keyword.size() > 1 && keyword[0] == ':' ? std::string_view(":tag") : keyword;
    // In a list or a runway a word that starts with '/' gets no entry, even where the chapter has
    // one under that spelling.
    if (!wanted.empty() && wanted[0] == '/' && (place == Place::InList || place == Place::InRunway)) return nullptr;
    // One pass is enough for the other chapters. Only the object commands get a second pass,
    // through the structure chapter, so a command's own entry wins over a structure word of the
    // same name.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Entry& entry : Entries())
            if (entry.chapter == chapter && entry.keyword == wanted) return &entry;
        if (chapter != Chapter::ObjectCommands) break;
        chapter = Chapter::ObjectStructure;   // EOR and EndSec inside a range object
    }
    return nullptr;
}

std::vector<std::string> KeywordsAt(Place place) {
    std::vector<std::string> words;
    switch (place) {
        case Place::TopLevel: AddKeywords(words, rec::TopLevel); break;
        case Place::ObjectList: AddKeywords(words, rec::ObjectSection, {"LatRange", "EOR", "EndSec"}); break;
        case Place::BetweenObjects: AddKeywords(words, rec::ObjectSection, {":", "EOR", "EndSec"}); break;
        // Three tables join here, and the words keep this order: both command tables first, then
        // the two words that close the section or the object.
        case Place::InObject:
            AddKeywords(words, rec::FirstTable);
            AddKeywords(words, rec::SecondTable);
            AddKeywords(words, rec::ObjectSection, {"EOR", "EndSec"});
            break;
        case Place::InList: words.emplace_back("/"); break;
        case Place::InRunway:
            AddKeywords(words, rec::RunwayStatements);
            words.emplace_back("/");
            break;
        case Place::AreaList: AddKeywords(words, rec::AreaSection, {"Area", "EndArea"}); break;
        case Place::BetweenAreas: AddKeywords(words, rec::AreaSection, {":", "EOR"}); break;
        case Place::InArea: AddKeywords(words, rec::AreaSection, {"Setup", "Description", "EOR"}); break;
        case Place::BlockList: AddKeywords(words, rec::BlockSection, {"LatRange", "EOR", "EndSec"}); break;
        case Place::BetweenBlocks: AddKeywords(words, rec::BlockSection, {":", "EOR", "EndSec"}); break;
        case Place::InBlock: AddKeywords(words, rec::BlockSection, {"Block", "EOR"}); break;
        case Place::OtherSection: break;
    }
    return words;
}

std::vector<std::string> ParameterWords(Place place, std::string_view keyword, size_t index) {
    std::vector<std::string> words;
    if (place != Place::InRunway) return words;
    for (const rec::Statement& row : rec::RunwayStatements) {
        if (keyword != row.keyword) continue;
        // The row's opcode is the index into RunwayFields, so the two tables must stay in step.
        const rec::RunwayField& field = rec::RunwayFields[row.opcode];
        // Where a statement first picks an end, parameter 1 is the near or far word and the value
        // moves to 2; otherwise the value is parameter 1. A word that may follow the value is then
        // at 3 or 2.
        size_t valueIndex = field.selectsEnd ? 2 : 1;
        if (field.selectsEnd && index == 1) {
            words = {rec::NearWord, rec::FarWord};
        } else if (index == valueIndex) {
            switch (field.value) {
                case rec::RunwayValue::Surface: AddWords(words, rec::SurfaceWords); break;
                case rec::RunwayValue::EdgeLight: AddWords(words, rec::EdgeLightWords); break;
                case rec::RunwayValue::ThresholdLights: AddWords(words, rec::ThresholdLightWords); break;
                case rec::RunwayValue::ApproachLights: AddWords(words, rec::ApproachLightWords); break;
                default: break;
            }
        } else if (index == valueIndex + 1 && field.value == rec::RunwayValue::EdgeLight) {
            words.emplace_back(rec::CenterLineWord);
        } else if (index == valueIndex + 1 && field.value == rec::RunwayValue::ThresholdLights) {
            words.emplace_back(rec::ReilWord);
        }
    }
    return words;
}

std::string SnippetOf(const Entry& entry) {
    std::istringstream words(entry.synopsis);
    std::string snippet, word;
    int n = 0;
    words >> word;
    // A synopsis that does not begin with its keyword, an empty one included, gives the bare
    // keyword without placeholders.
    if (word != entry.keyword) return entry.keyword;
    snippet = word;
    while (words >> word) {
        if (word.starts_with("[") || word.starts_with("...")) break;   // optional from here on
        std::string name;
        for (char c : word)
            if (c != '$' && c != '}' && c != '\\') name += c;
        // The characters '$', '}' and '\' have a meaning inside a placeholder and were left out of
        // the name above. Numbers start at 1, since ${0} is the final cursor place in a snippet.
        snippet += " ${" + std::to_string(++n) + ":" + name + "}";
    }
    return snippet;
}

std::string DecodeWord(const Entry& entry, size_t index, std::string_view word) {
    // Index 0 is the keyword itself, so parameter i is row i - 1. The length is checked before the
    // text goes to the encoders.
    if (index == 0 || index > entry.parameters.size() || word.size() > EncoderTextLimit) return "";
    const ParameterRow& row = entry.parameters[index - 1];
    std::string text(word);
    uint8_t bytes[EncodedFieldSize] = {};
    if (row.form == "position") {
        // The parameter's name decides first: "lat" or "lon" in it settles the matter. Only a name
        // with neither looks at the word, where an N or S makes it a latitude.
        bool latitude = row.name.find("lat") != std::string::npos ||
                        (row.name.find("lon") == std::string::npos && text.find_first_of("NS") != std::string::npos);
        int count = latitude ? EncodeLat(text.c_str(), "Lm", bytes) : EncodeLon(text.c_str(), "Du", bytes);
        if (count <= 0) return "";
        rec::FieldSpan span = latitude ? rec::LatSpan(bytes, "Lm") : rec::LonSpan(bytes, "Du");
        // A low end of 350 becomes -10, which is then shown as 10.0000 degrees west; the same
        // shift goes to SpanText so that both texts agree.
        double shift = !latitude && span.Low<double>() >= 180 ? -360 : 0;   // beyond 180 degrees east is west
        double degrees = span.Middle<double>() + shift;
        std::string side = latitude ? (degrees < 0 ? "south" : "north") : (degrees < 0 ? "west" : "east");
        return "`" + text + "` = " + Number(std::fabs(degrees), 4) + " degrees " + side + " (" +
               (latitude ? "latitude" : "longitude") + "); the encoder stores " + std::to_string(count) + " bytes (" +
               (latitude ? "Lm" : "Du") + ") `" + HexBytes(bytes, count) + "`, which stand for " + SpanText(span, shift) +
               " degrees";
    }
    if (row.form == "altitude") {
        int count = EncodeAlt(text.c_str(), "Mu", bytes);
        if (count <= 0) return "";
        rec::FieldSpan span = rec::AltSpan(bytes, "Mu");
        return "`" + text + "` = " + Number(span.Middle<double>(), 3) + " metres (altitude); the encoder stores " +
               std::to_string(count) + " bytes (Mu) `" + HexBytes(bytes, count) + "`, which stand for " + SpanText(span) +
               " metres";
    }
    if (row.form == "angle") {
        int count = EncodeDeg(text.c_str(), bytes);
        if (count <= 0) return "";
        rec::FieldSpan span = rec::AngleSpan(bytes);
        // The angle shown is the word as read, not the middle of the stored span as for the other
        // two forms; the span after it shows what rounding did.
        return "`" + text + "` = " + Number(ReadDecimal(text.c_str()), 4) + " degrees (angle); the encoder stores " +
               std::to_string(count) + " bytes `" + HexBytes(bytes, count) + "`, which stand for " + SpanText(span) +
               " degrees";
    }
    return "";
}

}  // namespace lsp
