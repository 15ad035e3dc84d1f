// The converters HUESWAP, HUEJOIN and TEXSTRIP, run as programs on files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// The three lines take 10 + 6 + 5 = 21 bytes. Tests count on that length when they build a text of
// an exact size or cut the written text behind the header.
const std::string JascHeader = "JASC-PAL\r\n0100\r\n256\r\n";
// HUESWAP prints this with status 1 when a text does not hold exactly 256 colour lines, yet it
// still writes a full 768-byte palette. It is therefore not a refusal, and tests that expect it
// also look at the target.
const std::string UnexpectedEof = "\rUnexpected EOF";

std::string Fixture(const std::string& name) { return std::string(VISTAC_SOURCE_DIR) + "/tests/fixtures/" + name; }

// A raw palette whose entry n is (n, 7n + 3, 255 - n) for the first
// `colours` entries and black after them; the text fixtures hold the same.
Bytes FormulaPalette(int colours) {
    // Starting from zeros is what makes the entries after the first `colours` black. `colours` may
    // be 256 at most, since entry 255 ends at the last of the 768 bytes.
    Bytes palette(768, 0);
    for (int n = 0; n < colours; ++n) {
        palette[3 * n] = static_cast<uint8_t>(n);
        // The cast keeps the low 8 bits: entry 36 gives 255, and entry 37 gives 262, stored as 6.
        palette[3 * n + 1] = static_cast<uint8_t>(7 * n + 3);
        palette[3 * n + 2] = static_cast<uint8_t>(255 - n);
    }
    return palette;
}

// A file holding `bytes`; returns its path.
std::string FileOf(const Bytes& bytes, const std::string& name) {
    // Callers pass one name several times and then use the files side by side, as
    // ExpectFileRefusals does with "source.in" for both HUEJOIN sources, so this relies on
    // TempPath giving a new path at every call.
    std::string path = TempPath(name);
    WriteFile(path, bytes);
    return path;
}

// Runs a converter on source files and a target that holds `old` before the
// run (none when empty); keeps what the converter wrote.
struct Conversion {
    // The exit status. HUESWAP can end with 1 and still have written `bytes`, so tests check the
    // two separately.
    int status = 0;
    std::string console;
    std::string target;
    // What the target holds after the run, whoever wrote it: after a refusal these are still the
    // `old` bytes given to Convert.
    Bytes bytes;
};

// Builds one command line from the quoted sources followed by a new target path, runs it, and
// reads the target back whatever the status was, so that a test can also prove that a failed run
// changed nothing.
Conversion Convert(const std::string& program, const std::vector<std::string>& sources, const Bytes& old = {}) {
    Conversion run;
    run.target = TempPath("target.out");
    // An empty `old` means that no file is made at all, so the converter has to create the target
    // itself.
    if (!old.empty()) WriteFile(run.target, old);
    std::string arguments;
    for (const std::string& source : sources) arguments += Quote(source) + " ";
    ProgramRun program_run = RunProgram(program, arguments + Quote(run.target));
    run.status = program_run.status;
    run.console = program_run.output;
    run.bytes = ReadFile(run.target);
    return run;
}

// HUESWAP on a text file of the given content.
Conversion SwapText(const std::string& text) {
    return Convert("hueswap", {FileOf(BytesOf(text), "in.pal")});
}

// The palette's text lines as HUESWAP writes them, CR LF after each.
std::string JascLines(const Bytes& palette) {
    // Reads 256 entries of 3 bytes without a check, so `palette` must hold at least 768 bytes.
    std::string text;
    // The longest line is "255 255 255" with CR LF, 13 characters and the closing null, so 16 is
    // enough.
    char line[16];
    for (size_t n = 0; n < 256; ++n) {
        std::snprintf(line, sizeof line, "%d %d %d\r\n", palette[3 * n], palette[3 * n + 1], palette[3 * n + 2]);
        text += line;
    }
    return text;
}

// n colour lines "1 2 3" behind the header, each with CR LF.
std::string FillerLines(int n) {
    // Every line is 7 bytes long. Tests use this to reach exact sizes: 106 lines are 742 bytes,
    // and 256 lines are 1792.
    std::string text;
    for (int k = 0; k < n; ++k) text += "1 2 3\r\n";
    return text;
}

// A 66,614-byte bitmap: a lead-in of `lead_in` and pixel bytes counting up.
Bytes Bitmap(const Bytes& lead_in) {
    // The size is 1078 bytes of lead-in and 256 * 256 = 65536 pixel bytes. `lead_in` may be
    // shorter than 1078, and the rest of the lead-in then stays zero.
    Bytes bitmap(66614, 0);
    std::copy(lead_in.begin(), lead_in.end(), bitmap.begin());
    // Neighbouring bytes differ by 4 or 5 modulo 256, so a copy that starts one byte too early or
    // too late does not match. The first pixel byte is 1078 * 31 / 7 = 4774, stored as 166.
    for (size_t l = 1078; l < bitmap.size(); ++l) bitmap[l] = static_cast<uint8_t>(l * 31 / 7);
    return bitmap;
}

// Runs a converter on exactly these names.
ProgramRun RunOn(const std::string& program, const std::vector<std::string>& names) {
    // Unlike Convert, this adds no target of its own, so a test can give too few names, too many,
    // or the same file twice.
    std::string arguments;
    for (const std::string& name : names) arguments += Quote(name) + " ";
    return RunProgram(program, arguments);
}

// The same file under other names: the path itself, a path through "./", a
// hard link and a symbolic link.
std::vector<std::string> OtherNames(const std::string& path) {
    // The file must exist already, since a hard link needs something to link to. The hard link is
    // the hardest name to recognise: it resolves to a path of its own, and just the file's
    // identity on the disk shows that it is the same file.
    fs::path file(path);
    std::string hard = TempPath("hard.lnk"), soft = TempPath("soft.lnk");
    fs::create_hard_link(file, hard);
    fs::create_symlink(file, soft);
    // Joining paths with "/" does not normalise them, so the "." stays in the second name and
    // makes it differ from the first as text.
    return {path, (file.parent_path() / "." / file.filename()).string(), hard, soft};
}

// Checks the refusals that every converter shares: too few names, a missing
// source, a target that cannot be created or written, and a target that is
// one of the sources; each prints one message and exits with status 1.
void ExpectFileRefusals(const std::string& program, const std::string& usage, const std::vector<Bytes>& contents) {
    // `contents` needs one entry for each source the converter takes, and at least one, because
    // the last source is dropped below. Each entry is kept so that the sources can be compared
    // with it at the end.
    std::vector<std::string> sources;
    for (const Bytes& bytes : contents) sources.push_back(FileOf(bytes, "source.in"));

    // One name fewer than the converter needs: HUEJOIN gets one source and a target, while a
    // converter with one source gets the target name alone. That file must not appear, so the
    // names are counted before anything is created.
    std::vector<std::string> too_few(sources.begin(), sources.end() - 1);
    too_few.push_back(TempPath("unopened.out"));
    ProgramRun run = RunOn(program, too_few);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, usage + HelpHint(program));
    EXPECT_FALSE(fs::exists(too_few.back()));
    EXPECT_EQ(RunOn(program, {}).output, usage + HelpHint(program));

    // With two sources there are three cases: the first missing, the second missing, and both.
    // With one source, "missing" and "all missing" are the same case, so it runs once.
    size_t cases = sources.size() > 1 ? sources.size() + 1 : 1;
    for (size_t k = 0; k < cases; ++k) {                   // the last case: all missing
        std::vector<std::string> names = sources;
        for (size_t m = 0; m < names.size(); ++m)
            if (m == k || k == sources.size()) names[m] = TempPath("missing.in");
        // In the last case k equals sources.size(), which is no valid index, so the message is
        // expected to name source 0.
        std::string missing = names[k < sources.size() ? k : 0];   // the first is tested first
        names.push_back(TempPath("target.out"));
        run = RunOn(program, names);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "\n" + missing + " Not Found." + ReasonLine(program, "No such file or directory"));
        // The missing source has to be noticed before the target is created, or an empty target
        // would be left here.
        EXPECT_FALSE(fs::exists(names.back()));
    }

    // The sources are good from here on, so the run gets as far as the target. Its folder does not
    // exist, which makes the creation itself fail.
    std::vector<std::string> names = sources;
    names.push_back(TempPath("no-such-folder") + "/target.out");
    run = RunOn(program, names);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "\n" + names.back() + " Creation Error." + ReasonLine(program, "No such file or directory"));

    // This device can be opened, but every write to it fails for lack of space, so the run gets
    // past creation and fails with the message for writing.
    names.back() = "/dev/full";
    run = RunOn(program, names);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "\r\n/dev/full Write Error." + ReasonLine(program, "No space left on device"));

    // Opening such a target for writing would empty the source before or while it is read. The
    // contents are compared after every run, because the message alone would not show that the
    // source survived.
    for (size_t k = 0; k < sources.size(); ++k)
        for (const std::string& alias : OtherNames(sources[k])) {
            names.back() = alias;
            run = RunOn(program, names);
            EXPECT_EQ(run.status, 1) << alias;
            EXPECT_EQ(run.output, "\n" + alias + " Creation Error : same file as the source.") << alias;
            EXPECT_EQ(ReadFile(sources[k]), contents[k]) << alias;
        }
}

// A text palette of exactly `length` bytes: 256 colour lines, then blank
// lines, each of which counts as one more colour.
std::string TextOfLength(size_t length) {
    // The header and 256 colour lines take 21 + 1792 = 1813 bytes, so `length` must not be
    // smaller: the subtraction below would wrap round to a huge count.
    std::string text = JascHeader + FillerLines(256);
    return text + std::string(length - text.size(), '\n');
}

// A folder of its own holding the target "target.out" with `old` in it (no
// target when `old` is empty); returns the target's path.
std::string TargetWith(const Bytes& old) {
    // The target gets a folder to itself so that whatever NamesBeside finds there afterwards was
    // left by the run. Sources must therefore be made elsewhere, as FileOf does.
    fs::path folder = FreshFolder("folder");
    std::string target = (folder / "target.out").string();
    if (!old.empty()) WriteFile(target, old);
    return target;
}

// The names in the folder of `path` other than its own: the temporary files
// that a run left behind.
std::vector<std::string> NamesBeside(const std::string& path) {
    // The folder itself must exist, but the file named by `path` need not, so this also works
    // after a run that was refused before it made a target.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        if (entry.path().filename() != fs::path(path).filename()) names.push_back(entry.path().filename());
    return names;
}

// The permission bits of a file.
fs::perms PermissionsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

// Runs a converter on these names under a file size limit of `kib` KiB
// (through bash, whose "ulimit -f" counts in KiB); the converters ignore
// SIGXFSZ, so a write past the limit fails.
ProgramRun RunUnderFileLimit(int kib, const std::string& program, const std::vector<std::string>& names) {
    // The limit holds for the shell and whatever it runs. With "exec" the converter takes the
    // shell's place, so the status that comes back is the converter's own.
    std::string command = "ulimit -f " + std::to_string(kib) + "; exec ";
    command += Quote(ProgramPath(program));
    for (const std::string& name : names) command += " " + Quote(name);
    return RunBash(command);
}

// One run of a converter that succeeds, and the exact bytes it writes.
struct GoodRun {
    // Names the run in failure messages, since the tests go through all the runs in one loop.
    const char* what;
    std::string program;
    std::vector<std::string> sources;
    Bytes bytes;
};

// A good run of each converter, and of HUESWAP in both directions.
std::vector<GoodRun> GoodRuns() {
    // All four runs come from one palette and one bitmap, so the expected bytes are known without
    // running a converter. The files are written anew at each call, and tests are free to use the
    // list in any order.
    Bytes palette = FormulaPalette(256);
    std::string text = JascHeader + JascLines(palette);
    Bytes bitmap = Bitmap(Bytes(1078, 0));
    // One raw file serves two runs. For the merge it is given as both sources: whichever palette
    // an entry is taken from, the result is the palette itself, including the entries with a zero
    // component.
    std::string raw = FileOf(palette, "raw.pal");
    return {
        {"raw to text", "hueswap", {raw}, BytesOf(text)},
        {"text to raw", "hueswap", {FileOf(BytesOf(text), "text.pal")}, palette},
        {"merge", "huejoin", {raw, raw}, palette},
        {"texture", "texstrip", {FileOf(bitmap, "good.bmp")}, Bytes(bitmap.begin() + 1078, bitmap.end())},
    };
}

// The names of a run: the sources, then the target.
std::vector<std::string> NamesOf(const GoodRun& run, const std::string& target) {
    std::vector<std::string> names = run.sources;
    names.push_back(target);
    return names;
}

}  // namespace

// ---- HUESWAP ----------------------------------------------------------------

TEST(Hueswap, RawPaletteBecomesTextAndBackAgain) {
    // The factor 101 is odd, so k * 101 + 7 runs through all 256 byte values before it repeats,
    // and the text has to carry numbers of one, two and three digits.
    Bytes palette(768);
    for (size_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<uint8_t>(k * 101 + 7);
    // Gives the first entry fixed values, so that the expected beginning can be written out by
    // hand: 21 bytes of header and the 11 bytes of "255 0 128" with CR LF make the 32 compared
    // below.
    palette[0] = 255, palette[1] = 0, palette[2] = 128;
    Conversion text = Convert("hueswap", {FileOf(palette, "raw.pal")});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.console, "");
    std::string written = Text(text.bytes);
    EXPECT_EQ(written.substr(0, 32), "JASC-PAL\r\n0100\r\n256\r\n255 0 128\r\n");
    EXPECT_EQ(written, JascHeader + JascLines(palette));

    // The written text is the source of the second run, with no option for the direction: the
    // converter tells the two kinds of file apart by itself. Getting the first palette back shows
    // that nothing is lost either way.
    Conversion raw = Convert("hueswap", {text.target});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(raw.console, "");
    EXPECT_EQ(raw.bytes, palette);
}

// The length alone decides how HUESWAP reads a file: 768 bytes are a raw palette, even when they
// begin with the header of a text palette.
TEST(Hueswap, TextOf768BytesIsTakenForARawPalette) {
    // 21 bytes of header, 106 * 7 = 742 bytes of filler and the 5 bytes of the short line make
    // 768. The assertion below guards this sum if a helper changes.
    std::string text = JascHeader + FillerLines(106) + "1 2\r\n";
    ASSERT_EQ(text.size(), 768u);
    Conversion run = SwapText(text);
    EXPECT_EQ(run.status, 0);
    std::string begins = JascHeader + "74 65 83\r\n";    // "JAS" as numbers
    EXPECT_EQ(Text(run.bytes).substr(0, begins.size()), begins);
}

// One text palette and what must come of it. `first` is hex and may cover any number of leading
// bytes; the rest of the palette is not compared.
struct TextCase {
    const char* what;
    std::string colours;     // the text behind the three header lines
    const char* first;       // the first entries of the written palette
    // False for too many lines as well as for too few, since both end with the same message and
    // status 1.
    bool complete;           // exactly 256 colour lines
};

// Each number is cut to its low 8 bits: 300 becomes 2C and -5 becomes FB. A line that gives fewer
// than three numbers keeps the other components of the line before, starting from zero: after "10
// 20 30" the line "40" gives 40 20 30, and "50 60 x 70" then gives 50 60 30, as reading stops at
// the x.
TEST(Hueswap, ReadsColourLines) {
    // The filler is sized to bring a case to exactly 256 colour lines, here 2 + 254. A case that
    // gains or loses a line must change its filler too, or it ends with "Unexpected EOF".
    const std::string rest = FillerLines(254);
    const TextCase cases[] = {
        {"wrapped to 8 bits", "300 -5 7\r\n99999999999 +1 -256\r\n" + rest, "2C FB 07 FF 01 00", true},
        {"short lines keep components", "4\r\n10 20 30\r\n40\r\n50 60 x 70\r\n" + FillerLines(252),
         "04 00 00 0A 14 1E 28 14 1E 32 3C 1E", true},
        {"scan stops at the first non-number", "10 20 30\r\n, 1 2 3\r\n-\r\n50 - 70\r\n" + FillerLines(252),
         "0A 14 1E 0A 14 1E 0A 14 1E 32 14 1E", true},
        {"carriage returns dropped anywhere", "1\r0 2\r0 3\r0\r\r\n" + FillerLines(255), "0A 14 1E 01 02 03", true},
        {"tabs and blanks between", " \t7\t\t8   9\r\n" + FillerLines(255), "07 08 09", true},
        {"unterminated last line", FillerLines(255) + "9 9 9", "01 02 03", false},
        {"blank line at the end", FillerLines(256) + "\r\n", "01 02 03", false},
        {"no colour lines", "", "00 00 00", false},
    };
    for (const TextCase& c : cases) {
        Conversion run = SwapText("JASC-PAL\r\n0100\r\n256\r\n" + c.colours);
        EXPECT_EQ(run.status, c.complete ? 0 : 1) << c.what;
        EXPECT_EQ(run.console, c.complete ? "" : UnexpectedEof) << c.what;
        // The incomplete cases must write a full palette as well. This has to stop the case on
        // failure, because the copy below would otherwise read past the end.
        ASSERT_EQ(run.bytes.size(), 768u) << c.what;
        Bytes first = Hex(c.first);
        Bytes start(run.bytes.begin(), run.bytes.begin() + static_cast<long>(first.size()));
        EXPECT_SAME_BYTES(start, first) << c.what;
    }
}

// The three header lines are skipped by count. Here two of them look like colours and the third is
// blank; if one were taken for a colour there would be 257 and the run would not end with status
// 0.
TEST(Hueswap, HeaderIsSkippedWhateverItHolds) {
    Conversion run = SwapText("9 9 9\r\n8 8 8\r\n\r\n" + FillerLines(256));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    Bytes expected(768);
    for (size_t k = 0; k < expected.size(); ++k) expected[k] = static_cast<uint8_t>(k % 3 + 1);
    EXPECT_EQ(run.bytes, expected);
}

// The target has 256 entries whatever the text holds. With one colour line the other 255 entries
// are black; with 257 lines the last is dropped, so the bytes equal those of the 256-line text,
// and just the message and the status tell the two runs apart.
TEST(Hueswap, EntriesNoLineFilledAreBlackAndExtraLinesAreDropped) {
    Conversion few = SwapText(JascHeader + "5 6 7\r\n");
    EXPECT_EQ(few.console, UnexpectedEof);
    Bytes expected(768, 0);
    expected[0] = 5, expected[1] = 6, expected[2] = 7;
    EXPECT_EQ(few.bytes, expected);

    Conversion many = SwapText(JascHeader + FillerLines(256) + "9 9 9\r\n");
    EXPECT_EQ(many.console, UnexpectedEof);
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(many.bytes, SwapText(JascHeader + FillerLines(256)).bytes);
}

// The first line has its third number at character 3 + 995 + 1 = 999, the last one kept. In the
// other two it stands at character 1000 and is lost, so their third component stays 9 from the
// line before.
TEST(Hueswap, LongLinesAreCutAt999Characters) {
    std::string kept = "7 8" + std::string(995, ' ') + "9";      // 9 is character 999
    std::string cut = "1 2" + std::string(996, ' ') + "3" + std::string(5000, '4');
    Conversion run = SwapText(JascHeader + kept + "\r\n" + cut + "\r\n" + cut + "\r\n" + FillerLines(253));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console,
              "\rLine 5 : Line too long, cut at 999 characters\r\n"
              "\rLine 6 : Line too long, cut at 999 characters\r\n");
    EXPECT_BYTES(Bytes(run.bytes.begin(), run.bytes.begin() + 9), "07 08 09 01 02 09 01 02 09");
}

// The fixtures hold the colours of FormulaPalette, so the expected bytes are computed here and not
// stored. A case with a message expects status 1, yet its palette is compared in full like the
// others.
TEST(Hueswap, ReadsTextPalettesOfOtherWriters) {
    struct FixtureCase {
        const char* file;
        int colours;            // colours in the written palette
        const char* console;
    };
    const FixtureCase cases[] = {
        {"lf_only.pal", 256, ""},
        {"blank_end.pal", 256, "\rUnexpected EOF"},    // the blank line is a 257th colour
        {"sixteen.pal", 16, "\rUnexpected EOF"},       // the header's count is not used
    };
    for (const FixtureCase& c : cases) {
        Conversion run = Convert("hueswap", {Fixture(c.file)});
        EXPECT_EQ(run.console, c.console) << c.file;
        EXPECT_EQ(run.status, *c.console ? 1 : 0) << c.file;
        EXPECT_SAME_BYTES(run.bytes, FormulaPalette(c.colours)) << c.file;
    }
}

TEST(Hueswap, RefusesBadFileNames) {
    ExpectFileRefusals("hueswap", "\r\nUsage: HUESWAP <source> <target>", {FormulaPalette(256)});
}

// A text with too few or too many colours is reported as an error but still converted, unlike a
// source that is refused. The target must then be replaced as cleanly as after a good run.
TEST(Hueswap, UnexpectedEofStillReplacesTheTarget) {
    struct EofCase {
        const char* what;
        std::string text;
        Bytes palette;
    };
    Bytes filler(768);
    for (size_t k = 0; k < filler.size(); ++k) filler[k] = static_cast<uint8_t>(k % 3 + 1);
    Bytes short_palette = filler;
    // With 255 lines the last entry, bytes 765 to 767, is filled by none of them and must be
    // black.
    std::fill(short_palette.end() - 3, short_palette.end(), 0);
    // 1 MiB is the largest text that is still read; RefusedSourcesLeaveTheTargetAsItWas holds the
    // matching case of one byte more. The blank lines behind the 256 colours are what brings the
    // message here.
    const EofCase cases[] = {
        {"255 colour lines", JascHeader + FillerLines(255), short_palette},
        {"text of exactly 1 MiB", TextOfLength(size_t{1} << 20), filler},
    };
    for (const EofCase& c : cases) {
        // The old target is longer than the 768 bytes to be written, so bytes left over from it
        // would show.
        std::string target = TargetWith(Bytes(1000, 9));
        ProgramRun run = RunOn("hueswap", {FileOf(BytesOf(c.text), "eof.pal"), target});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.output, UnexpectedEof) << c.what;
        EXPECT_SAME_BYTES(ReadFile(target), c.palette) << c.what;
        EXPECT_TRUE(NamesBeside(target).empty()) << c.what;
    }
}

// ---- HUEJOIN ----------------------------------------------------------------

TEST(Huejoin, RefusesBadFileNames) {
    ExpectFileRefusals("huejoin", "\r\nUsage: HUEJOIN <source1> <source2> <target>",
                       {FormulaPalette(256), FormulaPalette(100)});
}

// An entry is taken whole from one palette or the other, with no mixing of components: 05 05 00
// over 01 02 03 gives 01 02 03, because one zero is enough to give up the first palette's entry.
// When the second palette has zeros they are taken as they are.
TEST(Huejoin, FirstPaletteWinsWhereNoComponentIsZero) {
    struct Entry {
        const char* first;
        const char* second;
        const char* merged;
    };
    const Entry entries[] = {
        {"0A 14 1E", "01 02 03", "0A 14 1E"}, {"FF 00 00", "01 02 03", "01 02 03"},
        {"00 00 00", "00 00 00", "00 00 00"}, {"00 05 05", "01 02 03", "01 02 03"},
        {"05 05 00", "01 02 03", "01 02 03"}, {"01 01 01", "00 00 00", "01 01 01"},
    };
    Bytes first(768, 0), second(768, 0), merged(768, 0);
    for (size_t j = 0; j < 256; ++j) {
        // The six samples repeat over all 256 entries, so the rule is checked at many positions up
        // to the last entry, not just at the start of the file.
        const Entry& e = entries[j % std::size(entries)];
        for (size_t c = 0; c < 3; ++c) {
            first[3 * j + c] = Hex(e.first)[c];
            second[3 * j + c] = Hex(e.second)[c];
            merged[3 * j + c] = Hex(e.merged)[c];
        }
    }
    Conversion run = Convert("huejoin", {FileOf(first, "first.pal"), FileOf(second, "second.pal")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    EXPECT_SAME_BYTES(run.bytes, merged);

    // Two sources may be the same file; a clash is refused just between a source and the target.
    // Merging a palette with itself changes nothing.
    std::string self = FileOf(first, "self.pal");
    EXPECT_EQ(Convert("huejoin", {self, self}).bytes, first);
}

TEST(Huejoin, RefusesSourcesOfTheWrongLengthAndLeavesTheTargetAsItWas) {
    std::string good = FileOf(Bytes(768, 1), "good.pal");
    std::string shorter = FileOf(Bytes(767, 1), "short.pal");
    std::string longer = FileOf(Bytes(769, 1), "long.pal");
    struct LengthCase {
        std::string first, second, named;
    };
    // One byte too few and one too many are both refused. In the last case both sources are wrong
    // and the first is named, which fixes the order of the checks.
    const LengthCase cases[] = {{good, longer, longer}, {shorter, good, shorter}, {longer, shorter, longer}};
    for (const LengthCase& c : cases) {
        Conversion run = Convert("huejoin", {c.first, c.second}, Bytes(768, 9));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, "\n" + c.named + " : Error.  Not an FS5 PAL");
        EXPECT_EQ(run.bytes, Bytes(768, 9));    // checked before the target is created
    }
}

// ---- TEXSTRIP ---------------------------------------------------------------

TEST(Texstrip, RefusesBadFileNames) {
    ExpectFileRefusals("texstrip", "\r\nUsage: TEXSTRIP <source1> <target>", {Bitmap(Bytes(1078, 0))});
}

// The height is stored as 00 FF FF FF, which is -256 in little-endian order. The converter does
// not turn the rows over for it: the output is the file from offset 1078 to its end.
TEST(Texstrip, CopiesThePixelBytesInStoredOrder) {
    // File header, then an information header of width 256 and height -256:
    // the top row is stored first, and stays first.
    Bytes lead_in = Hex("42 4D 36 04 01 00 00 00 00 00 36 04 00 00  28 00 00 00 00 01 00 00 00 FF FF FF 01 00 08 00");
    Bytes bitmap = Bitmap(lead_in);
    // Marks the first and the last pixel byte, 1078 and 66613, so that a wrong start or end shows
    // at once in the two short checks below.
    bitmap[1078] = 7;
    bitmap[66613] = 9;
    Conversion run = Convert("texstrip", {FileOf(bitmap, "top-down.bmp")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    ASSERT_EQ(run.bytes.size(), 65536u);
    EXPECT_EQ(run.bytes.front(), 7);
    EXPECT_EQ(run.bytes.back(), 9);
    EXPECT_TRUE(run.bytes == Bytes(bitmap.begin() + 1078, bitmap.end()));

    Bytes noise = Bitmap(Bytes(1078, 0xA5));                  // the lead-in is not examined
    Conversion any = Convert("texstrip", {FileOf(noise, "noise.bmp")});
    EXPECT_EQ(any.status, 0);
    EXPECT_TRUE(any.bytes == Bytes(noise.begin() + 1078, noise.end()));
}

// The other bitmaps are built by this file's own helpers, so a mistake about the format could hide
// in both the helper and the test. Here the source and the expected indices both come from
// fixtures.
TEST(Texstrip, MatchesTheIndicesAnImagingToolReports) {
    // An 8-bit bitmap written by a common imaging tool, stored bottom row
    // first, and the palette indices that tool reports for its pixels.
    Bytes bitmap = ReadFile(Fixture("gradient.bmp"));
    ASSERT_EQ(bitmap.size(), 66614u);
    // Confirms that the fixture is of the expected kind before it is used: 36 04 00 00 is 0x436 =
    // 1078. The next check covers the height of 256, the single plane, the 8 bits per pixel and
    // the absence of compression.
    EXPECT_BYTES(Bytes(bitmap.begin() + 10, bitmap.begin() + 14), "36 04 00 00");     // pixels at 1078
    EXPECT_BYTES(Bytes(bitmap.begin() + 22, bitmap.begin() + 34), "00 01 00 00 01 00 08 00 00 00 00 00");
    Bytes expected = ReadFile(Fixture("gradient.raw"));
    Conversion run = Convert("texstrip", {Fixture("gradient.bmp")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    ASSERT_EQ(run.bytes.size(), expected.size());
    // Finds the first differing index so that a failure prints one number and not 65536 bytes. The
    // sizes were asserted equal above, so the index fits both.
    size_t first_difference = 0;
    while (first_difference < expected.size() && run.bytes[first_difference] == expected[first_difference])
        ++first_difference;
    EXPECT_EQ(first_difference, expected.size()) << "first different index at " << first_difference;
}

// The length is the one ground for refusal here: one byte less, one more, and an empty file. The
// bytes are all 3 and form no bitmap header, and the message then has no second line with a
// reason; SaysWhyABitmapOfTheWrongLengthIsRefused shows the longer form.
TEST(Texstrip, RefusesOtherLengthsAndLeavesTheTargetAsItWas) {
    for (size_t length : {size_t{66613}, size_t{66615}, size_t{0}}) {
        std::string source = FileOf(Bytes(length, 3), "odd.bmp");
        Conversion run = Convert("texstrip", {source}, Bytes(100, 9));
        EXPECT_EQ(run.status, 1) << length;
        EXPECT_EQ(run.console, "\n" + source + " : Error.  Not a 256x256 bitmap ") << length;
        EXPECT_EQ(run.bytes, Bytes(100, 9)) << length;
    }
}

namespace {

// The 54 bytes of a bitmap's file header and information header.
struct BitmapFields {
    // The defaults describe a bitmap that texstrip converts without a warning, so a test names
    // just the fields it changes. Those designated initialisers must follow the order of
    // declaration, so moving a member here can break the cases below. A negative height means that
    // the top row is stored first.
    int32_t width = 256, height = 256;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    uint32_t colours = 256;
};

// Appends a little-endian field of `width` bytes.
void PutField(Bytes& bytes, uint32_t value, int width) {
    // The lowest byte goes first: 66614 is 0x10436 and becomes 36 04 01 00. `width` may be 4 at
    // most, as a 32-bit value cannot be shifted by 32.
    for (int n = 0; n < width; ++n) bytes.push_back(static_cast<uint8_t>(value >> (8 * n)));
}

// A bitmap of `length` bytes whose headers hold `f`, whose colour table
// entry n is (blue, green, red) = (n, 255 - n, 3n), and whose pixel bytes
// count up as in Bitmap().
Bytes BitmapOf(const BitmapFields& f, size_t length = 66614) {
    // The fields describe the bitmap but do not shape it. The header is written with 40 bytes and
    // the colour table with 256 entries even when `f` says otherwise, so a test can make a header
    // that contradicts its file.
    Bytes head = {'B', 'M'};
    PutField(head, static_cast<uint32_t>(length), 4);
    PutField(head, 0, 4);
    PutField(head, 1078, 4);
    // The order is that of a bitmap's information header, and the second number is the field's
    // size in bytes. The sizes add up to 40, which with the 14 bytes before them gives the 54 in
    // front of the colour table. Negative sizes are cast to their two's complement form.
    for (auto [value, width] : {std::pair<uint32_t, int>{f.headerSize, 4}, {static_cast<uint32_t>(f.width), 4},
                                {static_cast<uint32_t>(f.height), 4}, {1, 2}, {f.bits, 2}, {f.compression, 4},
                                {65536, 4}, {2835, 4}, {2835, 4}, {f.colours, 4}, {f.colours, 4}})
        PutField(head, value, width);
    // 256 entries of 4 bytes bring `head` from 54 to exactly 1078 bytes, where Bitmap() starts its
    // pixel bytes.
    for (int n = 0; n < 256; ++n)
        for (int c : {n, 255 - n, 3 * n, 0}) head.push_back(static_cast<uint8_t>(c));
    Bytes bitmap = Bitmap(head);
    // Bitmap() makes 66614 bytes, which are cut or filled up with zeros here. The size field
    // written above already holds `length`, so the header and the file agree on that.
    bitmap.resize(length, 0);
    return bitmap;
}

// The raw palette of BitmapOf's colour table: (red, green, blue) = (3n, 255 - n, n).
Bytes TablePalette() {
    // The table stores blue first and has a fourth byte, which the palette leaves out. Entry 1 is
    // 01 FE 03 00 in the table and 03 FE 01 here. 3n is cut to 8 bits in both, so entry 86 holds
    // 2.
    Bytes palette;
    for (int n = 0; n < 256; ++n)
        for (int c : {3 * n, 255 - n, n}) palette.push_back(static_cast<uint8_t>(c));
    return palette;
}

// What a run of texstrip with a palette target left: both targets' bytes.
struct PaletteRun {
    ProgramRun run;
    Bytes texture, palette;
};

// Runs texstrip on `source` into the texture and palette targets given.
PaletteRun StripWithPalette(const std::string& source, const std::string& texture, const std::string& palette) {
    // The targets are read after the run whether or not it succeeded, so `run.status` has to be
    // checked before the bytes are taken for its output.
    PaletteRun strip{RunOn("texstrip", {source, texture, palette}), {}, {}};
    strip.texture = ReadFile(texture);
    strip.palette = ReadFile(palette);
    return strip;
}

// The refusal of a bitmap of the wrong length, with the line that says why.
std::string Refusal(const std::string& name, const std::string& why) {
    // The file name appears twice, and the blank after "bitmap" is part of the message. The reason
    // follows on a line of its own, behind CR LF.
    return "\n" + name + " : Error.  Not a 256x256 bitmap \r\n" + name + ": " + why;
}

// The line after it that says what the bitmap is, by its header, and how
// to make one texstrip takes.
std::string WhatItIs(const std::string& is) {
    return ReasonLine("texstrip", "the bitmap is " + is +
                                      "; save it uncompressed, 8 bits per pixel, 256 by 256 (the ImageMagick command "
                                      "in the README, \"Making textures\", does)");
}

// Follows each reason that comes from the header. A bitmap whose header is right but whose length
// is not gets another ending, as the last case below shows.
const std::string Takes =
    "; texstrip takes 256 by 256 pixels, 8 bits per pixel, no compression, a 40-byte header and 256 colours";

// Plain text of a line of a manual page: "\-", "\e" and "\(aq" become "-",
// "\" and "'".
std::string Unescaped(const std::string& roff) {
    std::string text;
    for (size_t at = 0; at < roff.size(); ++at) {
        // Ordinary characters are copied, and so is a backslash at the very end, which has nothing
        // after it to look at.
        if (roff[at] != '\\' || at + 1 == roff.size()) {
            text += roff[at];
        } else if (roff[at + 1] == '-' || roff[at + 1] == 'e') {
            // The increment uses up the character behind the backslash, so that the loop does not
            // copy it again.
            text += roff[++at] == '-' ? '-' : '\\';
        } else if (roff.compare(at + 1, 3, "(aq") == 0) {
            text += '\'';
            // Three characters are skipped here and the loop's own step skips the fourth, which
            // covers the whole of "\(aq".
            at += 3;
        } else {
            text += roff[at];
        }
    }
    return text;
}

// The ImageMagick command that makes a bitmap texstrip takes, as the file
// `documentation` shows it, on one line; "picture.jpg" and "texture.bmp"
// stand for the files. Empty when the file shows none.
std::string TextureCommand(const std::string& documentation) {
    // Starts at the first "convert picture.jpg", dropping whatever stands before it on that line,
    // and follows the lines for as long as each ends in a backslash. The two documents may break
    // or indent the command differently and still give the same string.
    std::string text = Text(ReadFile(std::string(VISTAC_SOURCE_DIR) + "/" + documentation));
    bool roff = documentation.ends_with(".1");
    std::string command;
    size_t at = text.find("convert picture.jpg");
    while (at != std::string::npos && at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // This has to come before the test for a continued line: the page writes the closing
        // backslash as "\e", which is a plain backslash only after unescaping.
        if (roff) line = Unescaped(line);
        bool continued = line.ends_with("\\");
        if (continued) line.pop_back();
        command += line;
        if (!continued || end == std::string::npos) break;
        // Skips the indentation of the next line. When nothing but blanks follows, the result is
        // npos and the loop ends.
        at = text.find_first_not_of(' ', end + 1);
        while (command.ends_with(" ")) command.pop_back();
        // One blank stands in for the line break. With the blanks before the backslash removed
        // above, "a \" followed by "   b" becomes "a b".
        command += ' ';
    }
    return command;
}

// The colour of the texture's pixel (x, y), y from the picture's top, through the palette.
std::vector<int> ColourAt(const Bytes& texture, const Bytes& palette, int x, int y) {
    // For (10, 20) this is (255 - 20) * 256 + 10 = 60170. Both coordinates must lie in 0 to 255,
    // and `texture` and `palette` must have their full sizes, which the caller asserts first.
    int index = texture[static_cast<size_t>((255 - y) * 256 + x)];   // the bottom row comes first
    return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
}

}  // namespace

// Given a third name, texstrip also writes the bitmap's colour table there, turned into red,
// green, blue order. The texture must be the same as without it.
TEST(Texstrip, WritesTheColourTableAsARawPalette) {
    Bytes bitmap = BitmapOf({});
    std::string source = FileOf(bitmap, "table.bmp");
    std::string texture = TempPath("texture.raw"), palette = TempPath("texture.pal");
    PaletteRun strip = StripWithPalette(source, texture, palette);
    EXPECT_EQ(strip.run.status, 0);
    EXPECT_EQ(strip.run.output, "");
    EXPECT_TRUE(strip.texture == Bytes(bitmap.begin() + 1078, bitmap.end()));
    EXPECT_BYTES(strip.palette, HexOf(TablePalette()));

    // The palette goes straight into hueswap.
    Conversion text = Convert("hueswap", {palette});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(Text(text.bytes), JascHeader + JascLines(TablePalette()));
    // Behind the 21 bytes of the header come the first two entries, 9 bytes each. They are written
    // out by hand so that the order of the colours does not rest on TablePalette alone.
    EXPECT_EQ(Text(text.bytes).substr(21, 18), "0 255 0\r\n3 254 1\r\n");
}

TEST(Texstrip, PaletteOfTheExampleBitmapIsTheExamplePalette) {
    std::string examples = std::string(VISTAC_SOURCE_DIR) + "/examples/";
    std::string texture = TempPath("terrain.raw"), palette = TempPath("terrain.pal");
    PaletteRun strip = StripWithPalette(examples + "terrain.bmp", texture, palette);
    EXPECT_EQ(strip.run.status, 0);
    EXPECT_EQ(strip.run.output, "");
    EXPECT_TRUE(strip.palette == ReadFile(examples + "terrain.pal"));
}

TEST(Texstrip, NoTwoOfItsThreeNamesMayBeOneFile) {
    const Bytes bitmap = BitmapOf({});
    std::string source = FileOf(bitmap, "three.bmp");
    std::string texture = TempPath("old.raw");
    const Bytes old = Hex("6F 6C 64 0D 0A");
    WriteFile(texture, old);
    // Neither name of this pair exists before the run, so the clash cannot be found by comparing
    // two existing files. Both names lead to one place, which one target would overwrite for the
    // other.
    std::string fresh = TempPath("fresh.raw");                // not there before the run
    std::string freshAlias = fs::path(fresh).parent_path().string() + "/./" + fs::path(fresh).filename().string();
    struct NameCase {
        std::string texture, palette, what;
    };
    // `palette` is the name that the message repeats as it was given, and `what` says which of the
    // two earlier names it clashes with.
    std::vector<NameCase> cases = {{fresh, freshAlias, "texture"}};
    for (const std::string& alias : OtherNames(source)) cases.push_back({texture, alias, "source"});
    for (const std::string& alias : OtherNames(texture)) cases.push_back({texture, alias, "texture"});
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.palette);
        ProgramRun run = RunOn("texstrip", {source, c.texture, c.palette});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "\n" + c.palette + " Creation Error : same file as the " + c.what + ".");
        EXPECT_EQ(ReadFile(texture), old);
        EXPECT_FALSE(fs::exists(fresh));
        // The source is compared after each run because some of these names are links to it:
        // writing through one would destroy the bitmap.
        EXPECT_TRUE(ReadFile(source) == bitmap);
    }
    // The texture target is checked against the source as well when there is a palette target.
    ProgramRun same = RunOn("texstrip", {source, source, TempPath("p.pal")});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.output, "\n" + source + " Creation Error : same file as the source.");
}

// The two targets belong together: a new texture beside an old palette would show wrong colours.
// So a failure on either one must leave both as they were.
TEST(Texstrip, NeitherTargetIsReplacedUnlessBothAreWritten) {
    const Bytes old = Hex("6F 6C 64 0D 0A");
    std::string source = FileOf(BitmapOf({}), "both.bmp");
    std::string texture = TargetWith(old);
    // The palette lies in the texture's folder, so that one call of NamesBeside sees what both
    // writes might leave behind.
    std::string palette = fs::path(texture).replace_filename("target.pal").string();
    WriteFile(palette, old);
    // The texture could be written here and just the palette fails. The old texture must still be
    // there, so it may not be replaced before the palette has been written too.
    ProgramRun full = RunOn("texstrip", {source, texture, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.output, "\r\n/dev/full Write Error." + ReasonLine("texstrip", "No space left on device"));
    EXPECT_EQ(ReadFile(texture), old);

    // Now the other way round: the 65536-byte texture breaks the limit of 1024 bytes, while the
    // 768 bytes of the palette would pass.
    ProgramRun limited = RunUnderFileLimit(1, "texstrip", {source, texture, palette});   // the palette would fit
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.output, "\r\n" + texture + " Write Error." + ReasonLine("texstrip", "File too large"));
    EXPECT_EQ(ReadFile(texture), old);
    EXPECT_EQ(ReadFile(palette), old);
    EXPECT_EQ(NamesBeside(texture), std::vector<std::string>{"target.pal"});   // no temporary file left

    ProgramRun refused = RunOn("texstrip", {FileOf(Bytes(70, 1), "short.bmp"), texture, palette});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(ReadFile(palette), old);
}

TEST(Texstrip, SaysWhyABitmapOfTheWrongLengthIsRefused) {
    // The lengths are those of real bitmaps of each kind: 4 bits per pixel need 54 + 16 * 4 + 256
    // * 128 = 32886 bytes, and 512 by 384 pixels need 1078 + 196608 = 197686. The compressed one
    // has no fixed size. The height of -384 is reported as 384, without its sign.
    const struct {
        const char* what;
        BitmapFields fields;
        size_t length;
        std::string why;
        std::string is;                 // what the header says the bitmap is
    } cases[] = {
        {"4 bits", {.bits = 4, .colours = 16}, 32886, "4 bits per pixel, a colour table of 16 colours" + Takes,
         "256 by 256 pixels, 4 bits per pixel, compression none"},
        {"1 bit", {.bits = 1, .colours = 2}, 8254, "1 bit per pixel, a colour table of 2 colours" + Takes,
         "256 by 256 pixels, 1 bit per pixel, compression none"},
        {"compressed", {.compression = 1}, 2616, "compressed (RLE8)" + Takes,
         "256 by 256 pixels, 8 bits per pixel, compression RLE8"},
        {"newer header", {.headerSize = 108}, 66682, "a 108-byte header" + Takes,
         "256 by 256 pixels, 8 bits per pixel, compression none"},
        {"larger", {.width = 512, .height = -384}, 197686, "512 by 384 pixels" + Takes,
         "512 by 384 pixels, 8 bits per pixel, compression none"},
        {"smaller", {.width = 128, .height = 128}, 17462, "128 by 128 pixels" + Takes,
         "128 by 128 pixels, 8 bits per pixel, compression none"},
        {"24 bits", {.bits = 24, .colours = 0}, 196662, "24 bits per pixel" + Takes,
         "256 by 256 pixels, 24 bits per pixel, compression none"},
        {"bytes after the pixels", {}, 66620, "66620 bytes long; texstrip takes exactly 66614",
         "256 by 256 pixels, 8 bits per pixel, compression none"},
    };
    for (const auto& c : cases) {
        std::string source = FileOf(BitmapOf(c.fields, c.length), "refused.bmp");
        Conversion run = Convert("texstrip", {source}, Bytes(100, 9));
        EXPECT_EQ(run.status, 1) << c.what;
        // Two lines follow the refusal: what differs from a bitmap that texstrip takes, and what
        // the bitmap is as a whole together with the way to make a fitting one.
        EXPECT_EQ(run.console, Refusal(source, c.why) + WhatItIs(c.is)) << c.what;
        EXPECT_EQ(run.bytes, Bytes(100, 9)) << c.what;
    }
}

// The length decides whether a bitmap is converted; its header can bring no more than a warning.
// The status stays 0 and the bytes from 1078 on are copied even where the header calls them
// compressed. A negative height alone brings no warning.
TEST(Texstrip, ConvertsABitmapOfTheRightLengthWhateverItsHeaderSaysAndWarns) {
    const struct {
        const char* what;
        BitmapFields fields;
        std::string says;
    } cases[] = {
        {"compressed", {.compression = 1}, "compressed (RLE8)"},
        {"4 bits", {.bits = 4, .colours = 16}, "4 bits per pixel, a colour table of 16 colours"},
        {"other size", {.width = 128, .height = 512}, "128 by 512 pixels"},
        {"top row first", {.height = -256}, ""},
    };
    for (const auto& c : cases) {
        Bytes bitmap = BitmapOf(c.fields);
        std::string source = FileOf(bitmap, "odd-header.bmp");
        Conversion run = Convert("texstrip", {source});
        EXPECT_EQ(run.status, 0) << c.what;
        std::string warning = "\r\nWarning : " + source + " says " + c.says +
                              "; its bytes from offset 1078 on are copied as they stand";
        EXPECT_EQ(run.console, c.says.empty() ? "" : warning) << c.what;
        EXPECT_TRUE(run.bytes == Bytes(bitmap.begin() + 1078, bitmap.end())) << c.what;
    }
}

// Bitmaps as ImageMagick saves them when the documented command is not used
// are refused with what their headers say they are.
TEST(Texstrip, SaysWhatAnImageMagickBitmapOfAnotherKindIs) {
    NEED_TOOL(HasCommand("convert"), "ImageMagick's convert is needed: apt-get install imagemagick");
    const struct {
        const char* name;
        const char* made;               // convert's arguments before the file name
        std::string why;
        std::string is;
    } cases[] = {
        {"rle.bmp", "-size 256x256 gradient: -colors 200 -type Palette BMP3:", "compressed (RLE8)",
         "256 by 256 pixels, 8 bits per pixel, compression RLE8"},
        {"four.bmp", "-size 256x256 gradient:red-blue -colors 12 -compress None BMP3:",
         "4 bits per pixel, a colour table of 16 colours", "256 by 256 pixels, 4 bits per pixel, compression none"},
        {"true.bmp", "-size 256x256 gradient:red-blue -type TrueColor -compress None BMP3:", "24 bits per pixel",
         "256 by 256 pixels, 24 bits per pixel, compression none"},
        {"small.bmp", "-size 128x128 gradient: -colors 200 -type Palette -compress None BMP3:", "128 by 128 pixels",
         "128 by 128 pixels, 8 bits per pixel, compression none"},
    };
    std::string folder = FreshFolder("imagemagick");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pictures are made when the test runs, so a failure here concerns the drawing tool
        // and stops the test before texstrip is judged by a missing file.
        ASSERT_EQ(RunCommand("cd " + Quote(folder) + " && convert " + c.made + c.name).status, 0);
        ProgramRun run = RunCommand("cd " + Quote(folder) + " && " + ProgramPath("texstrip") + " " + c.name + " out.raw");
        EXPECT_EQ(run.output, Refusal(c.name, c.why + Takes) + WhatItIs(c.is));
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(fs::exists(folder + "/out.raw"));
    }
}

// The command the documentation gives turns any picture into a bitmap that
// texstrip takes: a photo of many colours, and a drawing of three colours,
// for which ImageMagick would otherwise write 4 bits per pixel.
TEST(Texstrip, TakesWhatTheDocumentedImageMagickCommandMakes) {
    NEED_TOOL(HasCommand("convert"), "ImageMagick's convert is needed: apt-get install imagemagick");
    // The command is read from the manual page itself and then run, so a change to the page is
    // tested without touching this file. The README is compared just when it shows such a command.
    std::string command = TextureCommand("docs/man/texstrip.1");
    ASSERT_NE(command, "") << "docs/man/texstrip.1 shows no \"convert picture.jpg\" command";
    std::string readme = TextureCommand("README.md");
    if (!readme.empty()) {
        EXPECT_EQ(readme, command) << "README.md and docs/man/texstrip.1 show different commands";
    }
    std::string folder = FreshFolder("pictures");
    const struct {
        const char* picture;
        std::string draw;
    } pictures[] = {
        {"photo.jpg", "-seed 5 -size 400x300 plasma:green-sienna -blur 0x1"},
        {"drawing.png", "-size 256x256 xc:white -fill red -draw 'rectangle 0,0 127,127' "
                        "-fill blue -draw 'rectangle 128,128 255,255'"},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.picture);
        std::string made = "cd " + Quote(folder) + " && convert " + p.draw + " " + p.picture;
        ASSERT_EQ(RunMerged(made).status, 0);
        std::string run = command;
        // 11 is the length of "picture.jpg". TextureCommand starts its result with "convert
        // picture.jpg", so the search finds it once the command is known not to be empty. The
        // output name is left alone, and the second picture overwrites the files of the first.
        run.replace(run.find("picture.jpg"), 11, p.picture);
        ProgramRun converted = RunMerged("cd " + Quote(folder) + " && " + run);
        ASSERT_EQ(converted.status, 0) << run << "\n" << converted.output;
        std::string bitmap = folder + "/texture.bmp";
        PaletteRun strip = StripWithPalette(bitmap, folder + "/texture.raw", folder + "/texture.pal");
        EXPECT_EQ(strip.run.status, 0);
        EXPECT_EQ(strip.run.output, "");
        ASSERT_EQ(strip.texture.size(), 65536u);
        ASSERT_EQ(strip.palette.size(), 768u);
        std::set<uint8_t> used(strip.texture.begin(), strip.texture.end());
        // The colours of the plasma picture cannot be foretold, so this asks just for many of
        // them: more than 100 indices in use show that they were not reduced to a small palette.
        if (p.draw.find("plasma") != std::string::npos) {
            EXPECT_GT(used.size(), 100u);
            continue;
        }
        EXPECT_EQ(used.size(), 3u);
        // Red fills the upper left quarter and blue the lower right one, on white. With the rows
        // turned over, (10, 20) would be white, so these points check the order of the rows as
        // well as the colours.
        EXPECT_EQ(ColourAt(strip.texture, strip.palette, 10, 20), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(ColourAt(strip.texture, strip.palette, 200, 30), (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(ColourAt(strip.texture, strip.palette, 200, 240), (std::vector<int>{0, 0, 255}));
    }
}

// ---- Every converter: sources checked first, targets replaced whole ---------

TEST(Converters, RefusedSourcesLeaveTheTargetAsItWas) {
    std::string palette = FileOf(FormulaPalette(256), "good.pal");
    std::string folder = FreshFolder("folder.in");
    std::string pipe = TempPath("pipe.in");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);             // opening it must not wait for a writer
    // One byte more than the largest text that is read. The content is a proper text palette, so
    // the size alone causes the refusal.
    std::string text = TextOfLength((size_t{1} << 20) + 1);
    std::string huge = FileOf(BytesOf(text), "huge.pal");
    auto irregular = [](const std::string& name) { return "\n" + name + " Read Error : not a regular file."; };
    struct RefusalCase {
        const char* program;
        std::vector<std::string> sources;
        std::string console;
    };
    const RefusalCase cases[] = {
        {"hueswap", {folder}, irregular(folder)},
        {"hueswap", {"/dev/zero"}, irregular("/dev/zero")},     // would never end if read
        {"hueswap", {pipe}, irregular(pipe)},
        {"hueswap", {huge}, "\n" + huge + " Read Error : larger than 1 MiB, not a palette."},
        {"huejoin", {"/dev/zero", palette}, irregular("/dev/zero")},
        {"huejoin", {palette, folder}, irregular(folder)},
        {"huejoin", {palette, pipe}, irregular(pipe)},
        {"texstrip", {folder}, irregular(folder)},
        {"texstrip", {"/dev/zero"}, irregular("/dev/zero")},
        {"texstrip", {pipe}, irregular(pipe)},
    };
    const Bytes old = Hex("6F 6C 64 0D 0A");
    for (const RefusalCase& c : cases) {
        // Runs each case twice, with an old target and with none: the first must keep its bytes
        // and the second must not come into being. ReadFile gives no bytes for a missing file, so
        // one comparison serves both.
        for (const Bytes& before : {old, Bytes()}) {
            std::string target = TargetWith(before);
            std::vector<std::string> names = c.sources;
            names.push_back(target);
            ProgramRun run = RunOn(c.program, names);
            EXPECT_EQ(run.status, 1) << c.console;
            EXPECT_EQ(run.output, c.console);
            EXPECT_EQ(fs::exists(target), !before.empty()) << c.console;
            EXPECT_EQ(ReadFile(target), before) << c.console;
            EXPECT_TRUE(NamesBeside(target).empty()) << c.console;
        }
    }
}

TEST(Converters, AFailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile) {
    const Bytes old = Hex("6F 6C 64 0D 0A");
    for (const GoodRun& good : GoodRuns()) {
        std::string target = TargetWith(old);
        // A limit of 1 KiB would let the 768 bytes of a raw palette through, so those runs get 0,
        // where the first write fails already. The text and the texture get 1 and fail after a
        // part is written, which must not reach the target either.
        int kib = good.bytes.size() > 1024 ? 1 : 0;         // part of a longer output lands
        ProgramRun run = RunUnderFileLimit(kib, good.program, NamesOf(good, target));
        EXPECT_EQ(run.status, 1) << good.what;
        EXPECT_EQ(run.output, "\r\n" + target + " Write Error." + ReasonLine(good.program, "File too large")) << good.what;
        EXPECT_EQ(ReadFile(target), old) << good.what;
        EXPECT_TRUE(NamesBeside(target).empty()) << good.what;
    }
}

TEST(Converters, ReplaceAnExistingTargetWholeAndKeepItsPermissionBits) {
    ::mode_t mask = ::umask(0);
    ::umask(mask);
    for (const GoodRun& good : GoodRuns()) {
        // 70000 bytes are more than the longest output, the 65536 of the texture, so a target that
        // was overwritten but not shortened would differ.
        std::string target = TargetWith(Bytes(70000, 9));   // longer than any output
        // 0640 is not what a new file gets under the common umask 022, so finding it afterwards
        // shows that the bits were carried over.
        fs::permissions(target, fs::perms(0640));
        ProgramRun run = RunOn(good.program, NamesOf(good, target));
        EXPECT_EQ(run.status, 0) << good.what;
        EXPECT_EQ(run.output, "") << good.what;
        EXPECT_TRUE(ReadFile(target) == good.bytes) << good.what;
        EXPECT_EQ(PermissionsOf(target), fs::perms(0640)) << good.what;
        EXPECT_TRUE(NamesBeside(target).empty()) << good.what;

        std::string fresh = TargetWith({});
        EXPECT_EQ(RunOn(good.program, NamesOf(good, fresh)).status, 0) << good.what;
        // A target that did not exist gets the usual bits for a new file: with a umask of 022
        // these are 0666 & ~022 = 0644. A temporary file's tighter bits must not remain on it.
        EXPECT_EQ(PermissionsOf(fresh), fs::perms(0666 & ~mask)) << good.what;
    }
}

// Replacing the target by renaming a new file over its name would turn the link into a plain file
// and leave the real file old. The link has to be followed first, and the file it leads to
// replaced.
TEST(Converters, ALinkedTargetStaysALinkAndItsFileGetsTheBytes) {
    for (const GoodRun& good : GoodRuns()) {
        std::string real = TargetWith(Hex("6F 6C 64 0D 0A"));
        std::string link = TargetWith({});
        // A relative link counts from the folder that holds it, not from the folder the program
        // runs in, so this fails if the link's text is used as a path directly. It relies on both
        // folders having the same parent.
        fs::path relative = fs::path("..") / fs::path(real).parent_path().filename() / "target.out";
        fs::create_symlink(relative, link);
        ProgramRun run = RunOn(good.program, NamesOf(good, link));
        EXPECT_EQ(run.status, 0) << good.what;
        EXPECT_EQ(run.output, "") << good.what;
        EXPECT_TRUE(fs::is_symlink(link)) << good.what;
        EXPECT_EQ(fs::read_symlink(link), relative) << good.what;
        EXPECT_TRUE(ReadFile(real) == good.bytes) << good.what;
        // Both folders are searched, since a temporary file could have been left beside the link
        // or beside the file it leads to.
        EXPECT_TRUE(NamesBeside(real).empty()) << good.what;
        EXPECT_TRUE(NamesBeside(link).empty()) << good.what;
    }
}

// A device must be opened and written in place: a temporary file renamed over its name would put a
// plain file where the device was.
TEST(Converters, WriteATargetThatIsNoRegularFileDirectly) {
    for (const GoodRun& good : GoodRuns()) {
        ProgramRun run = RunOn(good.program, NamesOf(good, "/dev/null"));
        EXPECT_EQ(run.status, 0) << good.what;
        EXPECT_EQ(run.output, "") << good.what;
    }
}

// Every converter's command line: help and version with status 0, the usage
// line for a count of names it cannot take or an unknown option, and "--"
// before a file name that begins with '-'.
TEST(Converters, HelpVersionUsageAndDashNames) {
    const struct {
        std::string program;
        std::string usage;
    } programs[] = {
        {"hueswap", "\r\nUsage: HUESWAP <source> <target>"},
        {"huejoin", "\r\nUsage: HUEJOIN <source1> <source2> <target>"},
        {"texstrip", "\r\nUsage: TEXSTRIP <source1> <target>"},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        ProgramRun help = RunProgram(p.program, "--help");
        EXPECT_EQ(help.status, 0);
        // Searching backwards from position 0 can find the text just at the very start, so the
        // result 0 means that the help begins with it.
        EXPECT_EQ(help.output.rfind("Usage: " + p.program + " [options] ", 0), 0u) << help.output;
        EXPECT_NE(help.output.find("--version"), std::string::npos);
        EXPECT_EQ(RunProgram(p.program, "-h").output, help.output);
        ProgramRun version = RunProgram(p.program, "--version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.output, p.program + " " + VISTAC_VERSION + "\n");
        // The three names would be a fair count for HUEJOIN and TEXSTRIP, so the refusal comes
        // from the option. The option is named first and the usage line follows.
        ProgramRun unknown = RunProgram(p.program, "--bogus a b c");
        EXPECT_EQ(unknown.output, "\r\nUnknown option --bogus" + p.usage + HelpHint(p.program));
        EXPECT_EQ(unknown.status, 1);
        ProgramRun tooMany = RunProgram(p.program, "a b c d");
        EXPECT_EQ(tooMany.output, p.usage + HelpHint(p.program));
        EXPECT_EQ(tooMany.status, 1);
    }
    for (const GoodRun& good : GoodRuns()) {
        SCOPED_TRACE(good.what);
        std::string folder = fs::path(good.sources[0]).parent_path().string();
        std::string dashed = folder + "/-target";
        // The program has to run inside the folder and get the bare name "-target": with a path in
        // front, the argument would not begin with '-' and the "--" would not be tested.
        std::string arguments = "cd " + Quote(folder) + " && " + ProgramPath(good.program) + " --";
        for (const std::string& source : good.sources) arguments += " " + Quote(source);
        EXPECT_EQ(RunCommand(arguments + " -target").status, 0);
        EXPECT_TRUE(ReadFile(dashed) == good.bytes);
        // Removes the file so that a later run in the same folder cannot pass on the bytes of an
        // earlier one.
        fs::remove(dashed);
    }
}
