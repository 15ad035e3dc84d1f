// The command line of vistacmap: checks the files, reads the scenery file
// and the palette, and writes the map through a temporary file that takes
// the target's place only once every byte has landed. Messages go to
// standard error; the exit status is 0 only when the whole map was written
// and no message was printed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_text.h"
#include "program_lines.h"
#include "safe_files.h"
#include "vistac.h"
#include "vistacmap.h"

namespace vmap {

namespace {

constexpr size_t PaletteSize = 768;

const char UsageText[] = "Usage: vistacmap [options] <scenery file> <out.svg | out.html | out.geojson>\n";

const char HelpText[] =
    "\n"
    "Draws what an FS5 scenery file places, top down, as an SVG picture, as\n"
    "an HTML page or as GeoJSON (by the output's extension: .svg, .html,\n"
    ".geojson or .json, in any case): the header's bounds, the latitude\n"
    "bands of section 9, far-jump ranges, reference points with the polygons,\n"
    "lines and buildings of their objects, runways, the areas of section 11;\n"
    "the picture with a graticule, a scale bar, a north arrow and a legend.\n"
    "The page, on the Leaflet map library, zooms and pans, frames the\n"
    "airfield first, switches each kind of element on and off, and shows\n"
    "the listing lines of a clicked element's records. The GeoJSON is for\n"
    "GIS tools. Problems found (runway numbers against their heading,\n"
    "placements outside their band or the bounds, far jumps that leave out\n"
    "what they lead to) are noted in the page and the GeoJSON.\n"
    "\n"
    "Options:\n"
    "  --palette <file>  a raw palette (768 bytes) for the objects' colours;\n"
    "                    without it a built-in palette is used\n"
    "  --width <n>       the picture's width in units (400 to 20000; 1200)\n"
    "  --fit placed|all  the picture frames what is placed (runways, objects,\n"
    "                    areas; the default) or everything drawn\n"
    "  --center <lat> <lon>\n"
    "                    the picture's middle, in decimal degrees or as a\n"
    "                    source writes positions (47d36mN 122d20mW)\n"
    "  --span <km>       with --center: the width the picture shows\n"
    "  -h, --help        shows this text\n"
    "  --version         shows the version\n"
    "  --                ends the options\n"
    "\n"
    "The exit status is 0 when the whole map was written and nothing was\n"
    "reported, 1 otherwise: also when parts of the file could not be drawn\n"
    "(the map is written all the same; its legend says what is left out).\n";

// The command line, read.
struct Command {
    std::string input, output, palette;
    bool html = false, geojson = false;
    int width = 1200;
    Fit fit = Fit::Placed;
    bool centred = false;
    Position centre;
    double span = 0;                    // km
    bool help = false, version = false;
    ConsoleText::Colour colour = ConsoleText::Colour::Auto;
};

using ProgramLines::Input;
using ProgramLines::IsInput;
using ProgramLines::OpenInput;
using ProgramLines::Tell;

// The picture's width from its word; 0 when it is none.
int WidthOf(const std::string& word) {
    if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string::npos) return 0;
    int width = std::stoi(word);
    return width >= MinWidth && width <= MaxWidth ? width : 0;
}

// True when the name ends in `extension`, in any case.
bool EndsWith(const std::string& name, const char* extension) {
    size_t length = std::strlen(extension);
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) != extension[i]) return false;
    return true;
}

// The span of --span in km, more than 0 and at most 40000; 0 when it is none.
double SpanOf(const char* word) {
    double km = 0;
    size_t length = std::strlen(word);
    if (!ReadShortDecimal(word, word + length, km) || !(km > 0) || km > 40000) return 0;
    return km;
}

// The command line with the two words after --center joined into its one
// value, "lat lon", so that the shared reader takes it as any option's.
std::vector<std::string> CentreJoined(int argc, const char* const* argv) {
    std::vector<std::string> words(argv, argv + argc);
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--") break;
        if (words[i] != "--center" || i + 2 >= words.size()) continue;
        words[i + 1] += ' ' + words[i + 2];
        words.erase(words.begin() + static_cast<long>(i) + 2);
        i += 1;
    }
    return words;
}

// Reads the command line; "" or what is wrong with it. A value may follow
// its option or be joined to it by '='.
std::string ParseCommand(int argc, const char* const* argv, Command& c) {
    std::vector<std::string> joined = CentreJoined(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& word : joined) pointers.push_back(word.c_str());
    argc = static_cast<int>(pointers.size());
    argv = pointers.data();
    auto palette = [&c](const char* file) {
        c.palette = file;
        return !c.palette.empty();
    };
    auto width = [&c](const char* word) { return (c.width = WidthOf(word)) != 0; };
    auto fit = [&c](const char* word) {
        std::string_view w(word);
        c.fit = w == "all" ? Fit::All : Fit::Placed;
        return w == "all" || w == "placed";
    };
    auto centre = [&c](const char* word) {
        std::string text(word);
        size_t blank = text.find(' ');
        c.centred = blank != std::string::npos && ReadDegrees(text.substr(0, blank), true, c.centre.lat) &&
                    ReadDegrees(text.substr(blank + 1), false, c.centre.lon);
        return c.centred;
    };
    auto span = [&c](const char* word) { return (c.span = SpanOf(word)) > 0; };
    CommandWords::Words words = CommandWords::Read(
        argc, argv, {},
        {{"--palette", CommandWords::Joined::AfterEquals, palette, "--palette needs a file"},
         {"--width", CommandWords::Joined::AfterEquals, width, "--width needs a number from 400 to 20000"},
         {"--fit", CommandWords::Joined::AfterEquals, fit, "--fit needs placed or all"},
         {"--center", CommandWords::Joined::AfterEquals, centre,
          "--center needs a latitude and a longitude (47.6 -122.33, or 47d36mN 122d20mW)"},
         {"--span", CommandWords::Joined::AfterEquals, span, "--span needs a width in km, above 0 up to 40000"},
         CommandWords::ColourOption(c.colour)});
    c.help = words.help;
    c.version = words.version;
    if (words.unknown) return std::string("unknown option ") + words.unknown;
    if (words.needs) return words.needs;
    const std::vector<const char*>& names = words.names;
    if (names.size() != 2) return "it takes a scenery file and an output file";
    c.input = names[0];
    c.output = names[1];
    c.html = EndsWith(c.output, ".html");
    c.geojson = EndsWith(c.output, ".geojson") || EndsWith(c.output, ".json");
    if (!c.html && !c.geojson && !EndsWith(c.output, ".svg"))
        return "the output's name must end in .svg, .html, .geojson or .json: " + c.output;
    if (c.centred != (c.span > 0)) return "--center and --span go together";
    return "";
}

// Reads a whole open file of at most `limit` bytes; false with the message.
bool ReadInput(const std::string& name, const Input& input, uint64_t limit, std::vector<uint8_t>& bytes) {
    auto size = static_cast<uint64_t>(input.info.st_size);
    if (size > limit) {
        Tell(name + " is too large: " + std::to_string(size) + " bytes");
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(input.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Tell(name + (n < 0 ? " cannot be read: " + std::string(std::strerror(errno)) : " became shorter while read"));
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// The file's name as the map shows it: its last part, UTF-8 as it is, other
// bytes read as Latin-1.
std::string ShownName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (size_t i = 0; i < name.size();) {
        auto c = static_cast<unsigned char>(name[i]);
        size_t length = Utf8Length(name, i);
        if (length == 0 || c < 0x20 || c == 0x7F) return ShownText(name);
        i += length;
    }
    return name;
}

// Reports the damage and what the map had to leave out; false when there was any.
bool ReportFindings(const std::string& input, const Findings& f) {
    const reader::Note& damage = f.damage.first;
    if (f.damage.found) Tell(input + ": damaged at " + reader::OffsetText(damage.offset) + ": " + damage.text);
    if (f.unreadable > 0)
        Tell(input + ": bytes that no record explains at " + Counted(f.unreadable, "place") + ", the first at " +
             reader::OffsetText(f.firstUnreadable) + "; the map leaves them out");
    if (f.unplaced > 0)
        Tell(input + ": " + Counted(f.unplaced, "record") + " with a latitude beyond 90 degrees, the first at " +
             reader::OffsetText(f.firstUnplaced) + "; the map leaves " + (f.unplaced == 1 ? "it" : "them") + " out");
    if (f.cutLists > 0) Tell(input + ": range lists beyond " + std::to_string(MaxListEntries) + " entries are cut");
    return !f.damage.found && f.unreadable == 0 && f.unplaced == 0 && f.cutLists == 0;
}

// Writes the map into a temporary file and puts it in the target's place.
int WriteTarget(const Command& c, const Image& image, const MapOptions& options) {
    SafeFiles::PendingFile pending;
    if (!SafeFiles::Create(c.output.c_str(), "wb", pending)) {
        Tell(c.output + " cannot be created: " + std::strerror(errno));
        return 1;
    }
    Writer out(pending.file);
    Findings findings = options.geojson ? WriteGeoJson(image, options, out)
                        : options.html  ? WritePage(image, options, out)
                                        : WriteMap(image, options, out);
    if (!out.Finish()) {
        SafeFiles::Abandon(pending);
        Tell(c.output + " cannot be written; it is left as it was");
        return 1;
    }
    if (!SafeFiles::Commit(pending)) {
        Tell(c.output + " cannot be written; it is left as it was");
        return 1;
    }
    return ReportFindings(c.input, findings) ? 0 : 1;
}

// Checks and reads the files, then writes the map.
int Run(const Command& c) {
    Input scenery, palette;
    if (!OpenInput(c.input, scenery)) return 1;
    if (!c.palette.empty() && !OpenInput(c.palette, palette)) return 1;
    for (const Input* input : {&scenery, &palette}) {
        if (!IsInput(c.output, *input)) continue;
        Tell(c.output + " is " + (input == &scenery ? c.input : c.palette) + " itself; nothing is written");
        return 1;
    }
    MapOptions options;
    options.name = ShownName(c.input);
    options.html = c.html;
    options.geojson = c.geojson;
    options.width = c.width;
    options.fit = c.centred ? Fit::Centre : c.fit;
    options.centre = c.centre;
    options.span = c.span * 1000;
    if (palette.fd >= 0) {
        std::vector<uint8_t> bytes;
        if (!ReadInput(c.palette, palette, PaletteSize + 1, bytes)) return 1;
        if (bytes.size() != PaletteSize) {
            Tell(c.palette + " is not a raw palette: " + std::to_string(bytes.size()) + " bytes, not 768");
            return 1;
        }
        std::memcpy(options.palette, bytes.data(), PaletteSize);
        options.hasPalette = true;
    }
    std::vector<uint8_t> bytes;
    if (!ReadInput(c.input, scenery, MaxSceneryFile, bytes)) return 1;
    Image image(std::move(bytes));
    return WriteTarget(c, image, options);
}

}  // namespace

// The program: help, version, or the map. No input ends it by an exception:
// memory that runs out is reported.
int RunVistacMap(int argc, const char* const* argv) {
    Command c;
    std::string problem = ParseCommand(argc, argv, c);
    ProgramLines::Start("vistacmap", c.colour);
    return ProgramLines::RunCommandLine(c.help, c.version, problem, UsageText, HelpText, c.input, [&c] { return Run(c); });
}

}  // namespace vmap
