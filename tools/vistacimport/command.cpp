// The command line of vistacimport: reads the selection, the runway file
// and the airport file, places the selected runways and writes the source
// through a temporary file that takes the target's place only once every
// byte has landed. Notes and messages go to standard error; the exit status
// is 0 when the source was written (notes are no errors), 1 otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_text.h"
#include "program_lines.h"
#include "safe_files.h"
#include "vistacimport.h"

namespace vimport {

namespace {

constexpr int MaxRangeKm = 250;         // leaves room for the airport's own extent

const char UsageText[] =
    "Usage: vistacimport <runways.csv> [--airports <airports.csv>] <selection...> [--] <out.vsc>\n";

const char HelpText[] =
    "\n"
    "Turns runways of the public airport database's runway file (CSV) into a\n"
    "scenery source: each runway at the great-circle midpoint of its ends with\n"
    "its true bearing, size, designator, surface and lights; each airport\n"
    "behind a far jump at its centre, in latitude bands of one degree; with the\n"
    "airport file, the airports' names as areas. A row that is not imported as\n"
    "it stands gets a note on standard error with its line and the reason.\n"
    "\n"
    "Selection (at least one; choices of one kind add up, kinds narrow):\n"
    "  --ident <ID>[,<ID>...]    airports by ident (may be repeated)\n"
    "  --prefix <P>[,<P>...]     airports whose ident begins with P\n"
    "  --bbox <west> <south> <east> <north>\n"
    "                            runways whose midpoint lies in the box, in\n"
    "                            decimal degrees; west greater than east\n"
    "                            crosses the 180th meridian\n"
    "  --country <XX>[,...]      airports of a country (needs --airports)\n"
    "  --region <XX-YY>[,...]    airports of a region (needs --airports)\n"
    "\n"
    "Options:\n"
    "  --airports <file>         the airport file: names, reference points,\n"
    "                            elevations, countries and regions\n"
    "  --include-closed          imports closed runways too\n"
    "  --approximate             places runways without end coordinates at the\n"
    "                            airport's reference point (needs --airports)\n"
    "  --range <km>              added to each airport's extent for its far\n"
    "                            jump (1 to 250; 25)\n"
    "  -q, --quiet               prints only the summary line\n"
    "  --color=WHEN              colours the program's errors on standard error:\n"
    "                            auto (on a terminal, unless NO_COLOR is set or\n"
    "                            TERM is dumb), always, never\n"
    "  -h, --help                shows this text\n"
    "  --version                 shows the version\n"
    "  --                        ends the options\n"
    "\n"
    "The exit status is 0 when the source was written, 1 when it was not: a\n"
    "file that is not the expected CSV, a selection that matches nothing or\n"
    "nothing placeable, or a file that cannot be read or written.\n";

// The command line, read.
struct Command {
    std::string runways, airports, output;
    Selection selection;
    PlaceOptions place;
    int rangeKm = 25;
    bool quiet = false, help = false, version = false;
    ConsoleText::Colour colour = ConsoleText::Colour::Auto;
    std::string words;                  // the arguments, for the source's head
};

using ProgramLines::Input;
using ProgramLines::IsInput;
using ProgramLines::Tell;

// Tells why the run fails; its exit status.
int Fail(const std::string& text) {
    Tell(text);
    return 1;
}

// Adds each comma-separated choice of `value`, upper case; false when one is empty.
bool AddChoices(const char* value, std::vector<std::string>& choices) {
    std::string_view rest(value);
    for (;;) {
        size_t comma = rest.find(',');
        std::string_view choice = rest.substr(0, comma);
        if (choice.empty()) return false;
        choices.push_back(UpperCase(choice));
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 1);
    }
}

// The four numbers of a box, one word at a time.
struct BoxWords {
    double values[4] = {};
    int count = 0;
    bool valid = true;
};

// Takes one word of --bbox; on the fourth, checks the box and adds it.
bool TakeBoxWord(const char* word, BoxWords& words, Selection& s) {
    double value = 0;
    int at = words.count++ % 4;
    if (at == 0) words.valid = true;
    if (!NumberOf(word, value)) words.valid = false;
    words.values[at] = value;
    if (at < 3) return words.valid;
    Box box{words.values[0], words.values[1], words.values[2], words.values[3]};
    bool inRange = std::fabs(box.west) <= 180 && std::fabs(box.east) <= 180 && box.south >= -90 && box.north <= 90 &&
                   box.south <= box.north;
    if (!words.valid || !inRange) return false;
    s.boxes.push_back(box);
    return true;
}

// Reads the command line; "" or what is wrong with it.
std::string ParseCommand(int argc, const char* const* argv, Command& c) {
    BoxWords box;
    auto file = [](std::string& into) {
        return [&into](const char* value) { return *(into = value).c_str() != '\0'; };
    };
    auto choices = [](std::vector<std::string>& into) { return [&into](const char* v) { return AddChoices(v, into); }; };
    auto range = [&c](const char* value) {
        auto [end, error] = std::from_chars(value, value + std::strlen(value), c.rangeKm);
        return error == std::errc() && *end == '\0' && c.rangeKm >= 1 && c.rangeKm <= MaxRangeKm;
    };
    using CommandWords::Joined;
    CommandWords::Words words = CommandWords::Read(
        argc, argv,
        {{"-q", &c.quiet}, {"--quiet", &c.quiet}, {"--include-closed", &c.place.includeClosed},
         {"--approximate", &c.place.approximate}},
        {{"--airports", Joined::AfterEquals, file(c.airports), "--airports needs a file"},
         {"--ident", Joined::AfterEquals, choices(c.selection.idents), "--ident needs an airport ident"},
         {"--prefix", Joined::AfterEquals, choices(c.selection.prefixes), "--prefix needs the beginning of an ident"},
         {"--country", Joined::AfterEquals, choices(c.selection.countries), "--country needs a country code (DE)"},
         {"--region", Joined::AfterEquals, choices(c.selection.regions), "--region needs a region code (DE-HE)"},
         {"--range", Joined::AfterEquals, range, "--range needs a number of km from 1 to 250"},
         CommandWords::ColourOption(c.colour),
         {"--bbox", Joined::AfterEquals, [&](const char* w) { return TakeBoxWord(w, box, c.selection); },
          "--bbox needs <west> <south> <east> <north> in decimal degrees, south not north of north", 4}});
    c.help = words.help;
    c.version = words.version;
    for (int i = 1; i < argc; ++i) {         // the two files by their names alone
        bool file = std::find(words.names.begin(), words.names.end(), argv[i]) != words.names.end();
        if (i > 1) c.words += ' ';
        c.words += file ? std::string(argv[i]).substr(SafeFiles::FolderOf(argv[i]).size()) : argv[i];
    }
    if (words.unknown) return std::string("unknown option ") + words.unknown;
    if (words.needs) return words.needs;
    if (words.names.size() != 2) return "it takes a runway file and an output file";
    c.runways = words.names[0];
    c.output = words.names[1];
    if (c.selection.Empty()) return "it needs a selection: --ident, --prefix, --bbox, --country or --region";
    if (c.selection.NeedsAirports() && c.airports.empty()) return "--country and --region need --airports";
    if (c.place.approximate && c.airports.empty()) return "--approximate needs --airports";
    return "";
}

// What reading the runway file found.
struct Reading {
    std::vector<Placed> runways;
    Counts counts;
    std::vector<bool> identMatched;
};

// Reads the runway file and places each selected row; "" or what is wrong.
std::string ReadRunways(std::FILE* file, const Command& c, Notes& notes, Reading& r) {
    CsvReader csv(file);
    Record record;
    if (!csv.Next(record)) return csv.Failed() ? "cannot be read" : "is empty: no header line";
    ColumnMap map;
    std::string missing = MapColumns(record, RunwayColumnNames, RunwayColumns, map);
    if (!missing.empty()) return "is not the runway file: it has no column " + missing;
    const Selection& s = c.selection;
    r.identMatched.assign(s.idents.size(), false);
    Placed placed;
    while (csv.Next(record)) {
        if (record.fields.size() == 1 && record.fields[0].empty() && !record.unterminated) continue;  // a blank line
        ++r.counts.rows;
        std::string_view ident = FieldOf(record, map, RAirportIdent);
        const AirportInfo* airport = c.place.airports ? c.place.airports->Find(ident) : nullptr;
        if (!AirportSelected(s, ident, airport)) continue;
        RowEnds ends = EndsOf(record, map);
        LatLon point{};
        if (!s.boxes.empty() && !PointSelected(s, RowPoint(ends, airport, point) ? &point : nullptr)) continue;
        ++r.counts.selected;
        for (size_t i = 0; i < s.idents.size(); ++i)
            if (UpperCase(ident) == s.idents[i]) r.identMatched[i] = true;
        if (PlaceRunway(record, map, ends, c.place, notes, r.counts, placed)) r.runways.push_back(placed);
    }
    return csv.Failed() ? "cannot be read" : "";
}

// The summary line: what was written, and how many rows were not imported
// as they stand.
std::string Summary(const Command& c, const Reading& r, size_t airports) {
    return std::to_string(r.runways.size()) + " runways at " + std::to_string(airports) + " airports written to " +
           c.output + " (" + std::to_string(r.counts.rows) + " rows read, " + std::to_string(r.counts.selected) +
           " selected, " + std::to_string(r.counts.skipped) + " skipped, " + std::to_string(r.counts.noted) +
           " placed with a note" + (c.quiet ? ")" : "; the notes above say what and why)");
}

// Writes the source through a temporary file; false with the message.
bool WriteTarget(const Command& c, const Reading& r, const std::vector<AirportGroup>& groups,
                 const SourceOptions& options, Notes& notes) {
    SafeFiles::PendingFile pending;
    if (!SafeFiles::Create(c.output.c_str(), "wb", pending)) {
        Tell(c.output + " cannot be created: " + std::strerror(errno));
        return false;
    }
    if (!WriteSource(pending.file, r.runways, groups, options, notes)) {
        SafeFiles::Abandon(pending);
        Tell(c.output + " cannot be written; it is left as it was");
        return false;
    }
    if (!SafeFiles::Commit(pending)) {
        Tell(c.output + " cannot be written; it is left as it was");
        return false;
    }
    return true;
}

// Checks and reads the files, then writes the source.
int Run(const Command& c) {
    Input runways, airportFile;
    if (!ProgramLines::OpenStream(c.runways, runways)) return 1;
    if (!c.airports.empty() && !ProgramLines::OpenStream(c.airports, airportFile)) return 1;
    for (const Input* input : {&runways, &airportFile}) {
        if (!IsInput(c.output, *input)) continue;
        Tell(c.output + " is " + (input == &runways ? c.runways : c.airports) + " itself; nothing is written");
        return 1;
    }
    AirportTable airports;
    Command command = c;
    if (airportFile.file) {
        std::string problem = ReadAirports(airportFile.file, airports);
        if (!problem.empty()) return Fail(c.airports + " " + problem);
        command.place.airports = &airports;
    }
    Notes notes(c.runways, c.quiet, stderr);
    Reading reading;
    std::string problem = ReadRunways(runways.file, command, notes, reading);
    if (!problem.empty()) return Fail(c.runways + " " + problem);
    for (size_t i = 0; i < c.selection.idents.size(); ++i)
        if (!reading.identMatched[i]) notes.Say("no row of " + c.runways + " is airport " + c.selection.idents[i]);
    if (reading.counts.selected == 0) return Fail("the selection matches no row of " + c.runways + "; nothing is written");
    DropDuplicates(reading.runways, notes, reading.counts);
    if (reading.runways.empty())
        return Fail("no runway of the selection can be placed (" + std::to_string(reading.counts.skipped) +
                    " rows skipped); nothing is written");
    SourceOptions options;
    options.csvName = c.runways.substr(SafeFiles::FolderOf(c.runways).size());
    options.rangeKm = c.rangeKm;
    options.airports = command.place.airports;
    options.commandLine = c.words;
    std::vector<AirportGroup> groups = GroupAirports(reading.runways, options, notes);
    if (!WriteTarget(c, reading, groups, options, notes)) return 1;
    Tell(Summary(c, reading, groups.size()), ConsoleText::Tone::Plain);
    return 0;
}

}  // namespace

// The program: help, version, or the import. No input ends it by an
// exception: memory that runs out is reported.
int RunVistacImport(int argc, const char* const* argv) {
    Command c;
    std::string problem = ParseCommand(argc, argv, c);
    ProgramLines::Start("vistacimport", c.colour);
    return ProgramLines::RunCommandLine(c.help, c.version, problem, UsageText, HelpText, c.runways,
                                        [&c] { return Run(c); });
}

}  // namespace vimport
