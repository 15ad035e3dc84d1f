// Writes a large, realistic scenery source for the benchmarks: a block
// section, an area section and an object section of many latitude bands,
// each band holding objects of every kind the compiler knows.
//
//   vistac_gensource <seed> <size in bytes> <source file> [linked file]
//
// The same seed and size give the same source. The object file that the
// source links is written next to it (or where the fourth argument says).
//
// Two worst cases have modes of their own:
//
//   vistac_gensource jumps <size in bytes> <source file>
//       jumps whose tags come 99 jumps later, so that 99 references are
//       always waiting when a tag line comes;
//   vistac_gensource links <files> <size in bytes> <source file>
//       Link lines that take <files> different object files in turn
//       (link-<n>.obj, written next to the source);
//   vistac_gensource empty <size in bytes> <source file>
//   vistac_gensource empty-crlf <size in bytes> <source file>
//       nothing but empty lines, ended by a line feed or by CR LF;
//   vistac_gensource comments <size in bytes> <source file>
//       comment lines of 30 to 60 characters and 5 to 11 words;
//   vistac_gensource fan <size in bytes> <source file>
//       100 jumps waiting for one tag, then the tag line, over and over.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

class Generator {
public:
    Generator(uint32_t seed, uint64_t target, std::FILE* out, std::string linkName)
        : random_(seed), target_(target), out_(out), linkName_(std::move(linkName)) {}

    void Write() {
        Line("; generated scenery source");
        Line("ID " + Num(1, 9999));
        Line("MaxNorth 47d00mN");
        Line("MinNorth 45d00mN");
        Line("MaxEast 9d00mE");
        Line("MinEast 7d00mE");
        BlockSection();
        AreaSection();
        ObjectSection();
    }

private:
    std::mt19937 random_;
    uint64_t target_;
    std::FILE* out_;
    std::string linkName_;
    uint64_t written_ = 0;
    uint32_t tags_ = 0;
    uint32_t objects_ = 0;

    void Line(const std::string& text) {
        std::fputs(text.c_str(), out_);
        std::fputc('\n', out_);
        written_ += text.size() + 1;
    }

    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string Num(int low, int high) { return std::to_string(Int(low, high)); }
    std::string Tag(char kind) { return std::string(":") + kind + std::to_string(++tags_ % 10000000); }

    // A latitude between 45 and 47 degrees north, with minutes and seconds.
    std::string Lat() {
        return std::to_string(Int(45, 46)) + "d" + Num(0, 59) + "m" + Num(0, 59) + "." + Num(0, 9) + "sN";
    }
    std::string Lon() {
        return std::to_string(Int(7, 8)) + "d" + Num(0, 59) + "m" + Num(0, 59) + "sE";
    }

    // Sections 1: latitude bands of block records.
    void BlockSection() {
        Line("Section 1");
        const int bands = 20;
        for (int i = 0; i < bands; ++i) Line("LatRange " + std::to_string(4500 + i * 10));
        Line("EOR");
        for (int i = 0; i < bands; ++i) {
            Line(":");
            for (int b = 0; b < 30; ++b)
                Line("Block " + Num(0, 30000) + " " + Hex(0, 255) + " " + Hex(0, 255) + " " + Hex(0, 65535) +
                     " " + Num(0, 3000));
            Line("EOR");
        }
        Line("EOR");
    }

    std::string Hex(int low, int high) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", Int(low, high));
        return text;
    }

    // Section 11: named areas with their setups.
    void AreaSection() {
        Line("Section 11");
        const int areas = 50;
        for (int i = 0; i < areas; ++i) Line("Area Airfield number " + std::to_string(i));
        Line("EndArea");
        for (int i = 0; i < areas; ++i) {
            Line(":");
            Line("Setup " + Lat() + " " + Lon() + " " + Num(100, 2000) + "m " + Num(0, 359));
            Line("Description Field " + std::to_string(i) + " with tower and apron");
            Line("EOR");
        }
        Line("EOR");
    }

    // Section 9: as many latitude bands as the size asks for, up to 200.
    void ObjectSection() {
        Line("Section 9");
        const uint64_t perObject = 1700;
        uint64_t objects = target_ > written_ ? (target_ - written_) / perObject + 1 : 1;
        int bands = static_cast<int>(std::min<uint64_t>(200, std::max<uint64_t>(10, objects / 20)));
        for (int i = 0; i < bands; ++i) {
            int south = 4500 + i;
            Line("LatRange " + std::to_string(south / 100) + "d" + std::to_string(south % 100 * 60 / 100) + "m " +
                 std::to_string((south + 1) / 100) + "d" + std::to_string((south + 1) % 100 * 60 / 100) + "m");
        }
        Line("EOR");
        for (int i = 0; i < bands; ++i) {
            Line(":");
            uint64_t bandEnd = written_ + (target_ > written_ ? (target_ - written_) / (bands - i) : 0);
            do Object(); while (written_ < bandEnd);
            Line("EOR");
        }
        Line("EndSec");
    }

    // One object: a far jump around it, a reference point, points and
    // polygons, a building, a runway, roads and calls.
    void Object() {
        objects_ += 1;
        std::string skip = Tag('s');
        std::string ref = Tag('r');
        Line("FarJump " + Lat() + " " + Lon() + " " + Num(1, 255) + " " + skip);
        Line("RefPoint " + Lat() + " " + Lon() + " " + Num(100, 900) + "m " + (Int(0, 1) ? "1" : "0.5") + " " + ref);
        Line("Brightness " + Num(0, 20));
        Line("Perspective");
        Box();
        if (Int(0, 3) == 0) Runway();
        Roads();
        Calls();
        Line(ref);
        Line("Return");
        Line(skip);
    }

    // Eight corners of a box and its faces, with given and automatic vectors.
    void Box() {
        int e = Int(-2000, 2000), n = Int(-2000, 2000), w = Int(10, 80), h = Int(5, 40);
        Line("Points 0");
        for (int corner = 0; corner < 8; ++corner)
            Line("  " + std::to_string(e + (corner & 1) * w) + " " + std::to_string((corner >> 2) * h) + " " +
                 std::to_string(n + ((corner >> 1) & 1) * w));
        Line("/");
        Line("SurfaceColor " + Hex(0, 255) + " " + Hex(0, 255));
        Line("ShadedPoly auto");
        Line("  4 5 7 6");
        Line("/");
        Line("VecPoly auto");
        Line("  0 1 5 4");
        Line("/");
        Line("ShadedColor " + Num(0, 4000));
        Line("3DPoly 0 0 32767 " + std::to_string((n + w) * 32767));
        Line("  2 3 7 6");
        Line("/");
        Line("VecPoly " + std::to_string(e) + " 0 " + std::to_string(n) + " -32767 0 0");
        Line("  0 2 6 4");
        Line("/");
        Line("LineColor 4 ff");
        Line("Surface");
        Line("MoveToPt 0");
        Line("DrawToPt 1");
        Line("DrawToPt 3");
        Line("EndSurface");
        Line("TexPoly auto");
        Line("  0 0 0");
        Line("  1 255 0");
        Line("  3 255 255");
        Line("/");
        Line("Bitmap tex" + Num(1, 99) + ".r8 " + Num(0, 3) + " " + Num(0, 3) + " 1");
        Line("Building " + Num(-500, 500) + " 0 " + Num(-500, 500) + " " + Num(5, 60) + " " + Num(10, 90) + " " +
             Num(10, 90) + (Int(0, 1) ? " 0 " + Num(0, 40) : ""));
        Line("DotLine 0 0 0 " + Num(10, 300) + " 0 " + Num(10, 300) + " " + Num(2, 20));
        Line("Dot " + Num(-100, 100) + " 2 " + Num(-100, 100));
    }

    void Runway() {
        Line("Runway " + Lat() + " " + Lon() + " " + Num(100, 900) + "m " + Num(0, 359) + "." + Num(0, 9));
        Line("  Length " + Num(2000, 12000));
        Line("  Width " + Num(60, 200));
        Line("  ID " + Num(1, 36) + (Int(0, 1) ? "L" : "R"));
        Line("  Surface Concrete");
        Line("  EdgeLight HIRL - CenterLine");
        Line("  ThresholdLights Near On REIL");
        Line("  ApproachLights Near ALSF-2");
        Line("  ApproachLights Far MALSR");
        Line("  VASI Near 2");
        Line("  VASISlope Near 3");
        Line("  VASIOffsetX Near " + Num(100, 400));
        Line("  DisplacedThreshold Far " + Num(0, 900));
        Line("/");
        Line("RunwayCall");
    }

    void Roads() {
        Line("RoadMoveTo " + Num(-900, 900) + " 0 " + Num(-900, 900) + " " + Num(5, 20));
        Line("RoadLineTo " + Num(-900, 900) + " 0 " + Num(-900, 900));
        Line("TaxiMoveTo " + Num(-900, 900) + " 0 " + Num(-900, 900) + " " + Num(5, 20));
        Line("TaxiLineTo " + Num(-900, 900) + " 0 " + Num(-900, 900));
        Line("TaxiLineTo " + Num(-900, 900) + " 0 " + Num(-900, 900));
    }

    // Calls and conditional jumps that land just behind themselves.
    void Calls() {
        std::string a = Tag('a');
        Line("VarRangeJump " + Num(0, 40) + " 0 " + Num(1, 9) + " " + a);
        Line("SetVar " + Hex(0x200, 0x3ff) + " " + Hex(0, 255));
        Line("JumpOnVarNot " + Num(0, 40) + " 1 " + a);
        Line("VecRangeJump 0 1 0 " + Num(1000, 300000) + " " + a);
        Line("RotatedCall 0 0 " + Num(0, 359) + " " + a);
        if (objects_ % 25 == 0) Line("Link " + linkName_);  // a shared object now and then
        Line("Binary 22 00");
        Line(a);
    }
};

}  // namespace

// The object file that Link lines take: a colour and a short surface, as
// another compiler made it; `variant` makes files of different content.
bool WriteLinkedObject(const std::string& path, unsigned char variant) {
    std::FILE* link = std::fopen(path.c_str(), "wb");
    if (!link) return false;
    const unsigned char object[] = {0x52, 0x00, 0xF0, variant, 0x05, 0x00, 0x0F, 0x00, 0x00, 0x00,
                                    0x10, 0x00, 0x01, 0x00, 0x08, 0x00};
    std::fwrite(object, 1, sizeof object, link);
    return std::fclose(link) == 0;
}

// One range object of the lines body(0), body(1), ... up to about `size`
// bytes, then the lines tail(count) for the count of body lines written.
template <typename Body, typename Tail>
int WriteObjectSource(const char* path, uint64_t size, Body body, Tail tail) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 1;
    std::string text = "Section 9\nLatRange 0dN 1dN\nEOR\n:\n";
    uint64_t written = 0, count = 0;
    while (written + text.size() < size) {
        text += body(count++);
        if (text.size() < (1u << 20)) continue;
        std::fputs(text.c_str(), out);      // in large pieces, to keep memory small
        written += text.size();
        text.clear();
    }
    text += tail(count) + "EOR\nEOR\n";
    std::fputs(text.c_str(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

// Jumps whose tag lines come 99 jumps later: 99 references wait at every
// tag line, and every tag line resolves exactly one of them.
int WriteJumpSource(const char* path, uint64_t size) {
    constexpr uint64_t Waiting = 99;
    auto tag = [](uint64_t n) { return ":t" + std::to_string(n % 100); };
    auto body = [&](uint64_t n) { return (n >= Waiting ? tag(n - Waiting) + "\n" : "") + "Jump " + tag(n) + "\n"; };
    auto tail = [&](uint64_t count) {
        std::string lines;
        for (uint64_t n = count > Waiting ? count - Waiting : 0; n < count; ++n) lines += tag(n) + "\n";
        return lines;
    };
    return WriteObjectSource(path, size, body, tail);
}

// Link lines that take `files` different object files in turn.
int WriteLinkSource(const char* path, unsigned files, uint64_t size) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (unsigned n = 0; n < files; ++n)
        if (!WriteLinkedObject((folder / ("link-" + std::to_string(n) + ".obj")).string(), static_cast<unsigned char>(n)))
            return 1;
    auto body = [&](uint64_t n) { return "Link link-" + std::to_string(n % files) + ".obj\n"; };
    return WriteObjectSource(path, size, body, [](uint64_t) { return std::string(); });
}

// The same line, over and over, up to `size` bytes.
int WriteRepeatedLine(const char* path, uint64_t size, const std::string& line) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 1;
    std::string piece;
    while (piece.size() < (1u << 20)) piece += line;
    for (uint64_t written = 0; written < size; written += piece.size()) {
        size_t part = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - written) / line.size() * line.size());
        if (part == 0) break;
        std::fwrite(piece.data(), 1, part, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// Comment lines of 30 to 60 characters and 5 to 11 words, the first word
// opened by the semicolon.
int WriteCommentSource(const char* path, uint64_t size) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 1;
    std::mt19937 random(29);
    auto in = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string text;
    for (uint64_t written = 0; written < size;) {
        int words = in(5, 11), length = in(30, 60);
        int letters = length - (words - 1) - 1;        // the blanks and the semicolon
        std::string line = ";";
        for (int w = 0; w < words; ++w) {
            int left = words - w - 1;                   // each later word keeps a letter
            int take = w + 1 == words ? letters : in(1, std::max(1, std::min(letters - left, 2 * letters / (left + 1))));
            for (int c = 0; c < take; ++c) line += static_cast<char>('a' + in(0, 25));
            letters -= take;
            if (left) line += ' ';
        }
        text += line + "\n";
        written += line.size() + 1;
        if (text.size() < (1u << 20) && written < size) continue;
        std::fputs(text.c_str(), out);
        text.clear();
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// A hundred jumps wait for one tag, which resolves them all at once.
int WriteFanSource(const char* path, uint64_t size) {
    auto body = [](uint64_t n) { return std::string("Jump :fan\n") + (n % 100 == 99 ? ":fan\n" : ""); };
    auto tail = [](uint64_t count) { return count % 100 ? std::string(":fan\n") : std::string(); };
    return WriteObjectSource(path, size, body, tail);
}

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    uint64_t modeSize = argc == 4 ? std::strtoull(argv[2], nullptr, 10) : 0;
    if (mode == "empty" && argc == 4) return WriteRepeatedLine(argv[3], modeSize, "\n");
    if (mode == "empty-crlf" && argc == 4) return WriteRepeatedLine(argv[3], modeSize, "\r\n");
    if (mode == "comments" && argc == 4) return WriteCommentSource(argv[3], modeSize);
    if (mode == "fan" && argc == 4) return WriteFanSource(argv[3], modeSize);
    if (mode == "jumps" && argc == 4) return WriteJumpSource(argv[3], std::strtoull(argv[2], nullptr, 10));
    if (mode == "links" && argc == 5 && std::strtoul(argv[2], nullptr, 10) > 0)
        return WriteLinkSource(argv[4], static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                               std::strtoull(argv[3], nullptr, 10));
    if (argc < 4) {
        std::fprintf(stderr, "usage: vistac_gensource <seed> <size in bytes> <source file> [linked file]\n");
        return 2;
    }
    auto seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    uint64_t size = std::strtoull(argv[2], nullptr, 10);
    std::string linkPath = argc > 4 ? argv[4] : (std::filesystem::path(argv[3]).parent_path() / "bench-link.obj").string();

    if (!WriteLinkedObject(linkPath, 0x1A)) return 1;

    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    Generator(seed, size, out, linkPath).Write();
    return std::fclose(out) == 0 ? 0 : 1;
}
