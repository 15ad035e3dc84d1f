// VISTACDUMP: scenery files listed, and rebuilt from the source it writes.
// A rebuild compiles the written source in a folder of its own (where its
// side files are) and must give the very same bytes. The side files never
// land on a file they must not, and the exit status never claims more than
// the run did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// The names a folder must hold, in the order FolderNames gives them.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Runs vistacdump; `arguments` may redirect its standard output.
SplitRun RunDump(const std::string& arguments) { return RunSplit(ProgramPath("vistacdump") + " " + arguments); }

// Compiles `source` from within `folder`, where it finds its side files.
CompileResult CompileIn(const std::string& folder, const std::string& source, const std::string& target) {
    fs::path before = fs::current_path();
    fs::current_path(folder);
    CompileResult result = CompileFile(source, target);
    fs::current_path(before);
    return result;
}

// A scenery compiled from source text in a folder of its own, with the
// files the source links or copies beside it.
struct Scenery {
    std::string path;
    CompileResult compile;
    Bytes bytes;
};

Scenery CompileScenery(const std::string& source, const std::vector<std::pair<std::string, Bytes>>& files = {}) {
    std::string folder = FreshFolder("scenery");
    for (const auto& [name, bytes] : files) WriteFile(folder + "/" + name, bytes);
    WriteText(folder + "/scenery.vsc", source);
    Scenery scenery;
    scenery.path = folder + "/scenery.bgl";
    scenery.compile = CompileIn(folder, "scenery.vsc", scenery.path);
    scenery.bytes = ReadFile(scenery.path);
    return scenery;
}

// What `vistacdump --source` wrote for a scenery file into a folder, and
// what compiling that source there gave (into rebuilt.bgl).
struct Rebuild {
    std::string output;                 // the source's path
    SplitRun dump;
    std::string source;
    CompileResult compile;
    Bytes bytes;
};

Rebuild RebuildFrom(const std::string& sceneryPath, const std::string& folder = FreshFolder("rebuild"),
                    const std::string& name = "rebuilt.vsc") {
    Rebuild rebuild;
    rebuild.output = folder + "/" + name;
    rebuild.dump = RunDump("--source " + Quote(sceneryPath) + " " + Quote(rebuild.output));
    rebuild.source = Text(ReadFile(rebuild.output));
    rebuild.compile = CompileIn(folder, name, folder + "/rebuilt.bgl");
    rebuild.bytes = ReadFile(folder + "/rebuilt.bgl");
    return rebuild;
}

// True when every error line of a compile is about a jump tag that never
// came: a scenery may hold such jumps, and its source names them again.
bool OnlyUndefinedTags(const std::string& console) {
    for (size_t at = console.find("Error at Line"); at != std::string::npos; at = console.find("Error at Line", at + 1))
        if (console.substr(at, console.find('\n', at) - at).find("never defined") == std::string::npos) return false;
    return true;
}

// The source without its first line, which names the file it came from.
std::string Body(const std::string& source) { return source.substr(source.find('\n') + 1); }

// The listing of a file, without its first line, which names the file.
std::string ListingOf(const std::string& path) { return Body(RunProgram("vistacdump", Quote(path)).output); }

const std::string Banner =
    "Banner at 000080, 77 bytes\n"
    "  000080  \"\\r\\n\"\n"
    "  000082  \"Compiled Using VISTAC Ver. 1.0c\\r\\n\"\n"
    "  0000A3  \"Scenery compiler for FS5 scenery authors\\r\\n\"\n";

}  // namespace

TEST(DumpRoundTrip, BundledExampleRebuildsByteForByte) {
    fs::path examples = fs::path(VISTAC_SOURCE_DIR) / "examples";
    std::string target = TempPath("airfield.bgl");
    CompileResult result = CompileIn(examples.string(), "airfield.vsc", target);
    ASSERT_EQ(result.status, 0) << result.console;
    SplitRun listing = RunDump(Quote(target));
    EXPECT_EQ(listing.status, 0) << listing.err;   // every byte read as a record
    EXPECT_EQ(listing.err, "");
    Rebuild first = RebuildFrom(target);
    EXPECT_EQ(first.dump.status, 0) << first.dump.err;
    EXPECT_EQ(first.dump.err, "Source written to " + first.output + "\n");
    EXPECT_NE(first.source.find("Section 7 rebuilt-section-7.bin"), std::string::npos) << first.source;
    ASSERT_TRUE(first.bytes == ReadFile(target)) << first.source;

    // Source, scenery, source, scenery: the second source is the first one.
    std::string again = TempPath("again.bgl");
    WriteFile(again, first.bytes);
    Rebuild second = RebuildFrom(again);
    EXPECT_EQ(Body(second.source), Body(first.source));
    EXPECT_TRUE(second.bytes == first.bytes);
}

// The last source's scenery is several times as long as the pieces in
// which vistacdump reads a file.
TEST(DumpRoundTrip, GeneratedSourcesRebuildByteForByte) {
    const struct {
        int seed;
        long bytes;                     // of the source
    } sources[] = {{1, 30000}, {2, 30000}, {3, 30000}, {4, 30000}, {2, 10000000}};
    for (const auto& generated : sources) {
        SCOPED_TRACE("seed " + std::to_string(generated.seed) + ", " + std::to_string(generated.bytes) + " bytes");
        std::string folder = FreshFolder("generated");
        std::string source = folder + "/generated.vsc";
        ASSERT_EQ(RunProgram("vistac_gensource", std::to_string(generated.seed) + " " +
                                                     std::to_string(generated.bytes) + " " + Quote(source))
                      .status,
                  0);
        std::string target = folder + "/generated.bgl";
        ASSERT_EQ(CompileIn(folder, source, target).status, 0);
        Rebuild rebuild = RebuildFrom(target);
        EXPECT_EQ(rebuild.dump.status, 0) << rebuild.dump.err;
        EXPECT_EQ(rebuild.source.find("Binary"), std::string::npos);   // every record has its statement
        EXPECT_TRUE(rebuild.bytes == ReadFile(target)) << rebuild.source;
    }
}

// Sources whose files hold what the compiler writes for unusual statement
// orders, or bytes that no statement writes by itself.
struct LayoutCase {
    const char* what;
    std::string source;
    std::vector<std::pair<std::string, Bytes>> files = {};
};

// A Points list of `count` points: 6 bytes each.
std::string LongPointList(int count) {
    std::string list = "Points 0\n";
    for (int i = 0; i < count; ++i) list += std::to_string(i) + " " + std::to_string(-i) + " 7\n";
    return list + "/\n";
}

// `count` jumps whose tag never comes.
std::string TaglessJumps(int count) {
    std::string jumps;
    for (int i = 0; i < count; ++i) jumps += "Jump :never\n";
    return jumps;
}

TEST(DumpRoundTrip, UnusualLayoutsRebuildByteForByte) {
    const std::string band = "Section 9\nLatRange 45d 46d\nEOR\n:\n";
    const std::vector<LayoutCase> cases = {
        {"a second object section takes over the slot",
         "ID -3\n" + band + "Stop\nEOR\nEndSec\nSection 1\nLatRange 5\nEOR\n:\nBlock 1 2 3 4 5\nEOR\nEOR\n" + band +
             "Return\nEOR\nEOR\n"},
        {"an over-long first object section is copied in pieces",
         band + LongPointList(11000) + "EOR\nEOR\n" + band + "Return\nEOR\nEOR\n"},
        {"a range object opened twice", "Section 9\nLatRange 45d 46d\nLatRange 46d 47d\nEOR\n:\nJump :x\nReturn\n:\n"
                                        ":x\nMoveTo 1 2 3\nEndLine\nStop\nEOR\n:\nCall :z\nStop\nStop\n:z\nEOR\nEOR\n"},
        {"jumps into drawings and raw bytes",
         band + "Jump :mid\nBinary 06 00 01 00 02 00 03 00\n:mid\nBinary 07 00 01 00 02 00 03 00\nJump :d\n"
                "Binary 0f 00 01 00\n:d\nBinary 10 00 01 00 08 00\nSurface\nMoveToPt 1\nDrawToPt 2\nEndDraw\n"
                "Jump :e\nBinary 05 00\n:e\nBinary 0f 00 01 00 10 00 02 00 9a\nJump :r\nBinary 9a 00\n:r\nReturn\n"
                "EOR\nEOR\n"},
        {"Surface without MoveToPt, and linked bytes",
         band + "Binary 05 00 22 00\nLink junk.obj\nJump :nothere\nSurface\nEOR\nEOR\n",
         {{"junk.obj", Hex("9A 00 01 02 03 00 00 22 00")}}},
        {"a hundred jumps that never find their tag", band + TaglessJumps(100) + "Binary 0d 00 00 00\nEOR\nEOR\n"},
        {"descriptions shorter than the default text, area section last",
         "Section 11\nArea A\nArea   B; c\nEndArea\n:\nSetup 45d 7d 0m 0\nDescription x\nSetup 45d 7d 0m 0\n"
         "Description Tower\nEOR\n:\n:\nSetup 45d30m10.5sS 170d10m59sW 400f 359.9\nDescription ab\nEOR\nEOR\n"},
        {"a short description and a one-byte section behind it",
         "Section 11\nArea A\nEOR\n:\nSetup 45d 7d 0m 0\nDescription a\nEOR\nEOR\nSection 3\nEOR\nEndSec\n"},
        {"empty sections",
         "Section 9\nEOR\nEOR\nSection 1\nEOR\nEndSec\nSection 11\nEOR\nEOR\nSection 9\nEOR\nEndSec\n"},
        {"the source ends inside a range object", band + "Return\nPoints 3\n1 2 3\n"},
        {"the source ends inside a range list", "MinEast 10dW\nSection 9\nLatRange 45d 46d\nLatRange 46d 47d\n"},
        {"the source ends in a section without statements", "Section 2 copied.sec\nSection 7\n",
         {{"copied.sec", Hex("01 02 03")}}},
        {"every record kind",
         band + "FarJump 0d 0d 1 :a\nFarJump 90dS 180dW 22 :a\nFarJump 1d 1dW 23 :a\nFarJump 1d 360d 255 :a\n"
                "FarJump05 1d 1d ff :a\nFarJump08 1d 1d 0 :a\nFarJump0B 45d 8d30m 7 :a\nFarJump 0d 0d -4 :never\n"
                ":a\nPoints 0\n/\nVecPoints 3\n1 2 3 4 5 6\n-7 -8 -9 10 11 12\n/\nTextureWindow 1 2 3 400000\n"
                "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n/\nTexPoly7a 1 2 3 -5\n1 2 3\n/\n"
                "Dot 1 2 3\nTexPolyShading 1 2 3\nRoadMoveTo2 1 2 3 4\nRoadLineTo2 1 2 3\nPerspectiveCall :b\n"
                "ShadowCall :b\nCall16 :b\nPerspective\nConcavePoly\n:b\nRefPoint77 45d 7d 100f 3 :c\n"
                "RefPoint 45d 7d 12 0.4 :c\nRefPoint 45d 7d 1000m3f 70000 :c\nRefPoint 45d 7d 0m5 -2 :c\n"
                "JumpOnVarNot 1 2 :c\nDotLine 1 2 3 4 5 6 7\nVecRangeJump 0 1 0 300000 :c\n"
                "Bitmap abcdefghijk 5 6 7\nBitmap t.r8 5\nPalette a.bcde\nPalette .\n:c\n"
                "Runway 45d 7d 10m 45.5\nLength -1\nMarkers 300\nID 27C\nEdgeLight Off\nSurface Grass\n"
                "DisplacedThreshold Near 500 200\nThresholdLights Far Off REIL\nApproachLights Near ALSF-2\n"
                "ApproachLights Far xyz\nStrobes Far 0\nVASISlope Far 2.75\nVASISpace Near -300\n/\n"
                "Runway 0d 0d 0 0\n/\nRunway 89d59m59.99sN 359d59m59.999sE 65535m 360\n/\nShadedColor 300\n"
                "LineColor 4 ff\nBuilding 1 2 3 4 5 6 7\nBrightness\nStop\nEOR\nEOR\n"},
        {"no sections at all", "ID 5\nMaxNorth 1d\nMinEast 0dW\n"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scenery scenery = CompileScenery(c.source, c.files);
        ASSERT_TRUE(OnlyUndefinedTags(scenery.compile.console)) << scenery.compile.console;
        Rebuild rebuild = RebuildFrom(scenery.path);
        // vistacdump exits 0 exactly when its source compiles back cleanly;
        // so it does whenever the scenery's own source did.
        EXPECT_EQ(rebuild.dump.status, rebuild.compile.status) << rebuild.dump.err << rebuild.source;
        if (scenery.compile.status == 0) {
            EXPECT_EQ(rebuild.dump.status, 0) << rebuild.dump.err << rebuild.source;
        }
        if (rebuild.compile.status != 0) {
            EXPECT_NE(rebuild.dump.err.find("\nvistacdump: the source does not compile back cleanly: the compiler "
                                            "reported errors\n  "),
                      std::string::npos)
                << rebuild.dump.err;
        }
        EXPECT_TRUE(OnlyUndefinedTags(rebuild.compile.console)) << rebuild.compile.console;
        EXPECT_TRUE(rebuild.bytes == scenery.bytes) << rebuild.source;
    }
}

// A scenery of every section kind: a copied section 7, a block section, an
// area section and an object section with a list, a polygon, a jump and
// bytes that no record explains.
Scenery SmallScenery() {
    return CompileScenery(
        "ID 7\nMaxNorth 45d30m12.5sN\nMinEast 8d30mW\nSection 7 nav.sec\n"
        "Section 2\nLatRange 4500\nEOR\n:\nBlock -1 1ff a3 0a3 250\nEOR\nEndSec\n"
        "Section 11\nArea Tower\nEndArea\n:\nSetup 47d36mN 122d20mW 120m 90\nDescription Main tower\nEOR\nEOR\n"
        "Section 9\nLatRange 45d 46d\nEOR\n:\nJump :t\nPoints 0\n1 2 3\n/\nVecPoly 0 0 0 0 1 0\n0 0 0\n/\n"
        "Binary 9a 00\n:t\nReturn\nEOR\nEOR\n",
        {{"nav.sec", Hex("01 02 03")}});
}

TEST(DumpListing, SmallSceneryListsEveryRecord) {
    Scenery scenery = SmallScenery();
    ASSERT_EQ(scenery.compile.status, 0) << scenery.compile.console;
    EXPECT_EQ(ListingOf(scenery.path),
              "\n"
              "Header\n"
              "  000000  ID 7\n"
              "  000002  MaxNorth 45d30m12.5sN\n"
              "  000006  MinNorth 0d00m00sN\n"
              "  00000A  MaxEast 0d00m00sE\n"
              "  00000E  MinEast 8d30m00sW\n"
              "  00001E  section 2 at 0000D0\n"
              "  000032  section 7 at 0000CD\n"
              "  00003A  section 9 at 000119\n"
              "  000042  section 11 at 0000E3\n"
              "\n" +
                  Banner +
                  "\n"
                  "Section 7 at 0000CD, 3 bytes, not decoded: copied whole by the compiler\n"
                  "  0000CD  01 02 03\n"
                  "\n"
                  "Section 2 at 0000D0, 19 bytes, block section\n"
                  "  0000D0  LatRange 4500 -> 0000D8\n"
                  "  0000D7  end of range list\n"
                  "  range object 0 at 0000D8\n"
                  "    0000D8  Block lon=-1 sel2=ff sel3=a3 type=a3 alt=250\n"
                  "    0000E2  end of range object\n"
                  "  0000E3  end of section (EndSec, no closing byte)\n"
                  "\n"
                  "Section 11 at 0000E3, 54 bytes, area section\n"
                  "  0000E3  Area \"Tower\" -> 0000F1\n"
                  "  0000F0  end of range list\n"
                  "  range object 0 at 0000F1\n"
                  "    0000F1  Setup lat=47d36m00sN lon=122d20m00sW alt=120m heading=90\n"
                  "      00010C  Description \"Main tower\"\n"
                  "    000117  end of range object\n"
                  "  000118  end of section (EOR)\n"
                  "\n"
                  "Section 9 at 000119, 54 bytes, object section\n"
                  "  000119  LatRange 45d00m00sN 46d00m00sN -> 000123\n"
                  "  000122  end of range list\n"
                  "  range object 0 at 000123\n"
                  "    000123  Jump -> 00014B\n"
                  "    000127  Points first=0 count=1\n"
                  "      00012D  1 2 3\n"
                  "    000133  VecPoly count=3 dE=0 dA=0 dN=0 vE=0 vA=1 vN=0\n"
                  "      000143  0 0 0\n"
                  "    000149  bytes that no record explains (no record begins with 9A):\n"
                  "      000149  9A 00 22 00\n"
                  "    00014D  end of range object\n"
                  "  00014E  end of section (EOR)\n");
}

TEST(DumpSource, SmallSceneryGivesItsSource) {
    Scenery scenery = SmallScenery();
    Rebuild rebuild = RebuildFrom(scenery.path);
    EXPECT_EQ(rebuild.dump.status, 0);
    EXPECT_EQ(rebuild.dump.out, "");
    EXPECT_EQ(rebuild.dump.err, "Source written to " + rebuild.output + "\n");
    EXPECT_EQ(Body(rebuild.source),
              "ID 7\n"
              "MaxNorth 45d30m12.5sN\n"
              "MinEast 8d30mW\n"
              "\n"
              "; section 7, 0000CD to 0000CF, copied from a side file\n"
              "Section 7 rebuilt-section-7.bin\n"
              "\n"
              "Section 2\nLatRange 4500\nEOR\n:\nBlock -1 ff a3 a3 250\nEOR\nEndSec\n"
              "\n"
              "Section 11\nArea Tower\nEndArea\n:\nSetup 47d36mN 122d20mW 120m 90\nDescription Main tower\nEOR\nEOR\n"
              "\n"
              "Section 9\n"
              "LatRange 45dN 46dN\n"
              "EOR\n"
              ":\n"
              "Jump :J14B\n"
              "Points 0\n  1 2 3\n/\n"
              "VecPoly 0 0 0 0 1 0\n  0 0 0\n/\n"
              "; 000149: bytes that no record explains (no record begins with 9A); written as raw bytes\n"
              "Binary 9A 00\n"
              ":J14B\n"
              "Binary 22 00\n"
              "EOR\n"
              "EOR\n");
    EXPECT_TRUE(rebuild.bytes == scenery.bytes);

    // Without an output file the source goes to standard output, and the
    // side file is only named.
    SplitRun toStdout = RunDump("--source " + Quote(scenery.path));
    EXPECT_EQ(toStdout.status, 1);
    EXPECT_NE(toStdout.out.find("; the side file scenery-section-7.bin is not written: give an output file to "
                                "write it\nSection 7 scenery-section-7.bin\n"),
              std::string::npos)
        << toStdout.out;
    EXPECT_EQ(toStdout.err, "vistacdump: the side files that the source names are not written: give an output file\n");
}

TEST(DumpSource, RunwayKeepsOnlyWhatDiffersFromItsDefaults) {
    Scenery scenery = CompileScenery(
        "Section 9\nLatRange 45d 46d\nEOR\n:\n"
        "Runway 47d36m10sN 122d20m30sW 400f 90\nLength 4500\nID 27L\nEdgeLight HIRL - CenterLine\n"
        "Length 1000\nThresholdLights Far Off REIL\nApproachLights Near xyz\nVASISlope Far 3\n/\n"
        "RefPoint 45d 7d 120m 0.5 :never\nEOR\nEOR\n");
    Rebuild rebuild = RebuildFrom(scenery.path);
    EXPECT_NE(rebuild.source.find("Runway 47d36m10sN 122d20m30sW 400f 90\n"
                                  "  ID 27L\n"
                                  "  EdgeLight HIRL - CenterLine\n"
                                  "  ApproachLights Near none\n"
                                  "  ThresholdLights Far Off REIL\n"
                                  "  VASISlope Far 3\n"
                                  "/\n"
                                  "RefPoint 45dN 7dE 120m 0.5 :none\n"),
              std::string::npos)
        << rebuild.source;
    EXPECT_TRUE(rebuild.bytes == scenery.bytes);
}

// A file made from the small scenery's bytes by a change.
struct Malformed {
    const char* what;
    size_t keep;                        // bytes kept, 0 = all
    size_t at;                          // where `bytes` go, if any
    std::string bytes;
    std::string message;                // a line of the listing
    bool copied;                        // --source still rebuilds it, by copying
    int sourceStatus;                   // 0: the rebuild compiles cleanly too
};

TEST(DumpMalformed, ListingSaysWhereTheFileIsInconsistent) {
    Bytes base = SmallScenery().bytes;
    const std::vector<Malformed> cases = {
        {"shorter than its header", 60, 0, "", "  ! 000000: the file is shorter than its 128-byte header\n", false, 1},
        {"slot past the end", 0, 58, "00 00 01 00", "  ! 00003A: section 9 slot points at 010000, outside the file\n",
         false, 1},
        {"slot into the header", 0, 58, "10 00 00 00",
         "  ! 00003A: section 9 slot points at 000010, inside the header\n", false, 1},
        {"bytes in the unused header", 0, 90, "01",
         "  ! 000056: header bytes 000056 to 000065 are not zero, though no statement writes them\n", false, 1},
        {"range pointer past the end", 0, 0x119 + 5, "00 50 00 00",
         "  ! 00011E: LatRange entry 0 points at 005119, outside the file\n", true, 0},
        {"count past the object", 0, 0x127 + 4, "F4 01",
         "    000127  bytes that no record explains (Points: a list of 500 entries runs past 00014D):\n", true, 0},
        {"area length past the section", 0, 0xE3 + 1, "FF 00",
         "  ! 0000E3: the Area entry runs past the next section at 000119\n", true, 0},
        {"range list cut short", 0x119 + 5, 0, "", "  ! 000119: the LatRange entry runs past the end of the file\n",
         true, 0},
        {"range object cut short", 0x14A, 0, "",                    // rebuilt, but left open as it was
         "  ! 000123: the range object has no 0 byte before the end of the file\n", true, 1},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = base;
        if (c.keep) bytes.resize(c.keep);
        Bytes patch = Hex(c.bytes);
        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<long>(c.at));
        std::string path = TempPath("malformed.bgl");
        WriteFile(path, bytes);
        SplitRun listing = RunDump(Quote(path));
        EXPECT_EQ(listing.status, 1);
        EXPECT_NE(listing.out.find(c.message), std::string::npos) << listing.out;
        EXPECT_EQ(listing.err,
                  "vistacdump: " + path + " is not wholly readable as a scenery file; the listing shows where\n");
        Rebuild rebuild = RebuildFrom(path);
        EXPECT_EQ(rebuild.dump.status, c.sourceStatus) << rebuild.dump.err;
        if (c.copied) {
            EXPECT_TRUE(rebuild.bytes == bytes) << rebuild.source;
        }
    }
}

// Every cut marks the listing: some range object or slot loses its end, and
// the whole file holds the bytes of its Binary line.
TEST(DumpMalformed, EveryCutOfAFileIsListed) {
    Bytes base = SmallScenery().bytes;
    for (size_t length = 0; length <= base.size(); length += 3) {
        SCOPED_TRACE(length);
        std::string path = TempPath("cut.bgl");
        WriteFile(path, Bytes(base.begin(), base.begin() + static_cast<long>(length)));
        SplitRun listing = RunDump(Quote(path));
        EXPECT_EQ(listing.status, 1);
        EXPECT_NE(listing.out.find("bytes\n\nHeader\n"), std::string::npos);
    }
}

TEST(DumpCommand, UsageAndFilesThatCannotBeRead) {
    SplitRun usage = RunDump("");
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.substr(0, 50), "Usage: vistacdump [options] <scenery file>\n       ");
    const std::string hint = "\nvistacdump: Try 'vistacdump --help' for more.\n";
    EXPECT_EQ(usage.err.substr(usage.err.size() - std::min(hint.size(), usage.err.size())), hint);
    EXPECT_EQ(RunDump("--source a b c").status, 1);
    std::string missing = TempPath("missing.bgl");
    SplitRun absent = RunDump(Quote(missing));
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_EQ(absent.err, "vistacdump: " + missing + " cannot be opened\n");
    Scenery scenery = SmallScenery();
    SplitRun itself = RunDump("--source " + Quote(scenery.path) + " " + Quote(scenery.path));
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(itself.err, "vistacdump: " + scenery.path + " is the scenery file itself\n");
    EXPECT_TRUE(ReadFile(scenery.path) == scenery.bytes);
}

// The listing exits with 1 exactly when it shows bytes that it could not
// read as records, or a line beginning with "!".
TEST(DumpListing, ExitStatusSaysWhetherEveryByteWasRead) {
    const std::string band = "Section 9\nLatRange 45d 46d\nEOR\n:\n";
    const struct {
        const char* what;
        std::string source;
        int status;
    } cases[] = {
        {"records only", "ID 5\n" + band + "Return\nEOR\nEOR\n", 0},
        {"a copied section, and bytes that no slot reaches",
         "Section 7 nav.sec\n" + band + "Stop\nEOR\nEndSec\n" + band + "Return\nEOR\nEOR\n", 0},
        {"bytes that no record explains", band + "Binary 9a 00\nEOR\nEOR\n", 1},
        {"a section that the source left open", band + "Return\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenery scenery = CompileScenery(c.source, {{"nav.sec", Hex("01 02 03")}});
        SplitRun listing = RunDump(Quote(scenery.path));
        EXPECT_EQ(listing.status, c.status) << listing.out;
        EXPECT_EQ(listing.err, c.status == 0 ? "" : "vistacdump: " + scenery.path +
                                                        " is not wholly readable as a scenery file; the listing "
                                                        "shows where\n");
        EXPECT_EQ(listing.out.substr(0, 13), "Scenery file ");
    }
}

// The side file's name is one word that the compiler reads back, made of
// the output's name; the rebuild compiles from the output's folder.
TEST(DumpSideFiles, AreNamedAsOneWordOfTheOutputsName) {
    Scenery scenery = SmallScenery();
    const struct {
        const char* output;
        const char* sideFile;
    } cases[] = {
        {"my scenery.vsc", "my_scenery-section-7.bin"},
        {";first.vsc", "_first-section-7.bin"},
        {"tab\there\x01.vsc", "tab_here_-section-7.bin"},
        {"a;b.vsc", "a;b-section-7.bin"},           // a ';' inside a word is no comment
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::string folder = FreshFolder("named");
        Rebuild rebuild = RebuildFrom(scenery.path, folder, c.output);
        EXPECT_EQ(rebuild.dump.status, 0) << rebuild.dump.err;
        EXPECT_EQ(rebuild.dump.err, "Source written to " + rebuild.output + "\n");
        EXPECT_NE(rebuild.source.find(std::string("\nSection 7 ") + c.sideFile + "\n"), std::string::npos)
            << rebuild.source;
        EXPECT_EQ(FolderNames(folder), Sorted({c.output, c.sideFile, "rebuilt.bgl"}));
        EXPECT_TRUE(rebuild.bytes == scenery.bytes) << rebuild.compile.console;
    }
}

// A second run into the same folder replaces the side files it wrote, as
// it replaces any ordinary file of their names, and leaves nothing else. An
// output that is a symbolic link stays one.
TEST(DumpSideFiles, RerunIntoTheSameFolderReplacesThem) {
    Scenery scenery = SmallScenery();
    std::string folder = FreshFolder("rerun");
    WriteText(folder + "/rebuilt-section-7.bin", "stale bytes");
    fs::permissions(folder + "/rebuilt-section-7.bin", fs::perms(0640));
    WriteText(folder + "/kept.vsc", "old source");
    fs::create_symlink("kept.vsc", folder + "/rebuilt.vsc");
    Rebuild first = RebuildFrom(scenery.path, folder);
    Rebuild second = RebuildFrom(scenery.path, folder);
    EXPECT_EQ(first.dump.status, 0) << first.dump.err;
    EXPECT_EQ(second.dump.status, 0) << second.dump.err;
    EXPECT_EQ(second.dump.err, "Source written to " + second.output + "\n");
    EXPECT_EQ(second.source, first.source);
    EXPECT_TRUE(fs::is_symlink(folder + "/rebuilt.vsc"));
    EXPECT_EQ(Text(ReadFile(folder + "/kept.vsc")), second.source);
    EXPECT_BYTES(ReadFile(folder + "/rebuilt-section-7.bin"), "01 02 03");
    EXPECT_EQ(fs::status(folder + "/rebuilt-section-7.bin").permissions(), fs::perms(0640));
    EXPECT_EQ(FolderNames(folder), Sorted({"kept.vsc", "rebuilt-section-7.bin", "rebuilt.bgl", "rebuilt.vsc"}));
    EXPECT_TRUE(second.bytes == scenery.bytes);
}

// A side file that would land on the scenery file, on the output or on
// something that is no ordinary file: exit 1, and nothing is written.
TEST(DumpSideFiles, NeverLandOnWhatTheyMustNotReplace) {
    Scenery scenery = SmallScenery();
    using Make = void (*)(const std::string& folder);
    const struct {
        const char* what;
        const char* input;              // the scenery's name in the folder
        Make make;                      // what else is there before the run
        std::string message;            // after "vistacdump: " and the folder
    } cases[] = {
        {"the scenery file itself", "x-section-7.bin", [](const std::string&) {},
         "the side file @/x-section-7.bin is the scenery file itself"},
        {"a hard link of the scenery file", "air.bgl",
         [](const std::string& f) { fs::create_hard_link(f + "/air.bgl", f + "/x-section-7.bin"); },
         "the side file @/x-section-7.bin is the scenery file itself"},
        {"the output, which links to that name", "air.bgl",
         [](const std::string& f) { fs::create_symlink("x-section-7.bin", f + "/x.vsc"); },
         "the side file @/x-section-7.bin is the output file"},
        {"a symbolic link", "air.bgl",
         [](const std::string& f) {
             WriteText(f + "/kept.txt", "keep");
             fs::create_symlink("kept.txt", f + "/x-section-7.bin");
         },
         "@/x-section-7.bin is a symbolic link, which a side file does not replace"},
        {"a folder", "air.bgl", [](const std::string& f) { fs::create_directory(f + "/x-section-7.bin"); },
         "@/x-section-7.bin is not a regular file, which a side file does not replace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = FreshFolder("clash");
        std::string input = folder + "/" + c.input;
        WriteFile(input, scenery.bytes);
        c.make(folder);
        std::vector<std::string> before = FolderNames(folder);
        SplitRun run = RunDump("--source " + Quote(input) + " " + Quote(folder + "/x.vsc"));
        std::string message = c.message;
        message.replace(message.find('@'), 1, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vistacdump: " + message + "\n");
        EXPECT_TRUE(ReadFile(input) == scenery.bytes);
        EXPECT_EQ(FolderNames(folder), before);
        if (fs::exists(folder + "/kept.txt")) {
            EXPECT_TRUE(fs::is_symlink(folder + "/x-section-7.bin"));
            EXPECT_EQ(Text(ReadFile(folder + "/kept.txt")), "keep");
        }
    }
}

// A scenery whose range list runs to the end of the file without its 0
// byte: the source holds its entries, but compiled they point at no object
// (0, not 2A) and the section stays open.
Bytes EndlessRangeList() {
    std::string file(128, '\0');
    file += BannerText;
    file[58] = static_cast<char>(file.size());      // the slot of section 9: behind the banner
    file[59] = static_cast<char>(file.size() >> 8);
    Bytes bytes = BytesOf(file);
    for (uint8_t byte : Hex("15 27 26 00 27 2A 00 00 00")) bytes.push_back(byte);   // LatRange 45d 46d, object at +2A
    return bytes;
}

TEST(DumpSelfCheck, SourceThatCompilesToOtherBytesIsAnError) {
    std::string folder = FreshFolder("endless");
    std::string path = folder + "/endless.bgl";
    WriteFile(path, EndlessRangeList());
    const std::string check =
        "vistacdump: the source does not compile back to the same bytes: first difference at offset 0000D2\n"
        "vistacdump: the source does not compile back cleanly: the compiler reported errors\n"
        "  Unexpected EOF Stop\n";
    const std::string source =
        "; VISTAC source rebuilt by vistacdump from " + path + "\n\nSection 9\nLatRange 45dN 46dN\n";

    Rebuild rebuild = RebuildFrom(path, folder);
    EXPECT_EQ(rebuild.dump.status, 1);
    EXPECT_EQ(rebuild.dump.err, "Source written to " + rebuild.output + "\n" + check);
    EXPECT_EQ(rebuild.source, source);              // written all the same
    EXPECT_EQ(FolderNames(folder), Sorted({"endless.bgl", "rebuilt.bgl", "rebuilt.vsc"}));

    SplitRun toStdout = RunDump("--source " + Quote(path));
    EXPECT_EQ(toStdout.status, 1);
    EXPECT_EQ(toStdout.out, source);
    EXPECT_EQ(toStdout.err, check);
}

// No run that ends by itself leaves a temporary file behind: not beside
// the output, and not in the temporary folder where the check compiles.
TEST(DumpSelfCheck, LeavesNoTemporaryFileBehind) {
    Scenery scenery = SmallScenery();
    std::string endless = TempPath("endless.bgl");
    WriteFile(endless, EndlessRangeList());
    std::string temporary = FreshFolder("tmpdir");
    const char* before = std::getenv("TMPDIR");
    std::string saved = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    std::string folder = FreshFolder("outputs");
    std::vector<int> statuses;
    for (const std::string& arguments :
         {"--source " + Quote(scenery.path) + " " + Quote(folder + "/small.vsc"), "--source " + Quote(scenery.path),
          "--source " + Quote(endless) + " " + Quote(folder + "/endless.vsc"), "--source " + Quote(endless)})
        statuses.push_back(RunDump(arguments + " >/dev/null").status);
    if (before)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(statuses, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(FolderNames(temporary), std::vector<std::string>{});
    EXPECT_EQ(FolderNames(folder), Sorted({"endless.vsc", "small-section-7.bin", "small.vsc"}));
}

// The listing and the source on standard output hold nothing else.
TEST(DumpCommand, MessagesGoToStandardError) {
    Scenery scenery = CompileScenery("ID 5\nSection 9\nLatRange 45d 46d\nEOR\n:\nReturn\nEOR\nEOR\n");
    SplitRun source = RunDump("--source " + Quote(scenery.path));
    EXPECT_EQ(source.status, 0) << source.err;
    EXPECT_EQ(source.err, "");
    EXPECT_EQ(source.out, "; VISTAC source rebuilt by vistacdump from " + scenery.path +
                              "\nID 5\n\nSection 9\nLatRange 45dN 46dN\nEOR\n:\nReturn\nEOR\nEOR\n");
    SplitRun listing = RunDump(Quote(scenery.path));
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.err, "");
    EXPECT_EQ(listing.out, "Scenery file " + scenery.path + ", 219 bytes\n\nHeader\n  000000  ID 5\n"
                           "  000002  MaxNorth 0d00m00sN\n  000006  MinNorth 0d00m00sN\n  00000A  MaxEast 0d00m00sE\n"
                           "  00000E  MinEast 0d00m00sE\n  00003A  section 9 at 0000CD\n\n" +
                               Banner +
                               "\nSection 9 at 0000CD, 14 bytes, object section\n"
                               "  0000CD  LatRange 45d00m00sN 46d00m00sN -> 0000D7\n  0000D6  end of range list\n"
                               "  range object 0 at 0000D7\n    0000D7  Return\n    0000D9  end of range object\n"
                               "  0000DA  end of section (EOR)\n");
}

// A listing or source that does not all land is an error.
TEST(DumpCommand, AFailedWriteIsAnError) {
    Scenery scenery = CompileScenery("ID 5\n");
    const std::string stdoutLost = "vistacdump: standard output cannot be written\n";
    const struct {
        const char* what;
        std::string arguments;
        std::string message;
    } cases[] = {
        {"listing to a full disk", Quote(scenery.path) + " >/dev/full", stdoutLost},
        {"listing to a closed standard output", Quote(scenery.path) + " >&-", stdoutLost},
        {"source to a full disk", "--source " + Quote(scenery.path) + " >/dev/full", stdoutLost},
        {"source to a closed standard output", "--source " + Quote(scenery.path) + " >&-", stdoutLost},
        {"source file on a full disk", "--source " + Quote(scenery.path) + " /dev/full",
         "vistacdump: /dev/full cannot be written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SplitRun run = RunDump(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
    }
}

// A device, a folder or a pipe is refused before anything is read from it.
TEST(DumpCommand, InputsThatAreNoRegularFilesAreRefused) {
    std::string folder = FreshFolder("no-file");
    for (const std::string& input : {std::string("/dev/zero"), folder, std::string("/dev/stdin")}) {
        for (const std::string option : {"", "--source "}) {
            SCOPED_TRACE(option + input);
            SplitRun run =
                RunSplit("printf 'piped bytes' | " + ProgramPath("vistacdump") + " " + option + Quote(input));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "vistacdump: " + input + " is not a regular file\n");
        }
    }
}

// The bytes of a little-endian 32-bit value.
Bytes Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// A scenery of a megabyte of two-byte records in one range object.
Bytes MegabyteOfReturns() {
    Bytes bytes = EndlessRangeList();
    bytes[0xD2] = 10;                               // the object right behind the list's 0 byte
    bytes.push_back(0);
    for (int n = 0; n < (1 << 19); ++n) {           // Return
        bytes.push_back(0x22);
        bytes.push_back(0x00);
    }
    bytes.push_back(0);                             // the object's end and EOR
    bytes.push_back(0);
    return bytes;
}

// A million LatRange entries, each with a range object of its own (Return),
// then a copied section 7 that the source's pieces of section 9 go under.
Bytes MillionRangeEntries() {
    constexpr uint32_t Entries = 1000000;
    Bytes bytes = EndlessRangeList();
    bytes.resize(bytes.size() - 9);                 // the one entry that it has
    uint32_t objects = 9 * Entries + 1;             // behind the entries and the list's 0 byte
    for (uint32_t i = 0; i < Entries; ++i) {
        for (uint8_t byte : Hex("15 27 26 00 27")) bytes.push_back(byte);
        for (uint8_t byte : Le32(objects + 3 * i)) bytes.push_back(byte);
    }
    bytes.push_back(0);
    for (uint32_t i = 0; i < Entries; ++i)
        for (uint8_t byte : Hex("22 00 00")) bytes.push_back(byte);
    bytes.push_back(0);                             // EOR
    Bytes slot = Le32(static_cast<uint32_t>(bytes.size()));
    std::copy(slot.begin(), slot.end(), bytes.begin() + SectionSlot(7));
    for (uint8_t byte : Hex("01 02 03")) bytes.push_back(byte);
    return bytes;
}

// Sceneries whose entries and records, all decoded at once, would need more
// than a run of 64 MiB has: they list, and their sources rebuild them,
// within it.
TEST(DumpMemory, ListsAndRebuildsLargeSceneriesWithin64MiB) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    const struct {
        const char* what;
        Bytes bytes;
        std::string lastLine;           // of the listing
    } cases[] = {
        {"a megabyte of two-byte records", MegabyteOfReturns(), "  1000D8  end of section (EOR)"},
        {"a million range entries", MillionRangeEntries(), "  B71BCF  01 02 03"},
    };
    const std::string limit = "ulimit -v 65536 && ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = FreshFolder("large");
        std::string path = folder + "/large.bgl";
        WriteFile(path, c.bytes);
        SplitRun listing =
            RunSplit(limit + "{ " + ProgramPath("vistacdump") + " " + Quote(path) + "; echo status $?; } | tail -n 2");
        EXPECT_EQ(listing.out, c.lastLine + "\nstatus 0\n");
        EXPECT_EQ(listing.err, "");
        SplitRun source = RunSplit(limit + ProgramPath("vistacdump") + " --source " + Quote(path) + " " +
                                   Quote(folder + "/large.vsc"));
        EXPECT_EQ(source.status, 0) << source.err;  // the check compiled it back to the very same bytes
        EXPECT_EQ(source.err, "Source written to " + folder + "/large.vsc\n");
    }
#endif
}

// The longest record there is, a list of 65535 points, takes more memory to
// decode than a run given 16 MiB has: the run says so and ends, it does not
// abort.
TEST(DumpCommand, RunningOutOfMemoryIsReported) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    Bytes bytes = EndlessRangeList();
    bytes[0xD2] = 10;                               // the object right behind the list's 0 byte
    bytes.push_back(0);
    for (uint8_t byte : Hex("29 00 00 00 FF FF")) bytes.push_back(byte);   // VecPoints 0, 65535 points
    bytes.resize(bytes.size() + 12 * 65535, 1);
    bytes.push_back(0);                             // the object's end and EOR
    bytes.push_back(0);
    std::string path = TempPath("points.bgl");
    WriteFile(path, bytes);
    SplitRun run = RunSplit("ulimit -v 16384 && " + ProgramPath("vistacdump") + " " + Quote(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vistacdump: not enough memory for " + path + "\n");
#endif
}

// The encoders as pure functions: the bytes of the Write functions, no
// message and no change of Fail.
TEST(DumpEncoders, EncodeGivesTheBytesSilently) {
    struct Field {
        const char* text;
        const char* unit;               // "" = angle
        char kind;                      // a(ltitude), d(egree), n (latitude), e (longitude)
        const char* bytes;              // "" = refused
    };
    const Field fields[] = {
        {"45d30mN", "Lm", 'n', "B8 27 4D 00"}, {"47d36m12.5sN", "Du", 'n', "1E 6C 5C 28"},
        {"45d", "Mu", 'n', "00 00 AA 4E 4C 00"}, {"91d", "Lm", 'n', ""},
        {"122d30mW", "Du", 'e', "38 8E E3 A8"}, {"0dW", "Mu", 'e', "FF FF FF FF FF FF"},
        {"45D", "Du", 'e', ""}, {"100f", "Mu", 'a', "FF FF 1D 00"},
        {"12.5m", "Mu", 'a', ""}, {"-90", "", 'd', "01 C0"},
    };
    std::string console;
    ConsoleSink = &console;
    Fail = 0;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.text);
        uint8_t out[EncodedFieldSize] = {};
        int length = f.kind == 'n'   ? EncodeLat(f.text, f.unit, out)
                     : f.kind == 'e' ? EncodeLon(f.text, f.unit, out)
                     : f.kind == 'a' ? EncodeAlt(f.text, f.unit, out)
                                     : EncodeDeg(f.text, out);
        Bytes expected = Hex(f.bytes);
        EXPECT_EQ(length, expected.empty() ? -1 : static_cast<int>(expected.size()));
        if (length > 0) {
            EXPECT_BYTES(Bytes(out, out + length), f.bytes);
        }
    }
    ConsoleSink = nullptr;
    EXPECT_EQ(console, "");
    EXPECT_EQ(Fail, 0);
}

// Help and version go to standard output with status 0; "--" lets a file
// name begin with '-'.
TEST(DumpCommand, HelpVersionAndDashNames) {
    SplitRun help = RunDump("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: vistacdump [options] <scenery file>\n", 0), 0u);
    EXPECT_EQ(RunDump("-h").out, help.out);
    SplitRun version = RunDump("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vistacdump ") + VISTAC_VERSION + "\n");
    EXPECT_EQ(RunDump("--bogus x.bgl").status, 1);

    Scenery scenery = CompileScenery("ID 5\n");
    std::string folder = fs::path(scenery.path).parent_path().string();
    fs::copy_file(scenery.path, folder + "/-air.bgl");
    SplitRun dashed = RunSplit("cd " + Quote(folder) + " && " + ProgramPath("vistacdump") + " -- -air.bgl");
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_NE(dashed.out.find("ID 5"), std::string::npos) << dashed.out;
}
