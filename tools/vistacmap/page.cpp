// The HTML page around the map: one self-contained file with the web map
// library, the features as GeoJSON, a side panel and the page's script
// (page_script.cpp); and the lines that the listing of vistacdump gives for
// an element's records, which the GeoJSON and the page carry. The lines come
// from the listing's own record decoding, laid out as the listing lays them
// out.
#include <algorithm>
#include <string>
#include <utility>

#include "records.h"
#include "vistacmap.h"

namespace vmap {

namespace {

constexpr Offset BytesPerLine = 16;
constexpr Offset MaxShownBytes = 1024;  // of one run of bytes; the rest is counted

// Appends the start of a line at an indent level: its blanks, its offset.
void PutAt(std::string& out, int indent, Offset offset) {
    out.append(static_cast<size_t>(2 * indent), ' ');
    reader::AppendOffset(out, offset);
    out += "  ";
}

// Appends a line of text at an indent level.
void Put(std::string& out, int indent, const std::string& text) {
    out.append(static_cast<size_t>(2 * indent), ' ');
    out += text;
    out += '\n';
}

// Bytes [from, to) as hexadecimal lines; long runs are cut short.
void PutBytes(std::string& out, int indent, const Image& image, Offset from, Offset to) {
    Offset shownTo = to - from > MaxShownBytes ? from + MaxShownBytes : to;
    for (Offset at = from; at < shownTo; at += BytesPerLine) {
        Offset count = std::min(BytesPerLine, shownTo - at);
        PutAt(out, indent, at);
        out += reader::HexBytes(image.Bytes(at), static_cast<size_t>(count));
        out += '\n';
    }
    if (shownTo < to)
        Put(out, indent, "... " + std::to_string(to - shownTo) + " more bytes up to " + reader::OffsetText(to));
}

// Appends the words [first, last) of a statement as the listing shows them,
// separated by blanks: label=text, or the text alone.
void PutWords(std::string& out, const reader::Statement& s, std::pair<size_t, size_t> words) {
    for (size_t i = words.first; i < words.second; ++i) {
        const reader::Statement::Word& word = s.words[i];
        if (i > words.first) out += ' ';
        if (!word.Label().empty() && !word.jump) {
            out += word.Label();
            out += '=';
        }
        out += s.Shown(word);
    }
}

// One statement and its continuation lines, as the listing writes them.
void PutStatement(std::string& out, const Image& image, const reader::Statement& s) {
    if (s.keyword.empty()) {
        PutAt(out, 0, s.offset);
        out += "bytes that no record explains (" + s.problem + "):\n";
        PutBytes(out, 1, image, s.offset, s.offset + s.length);
        return;
    }
    PutAt(out, 0, s.offset);
    out += s.keyword;
    std::pair<size_t, size_t> own = s.LineWords(-1);
    if (own.second > own.first) out += ' ';
    PutWords(out, s, own);
    out += '\n';
    for (size_t i = 0; i < s.lines.size(); ++i) {
        PutAt(out, 1, s.lines[i].offset);
        PutWords(out, s, s.LineWords(static_cast<long>(i)));
        out += '\n';
    }
    if (!s.problem.empty()) {
        Put(out, 1, "! no statement writes these bytes: " + s.problem);
        PutBytes(out, 1, image, s.offset, s.offset + s.length);
    }
}

// Appends the records of [from, to) of a section kind, one statement at a time.
void PutRecords(std::string& out, const Image& image, reader::SectionKind kind, Offset from, Offset to) {
    reader::RecordReader records(image, kind, from, to);
    reader::Statement s;
    while (records.Next(s)) PutStatement(out, image, s);
}

// The lines appended, without the last line end.
std::string Lines(std::string out) {
    if (!out.empty()) out.pop_back();
    return out;
}

// Adds the word that shows where a range entry points.
void AddTarget(reader::Statement& entry, uint32_t pointer, Offset target) {
    entry.AddWord("", "", pointer == 0 ? "(no object)" : "-> " + reader::OffsetText(target));
}

// The side panel: the controls, the layer switches, the notes of what is
// left out, the problems found, the clicked element's records.
void WritePanel(Writer& out, const std::vector<std::string>& notes) {
    static const char* const layers[KindCount][2] = {
        {"bounds", "bounds"},     {"band", "bands"},          {"farjump", "far jumps"},
        {"refpoint", "reference points"}, {"polygon", "polygons"}, {"line", "lines"},
        {"building", "buildings"}, {"runway", "runways"},     {"area", "areas"}};
    out.Put("<aside id=\"side\">\n<div id=\"controls\"><button id=\"fit-placed\">Fit the airfield</button> ");
    out.Put("<button id=\"fit-all\">Fit all</button> <button id=\"ruler\">Ruler</button></div>\n");
    out.Put("<div id=\"pointer\">&nbsp;</div>\n<div id=\"measure\"></div>\n");
    out.Put("<h2>Go to</h2>\n<input id=\"search\" type=\"search\" placeholder=\"area, runway or offset\">\n");
    out.Put("<ul id=\"jumps\"></ul>\n<h2>Layers</h2>\n<div id=\"layers\">\n");
    for (const auto& layer : layers) {
        out.Put("<label><input type=\"checkbox\" data-layer=\"").Put(layer[0]).Put("\" checked> ");
        out.Put(layer[1]).Put(" <span class=\"count\" data-count=\"").Put(layer[0]).Put("\"></span></label>\n");
    }
    out.Put("</div>\n<h2>Problems</h2>\n<ul id=\"problems\"></ul>\n<h2>Notes</h2>\n<ul id=\"notes\">\n");
    for (const std::string& note : notes) out.Put("<li>").Escaped(note).Put("</li>\n");
    out.Put("</ul>\n<h2>Records</h2>\n<div id=\"info\"></div>\n");
    out.Put("<pre id=\"lines\">Click a drawn element to see its records.</pre>\n</aside>\n");
}

}  // namespace

// The records of [from, to), read as the listing reads them.
std::string RecordLines(const Image& image, Offset from, Offset to) {
    std::string out;
    PutRecords(out, image, reader::SectionKind::Objects, from, to);
    return Lines(out);
}

// The header's four bounds, as the listing gives them.
std::string BoundsLines(const Image& image) {
    std::string out;
    for (const rec::Bound& bound : rec::Bounds) {
        const uint8_t* field = image.Bytes(bound.offset);
        std::string text = bound.latitude ? reader::LatText(field, bound.unit, true) : reader::LonText(field, bound.unit, true);
        if (text.empty()) text = "?(" + reader::HexBytes(field, 4) + ") no text gives these bytes";
        PutAt(out, 0, bound.offset);
        out += std::string(bound.keyword) + " " + text + "\n";
    }
    out.pop_back();
    return out;
}

// LatRange lat lat and where the entry points.
std::string BandLines(const Image& image, const Band& band) {
    reader::Statement entry;
    entry.Reset(band.offset);
    entry.length = rec::LatRange.size;
    entry.keyword = "LatRange";
    reader::AddLat(entry, "", image, band.offset + rec::LatRangeFirst, rec::LatRangeUnit);
    reader::AddLat(entry, "", image, band.offset + rec::LatRangeSecond, rec::LatRangeUnit);
    AddTarget(entry, band.pointer, band.target);
    std::string out;
    PutStatement(out, image, entry);
    return Lines(out);
}

// The Area entry naming the object, then the Setup record.
std::string AreaLines(const Image& image, const Area& area) {
    reader::Statement entry;
    entry.Reset(area.entry);
    entry.keyword = "Area";
    Offset length = image.U16(area.entry + rec::AreaLengthOffset);
    Offset head = rec::AreaEntry.size;
    std::string name(reinterpret_cast<const char*>(image.Bytes(area.entry + head)), static_cast<size_t>(length - head - 1));
    entry.AddQuotedWord("", name, name);
    AddTarget(entry, image.U32(area.entry + rec::AreaEntry.pointer), area.object);
    std::string out;
    PutStatement(out, image, entry);
    PutRecords(out, image, reader::SectionKind::Areas, area.offset, area.offset + area.length);
    return Lines(out);
}

// The head with the library's style and the page's, the map's container,
// the features as data, the panel, the library and the page's script.
Findings WritePage(const Image& image, const MapOptions& options, Writer& out) {
    out.Put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>").Escaped(options.name);
    out.Put("</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>\n").Put(LibraryStyle).Put('\n').Put(PageStyle);
    out.Put("</style>\n</head>\n<body>\n<div id=\"map\"></div>\n");
    out.Put("<script type=\"application/json\" id=\"features\">");
    std::vector<std::string> notes;
    Findings findings = WriteGeoJson(image, options, out, true, &notes);
    out.Put("</script>\n");
    WritePanel(out, notes);
    out.Put("<script>\n/*\n").Put(LibraryNotice).Put("*/\n").Put(LibraryScript).Put("\n</script>\n");
    out.Put("<script>\n").Put(PageScript).Put("</script>\n</body>\n</html>\n");
    return findings;
}

}  // namespace vmap
