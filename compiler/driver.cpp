// The driver: command line, files, banner and the line loop; the words of
// a line and their numbers are read in tokens.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_text.h"
#include "records.h"
#include "safe_files.h"
#include "tool_files.h"
#include "vistac.h"

const char BannerText[] =
    "\r\nCompiled Using VISTAC Ver. 1.0c\r\n"
    "Scenery compiler for FS5 scenery authors\r\n";

namespace {


// Reads the source in blocks. The unread end of a block, a line not yet
// ended, moves to the front before the next block is read behind it; it
// is never longer than a line buf could hold and one carriage return,
// since the bytes a longer line may hold past that are only carriage
// returns (FitsLine), which it keeps as one.
class SourceReader {
public:
    static constexpr size_t Carried = LineSize;

    // The block is left unfilled: zeroing it cost a tenth of a small run.
    explicit SourceReader(std::FILE* file)
        : file_(file), block_(std::make_unique_for_overwrite<char[]>(Carried + SourceBlock)) {}

    // Moves the unread bytes to the front and reads more behind them; false
    // when nothing more came (the end of the file or a read error).
    bool Fill() {
        size_t kept = filled_ - next_;
        std::memmove(block_.get(), block_.get() + next_, kept);
        next_ = 0;
        size_t got = std::fread(block_.get() + kept, 1, Carried + SourceBlock - kept, file_);
        filled_ = kept + got;
        if (got == 0 && std::ferror(file_)) readError_ = errno;
        return got > 0;
    }
    int ReadError() const { return readError_; }   // why the source could not be read, or 0
    char* Data() const { return block_.get() + next_; }
    size_t Size() const { return filled_ - next_; }
    void Skip(size_t count) { next_ += count; }
    // Drops the unread bytes from `offset` on.
    void Cut(size_t offset) { filled_ = next_ + offset; }

private:
    std::FILE* file_;
    std::unique_ptr<char[]> block_;
    size_t next_ = 0;
    size_t filled_ = 0;
    int readError_ = 0;
};

// Skips a UTF-8 byte-order mark at the very start of the source, which
// some editors write and which would otherwise glue onto the first word.
void SkipByteOrderMark(SourceReader& source) {
    if (source.Fill() && source.Size() >= 3 && std::memcmp(source.Data(), "\xEF\xBB\xBF", 3) == 0) source.Skip(3);
}

const char HelpText[] =
    "Usage: vistac [options] <source> <target>\n"
    "       vistac --check [options] <source>\n"
    "       vistac --format [--in-place] <source>\n"
    "       vistac --watch [options] [--map <out>] <source> <target>\n"
    "\n"
    "Compiles a scenery source into an FS5 scenery file. The target is replaced\n"
    "only once it has been written whole.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet             leave out the echo lines (ID word, Jump tag, Vector Set)\n"
    "  -W, --warnings          also report likely mistakes, as \"Warning at Line n : ...\";\n"
    "                          on by default when the console is a terminal\n"
    "      --no-warnings       no warnings on a terminal either\n"
    "      --warnings-as-errors  a warning makes the exit status 1; implies -W\n"
    "      --color=WHEN        colour the errors, warnings and end message: auto\n"
    "                          (on a terminal, unless NO_COLOR is set or TERM is\n"
    "                          dumb), always, never\n"
    "  -I <folder>             look for Link and Section files in this folder too,\n"
    "                          after the current folder and the source's own folder;\n"
    "                          may be given more than once\n"
    "      --diagnostics=gnu   errors and warnings go to standard error as\n"
    "                          <source>:<line>: error: <text> (or warning:)\n"
    "      --check             compile and keep no scenery file; implies -W\n"
    "      --format            write the source with one blank between words to\n"
    "                          standard output; with --in-place, replace the source\n"
    "      --watch             compile again whenever the source or a file it reads\n"
    "                          changes, until Ctrl-C; only a clean run replaces the target\n"
    "      --map <out>         in watch mode, draw the map (.html, .svg, .geojson) too\n"
    "  -h, --help              show this text\n"
    "      --version           show the version\n"
    "      --                  end of the options: every further word is a file name\n"
    "\n"
    "Exit status: 0 when the run printed no error and ended with \"Normal Compiler\n"
    "Stop\" (and, with --warnings-as-errors, printed no warning); 1 otherwise.\n";

// What the command line asks for.
struct CommandLine {
    CompileOptions options;
    std::vector<std::string> names;     // the file names, in order
    bool help = false;
    bool version = false;
    bool noWarnings = false;            // --no-warnings
    ConsoleText::Colour colour = ConsoleText::Colour::Auto;
    std::string problem;                // a usage error, already worded
    bool format = false;                // --format: the formatted source, not a scenery
    bool inPlace = false;               // --in-place: the formatted source replaces it
    bool watch = false;                 // --watch: compile again on every change
    std::string map;                    // --map: the map drawn in watch mode
};

// Reads options and file names with the reader every program shares; the
// first word it cannot take is the usage error.
CommandLine ReadCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    CompileOptions& o = line.options;
    auto include = [&o](const char* folder) {
        o.includeFolders.emplace_back(folder);
        return true;
    };
    auto map = [&line](const char* file) {
        line.map = file;
        return !line.map.empty();
    };
    CommandWords::Words words = CommandWords::Read(
        argc, argv,
        {{"-q", &o.quiet}, {"--quiet", &o.quiet}, {"-W", &o.warnings}, {"--warnings", &o.warnings},
         {"--no-warnings", &line.noWarnings}, {"--warnings-as-errors", &o.warningsAsErrors},
         {"--diagnostics=gnu", &o.gnuDiagnostics}, {"--check", &o.check},
         {"--format", &line.format}, {"--in-place", &line.inPlace}, {"--watch", &line.watch}},
        {{"-I", CommandWords::Joined::Directly, include, "Option -I needs a folder"},
         {"--map", CommandWords::Joined::AfterEquals, map, "Option --map needs an .html, .svg or .geojson file"},
         CommandWords::ColourOption(line.colour)});
    // --check and --warnings-as-errors imply -W; a person at a terminal gets
    // the warnings unless --no-warnings says otherwise.
    bool warningsOnTerminal = ConsoleText::IsTerminal(o.gnuDiagnostics ? STDERR_FILENO : STDOUT_FILENO);
    o.warnings = o.warnings || o.check || o.warningsAsErrors || (warningsOnTerminal && !line.noWarnings);
    line.names.assign(words.names.begin(), words.names.end());
    line.help = words.help;
    line.version = words.version;
    if (words.unknown) line.problem = std::string("\r\nUnknown option ") + words.unknown;
    if (words.needs) line.problem = std::string("\r\n") + words.needs;
    if (line.problem.empty() && line.inPlace && !line.format) line.problem = "\r\nOption --in-place needs --format";
    if (line.problem.empty() && !line.map.empty() && !line.watch) line.problem = "\r\nOption --map needs --watch";
    if (line.problem.empty() && line.format + line.watch + o.check > 1)
        line.problem = "\r\nOptions --format, --watch and --check exclude one another";
    return line;
}

// True when the bytes of a line that buf has no room for are all carriage
// returns, which only end a text that has ended already; any other byte
// there makes the line too long.
bool FitsLine(const char* line, size_t length) {
    for (size_t i = LineSize - 1; i < length; ++i)
        if (line[i] != '\r') return false;
    return true;
}

// Compiles the source line [line, lineFeed), which the block holds.
void CompileSourceLine(char* line, char* lineFeed) {
    size_t length = static_cast<size_t>(lineFeed - line);
    if (length >= LineSize && !FitsLine(line, length)) {
        FatalError("Line too long");     // nothing of it is compiled
        return;
    }
    char* end = line + std::min(length, static_cast<size_t>(LineSize - 1));
    if (SplitTokens(line, end) && TokensFilled > 0) CompileLine();   // a line without words does nothing
    LineNum += 1;
}

// Warns (with -W) that the text after the last line feed, which is never
// compiled, would have been a statement: its first word is neither a
// comment nor a lone byte 26, the end mark some editors append. Text after
// a carriage return (or a NUL) is no part of the line, as for any other line.
void WarnOfUnendedLine(const char* text, size_t length) {
    if (!Options.warnings) return;
    const char* end = text + std::min(length, static_cast<size_t>(LineSize - 1));
    end = std::find_if(text, end, [](char c) { return c == '\r' || c == '\0'; });
    while (text < end && (*text == ' ' || *text == '\t')) ++text;
    if (text == end || *text == ';') return;
    const char* wordEnd = std::find_if(text, end, [](char c) { return c == ' ' || c == '\t'; });
    if (wordEnd - text == 1 && *text == '\x1A') return;
    Warn(Trap::UnendedLine);
}

// The text after the last line feed, which is never compiled; only a length
// that buf could not hold is reported, as it is for every line.
void EndWithoutLineFeed(const char* text, size_t length) {
    if (!FitsLine(text, length)) return FatalError("Line too long");
    WarnOfUnendedLine(text, length);
}

// Reads and compiles every line of the source. Only a line feed ends a line;
// a carriage return or a NUL ends the line's text; text after the last line
// feed is never compiled.
void CompileSource(SourceReader& source) {
    SkipByteOrderMark(source);
    bool more = true;
    while (Fail != 1 && more) {
        char* p = source.Data();
        char* const end = p + source.Size();
        while (Fail != 1) {
            p = CountEmptyLines(p, end);
            char* lineFeed = p < end ? static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))) : nullptr;
            if (!lineFeed) break;
            CompileSourceLine(p, lineFeed);
            p = lineFeed + 1;
        }
        source.Skip(static_cast<size_t>(p - source.Data()));
        if (Fail == 1) break;
        // The line not yet ended: a length buf cannot hold is too long now,
        // and carriage returns past its room are kept as one.
        if (source.Size() >= LineSize) {
            if (!FitsLine(source.Data(), source.Size())) {
                FatalError("Line too long");
                break;
            }
            source.Cut(LineSize);
        }
        more = source.Fill();
    }
    if (Fail != 1) EndWithoutLineFeed(source.Data(), source.Size());
}

// Opens the source for reading; a regular file or a pipe, since a folder, a
// terminal or a device would never end or never start. False with the
// message.
std::FILE* OpenSource(const char* source) {
    std::FILE* in = std::fopen(source, "rb");
    struct stat info {};
#ifdef _WIN32
    if (!in && ::stat(source, &info) == 0 && S_ISDIR(info.st_mode)) {  // Windows opens no folder
        FileError("\r\n", source, "Read Error.");
        SayReason(EISDIR);
        return nullptr;
    }
#endif
    if (!in) {
        int error = errno;
        FileError("\n", source, "Not Found.");
        SayReason(error);
        return nullptr;
    }
    if (::fstat(::fileno(in), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : 0;
        std::fclose(in);
        FileError("\r\n", source, "Read Error.");
        SayReason(error, "not a regular file or a pipe");
        return nullptr;
    }
    return in;
}

// Creates the scenery file (a scratch file for --check) with its header
// placeholder and banner; false with the message.
bool StartTarget(const char* source, const char* target) {
    if (Options.check) {
        if (!OpenScratchOutput()) {
            int error = errno;
            FileError("\n", "scratch file", "Creation Error.");
            SayReason(error);
            return false;
        }
    } else if (ToolFiles::SameFile(source, target)) {
        FileError("\n", target, "Creation Error : same file as the source.");
        return false;
    } else if (!OpenOutput(target)) {
        int error = errno;
        FileError("\n", target, "Creation Error.");
        SayReason(error);
        return false;
    }
    static const uint8_t header[rec::HeaderSize] = {};
    BeginRecord();
    PutBytes(header, sizeof header);
    EndRecord(rec::HeaderSize);
    LineNum = 1;
    BeginRecord();
    PutBytes(BannerText, sizeof BannerText - 1);
    EndRecord(static_cast<int32_t>(sizeof BannerText - 1));
    return true;
}

// Prints the end message of a run that read its whole source; true for a
// normal stop.
bool SayEnd() {
    if (Fail == 1) {
        SayEndMessage("\rFatal Error Compiler Stop!", false);
        return false;
    }
    ReportUndefinedJumps();
    if (SecNum != -1) {
        SayEndMessage("\rUnexpected EOF Stop", false);
        return false;
    }
    SayEndMessage("\rNormal Compiler Stop", true);
    return true;
}

// Compiles source into target; returns the exit status: 0 only for a run
// that printed no error (nor, with --warnings-as-errors, a warning) and
// stopped normally. The target is replaced only when the run reached its
// end message and every byte landed.
int CompileOpened(std::FILE* in, const char* source, const char* target);

int Compile(const char* source, const char* target) {
    ResetCompiler();
    SourceName = source;
    std::FILE* in = OpenSource(source);
    if (!in) return 1;
    return CompileOpened(in, source, target);
}

// The same from a source already open, which it closes.
int CompileOpened(std::FILE* in, const char* source, const char* target) {
    if (!StartTarget(source, target)) {
        std::fclose(in);
        return 1;
    }
    SourceReader reader(in);
    CompileSource(reader);
    bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    if (readFailed) {
        AbandonOutput();
        FileError("\r\n", source, "Read Error.");
        SayReason(reader.ReadError());
        return 1;
    }
    bool normal = SayEnd();
    if (Options.replaceOnlyClean && !(normal && ErrorCount == 0)) {
        AbandonOutput();
        return 1;
    }
    if (!CloseOutput()) {
        int error = errno;
        FileError("\r\n", Options.check ? "scratch file" : target, "Write Error.");
        SayReason(error, "its bytes did not all land");
        return 1;
    }
    bool failedByWarnings = Options.warningsAsErrors && WarningCount > 0;
    return normal && ErrorCount == 0 && !failedByWarnings ? 0 : 1;
}

}  // namespace

int RunVistac(int argc, const char* const* argv) {
    SafeFiles::InstallSignalHandlers();
    CommandLine line = ReadCommandLine(argc, argv);
    ConsoleRendered = ConsoleText::IsTerminal(STDOUT_FILENO);
    ConsoleColoured = ConsoleText::WantsColour(line.colour, STDOUT_FILENO);
    DiagnosticsColoured = ConsoleText::WantsColour(line.colour, STDERR_FILENO);
    int status = 1;
    if (line.help) {
        Say("%s", HelpText);
        status = 0;
    } else if (line.version) {
        Say("vistac %s\n", VISTAC_VERSION);
        status = 0;
    } else if (!line.problem.empty() || line.names.size() != (line.options.check || line.format ? 1u : 2u)) {
        if (!line.problem.empty()) SayUsageError(line.problem.c_str());
        Say("\r\nUsage: VISTAC <source> <target>");
        Say("%s", ConsoleText::HelpHint("vistac").c_str());
    } else if (line.format) {
        FlushConsole();
        return RunFormat(line.names[0].c_str(), line.inPlace);
    } else if (line.watch) {
        Options = line.options;
        Options.replaceOnlyClean = true;
        status = RunWatch(line.names[0].c_str(), line.names[1].c_str(), line.map.c_str(), Options);
    } else {
        Options = line.options;
        status = Compile(line.names[0].c_str(), line.options.check ? "" : line.names[1].c_str());
    }
    EndConsole();
    FlushConsole();
    return ConsoleLost ? 1 : status;
}

CompileResult CompileFile(const std::string& source, const std::string& target, const CompileOptions& options) {
    CompileResult result;
    Options = options;
    ConsoleSink = &result.console;
    DiagnosticSink = &result.diagnostics;
    result.status = Compile(source.c_str(), target.c_str());
    ConsoleSink = nullptr;
    DiagnosticSink = nullptr;
    Options = CompileOptions();
    return result;
}

CompileResult CompileMemory(const std::string& name, std::string_view text, const CompileOptions& options,
                            std::vector<ConsoleMessage>* messages) {
    CompileResult result;
    Options = options;
    Options.check = true;
    ConsoleSink = &result.console;
    DiagnosticSink = &result.diagnostics;
    MessageSink = messages;
    ResetCompiler();
    SourceName = name;
    static char nothing[1];             // an empty source is still a stream
    std::FILE* in = text.empty() ? ::fmemopen(nothing, 1, "r") : ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (in && text.empty()) std::fgetc(in);   // read the one byte: at the end
    if (!in) {
        FileError("\r\n", name.c_str(), "Read Error.");
        result.status = 1;
    } else {
        result.status = CompileOpened(in, name.c_str(), "");
    }
    ConsoleSink = nullptr;
    DiagnosticSink = nullptr;
    MessageSink = nullptr;
    Options = CompileOptions();
    return result;
}
