// File handling that the converters share: opening and checking the sources
// with the converters' messages before anything is created, then writing the
// target through a temporary file that takes the target's place only once
// every byte has landed. The compiler uses the same-file test too.
// Header-only, so that each converter stays one source file that links only
// the standard library.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "console_text.h"
#include "safe_files.h"

namespace ToolFiles {

using ConsoleText::Tone;

// The converter's console on standard output: its name for the lines it
// adds, whether it is coloured, and whether it is rendered for a terminal.
struct Console {
    const char* program = "converter";
    bool coloured = false;
    bool rendered = false;
    ConsoleText::LineRenderer renderer;
};
inline Console TheConsole;

// Prints a console message, in its tone's colour when the console has
// colour, rendered as lines when it is a terminal.
inline void Say(Tone tone, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void Say(Tone tone, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    if (TheConsole.coloured) message = ConsoleText::Paint(tone, message);
    if (TheConsole.rendered) {
        std::string lines;
        TheConsole.renderer.Render(message.data(), message.size(), lines);
        message.swap(lines);
    }
    std::fwrite(message.data(), 1, message.size(), stdout);
}

// The line that gives the reason of the refusal just printed: the system's
// words for `error`, or `otherwise` when no system call gave one.
inline void SayReason(int error, const char* otherwise = nullptr) {
    if (error != 0)
        Say(Tone::Plain, "%s", ConsoleText::ReasonLine(TheConsole.program, error).c_str());
    else if (otherwise)
        Say(Tone::Plain, "\n%s: %s", TheConsole.program, otherwise);
}

// The simulator's raw palette: red, green and blue, one byte each, for each
// of its colours.
inline constexpr int PaletteColours = 256;
inline constexpr long RawPaletteSize = 3 * PaletteColours;

// How a conversion into the target ended.
enum class Ending {
    Complete,                           // all written, nothing reported
    Reported,                           // all written, but a message says what was wrong
    Failed,                             // a message says why; the target stays as it was
};

// Opens a source for reading without newline translation; null (with the
// message) when it cannot be opened or is no regular file. Devices, folders
// and pipes are refused, so that no source keeps a converter reading or
// waiting. The converters read in whole blocks of their own, so the stream
// keeps no buffer of its own.
inline std::FILE* OpenSource(const char* name) {
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);  // a pipe must not wait for a writer
    struct stat info {};
#ifdef _WIN32
    if (fd < 0 && ::stat(name, &info) == 0 && S_ISDIR(info.st_mode)) {  // Windows opens no folder
        std::printf("\n%s Read Error : not a regular file.", name);
        return nullptr;
    }
#endif
    if (fd < 0) {
        int error = errno;
        Say(Tone::Error, "\n%s Not Found.", name);
        SayReason(error);
        return nullptr;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        Say(Tone::Error, "\n%s Read Error : not a regular file.", name);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        int error = errno;
        ::close(fd);
        Say(Tone::Error, "\n%s Not Found.", name);
        SayReason(error);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The length of an open file, or -1 when it has none (a pipe, say); in 64
// bits, since Windows' long has 32.
inline long long FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long long length = ::ftello(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

// Reads the `size` bytes from `offset` on into `data` in one read; false
// (with the message) when they cannot all be read.
inline bool ReadWhole(std::FILE* file, long offset, void* data, size_t size, const char* name) {
    errno = 0;
    if (std::fseek(file, offset, SEEK_SET) == 0 && std::fread(data, 1, size, file) == size) return true;
    int error = errno;
    Say(Tone::Error, "\r\n%s Read Error.", name);
    SayReason(error, "the file became shorter while it was read");
    return false;
}

// True when the target would overwrite the source (same file by any name).
inline bool SameFile(const char* source, const char* target) {
#ifdef _WIN32
    // By volume serial number and file index, as every same-file test is.
    struct stat a {}, b {};
    return ::stat(source, &a) == 0 && ::stat(target, &b) == 0 && SafeFiles::SameInode(a, b);
#else
    std::error_code error;
    return std::filesystem::equivalent(source, target, error) && !error;
#endif
}

// Closes the first `count` sources.
inline void CloseSources(std::FILE* const* ifiles, int count) {
    for (int n = 0; n < count; ++n) std::fclose(ifiles[n]);
}

// Opens the sources names[0] to names[count - 1] in order and makes sure
// that the target names[count] is none of them. On the first failure prints
// its message, closes what it opened and returns false.
inline bool OpenSources(const char* const* names, int count, std::FILE** ifiles) {
    for (int n = 0; n < count; ++n) {
        ifiles[n] = OpenSource(names[n]);
        if (!ifiles[n]) {
            CloseSources(ifiles, n);
            return false;
        }
    }
    for (int n = 0; n < count; ++n) {
        if (!SameFile(names[n], names[count])) continue;
        Say(Tone::Error, "\n%s Creation Error : same file as the source.", names[count]);
        CloseSources(ifiles, count);
        return false;
    }
    return true;
}

// Creates the target's temporary file; false (with the message) when it
// cannot be created.
inline bool CreateTarget(const char* target, SafeFiles::PendingFile& ofile) {
    if (SafeFiles::Create(target, "wb", ofile)) return true;
    int error = errno;
    Say(Tone::Error, "\n%s Creation Error.", target);
    SayReason(error);
    return false;
}

// Says that a target could not be written whole, and why.
inline void SayWriteError(const char* target, int error) {
    Say(Tone::Error, "\r\n%s Write Error.", target);
    SayReason(error, "its bytes did not all land");
}

// Puts the written target in place, or drops it after a failed conversion
// so that an existing target stays as it was; returns the exit status.
inline int FinishTarget(SafeFiles::PendingFile& ofile, const char* target, Ending ending) {
    if (ending == Ending::Failed) {
        SafeFiles::Abandon(ofile);
        return 1;
    }
    if (!SafeFiles::Commit(ofile)) {
        SayWriteError(target, errno);
        return 1;
    }
    return ending == Ending::Complete ? 0 : 1;
}

// Checks the open sources before the target is created; false (with the
// message) when one of them is refused.
using Check = bool (*)(std::FILE* const* ifiles, const char* const* names);

// Converts the checked sources into the open target.
using Converter = Ending (*)(std::FILE* const* ifiles, std::FILE* ofile, const char* const* names);

// Opens and checks the sources names[0] to names[count - 1]; only then
// creates the target names[count] and converts into it. Returns the exit
// status: 0 when nothing was reported and the whole target is in place.
inline int RunConverter(const char* const* names, int count, Check check, Converter convert) {
    std::vector<std::FILE*> ifiles(static_cast<size_t>(count));
    if (!OpenSources(names, count, ifiles.data())) return 1;
    int status = 1;
    SafeFiles::PendingFile ofile;
    if (check(ifiles.data(), names) && CreateTarget(names[count], ofile))
        status = FinishTarget(ofile, names[count], convert(ifiles.data(), ofile.file, names));
    CloseSources(ifiles.data(), count);
    return status;
}

// What a converter's command line is: its program name, its usage line, its
// help text (around the options, which every converter shares) and the
// number of file names it takes.
struct Program {
    const char* name;
    const char* usage;                  // printed for a command line it cannot take
    const char* help;                   // the synopsis and what the program does
    const char* exitStatus;             // the help's last paragraph
    size_t names;
    size_t optionalNames = 0;           // how many more it may take after those
};

// The options every converter takes, as its help lists them.
inline constexpr char OptionsHelp[] =
    "Options:\n"
    "      --color=WHEN  colour the errors and warnings: auto (on a terminal,\n"
    "                    unless NO_COLOR is set or TERM is dumb), always, never\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n"
    "      --            end of the options: every further word is a file name\n"
    "\n";

// Runs a converter's command line: --help and --version, or `run` on
// `program.names` file names and up to `program.optionalNames` more ("--"
// ends the options, so a name may begin with '-'); anything else gets the
// usage line. `run` finds null in place of each optional name not given.
// Returns the exit status, which is 1 too when the console could not be
// written.
inline int RunCommandLine(int argc, char** argv, const Program& program, int (*run)(const char* const* names)) {
    ConsoleText::Colour colour = ConsoleText::Colour::Auto;
    CommandWords::Words words = CommandWords::Read(argc, argv, {}, {CommandWords::ColourOption(colour)});
    TheConsole.program = program.name;
    TheConsole.rendered = ConsoleText::IsTerminal(STDOUT_FILENO);
    TheConsole.coloured = ConsoleText::WantsColour(colour, STDOUT_FILENO);
    size_t count = words.names.size();
    int status = 1;
    if (words.help) {
        Say(Tone::Plain, "%s%s%s", program.help, OptionsHelp, program.exitStatus);
        status = 0;
    } else if (words.version) {
        Say(Tone::Plain, "%s %s\n", program.name, VISTAC_VERSION);
        status = 0;
    } else if (words.unknown || words.needs || count < program.names || count > program.names + program.optionalNames) {
        if (words.unknown) Say(Tone::Error, "\r\nUnknown option %s", words.unknown);
        if (words.needs) Say(Tone::Error, "\r\n%s", words.needs);
        Say(Tone::Plain, "%s%s", program.usage, ConsoleText::HelpHint(program.name).c_str());
    } else {
        words.names.resize(program.names + program.optionalNames, nullptr);
        status = run(words.names.data());
    }
    std::string end;
    if (TheConsole.rendered) TheConsole.renderer.End(end);
    std::fwrite(end.data(), 1, end.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
    return status;
}

}  // namespace ToolFiles
