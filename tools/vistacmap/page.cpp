// The HTML page around the map: one self-contained file, its style and
// script inline, with pan and zoom, a switch for each layer and a side panel
// that shows, for a clicked element, the lines that the listing of
// vistacdump gives for its records. The lines come from the listing's own
// record decoding, laid out as the listing lays them out.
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

const char PageStyle[] =
    "html,body{margin:0;height:100%;font-family:sans-serif}"
    "#map{position:fixed;left:0;top:0;right:360px;bottom:0;overflow:hidden;background:#d9d9d9;cursor:grab}"
    "#map svg{display:block}"
    "#side{position:fixed;top:0;right:0;bottom:0;width:360px;box-sizing:border-box;overflow:auto;"
    "padding:6px 10px;background:#fbfbfb;border-left:1px solid #aaa;font-size:13px}"
    "#side h2{font-size:14px;margin:8px 0 4px}#layers label{display:block}"
    "#lines{font-size:11px;white-space:pre;overflow-x:auto;margin:0}"
    ".graticule,.graticule-label,.frame,.title,.legend{pointer-events:none}"
    "[data-selected] > *,[data-selected]{stroke:#e00000;stroke-width:3px;stroke-opacity:1}"
    ".hide-bounds [data-kind=bounds],.hide-band [data-kind=band],.hide-farjump [data-kind=farjump],"
    ".hide-refpoint [data-kind=refpoint],.hide-polygon [data-kind=polygon],.hide-line [data-kind=line],"
    ".hide-building [data-kind=building],.hide-runway [data-kind=runway],.hide-runway .runway-number,"
    ".hide-area [data-kind=area]{display:none}";

const char Panel[] =
    "</div>\n<aside id=\"side\">\n<h2>Layers</h2>\n<div id=\"layers\">\n"
    "<label><input type=\"checkbox\" data-layer=\"bounds\" checked> bounds</label>\n"
    "<label><input type=\"checkbox\" data-layer=\"band\" checked> bands</label>\n"
    "<label><input type=\"checkbox\" data-layer=\"farjump\" checked> far jumps</label>\n"
    "<label><input type=\"checkbox\" data-layer=\"refpoint\" checked> reference points</label>\n"
    "<label><input type=\"checkbox\" data-layer=\"polygon\" checked> polygons</label>\n"
    "<label><input type=\"checkbox\" data-layer=\"line\" checked> lines</label>\n"
    "<label><input type=\"checkbox\" data-layer=\"building\" checked> buildings</label>\n"
    "<label><input type=\"checkbox\" data-layer=\"runway\" checked> runways</label>\n"
    "<label><input type=\"checkbox\" data-layer=\"area\" checked> areas</label>\n"
    "</div>\n<h2>Records</h2>\n<pre id=\"lines\">Click a drawn element to see its records.</pre>\n</aside>\n";

// Wheel zooms around the pointer, a drag pans, a click shows the records.
const char Script[] =
    "(function () {\n"
    "  'use strict';\n"
    "  var svg = document.querySelector('#map svg'), box = svg.viewBox.baseVal;\n"
    "  var lines = document.getElementById('lines'), drag = null, moved = false, selected = null;\n"
    "  function user(e) {\n"
    "    var p = svg.createSVGPoint();\n"
    "    p.x = e.clientX; p.y = e.clientY;\n"
    "    return p.matrixTransform(svg.getScreenCTM().inverse());\n"
    "  }\n"
    "  svg.addEventListener('wheel', function (e) {\n"
    "    e.preventDefault();\n"
    "    var f = e.deltaY < 0 ? 0.8 : 1.25, p = user(e);\n"
    "    box.x = p.x - (p.x - box.x) * f; box.y = p.y - (p.y - box.y) * f;\n"
    "    box.width *= f; box.height *= f;\n"
    "  }, {passive: false});\n"
    "  svg.addEventListener('mousedown', function (e) {\n"
    "    drag = {x: e.clientX, y: e.clientY, bx: box.x, by: box.y}; moved = false; e.preventDefault();\n"
    "  });\n"
    "  window.addEventListener('mousemove', function (e) {\n"
    "    if (!drag) return;\n"
    "    var dx = e.clientX - drag.x, dy = e.clientY - drag.y;\n"
    "    var s = box.width / svg.getBoundingClientRect().width;\n"
    "    if (Math.abs(dx) + Math.abs(dy) > 3) moved = true;\n"
    "    box.x = drag.bx - dx * s; box.y = drag.by - dy * s;\n"
    "  });\n"
    "  window.addEventListener('mouseup', function () { drag = null; });\n"
    "  svg.addEventListener('click', function (e) {\n"
    "    if (moved) return;\n"
    "    var element = e.target.closest('[data-kind]');\n"
    "    if (selected) selected.removeAttribute('data-selected');\n"
    "    selected = element;\n"
    "    if (!element) { lines.textContent = 'Click a drawn element to see its records.'; return; }\n"
    "    element.setAttribute('data-selected', '1');\n"
    "    lines.textContent = element.getAttribute('data-kind') + ' at ' + element.getAttribute('data-offset') +\n"
    "      '\\n\\n' + (element.getAttribute('data-lines') || '');\n"
    "  });\n"
    "  document.querySelectorAll('#layers input').forEach(function (input) {\n"
    "    input.addEventListener('change', function () {\n"
    "      svg.classList.toggle('hide-' + input.getAttribute('data-layer'), !input.checked);\n"
    "    });\n"
    "  });\n"
    "  requestAnimationFrame(function () {\n"
    "    requestAnimationFrame(function () { document.documentElement.setAttribute('data-ready', '1'); });\n"
    "  });\n"
    "})();\n";

}  // namespace

// The head with the page's style, and the map's container.
void WritePageStart(const MapOptions& options, Writer& out) {
    out.Put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>").Escaped(options.name);
    out.Put("</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>").Put(PageStyle);
    out.Put("</style>\n</head>\n<body>\n<div id=\"map\">\n");
}

// The side panel and the script.
void WritePageEnd(Writer& out) {
    out.Put(Panel).Put("<script>\n").Put(Script).Put("</script>\n</body>\n</html>\n");
}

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

}  // namespace vmap
