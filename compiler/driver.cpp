// The driver: command line, files, banner and the line loop; the words of
// a line and their numbers are read in tokens.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "records.h"
#include "safe_files.h"
#include "tool_files.h"
#include "vistac.h"

const char BannerText[] =
    "\r\nCompiled Using VISTAC Ver. 1.0c\r\n"
    "Scenery compiler for FS5 scenery authors\r\n";

namespace {


// Eight characters at a time: a word with bit 7 set in each byte of `v`
// that equals `c`; the lowest such bit is exact, which is all the scans use.
constexpr uint64_t EveryByte = 0x0101010101010101u;
inline uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint64_t ZeroBytes(uint64_t v) { return (v - EveryByte) & ~v & (EveryByte << 7); }
inline uint64_t BytesEqual(uint64_t v, char c) { return ZeroBytes(v ^ (EveryByte * static_cast<uint8_t>(c))); }
inline size_t FirstByte(uint64_t mask) { return static_cast<size_t>(__builtin_ctzll(mask)) / 8; }

// Reads the source in blocks.
class SourceReader {
public:
    // The block is left unfilled: zeroing it cost a tenth of a small run.
    explicit SourceReader(std::FILE* file) : file_(file), block_(std::make_unique_for_overwrite<char[]>(SourceBlock)) {}

    // The unread bytes of the current block, refilled when it is used up;
    // empty at the end of the file or on a read error.
    bool Fill() {
        if (next_ < filled_) return true;
        filled_ = std::fread(block_.get(), 1, SourceBlock, file_);
        next_ = 0;
        return filled_ > 0;
    }
    const char* Data() const { return block_.get() + next_; }
    size_t Size() const { return filled_ - next_; }
    void Skip(size_t count) { next_ += count; }

private:
    std::FILE* file_;
    std::unique_ptr<char[]> block_;
    size_t next_ = 0;
    size_t filled_ = 0;
};


// Skips a UTF-8 byte-order mark at the very start of the source, which
// some editors write and which would otherwise glue onto the first word.
void SkipByteOrderMark(SourceReader& source) {
    if (source.Fill() && source.Size() >= 3 && std::memcmp(source.Data(), "\xEF\xBB\xBF", 3) == 0) source.Skip(3);
}

const char HelpText[] =
    "Usage: vistac [options] <source> <target>\n"
    "       vistac --check [options] <source>\n"
    "\n"
    "Compiles a scenery source into an FS5 scenery file. The target is replaced\n"
    "only once it has been written whole.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet             leave out the echo lines (ID word, Jump tag, Vector Set)\n"
    "  -W, --warnings          also report likely mistakes, as \"Warning at Line n : ...\"\n"
    "      --warnings-as-errors  a warning makes the exit status 1\n"
    "  -I <folder>             look for Link and Section files in this folder too,\n"
    "                          after the current folder and the source's own folder;\n"
    "                          may be given more than once\n"
    "      --diagnostics=gnu   errors and warnings go to standard error as\n"
    "                          <source>:<line>: error: <text> (or warning:)\n"
    "      --check             compile and keep no scenery file; implies -W\n"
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
    std::string problem;                // a usage error, already worded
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
    CommandWords::Words words = CommandWords::Read(
        argc, argv,
        {{"-q", &o.quiet}, {"--quiet", &o.quiet}, {"-W", &o.warnings}, {"--warnings", &o.warnings},
         {"--warnings-as-errors", &o.warningsAsErrors}, {"--diagnostics=gnu", &o.gnuDiagnostics}, {"--check", &o.check}},
        {{"-I", CommandWords::Joined::Directly, include, "Option -I needs a folder"}});
    o.warnings = o.warnings || o.check;   // --check implies -W
    line.names.assign(words.names.begin(), words.names.end());
    line.help = words.help;
    line.version = words.version;
    if (words.unknown) line.problem = std::string("\r\nUnknown option ") + words.unknown;
    if (words.needs) line.problem = std::string("\r\n") + words.needs;
    return line;
}

// Reads and compiles every line of the source. Only a line feed ends a line;
// a carriage return becomes a NUL in buf, which ends the line's text; text
// after the last line feed is never compiled.
void CompileSource(SourceReader& source) {
    char* out = buf;                       // next free character of buf
    char* const limit = buf + LineSize - 1;
    SkipByteOrderMark(source);
    while (Fail != 1 && source.Fill()) {
        const char* p = source.Data();
        const char* const end = p + source.Size();
        while (p < end && Fail != 1) {
            // Plain characters eight at a time, while both sides have room.
            while (p + 8 <= end && out + 8 <= limit) {
                uint64_t v = Load8(p);
                uint64_t special = BytesEqual(v, '\n') | BytesEqual(v, '\r');
                std::memcpy(out, &v, 8);
                size_t plain = special ? FirstByte(special) : 8;
                out += plain;
                p += plain;
                if (special) break;
            }
            if (p == end) break;
            char c = *p++;
            if (c == '\n') {
                *out = '\0';
                if (SplitTokens()) CompileLine();
                LineNum += 1;
                out = buf;
            } else if (out == limit) {
                // A carriage return would only end the text, which the NUL
                // at the limit does already: a full line may end in CR LF.
                if (c != '\r') FatalError("Line too long");   // nothing past buf is stored
            } else {
                *out++ = c == '\r' ? '\0' : c;
            }
        }
        source.Skip(static_cast<size_t>(p - source.Data()));
    }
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
        return nullptr;
    }
#endif
    if (!in) {
        FileError("\n", source, "Not Found.");
        return nullptr;
    }
    if (::fstat(::fileno(in), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
        std::fclose(in);
        FileError("\r\n", source, "Read Error.");
        return nullptr;
    }
    return in;
}

// Creates the scenery file (a scratch file for --check) with its header
// placeholder and banner; false with the message.
bool StartTarget(const char* source, const char* target) {
    if (Options.check) {
        if (!OpenScratchOutput()) {
            FileError("\n", "scratch file", "Creation Error.");
            return false;
        }
    } else if (ToolFiles::SameFile(source, target)) {
        FileError("\n", target, "Creation Error : same file as the source.");
        return false;
    } else if (!OpenOutput(target)) {
        FileError("\n", target, "Creation Error.");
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
        Say("\rFatal Error Compiler Stop!");
        return false;
    }
    ReportUndefinedJumps();
    if (SecNum != -1) {
        Say("\rUnexpected EOF Stop");
        return false;
    }
    Say("\rNormal Compiler Stop");
    return true;
}

// Compiles source into target; returns the exit status: 0 only for a run
// that printed no error (nor, with --warnings-as-errors, a warning) and
// stopped normally. The target is replaced only when the run reached its
// end message and every byte landed.
int Compile(const char* source, const char* target) {
    ResetCompiler();
    SourceName = source;
    std::FILE* in = OpenSource(source);
    if (!in) return 1;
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
        return 1;
    }
    bool normal = SayEnd();
    if (!CloseOutput()) {
        FileError("\r\n", Options.check ? "scratch file" : target, "Write Error.");
        return 1;
    }
    bool failedByWarnings = Options.warningsAsErrors && WarningCount > 0;
    return normal && ErrorCount == 0 && !failedByWarnings ? 0 : 1;
}

}  // namespace

int RunVistac(int argc, const char* const* argv) {
    SafeFiles::InstallSignalHandlers();
    CommandLine line = ReadCommandLine(argc, argv);
    int status = 1;
    if (line.help) {
        Say("%s", HelpText);
        status = 0;
    } else if (line.version) {
        Say("vistac %s\n", VISTAC_VERSION);
        status = 0;
    } else if (!line.problem.empty() || line.names.size() != (line.options.check ? 1u : 2u)) {
        if (!line.problem.empty()) Say("%s", line.problem.c_str());
        Say("\r\nUsage: VISTAC <source> <target>");
    } else {
        Options = line.options;
        status = Compile(line.names[0].c_str(), line.options.check ? "" : line.names[1].c_str());
    }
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
