// VISTACIMPORT: hand-made rows of the runway file with every quirk the
// database has, each with its exact notes and the source lines it gives;
// the selection rules; a whole source written and compiled cleanly; and
// over the shared copy of the database, every placed runway read back from
// the compiled file, the world's source compiled, read back byte for byte
// and mapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "records.h"
#include "scenery_reader.h"

namespace fs = std::filesystem;

namespace {

const std::string Header =
    "\"id\",\"airport_ref\",\"airport_ident\",\"length_ft\",\"width_ft\",\"surface\",\"lighted\",\"closed\","
    "\"le_ident\",\"le_latitude_deg\",\"le_longitude_deg\",\"le_elevation_ft\",\"le_heading_degT\","
    "\"le_displaced_threshold_ft\",\"he_ident\",\"he_latitude_deg\",\"he_longitude_deg\",\"he_elevation_ft\","
    "\"he_heading_degT\",\"he_displaced_threshold_ft\"\n";

// Eighteen columns. The airport rows in the tests fill the first ones and close with a run of
// commas, so each row still has all eighteen fields.
const std::string AirportHeader =
    "\"id\",\"ident\",\"type\",\"name\",\"latitude_deg\",\"longitude_deg\",\"elevation_ft\",\"continent\","
    "\"iso_country\",\"iso_region\",\"municipality\",\"scheduled_service\",\"gps_code\",\"iata_code\","
    "\"local_code\",\"home_link\",\"wikipedia_link\",\"keywords\"\n";

// A row of the runway file; the defaults are a lit asphalt runway 09/27 of
// 6200 ft whose ends lie 6220 ft apart.
struct Row {
    // Every field is text, so a test can leave one empty or put something malformed in it. With
    // both ends at latitude 47, 0.025 degree of longitude is 0.025 * cos 47, about 0.01705 degree
    // of arc or 1896 m, which gives the 6220 ft between the ends.
    std::string airport = "TEST", length = "6200", width = "150", surface = "ASP", lighted = "1", closed = "0";
    std::string le = "09", leLat = "47.0", leLon = "8.0", leElevation = "1000", leHeading = "", leDisplaced = "";
    std::string he = "27", heLat = "47.0", heLon = "8.025", heElevation = "1010", heHeading = "", heDisplaced = "";

    // Writes the fields in the order of Header, and the two must change together. The airport and
    // both designators get their quotes here. The other fields go out bare, so a test that needs
    // quotes, commas or line breaks in a surface or a latitude brings the quotes itself. The id is
    // 1 in each row, so rows differ by their other fields.
    std::string Csv() const {
        return "1,1,\"" + airport + "\"," + length + "," + width + "," + surface + "," + lighted + "," + closed + ",\"" +
               le + "\"," + leLat + "," + leLon + "," + leElevation + "," + leHeading + "," + leDisplaced + ",\"" + he +
               "\"," + heLat + "," + heLon + "," + heElevation + "," + heHeading + "," + heDisplaced + "\n";
    }
};

// What one import left behind.
struct Import {
    // The exit status of the importer, 0 when a source was written and 1 when the input, the
    // selection or the command line gave none.
    int status = 0;
    // Standard error alone, with the notes first and the summary or error line behind them. The
    // tests compare it as exact text.
    std::string err;
    std::string source;                 // "" when none was written
    // The folder stays in the result so that a test can compile the source in it or list which
    // files are there.
    std::string folder;
};

// Runs vistacimport in a fresh folder on `runways` (written as runways.csv)
// and optionally `airports` (airports.csv), with `arguments` between the
// inputs and the output, out.vsc.
Import RunImport(const std::string& runways, const std::string& arguments, const std::string& airports = "") {
    Import run;
    // A folder of its own for each run keeps an out.vsc of an earlier case from being taken for
    // the result of this one.
    run.folder = FreshFolder("import");
    WriteText(run.folder + "/runways.csv", runways);
    // The file is left out when there is no text for it, so a test that lists the folder finds
    // runways.csv alone.
    if (!airports.empty()) WriteText(run.folder + "/airports.csv", airports);
    // The program runs inside the folder with bare file names, so the notes read "runways.csv:2:"
    // whatever the folder is called. The arguments go into the shell line unquoted and are split
    // at their spaces, which lets one string carry several options.
    SplitRun split = RunSplit("cd " + Quote(run.folder) + " && " + Quote(ProgramPath("vistacimport")) +
                              " runways.csv " + arguments + " out.vsc");
    run.status = split.status;
    run.err = split.err;
    // A missing output is a valid outcome here and leaves source empty. The tests for refused
    // input rely on that.
    if (fs::exists(run.folder + "/out.vsc")) run.source = Text(ReadFile(run.folder + "/out.vsc"));
    return run;
}

// The lines of a source from the first that begins with `from` up to the
// next "/" line, joined.
std::string RunwayLines(const std::string& source, const std::string& from = "Runway ") {
    // The leading line break ties the search to the start of a line, so "Runway " inside a comment
    // does not match. It also means a match on the very first line of the text is not found.
    size_t at = source.find("\n" + from);
    if (at == std::string::npos) return "";
    size_t end = source.find("\n/\n", at);
    // The result starts behind the line break that was searched for and takes in the closing "/"
    // line with its own break, three characters from end. Without a closing line it runs to the
    // end of the text.
    return source.substr(at + 1, end == std::string::npos ? std::string::npos : end + 3 - at - 1);
}

// The summary line of a run that wrote `runways` runways at `airports` airports.
std::string Summary(int runways, int airports, int rows, int selected, int skipped, int noted) {
    // The counts are separate because they need not agree: a selected row may be skipped, and a
    // placed one may carry a note. The text must match the program's letter for letter, plural
    // forms included.
    return "vistacimport: " + std::to_string(runways) + " runways at " + std::to_string(airports) +
           " airports written to out.vsc (" + std::to_string(rows) + " rows read, " + std::to_string(selected) +
           " selected, " + std::to_string(skipped) + " skipped, " + std::to_string(noted) +
           " placed with a note; the notes above say what and why)\n";
}

// Compiles a source with -W in its folder; the console.
ProgramRun CompileWarned(const std::string& folder, const std::string& source, const std::string& target) {
    // Both output streams are read as one text, so a warning shows up whichever stream it goes to.
    // A test for a clean compile can then compare the whole output with the single stop line.
    return RunMerged("cd " + Quote(folder) + " && " + Quote(ProgramPath("vistac")) + " -W -q " + Quote(source) + " " +
                     Quote(target));
}

}  // namespace

// ---- The rows of the runway file ------------------------------------------------

TEST(ImportRows, EachQuirkGetsItsNoteAndItsLines) {
    struct Case {
        const char* name;
        std::string rows;               // behind the header
        std::string notes;              // every line but the summary
        std::string lines;              // the first runway's lines; "" when none is written
    };
    // Builds one row from the defaults with a small change applied, so each case shows just the
    // field it is about. The parameter is auto because each lambda passed in has its own type.
    auto row = [](auto change) {
        Row r;
        change(r);
        return r.Csv();
    };
    // The first line of the default runway. The altitude 1005 is the mean of 1000 and 1010, and
    // the longitude is halfway between 8.0 and 8.025. The latitude is 0.0000007 degree above 47
    // because the great circle between two points of equal latitude bulges toward the pole.
    const std::string lit = "Runway 47.0000007dN 8.0125000dE 1005f 90.00   ; 09/27, line 2\n";
    const Case cases[] = {
        {"a row as it should be", Row{}.Csv(), "",
         lit + "  Length 6200\n  Width 150\n  ID 09\n  Surface Asphalt\n  EdgeLight On\n  ThresholdLights Near On\n"
               "  ThresholdLights Far On\n/\n"},
        {"quoted fields, doubled quotes and a comma inside quotes",
         row([](Row& r) { r.surface = "\"\"\"Turf\"\", mown\""; }), "",
         lit + "  Length 6200\n  Width 150\n  ID 09\n  Surface Grass\n"},
        {"a line break inside quotes moves the next record's line",
         row([](Row& r) { r.surface = "\"Turf\r\nwet\""; }) + row([](Row& r) { r.closed = "1"; }),
         "runways.csv:4: TEST 09/27: skipped: closed (--include-closed takes it)\n",
         lit},
        {"missing fields", "1,1,\"TEST\",6200,150,\"ASP\",1,0,\"09\",47.0\n",
         "runways.csv:2: TEST 09: the row has 10 of the header's 20 fields; the missing ones are taken as empty\n"
         "runways.csv:2: TEST 09: skipped: no end coordinates\n",
         ""},
        {"a quote that never closes", Row{}.Csv() + "1,1,\"TEST\",\"6200\n",
         "runways.csv:3: TEST: the row has 4 of the header's 20 fields; the missing ones are taken as empty\n"
         "runways.csv:3: TEST: skipped: the file ends inside a quoted field\n",
         lit},
        {"non-ASCII text", row([](Row& r) { r.surface = "\"Pi\xC3\xA7\x61rra\""; }) +
                               row([](Row& r) { r.surface = "\"Hielo \xC3\xB1\xE2\x80\x93\xE6\x97\xA5\""; r.le = "10"; }),
         "runways.csv:3: TEST 10/27: surface 'Hielo n-?' is not in the spelling table: the record's default "
         "(Asphalt) stays\n",
         lit + "  Length 6200\n  Width 150\n  ID 09\n  Surface Mud\n"},
        {"closed", row([](Row& r) { r.closed = "1"; }),
         "runways.csv:2: TEST 09/27: skipped: closed (--include-closed takes it)\n", ""},
        {"zero length", row([](Row& r) { r.length = "0"; }),
         "runways.csv:2: TEST 09/27: no length: Length 6220 written (the ends' distance)\n",
         lit + "  Length 6220\n"},
        {"a length far off the ends' distance", row([](Row& r) { r.length = "4000"; }),
         "runways.csv:2: TEST 09/27: length 4000 ft is 56 % off the ends' distance: Length 6220 written\n",
         lit + "  Length 6220\n"},
        {"no width", row([](Row& r) { r.width = ""; }),
         "runways.csv:2: TEST 09/27: no width: Width 100 written (the record's default)\n",
         lit + "  Length 6200\n  Width 100\n"},
        {"one end only", row([](Row& r) { r.heLat = r.heLon = ""; }),
         "runways.csv:2: TEST 09/27: skipped: the he end has no coordinates\n", ""},
        {"a coordinate that is no number", row([](Row& r) { r.leLat = "\"47,5\""; }),
         "runways.csv:2: TEST 09/27: le_latitude_deg '47,5' is no latitude\n"
         "runways.csv:2: TEST 09/27: skipped: the le end has no coordinates\n",
         ""},
        {"both ends at one point", row([](Row& r) { r.heLon = r.leLon; }),
         "runways.csv:2: TEST 09/27: skipped: both ends at one point\n", ""},
        {"the table's heading disagreeing", row([](Row& r) { r.leHeading = "97.5"; }),
         "runways.csv:2: TEST 09/27: the table's heading 97.5 is 7.5 degrees from the ends' bearing: 90.00 written\n",
         lit},
        {"a designator far from the bearing", row([](Row& r) { r.le = "18"; r.he = "36"; }),
         "runways.csv:2: TEST 18/36: designator 18 is 90 degrees from the runway's true bearing of 90.0\n",
         "Runway 47.0000007dN 8.0125000dE 1005f 90.00   ; 18/36, line 2\n  Length 6200\n  Width 150\n  ID 18\n"},
        {"negative elevation", row([](Row& r) { r.leElevation = "-12"; r.heElevation = "-8"; }),
         "runways.csv:2: TEST 09/27: elevation -10 ft is below sea level: altitude 0 written (the altitude has no "
         "sign)\n",
         "Runway 47.0000007dN 8.0125000dE 0f 90.00   ; 09/27, line 2\n"},
        {"no elevation", row([](Row& r) { r.leElevation = r.heElevation = ""; }),
         "runways.csv:2: TEST 09/27: no elevation: altitude 0 written\n",
         "Runway 47.0000007dN 8.0125000dE 0f 90.00   ; 09/27, line 2\n"},
        {"a helipad", row([](Row& r) { r.le = "H1"; r.he = ""; }), "runways.csv:2: TEST H1: skipped: a helipad\n", ""},
        {"a water runway", row([](Row& r) { r.surface = "WATER"; }),
         "runways.csv:2: TEST 09/27: skipped: a water runway (surface 'WATER')\n", ""},
        {"a designator that is no number", row([](Row& r) { r.le = "E"; r.he = "W"; }),
         "runways.csv:2: TEST E/W: designator 'E' is no number: ID 0\n",
         "Runway 47.0000007dN 8.0125000dE 1005f 90.00   ; E/W, line 2\n  Length 6200\n  Width 150\n  Surface Asphalt\n"},
        {"a designator with a letter the field has not", row([](Row& r) { r.le = "09T"; r.he = "27T"; }),
         "runways.csv:2: TEST 09T/27T: designator 09T: ID 09 (a side letter is L, R or C)\n",
         "Runway 47.0000007dN 8.0125000dE 1005f 90.00   ; 09T/27T, line 2\n  Length 6200\n  Width 150\n  ID 09\n"},
        {"a side letter", row([](Row& r) { r.le = "09L"; r.he = "27R"; }), "",
         "Runway 47.0000007dN 8.0125000dE 1005f 90.00   ; 09L/27R, line 2\n  Length 6200\n  Width 150\n  ID 09L\n"},
        {"displaced thresholds", row([](Row& r) { r.leDisplaced = "500"; r.heDisplaced = "7000"; }),
         "runways.csv:2: TEST 09/27: displaced threshold of 7000 ft at the he end is not shorter than the runway: "
         "left out\n",
         lit + "  Length 6200\n  Width 150\n  ID 09\n  Surface Asphalt\n  DisplacedThreshold Near 500\n  EdgeLight On\n"},
        {"unlit", row([](Row& r) { r.lighted = "0"; }), "",
         lit + "  Length 6200\n  Width 150\n  ID 09\n  Surface Asphalt\n  EdgeLight Off\n  ThresholdLights Near Off\n"
               "  ThresholdLights Far Off\n  ApproachLights Near none\n  ApproachLights Far none\n  Strobes Near 0\n"
               "  Strobes Far 0\n/\n"},
        {"an unknown surface", row([](Row& r) { r.surface = "Blue Ice"; }),
         "runways.csv:2: TEST 09/27: surface 'Blue Ice' is not in the spelling table: the record's default (Asphalt) "
         "stays\n",
         lit + "  Length 6200\n  Width 150\n  ID 09\n  EdgeLight On\n"},
        {"the same runway twice", Row{}.Csv() + row([](Row& r) { r.length = "6210"; }),
         "runways.csv:3: TEST 09/27: skipped: the same runway as line 2\n", lit + "  Length 6200\n"},
        {"blank lines and CR LF line ends", "\r\n" + Row{}.Csv().insert(Row{}.Csv().size() - 1, "\r") + "\n", "",
         "Runway 47.0000007dN 8.0125000dE 1005f 90.00   ; 09/27, line 3\n  Length 6200\n  Width 150\n  ID 09\n"
         "  Surface Asphalt\n  EdgeLight On\n"},
    };
    for (const Case& c : cases) {
        // Each case runs with the same selection, so a row has to keep TEST in its third field to
        // be looked at, even the rows that are cut short.
        Import run = RunImport(Header + c.rows, "--ident TEST");
        // Cuts off the last line that begins with the program's name, which is the summary after a
        // success and the error after a failure. The notes begin with the file name instead, so
        // the last such prefix marks where they end.
        std::string notes = run.err.substr(0, run.err.rfind("vistacimport: "));
        EXPECT_EQ(notes, c.notes) << c.name;
        // No expected lines means no row could be placed. The program must then fail and leave no
        // source, and there is nothing further to compare.
        if (c.lines.empty()) {
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_EQ(run.source, "") << c.name;
            continue;
        }
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
        // Compares only as much as the case spells out. A case can stop right after the line it is
        // about, while one that goes on to the "/" line pins the whole runway.
        EXPECT_EQ(RunwayLines(run.source).substr(0, c.lines.size()), c.lines) << c.name << "\n" << run.source;
    }
}

TEST(ImportRows, FilesThatAreNotTheRunwayFileAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        std::string err;
    };
    // In the case with other columns, id and airport_ref are not among the columns reported as
    // missing although airport_ref is absent, so the importer does without it. In the last case
    // the file is well formed and selected, but its one row is a helipad, so its note comes before
    // the final error.
    const Case cases[] = {
        {"an empty file", "", "vistacimport: runways.csv is empty: no header line\n"},
        {"the header only", Header, "vistacimport: no row of runways.csv is airport TEST\n"
                                    "vistacimport: the selection matches no row of runways.csv; nothing is written\n"},
        {"other columns", "\"id\",\"ident\",\"le_ident\"\n1,\"TEST\",\"09\"\n",
         "vistacimport: runways.csv is not the runway file: it has no column airport_ident, length_ft, width_ft, "
         "surface, lighted, closed, le_latitude_deg, le_longitude_deg, le_elevation_ft, le_heading_degT, "
         "le_displaced_threshold_ft, he_ident, he_latitude_deg, he_longitude_deg, he_elevation_ft, he_heading_degT, "
         "he_displaced_threshold_ft\n"},
        {"nothing placeable", Header + Row{.le = "H1"}.Csv(),
         "runways.csv:2: TEST H1/27: skipped: a helipad\n"
         "vistacimport: no runway of the selection can be placed (1 rows skipped); nothing is written\n"},
    };
    for (const Case& c : cases) {
        Import run = RunImport(c.text, "--ident TEST");
        EXPECT_EQ(run.status, 1) << c.name;
        // The whole of standard error is compared here, so an extra note or a changed order of the
        // lines fails the case.
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(run.source, "") << c.name;
        // The folder may hold nothing but the input, which also rules out a temporary file left
        // over from a refused import.
        EXPECT_EQ(FolderNames(run.folder), std::vector<std::string>({"runways.csv"})) << c.name;
    }
}

// The 40 spellings most common among the placed runways of the database,
// and the surface each gives.
TEST(ImportRows, TheCommonSurfaceSpellingsGiveTheirSurfaces) {
    // A null second value means that no Surface line may be written, so the record keeps its
    // default. Where a spelling names two materials the first one decides: ASPH-TURF gives Asphalt
    // and Turf/Dirt gives Grass. Upper and lower case give the same surface.
    const std::pair<const char*, const char*> spellings[] = {
        {"ASP", "Asphalt"}, {"CON", "Concrete"}, {"GRS", "Grass"}, {"ASPH-G", "Asphalt"}, {"ASPH", "Asphalt"},
        {"PEM", "Asphalt"}, {"TURF-G", "Grass"}, {"GRE", "Mud"}, {"GVL", "Mud"}, {"Turf", "Grass"},
        {"TURF-F", "Grass"}, {"ASPH-F", "Asphalt"}, {"GRASS", "Grass"}, {"TURF", "Grass"}, {"grass", "Grass"},
        {"ASPH-P", "Asphalt"}, {"Asphalt", "Asphalt"}, {"BIT", "Asphalt"}, {"CONC", "Concrete"}, {"GRVL-G", "Mud"},
        {"Dirt", "Mud"}, {"Grass", "Grass"}, {"", nullptr}, {"ASPHALT", "Asphalt"}, {"ASPH-E", "Asphalt"},
        {"asphalt", "Asphalt"}, {"CONC-G", "Concrete"}, {"concrete", "Concrete"}, {"COP", nullptr}, {"PER", nullptr},
        {"TURF-P", "Grass"}, {"UNK", nullptr}, {"GRAVEL-G", "Mud"}, {"GRVL", "Mud"}, {"GRVL-F", "Mud"},
        {"Concrete", "Concrete"}, {"ASPH-TURF", "Asphalt"}, {"COM", nullptr}, {"CLA", "Mud"}, {"Turf/Dirt", "Grass"},
        {"Turf/Grass", "Grass"}, {"SAN", "Mud"}, {"GRAVEL", "Mud"}, {"MAC", "Asphalt"},
    };
    std::string rows;
    for (size_t i = 0; i < std::size(spellings); ++i) {
        Row r;
        // All the rows share one position, so each spelling gets an airport of its own, T0, T1 and
        // so on. Under a single airport the later rows would be skipped as the same runway as the
        // first.
        r.airport = "T" + std::to_string(i);
        // The quotes let the empty spelling through as an empty quoted field and keep the others
        // intact whatever characters they have.
        r.surface = std::string("\"") + spellings[i].first + "\"";
        rows += r.Csv();
    }
    Import run = RunImport(Header + rows, "--prefix T");
    ASSERT_EQ(run.status, 0) << run.err;
    for (size_t i = 0; i < std::size(spellings); ++i) {
        // The search starts at the comment that names the airport. The colon in the pattern keeps
        // T1 from matching T10. RunwayLines then stops at the closing "/" line, so a surface
        // missing here cannot be mistaken for that of the next airport.
        std::string lines = RunwayLines(run.source.substr(run.source.find("; T" + std::to_string(i) + ":")));
        std::string expected = spellings[i].second ? std::string("  Surface ") + spellings[i].second + "\n" : "";
        size_t at = lines.find("  Surface ");
        // Takes the Surface line with its line break, or an empty string if there is none. An
        // unexpected Surface line for a spelling outside the table therefore fails just as a
        // missing one does.
        EXPECT_EQ(at == std::string::npos ? "" : lines.substr(at, lines.find('\n', at) + 1 - at), expected)
            << spellings[i].first;
    }
}

// ---- The selection ----------------------------------------------------------------

TEST(ImportSelection, KindsNarrowAndChoicesOfOneKindAddUp) {
    // Makes an east-west runway that starts at the given longitude and ends 0.025 degree farther
    // east. Both ends share one latitude, so each airport's place is easy to compare with the
    // boxes below.
    auto at = [](const char* ident, const char* lon, const char* lat = "47.0") {
        Row r;
        r.airport = ident;
        r.leLat = r.heLat = lat;
        r.leLon = lon;
        r.heLon = std::to_string(std::stod(lon) + 0.025);
        return r.Csv();
    };
    // NZAA and NZBB lie close together on either side of the 180th meridian, at 179.97 and
    // -179.99. NZCC at 170 is the control: a box across the meridian must not take it in.
    std::string runways = Header + at("EDDA", "8.0") + at("EDDB", "9.0") + at("LFAA", "2.0") + at("NZAA", "179.97", "-20") +
                          at("NZBB", "-179.99", "-20.1") + at("NZCC", "170.0", "-20");
    // The three airports in the south are left out of this table on purpose of the cases: country
    // and region can match only the three listed, which have DE-HE, DE-BY and FR-IDF as their
    // regions.
    std::string airports = AirportHeader + "1,\"EDDA\",\"x\",\"Alpha\",47,8,100,\"EU\",\"DE\",\"DE-HE\",\"A\",,,,,,,\n"
                                           "2,\"EDDB\",\"x\",\"Bravo\",47,9,100,\"EU\",\"DE\",\"DE-BY\",\"B\",,,,,,,\n"
                                           "3,\"LFAA\",\"x\",\"Charlie\",47,2,100,\"EU\",\"FR\",\"FR-IDF\",\"C\",,,,,,,\n";
    struct Case {
        const char* arguments;
        std::vector<std::string> airports;  // in the order of the source; none: exit 1
    };
    // Two prefixes or two boxes widen the choice, while a prefix and an ident must both hold. So
    // "--prefix ED --ident LFAA" selects nothing, and neither does country DE with region FR-IDF.
    // A box whose west is greater than its east, 179 to -179, runs across the 180th meridian.
    // Idents and regions match in lower case too.
    const Case cases[] = {
        {"--ident EDDA", {"EDDA"}},
        {"--ident edda,LFAA", {"EDDA", "LFAA"}},
        {"--ident EDDA --ident LFAA", {"EDDA", "LFAA"}},
        {"--prefix ED", {"EDDA", "EDDB"}},
        {"--prefix ED --prefix LF", {"EDDA", "EDDB", "LFAA"}},
        {"--prefix ED --ident LFAA", {}},
        {"--prefix ED --ident EDDB", {"EDDB"}},
        {"--bbox 7 46 8.5 48", {"EDDA"}},
        {"--bbox 7 46 8.5 48 --bbox 1 46 3 48", {"EDDA", "LFAA"}},
        {"--bbox 179 -21 -179 -19", {"NZAA", "NZBB"}},
        {"--bbox 179 -21 -179 -19 --prefix NZA", {"NZAA"}},
        {"--airports airports.csv --country DE", {"EDDA", "EDDB"}},
        {"--airports airports.csv --region de-by,FR-IDF", {"EDDB", "LFAA"}},
        {"--airports airports.csv --country DE --region FR-IDF", {}},
        {"--airports airports.csv --country DE --bbox 8.5 46 10 48", {"EDDB"}},
    };
    for (const Case& c : cases) {
        // The airports file is there in every case, but the cases without --airports do not name
        // it to the program.
        Import run = RunImport(runways, c.arguments, airports);
        std::vector<std::string> found;
        // Finds the comment line above each airport's runways. Four capitals and then a space or a
        // colon cover both forms, with a name ("; EDDA Alpha:") and without one ("; NZAA:"). The
        // other comment lines of the source do not fit the pattern.
        static const std::regex comment(R"(\n; ([A-Z]{4})[ :])");
        for (std::sregex_iterator m(run.source.begin(), run.source.end(), comment), end; m != end; ++m)
            found.push_back((*m)[1]);
        EXPECT_EQ(found, c.airports) << c.arguments << "\n" << run.err;
        // An empty selection is a failure and not an empty source, so the expected exit status
        // follows from the expected list.
        EXPECT_EQ(run.status, c.airports.empty() ? 1 : 0) << c.arguments << "\n" << run.err;
    }
}

TEST(ImportSelection, TheCommandLineSaysWhatIsMissing) {
    // The output name is put behind these arguments, so in "--bbox 1 2 3" out.vsc stands where the
    // north value belongs. In "--bbox 1 50 3 40" all four numbers are valid, but the south of 50
    // lies north of 40.
    const std::pair<const char*, const char*> cases[] = {
        {"", "vistacimport: it needs a selection: --ident, --prefix, --bbox, --country or --region\n"},
        {"--country DE", "vistacimport: --country and --region need --airports\n"},
        {"--ident TEST --approximate", "vistacimport: --approximate needs --airports\n"},
        {"--bbox 1 2 3", "vistacimport: --bbox needs <west> <south> <east> <north> in decimal degrees, south not north "
                         "of north\n"},
        {"--bbox 1 50 3 40", "vistacimport: --bbox needs <west> <south> <east> <north> in decimal degrees, south not "
                             "north of north\n"},
        {"--ident TEST --range 0", "vistacimport: --range needs a number of km from 1 to 250\n"},
        {"--ident TEST --frobnicate", "vistacimport: unknown option --frobnicate\n"},
    };
    for (const auto& [arguments, err] : cases) {
        // The runway file is a good one with a placeable row, so whatever error appears comes from
        // the command line alone.
        Import run = RunImport(Header + Row{}.Csv(), arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        // The usage line and the hint follow every one of these errors, so they are added here
        // once and the table keeps just the first line.
        EXPECT_EQ(run.err, std::string(err) +
                               "Usage: vistacimport <runways.csv> [--airports <airports.csv>] <selection...> [--] "
                               "<out.vsc>\nvistacimport: Try 'vistacimport --help' for more.\n")
            << arguments;
    }
    // The runway file is empty here, which would be an error in an import. The zero status shows
    // that --help is answered without a complaint about the input.
    Import help = RunImport("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(RunProgram("vistacimport", "--version").output, std::string("vistacimport ") + VISTAC_VERSION + "\n");
}

// ---- The source -----------------------------------------------------------------

TEST(ImportSource, AWholeSourceWithAreasAndApproximateRunwaysCompilesWithoutAWarning) {
    // With the defaults of Row this is the 09/27 runway of 6200 ft. It shares its airport with the
    // next row, so the two have to come out behind one far jump.
    Row a;                              // lit, at an airport with a name
    a.airport = "EDXA";
    // The ends are 0.02 degree of latitude apart, about 7300 ft, so the length of 7300 agrees with
    // them and needs no note. The first end is the northern one, which gives the bearing 180 that
    // designator 18 asks for.
    Row b;                              // unlit, closed, taken with --include-closed
    b.airport = "EDXA";
    b.le = "18";
    b.he = "36";
    b.leLat = "47.01";
    b.heLat = "46.99";
    b.leLon = b.heLon = "8.0125";
    b.lighted = "0";
    b.closed = "1";
    b.length = "7300";
    b.surface = "Turf";
    // With no coordinates at either end, the designator is all that gives a direction: 05 becomes
    // heading 50. The elevations of the row stay in place.
    Row c;                              // no ends: placed at the reference point
    c.airport = "EDXB";
    c.le = "05";
    c.he = "23";
    c.leLat = c.leLon = c.heLat = c.heLon = "";
    // The names hold a letter outside ASCII, which the source must write as a plain u. The second
    // airport has no municipality, so its description is the region alone.
    std::string airports = AirportHeader +
                           "1,\"EDXA\",\"small_airport\",\"Flugplatz M\xC3\xBChlbach\",47.0,8.0125,1005,\"EU\",\"DE\","
                           "\"DE-BW\",\"M\xC3\xBChlbach\",\"no\",,,,,,\n"
                           "2,\"EDXB\",\"small_airport\",\"Feld B\",47.2,8.3,1200,\"EU\",\"DE\",\"DE-BW\",,,,,,,,\n";
    Import run = RunImport(Header + a.Csv() + b.Csv() + c.Csv(), "--airports airports.csv --prefix EDX --include-closed "
                                                                    "--approximate --range 10", airports);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the runway without ends earns a note. The closed one passes silently because
    // --include-closed asked for it, and it counts as neither skipped nor noted.
    EXPECT_EQ(run.err,
              "runways.csv:4: EDXB 05/23: no end coordinates: placed at the airport's reference point, heading 50 "
              "(magnetic, from the designator)\n" +
                  Summary(3, 2, 3, 3, 0, 1));
    // The bounds add half a runway's length and 0.1 degree to its centre. MaxNorth is 47.2 + 0.1 +
    // 0.0085, the last being half of 6200 ft, and MinNorth is 47 - 0.1 - 0.01 for the 7300 ft
    // runway. The runway at EDXB takes its position from the airport, but its altitude of 1005
    // from the row and not the 1200 of the reference point. The version number stands here as
    // plain text and has to follow the program's.
    EXPECT_EQ(run.source, R"src(; Runways of the public airport database, imported by vistacimport 1.1.0:
;   vistacimport runways.csv --airports airports.csv --prefix EDX --include-closed --approximate --range 10 out.vsc
; 3 runways at 2 airports; the rows it did not import as they stand are named in its notes.

ID 1
; the bounds: the runways with a margin of 0.1 degree
MaxNorth 47.3084975dN
MinNorth 46.8899949dN
MaxEast 8.4125066dE
MinEast 7.8978297dE

; the airports by name, at their reference points, the longest runways first
Section 11
Area EDXA Flugplatz Muhlbach
Area EDXB Feld B
EndArea
:
Setup 47.0000000dN 8.0125000dE 1005f 0
Description Muhlbach, DE-BW
EOR
:
Setup 47.2000000dN 8.3000000dE 1200f 0
Description DE-BW
EOR
EOR

; the runways in latitude bands of one degree; each airport behind a far jump at
; its centre, which skips it from farther away than its range
Section 9
LatRange 47dN 48dN
EOR

:                                   ; 47dN to 48dN
; EDXA Flugplatz Muhlbach: runways.csv lines 2, 3
FarJump 47.0000003dN 8.0125000dE 12 :a1
Runway 47.0000007dN 8.0125000dE 1005f 90.00   ; 09/27, line 2
  Length 6200
  Width 150
  ID 09
  Surface Asphalt
  EdgeLight On
  ThresholdLights Near On
  ThresholdLights Far On
/
Runway 47.0000000dN 8.0125000dE 1005f 180.00   ; 18/36, line 3
  Length 7300
  Width 150
  ID 18
  Surface Grass
  EdgeLight Off
  ThresholdLights Near Off
  ThresholdLights Far Off
  ApproachLights Near none
  ApproachLights Far none
  Strobes Near 0
  Strobes Far 0
/
:a1
; EDXB Feld B: runways.csv line 4
FarJump 47.2000000dN 8.3000000dE 12 :a2
Runway 47.2000000dN 8.3000000dE 1005f 50.00   ; 05/23, line 4; the heading is magnetic, from the designator
  Length 6200
  Width 150
  ID 05
  Surface Asphalt
  EdgeLight On
  ThresholdLights Near On
  ThresholdLights Far On
/
:a2
EOR
EOR
)src");
    // The exact text of the stop line is required, so a single warning about the imported source
    // fails the test.
    ProgramRun compiled = CompileWarned(run.folder, "out.vsc", "out.bgl");
    EXPECT_EQ(compiled.status, 0);
    EXPECT_EQ(compiled.output, "\rNormal Compiler Stop");
}

// ---- The shared copy of the database ------------------------------------------------

namespace {

// The shared copy of the database beside the repository, or beside a folder
// that holds it (a clone or worktree one level further down);
// VISTAC_SHARED_RUNWAYS names another place.
std::string SharedPath() {
    // A place named in the environment wins even when no file is there. An empty value counts as
    // not set.
    const char* elsewhere = std::getenv("VISTAC_SHARED_RUNWAYS");
    if (elsewhere && *elsewhere) return elsewhere;
    const std::string file = "shared/data/ourairports/runways.csv";
    // Climbs from the folder above the sources toward the root and takes the first folder that
    // holds the file. The root is its own parent, which is what ends the loop.
    for (fs::path folder = fs::absolute(VISTAC_SOURCE_DIR).parent_path();; folder = folder.parent_path()) {
        if (fs::exists(folder / file)) return (folder / file).string();
        if (folder == folder.parent_path()) break;
    }
    // Nothing was found, so this gives the place where the file would be expected. It lets the
    // skip message name a useful path.
    return std::string(VISTAC_SOURCE_DIR) + "/../" + file;
}
// Worked out once, before any test runs, so the environment variable has to be set before the
// program starts.
const std::string SharedRunways = SharedPath();

// True when the shared file is there; a test without it skips, but fails in CI.
bool HaveShared() { return fs::exists(SharedRunways); }
bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}
// This has to be a macro, because FAIL and GTEST_SKIP return from the function they stand in. As a
// function it would return to the test, which would then run on without the file. It fits only
// functions that return void, and belongs at the top of a test.
#define NEED_SHARED()                                                                                 \
    do {                                                                                              \
        if (!HaveShared()) {                                                                          \
            if (InCi()) FAIL() << SharedRunways << " is needed under CI=true";                        \
            GTEST_SKIP() << SharedRunways << " is absent (a clone without the shared data)";          \
        }                                                                                             \
    } while (0)

// The world imported from the shared file and compiled; its folder.
std::string ImportWorld(std::string& notes, std::string& console) {
    std::string folder = FreshFolder("world");
    // The box covers the whole globe, so every row with usable coordinates is a candidate. Runways
    // without ends are skipped, since --approximate is not given.
    SplitRun run = RunSplit("cd " + Quote(folder) + " && " + Quote(ProgramPath("vistacimport")) + " " +
                            Quote(SharedRunways) + " --bbox -180 -90 180 90 world.vsc");
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The notes
    // of a world import are long, so a failure shows just their last 2000 characters, where the
    // error is.
    EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
    notes = run.err;
    console = CompileWarned(folder, "world.vsc", "world.bgl").output;
    return folder;
}

// RFC 4180 records of a whole file, by the line each starts on.
std::map<uint64_t, std::vector<std::string>> CsvRecords(const std::string& text) {
    std::map<uint64_t, std::vector<std::string>> records;
    // A record has at least one field, so the list starts with one empty string that the
    // characters are added to.
    std::vector<std::string> fields(1);
    uint64_t line = 1, start = 1;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote, and the index steps over the
            // second. A single one ends the quoted part. Line breaks inside quotes belong to the
            // field but still count as lines, or the start lines of all later records would be
            // wrong.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') fields.back() += text[++i];
            else if (c == '"') quoted = false;
            else fields.back() += c, line += c == '\n';
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            // A record is stored when its line break comes, under the line it began on and not the
            // one it ended on. This is the same numbering as in the importer's notes and in the
            // comments of its source.
            records[start] = fields;
            fields.assign(1, "");
            // The next record begins on the line after this break, so both counters move on
            // together.
            start = ++line;
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return records;
}

// Multiplying by this turns degrees into radians, and dividing turns them back.
constexpr double Radians = 3.14159265358979323846 / 180;

// A point on the sphere as a unit vector.
std::array<double, 3> Unit(double lat, double lon) {
    // With vectors, the midpoint of two positions is just their sum, and the 180th meridian and
    // the poles need no special treatment as they would with angles.
    return {std::cos(lat * Radians) * std::cos(lon * Radians), std::cos(lat * Radians) * std::sin(lon * Radians),
            std::sin(lat * Radians)};
}

// The runway records of the object section, in file order, as
// (latitude, longitude, heading, length, width).
struct ReadRunway {
    double lat, lon, heading;
    int length, width;
};
std::vector<ReadRunway> RunwaysOf(const std::string& scenery) {
    // The bytes are read by the test harness, while the function of the same name in the reader
    // namespace below takes them apart into sections.
    reader::Image image(ReadFile(scenery));
    reader::File file = reader::ReadFile(image);
    std::vector<ReadRunway> runways;
    for (const reader::Section& section : file.sections) {
        if (section.kind != reader::SectionKind::Objects) continue;
        reader::ObjectWalk walk(image, section);
        reader::RangeObject object;
        reader::Statement s;
        // Two loops are nested here: the walk goes from object to object in the section, and the
        // statements are read within each object. Their order is kept, because the caller matches
        // runways by position in the list.
        while (walk.Next(object)) {
            reader::ObjectStatements statements(image, reader::SectionKind::Objects, object, false);
            while (statements.Next(s)) {
                if (s.keyword != "Runway") continue;
                // The positions are stored as six bytes each and the heading as two. They are
                // copied out raw, and the span helpers turn them into degrees.
                uint8_t lat[6], lon[6], heading[2];
                image.Field(s.offset + rec::Runway.lat, lat, 6);
                image.Field(s.offset + rec::Runway.lon, lon, 6);
                image.Field(s.offset + rec::Runway.heading, heading, 2);
                // The middle of the span stands for the stored value. The longitude may come back
                // as more than 180 degrees east, so 237.7 becomes -122.3, the signed form that the
                // database uses.
                double east = rec::LonSpan(lon, "Mu").Middle<double>();
                runways.push_back({rec::LatSpan(lat, "Mu").Middle<double>(), east > 180 ? east - 360 : east,
                                   rec::AngleSpan(heading).Middle<double>(), image.S16(s.offset + rec::Runway.length),
                                   image.S16(s.offset + rec::Runway.width)});
            }
        }
    }
    return runways;
}

}  // namespace

// Every placed runway of the shared file, read back from the compiled file:
// its centre within 2 m of the great-circle midpoint of its ends, its
// heading within 0.1 degree of the bearing there, its length and width the
// row's or those its note names.
TEST(ImportShared, EveryPlacedRunwayLiesWhereTheDatabaseSays) {
    NEED_SHARED();
    std::string notes, console;
    std::string folder = ImportWorld(notes, console);
    std::map<uint64_t, std::vector<std::string>> rows = CsvRecords(Text(ReadFile(SharedRunways)));
    // Keyed by the line in the runway file. A runway found here was written with another length or
    // width than its row has, so the note's value is the one to expect.
    std::map<uint64_t, int> noteLength, noteWidth;
    // Takes the line number behind the file name and the value that was written, as in ":2: TEST
    // 09/27: no length: Length 6220 written". Notes on a heading or an altitude also end in
    // "written", but lack the word Length or Width before the number.
    static const std::regex written(R"(:(\d+): .*(Length|Width) (\d+) written)");
    std::istringstream noteLines(notes);
    for (std::string line; std::getline(noteLines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, written))
            (m[2] == "Length" ? noteLength : noteWidth)[std::stoull(m[1])] = std::stoi(m[3]);
    }
    std::vector<uint64_t> lines;
    std::string source = Text(ReadFile(folder + "/world.vsc"));
    // The line number must be the last thing on the Runway line, which holds here because no
    // approximate runway, with its extra remark, is in this import.
    static const std::regex runwayLine(R"(\nRunway [^\n]*; [^\n]*, line (\d+)\n)");
    for (std::sregex_iterator m(source.begin(), source.end(), runwayLine), end; m != end; ++m)
        lines.push_back(std::stoull((*m)[1]));
    std::vector<ReadRunway> runways = RunwaysOf(folder + "/world.bgl");
    // The runways of the compiled file and the lines of the source are paired by their order, so
    // everything below depends on equal counts. An ASSERT stops the test here, since a shift by
    // one would report nonsense for the rest.
    ASSERT_EQ(runways.size(), lines.size());
    // A floor on the count, so that an import which loses most of the world cannot pass by having
    // little left to compare.
    EXPECT_GT(runways.size(), 14000u);
    const std::vector<std::string>& header = rows.at(1);
    // Gives the position of a column by its name, so the check does not depend on the order of the
    // columns in the shared file.
    auto column = [&](const char* name) { return std::find(header.begin(), header.end(), name) - header.begin(); };
    long leLat = column("le_latitude_deg"), leLon = column("le_longitude_deg"), heLat = column("he_latitude_deg"),
         heLon = column("he_longitude_deg"), length = column("length_ft"), width = column("width_ft");
    int failures = 0;
    // Stops after 20 bad runways, since a general error would otherwise print a message for each
    // of the thousands.
    for (size_t i = 0; i < runways.size() && failures < 20; ++i) {
        const std::vector<std::string>& row = rows.at(lines[i]);
        // These conversions would throw on an empty field. They are fine for the rows looked at
        // here, because a runway without coordinates at both ends was skipped and has no line in
        // the source.
        double lat1 = std::stod(row[leLat]), lon1 = std::stod(row[leLon]);
        double lat2 = std::stod(row[heLat]), lon2 = std::stod(row[heLon]);
        std::array<double, 3> u = Unit(lat1, lon1), v = Unit(lat2, lon2), r = Unit(runways[i].lat, runways[i].lon);
        // The sum of two unit vectors points at the middle of the great circle between them, but
        // it is shorter than two units. It has to be divided by its length before it is used as a
        // point.
        std::array<double, 3> mid = {u[0] + v[0], u[1] + v[1], u[2] + v[2]};
        double norm = std::sqrt(mid[0] * mid[0] + mid[1] * mid[1] + mid[2] * mid[2]);
        // The length of the cross product is the sine of the angle between the expected and the
        // stored centre, which for tiny angles equals the angle itself. An arc cosine would lose
        // precision here, as the cosine of an angle this small is almost exactly 1.
        double cross = std::sqrt(std::pow(mid[1] / norm * r[2] - mid[2] / norm * r[1], 2) +
                                 std::pow(mid[2] / norm * r[0] - mid[0] / norm * r[2], 2) +
                                 std::pow(mid[0] / norm * r[1] - mid[1] / norm * r[0], 2));
        // The angle times the Earth's mean radius in metres. The allowed 2 m are about 0.0000003
        // radian.
        double metres = cross * 6371008.8;
        double midLat = std::asin(mid[2] / norm) / Radians, midLon = std::atan2(mid[1], mid[0]) / Radians;
        // May go beyond 180 degrees when the runway crosses the meridian. It is used only inside a
        // sine and a cosine, which repeat after a full turn, so it needs no correction.
        double dlon = (lon2 - midLon) * Radians;
        // The bearing from the midpoint toward the far end. The direction of a great circle
        // changes along its way, so a bearing taken at the near end would differ from the heading
        // at the centre, most of all near the poles.
        double bearing = std::atan2(std::sin(dlon) * std::cos(lat2 * Radians),
                                    std::cos(midLat * Radians) * std::sin(lat2 * Radians) -
                                        std::sin(midLat * Radians) * std::cos(lat2 * Radians) * std::cos(dlon)) /
                         Radians;
        // Folds the difference into 0 to 180 degrees. The arc tangent gives west as -90 while the
        // file has 270: the difference of 360 becomes 0. For -0.04 against 359.98 the result is
        // 0.02 and not 360.02.
        double off = std::fmod(std::fabs(bearing - runways[i].heading) + 360, 360);
        off = std::min(off, 360 - off);
        // The note is looked up first, and the row's text is converted only when there is none. A
        // row with an empty length has a note, and converting its empty field would throw.
        // Fractions of a foot are rounded, as the record holds whole numbers.
        int wantLength = noteLength.count(lines[i]) ? noteLength[lines[i]] : std::lround(std::stod(row[length]));
        int wantWidth = noteWidth.count(lines[i]) ? noteWidth[lines[i]] : std::lround(std::stod(row[width]));
        bool good = metres <= 2 && off <= 0.1 && runways[i].length == wantLength && runways[i].width == wantWidth;
        EXPECT_TRUE(good) << "line " << lines[i] << ": " << metres << " m from the midpoint, " << off
                          << " degrees off the bearing, length " << runways[i].length << " (" << wantLength
                          << "), width " << runways[i].width << " (" << wantWidth << ")";
        failures += !good;
    }
}

// The world's source compiles; -W warns only about runways a note names;
// vistacdump --source reads it back byte for byte; vistacmap draws it.
TEST(ImportShared, TheWorldCompilesReadsBackAndMaps) {
    NEED_SHARED();
    std::string notes, console;
    std::string folder = ImportWorld(notes, console);
    // Only the end of the output is checked, because warnings are allowed here as long as a note
    // accounts for them further down.
    EXPECT_TRUE(console.ends_with("Normal Compiler Stop")) << console.substr(0, 2000);
    // The bounds checked next run east from 31.24 W around the globe to 34.79 W and leave out a
    // strip of about 3.5 degrees. This is the case where the smallest arc is nearly the whole
    // circle and the western bound is the greater number.
    std::string text = Text(ReadFile(folder + "/world.vsc"));
    // The South Pole's runway, and every longitude but the Atlantic's widest gap between runways.
    EXPECT_NE(text.find("\n; (MinEast is east of MaxEast: the bounds run east from it across the 180th meridian)\n"
                        "MaxNorth 82.6253395dN\nMinNorth 90.0000000dS\nMaxEast 34.7855320dW\nMinEast 31.2395528dW\n"),
              std::string::npos);
    // The numbers are kept as text, since they are only compared with other matches from a
    // pattern.
    std::set<std::string> noted;
    static const std::regex noteLine(R"(:(\d+): )");
    std::istringstream noteLines(notes);
    for (std::string line; std::getline(noteLines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, noteLine)) noted.insert(m[1]);
    }
    // The source split into lines, so that the line number of a warning can be used as an index.
    std::vector<std::string> source;
    std::istringstream sourceLines(Text(ReadFile(folder + "/world.vsc")));
    for (std::string line; std::getline(sourceLines, line);) source.push_back(line);
    static const std::regex warning(R"(Warning at Line (\d+) : )");
    static const std::regex csvLine(R"(^Runway .*, line (\d+))");
    std::istringstream consoleLines(console);
    for (std::string line; std::getline(consoleLines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, warning)) continue;
        // The compiler counts lines from 1 and the list from 0. The warning may point at any line
        // of a runway, such as its ID, so the loop below goes back up to the Runway line that
        // carries the number of the row.
        size_t at = std::stoul(m[1]) - 1;
        std::smatch runway;
        while (at > 0 && !std::regex_search(source[at], runway, csvLine)) --at;
        // Reaching the top without finding a Runway line also fails, so a warning about the header
        // or the areas is not let through. The lookup then runs from the compiler's line to the
        // row, and from the row to its note.
        EXPECT_TRUE(at > 0 && noted.count(runway[1])) << line;
    }
    // One chain of commands, so the status is zero only when every step worked and cmp found no
    // difference. The rebuilt files get a folder of their own and keep their names, so they do not
    // overwrite the files they are compared with.
    ProgramRun back = RunMerged("cd " + Quote(folder) + " && mkdir rebuilt && " + Quote(ProgramPath("vistacdump")) +
                                " --source world.bgl rebuilt/world.vsc && cd rebuilt && " +
                                Quote(ProgramPath("vistac")) + " -q world.vsc world.bgl >/dev/null && cmp world.bgl ../world.bgl");
    EXPECT_EQ(back.status, 0) << back.output;
    SplitRun map = RunSplit(Quote(ProgramPath("vistacmap")) + " " + Quote(folder + "/world.bgl") + " " +
                            Quote(folder + "/world.svg"));
    EXPECT_EQ(map.status, 0) << map.err;
    std::string svg = Text(ReadFile(folder + "/world.svg"));
    size_t drawn = 0;
    // Counts the runway marks in the drawing. Each search starts one character behind the last
    // hit, or it would find the same one for ever.
    for (size_t at = svg.find("data-kind=\"runway\""); at != std::string::npos; at = svg.find("data-kind=\"runway\"", at + 1))
        ++drawn;
    EXPECT_GT(drawn, 14000u);
}

// ---- The imported example -----------------------------------------------------------

// examples/seattle.vsc is what the importer writes from its extract, it
// compiles without a warning, and docs/seattle-map.svg is its map.
TEST(ImportExample, SeattleIsWhatTheImporterWritesAndCompilesCleanly) {
    std::string examples = std::string(VISTAC_SOURCE_DIR) + "/examples";
    // The output goes to a fresh folder and not over the example, which must stay as it is for the
    // comparison.
    std::string folder = FreshFolder("seattle");
    SplitRun run = RunSplit(Quote(ProgramPath("vistacimport")) + " -q " + Quote(examples + "/seattle-runways.csv") +
                            " --ident KSEA,KBFI,KRNT,KPAE,KPWT,W10 " + Quote(folder + "/seattle.vsc"));
    EXPECT_EQ(run.status, 0);
    // With -q the notes are left out and the summary drops its remark about them, so this line is
    // all there is. The counts fit together: 13 selected less 3 skipped makes the 10 runways.
    EXPECT_EQ(run.err, "vistacimport: 10 runways at 6 airports written to " + folder +
                           "/seattle.vsc (13 rows read, 13 selected, 3 skipped, 3 placed with a note)\n");
    // Compared inside EXPECT_TRUE so that a failure prints the command that makes the file again
    // and not the contents of both. The test writes to another folder than that command does, so
    // the source must not depend on where it is written.
    EXPECT_TRUE(ReadFile(folder + "/seattle.vsc") == ReadFile(examples + "/seattle.vsc"))
        << "examples/seattle.vsc is not what the importer writes: make it again with\n"
           "(cd examples && ../build/vistacimport -q seattle-runways.csv --ident KSEA,KBFI,KRNT,KPAE,KPWT,W10 seattle.vsc)";
    ProgramRun compiled = CompileWarned(folder, "seattle.vsc", "seattle.bgl");
    EXPECT_EQ(compiled.status, 0);
    EXPECT_EQ(compiled.output, "\rNormal Compiler Stop");
    SplitRun map = RunSplit(Quote(ProgramPath("vistacmap")) + " " + Quote(folder + "/seattle.bgl") + " " +
                            Quote(folder + "/seattle-map.svg"));
    EXPECT_EQ(map.status, 0) << map.err;
    // The map is compared byte for byte as well, so a change in how vistacmap draws also calls for
    // a new copy in docs.
    EXPECT_TRUE(ReadFile(folder + "/seattle-map.svg") == ReadFile(std::string(VISTAC_SOURCE_DIR) + "/docs/seattle-map.svg"))
        << "docs/seattle-map.svg is not vistacmap's map of the example: make it again with\n"
           "build/vistacmap build/seattle.bgl docs/seattle-map.svg";
}

// The inputs are never written: an output that is one of them, by any name,
// is refused and the file stays as it was.
TEST(ImportSelection, AnInputIsNeverTheOutput) {
    std::string folder = FreshFolder("input-output");
    std::string csv = Header + Row{}.Csv();
    WriteText(folder + "/runways.csv", csv);
    // Without the link there would be nothing to test, so a failure here stops the test. The link
    // has another name and ending than the input, so comparing names would not reveal that they
    // are one file.
    ASSERT_EQ(RunCommand("ln -s runways.csv " + Quote(folder + "/link.vsc")).status, 0);
    // The "--" ends the options, so the link is taken as the output.
    SplitRun run = RunSplit("cd " + Quote(folder) + " && " + Quote(ProgramPath("vistacimport")) +
                            " runways.csv --ident TEST -- link.vsc");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vistacimport: link.vsc is runways.csv itself; nothing is written\n");
    // The refusal has to come before the output is opened for writing, since opening it could
    // already have emptied the input.
    EXPECT_EQ(Text(ReadFile(folder + "/runways.csv")), csv);
    // The link must still be there beside the input, with no temporary file next to them.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>({"link.vsc", "runways.csv"}));
}

// The header's bounds: the runways with 0.1 degree around them, across the
// 180th meridian as one arc, clamped at the pole. (The whole circle of
// longitude is the world's, below.)
TEST(ImportSource, TheBoundsCoverTheRunwaysAcrossTheMeridianAndUpToThePole) {
    auto at = [](const char* ident, double lat, double lon) {
        Row r;
        r.airport = ident;
        r.leLat = r.heLat = std::to_string(lat);
        r.leLon = std::to_string(lon);
        r.heLon = std::to_string(lon + 0.025);
        // With no length in the row, the distance between the ends is written. That suits any
        // latitude: near the pole the same 0.025 degree of longitude is just a metre or two long.
        r.length = "";
        return r.Csv();
    };
    struct Case {
        const char* name;
        std::string rows;
        std::string bounds;
    };
    // Across the meridian, the centre 179.9625 less half the runway (0.0125) and the margin gives
    // MinEast 179.85. At the pole, 89.97 + 0.1 would pass 90 and is held there. In the last case
    // the centres lie at 0.0125, 90.0125, 179.9125 and 270.0125, so the widest gap is the 90.1
    // degrees between the last two. The bounds leave that gap out and run from 90.1 W east to
    // 179.975 W.
    const Case cases[] = {
        {"across the meridian", at("AAAA", -20, 179.95) + at("BBBB", -20.5, -179.99),
         "MaxNorth 19.8882547dS\nMinNorth 20.6117092dS\nMaxEast 179.8649996dW\nMinEast 179.8500004dE\n"},
        {"at the pole", at("CCCC", 89.97, 10),
         "MaxNorth 90.0000000dN\nMinNorth 89.8699931dN\nMaxEast 10.1131853dE\nMinEast 9.9118147dE\n"},
        {"the smallest arc, the long way over the meridian",
         at("DDDD", 0, 0) + at("EEEE", 0, 90) + at("FFFF", 0, 179.9) + at("GGGG", 0, -90),
         "MaxNorth 0.1124995dN\nMinNorth 0.1124995dS\nMaxEast 179.9750005dW\nMinEast 90.0999995dW\n"},
    };
    for (const Case& c : cases) {
        // The box takes in every longitude, so the bounds come from the runways and not from the
        // selection.
        Import run = RunImport(Header + c.rows, "-q --bbox -180 -90 180 90");
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        // Cuts out the four lines of the bounds, which end at a blank line. The first of the two
        // line breaks is kept so the text matches the expected lines.
        size_t from = run.source.find("MaxNorth");
        EXPECT_EQ(run.source.substr(from, run.source.find("\n\n", from) + 1 - from), c.bounds) << c.name;
        // The compiler has to accept these bounds without a warning too, including the ones that
        // cross the meridian or touch the pole.
        ProgramRun compiled = CompileWarned(run.folder, "out.vsc", "out.bgl");
        EXPECT_EQ(compiled.output, "\rNormal Compiler Stop") << c.name;
    }
}

// A source that cannot be written is an error, and no temporary file stays.
TEST(ImportSelection, AFailedWriteIsAnError) {
    std::string folder = FreshFolder("full");
    WriteText(folder + "/runways.csv", Header + Row{}.Csv());
    // On Linux /dev/full can be opened, but each write to it fails as if the disk were full. That
    // tests a failed write without filling a real disk.
    SplitRun run = RunSplit("cd " + Quote(folder) + " && " + Quote(ProgramPath("vistacimport")) +
                            " runways.csv --ident TEST /dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vistacimport: /dev/full cannot be written; it is left as it was\n");
    // The folder must look as it did before the run, with neither a partial source nor a temporary
    // file in it.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>({"runways.csv"}));
}
