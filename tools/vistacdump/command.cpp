// The command line of vistacdump: opens the scenery file and hands it to the
// listing or to the source writer, which read it in pieces as they go. The
// listing or the source goes to standard output (or to the output file), the
// program's own messages to standard error, so that what lands on standard
// output is only the listing or the source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_text.h"
#include "vistacdump.h"
#include "source_files.h"
#include "writers.h"

namespace {


const char UsageText[] =
    "Usage: vistacdump [options] <scenery file>\n"
    "       vistacdump --source [options] <scenery file> [<output.vsc>]\n"
    "\n"
    "Options:\n"
    "      --source   write a source instead of the listing\n"
    "      --color=WHEN  colour the program's messages on standard error: auto\n"
    "                 (on a terminal, unless NO_COLOR is set or TERM is dumb),\n"
    "                 always, never\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n"
    "      --         end of the options: every further word is a file name\n"
    "\n"
    "Without an option, lists the scenery file: its header, banner and\n"
    "sections, every record with its file offset; jumps show the offset they\n"
    "lead to, and bytes that no record explains are shown in hexadecimal.\n"
    "The exit status is 1 when the listing shows bytes that no record\n"
    "explains, bytes that are not part of a range list or a line beginning\n"
    "with \"!\" (the file is damaged, or not wholly a scenery file), else 0.\n"
    "\n"
    "With --source, writes a VISTAC source that compiles back to the same\n"
    "file, to standard output or to <output.vsc>. Sections that the source\n"
    "copies whole (Section n <file>) are written as side files next to\n"
    "<output.vsc>, named <output>-section-<n>.bin, where blanks, tabs, control\n"
    "characters and a leading ';' of <output> become '_'. An ordinary file of\n"
    "that name is replaced; a symbolic link, the scenery file or the output\n"
    "there is an error. Without <output.vsc> they are named but not written,\n"
    "and the exit status is 1.\n"
    "Compile the source from its own folder. vistacdump compiles the source\n"
    "itself and exits with 0 only when that gives the very same bytes without\n"
    "a compiler error.\n"
    "\n"
    "Messages go to standard error.\n";

// Where the program's texts go: the listing or the source, and the messages.
struct Console {
    std::string* out;                   // null: standard output
    std::string* messages;              // null: standard error
    bool colour = false;                // the error lines on standard error in colour
};

// Sends a message to the capture, or to standard error.
void Tell(const Console& console, const std::string& text) {
    if (console.messages) {
        *console.messages += text;
        return;
    }
    std::string shown = console.colour ? ConsoleText::PaintErrorLines(text, "vistacdump: ") : text;
    std::fwrite(shown.data(), 1, shown.size(), stderr);
}

// Sends a text to the capture, or to standard output; false when it did
// not all land.
bool Print(const Console& console, const std::string& text) {
    if (console.out) {
        *console.out += text;
        return true;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && ok;
}

// The command line: what to do with which files.
struct Command {
    bool source = false;
    ConsoleText::Colour colour = ConsoleText::Colour::Auto;
    bool help = false;
    bool version = false;
    const char* input = nullptr;
    std::string output;                 // "" = standard output
};

// Reads the command line; false when it is not one vistacdump takes. "--"
// ends the options, so that a file name may begin with '-'.
bool ParseCommand(int argc, const char* const* argv, Command& command) {
    CommandWords::Words words =
        CommandWords::Read(argc, argv, {{"--source", &command.source}}, {CommandWords::ColourOption(command.colour)});
    if (words.unknown || words.needs) return false;
    command.help = words.help;
    command.version = words.version;
    const std::vector<const char*>& names = words.names;
    if (command.help || command.version) return true;
    if (names.empty() || names.size() > (command.source ? 2u : 1u)) return false;
    command.input = names[0];
    if (names.size() == 2) command.output = names[1];
    return true;
}

// An open file, closed however the run ends.
struct OpenFile {
    int fd = -1;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a scenery file and finds its size; false with a message when it
// cannot be read. Only a regular file is read: a device, a pipe or a folder
// could block, never end, or hold no bytes at all.
bool OpenScenery(const char* path, OpenFile& file, uint64_t& size, std::string& error) {
    struct stat info {};
    if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        error = std::string("vistacdump: ") + path + " is not a regular file\n";
        return false;
    }
    file.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        error = std::string("vistacdump: ") + path + " cannot be opened\n";
        return false;
    }
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::string("vistacdump: ") + path + " cannot be read\n";
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    if (size > dump::MaxSceneryFile) {
        error = std::string("vistacdump: ") + path + " is too large for a scenery file\n";
        return false;
    }
    return true;
}

// Lists the scenery file; 1 when the listing is marked or not written.
int ListFile(const Command& command, const dump::Image& image, const Console& console) {
    dump::File file = dump::ReadFile(image);
    dump::TextOut text(console.out, console.out ? nullptr : stdout);
    bool whole = dump::WriteListing(image, file, command.input, text);
    if (!text.Finish()) {
        Tell(console, "vistacdump: standard output cannot be written\n");
        return 1;
    }
    if (!whole)
        Tell(console, std::string("vistacdump: ") + command.input +
                          " is not wholly readable as a scenery file; the listing shows where\n");
    return whole ? 0 : 1;
}

// Writes the source to its file, the side files beside it, then checks it.
int SourceToFile(const Command& command, const dump::Image& image, const dump::File& file, const Console& console) {
    dump::SourceOutput output;
    if (!output.Open(command.output)) {
        Tell(console, "vistacdump: " + command.output + " cannot be written\n");
        return 1;
    }
    dump::TextOut text(nullptr, output.File());
    dump::Source source = dump::WriteSource(image, file, command.input, command.output, text);
    text.Finish();                      // a failed write fails the output's commit
    std::string messages;
    if (!output.Finish(image, source, command.input, command.output, messages)) {
        Tell(console, messages);
        return 1;
    }
    if (!source.complete) {
        Tell(console, "Source written to " + command.output + "; some bytes are not reproduced, see its comments\n");
        return 1;
    }
    Tell(console, "Source written to " + command.output + "\n");
    bool same = dump::CheckSource(image, command.output, messages);
    Tell(console, messages);
    return same ? 0 : 1;
}

// Prints the source, then checks a copy of it with its side files in a
// folder of its own.
int SourceToStandardOutput(const Command& command, const dump::Image& image, const dump::File& file,
                           const Console& console) {
    dump::CheckedCopy copy;
    dump::TextOut text(console.out, console.out ? nullptr : stdout, copy.File());
    dump::Source source = dump::WriteSource(image, file, command.input, "", text);
    text.Finish();
    if (text.FileFailed()) {
        Tell(console, "vistacdump: standard output cannot be written\n");
        return 1;
    }
    if (!source.complete) {
        Tell(console, "vistacdump: some bytes are not reproduced, see the source's comments\n");
        return 1;
    }
    std::string messages;
    if (!source.sideFiles.empty())
        messages += "vistacdump: the side files that the source names are not written: give an output file\n";
    bool same = copy.Check(image, source, text.CopyFailed(), messages);
    Tell(console, messages);
    return same && source.sideFiles.empty() ? 0 : 1;
}

// Writes the source of the scenery file, to the output file or standard output.
int WriteSourceOf(const Command& command, const dump::Image& image, const Console& console) {
    std::error_code same;
    if (!command.output.empty() && std::filesystem::equivalent(command.input, command.output, same) && !same) {
        Tell(console, "vistacdump: " + command.output + " is the scenery file itself\n");
        return 1;
    }
    dump::File file = dump::ReadFile(image);
    return command.output.empty() ? SourceToStandardOutput(command, image, file, console)
                                  : SourceToFile(command, image, file, console);
}

// Opens the scenery file and lists it or writes its source.
int Run(const Command& command, const Console& console) {
    OpenFile input;
    uint64_t size = 0;
    std::string error;
    if (!OpenScenery(command.input, input, size, error)) {
        Tell(console, error);
        return 1;
    }
    dump::Image image(input.fd, size);
    return command.source ? WriteSourceOf(command, image, console) : ListFile(command, image, console);
}

}  // namespace

// Lists the file, or writes its source, as the command line asks. No input
// ends the run by an exception: memory that runs out is reported.
int RunVistacDump(int argc, const char* const* argv, std::string* out, std::string* messages) {
    Console console{out, messages};
    Command command;
    bool understood = ParseCommand(argc, argv, command);
    console.colour = ConsoleText::WantsColour(command.colour, STDERR_FILENO);
    if (!understood) {
        Tell(console, std::string(UsageText) + "vistacdump: Try 'vistacdump --help' for more.\n");
        return 1;
    }
    if (command.help || command.version) {
        std::string text = command.help ? UsageText : std::string("vistacdump ") + VISTAC_VERSION + "\n";
        return Print(console, text) ? 0 : 1;
    }
    try {
        return Run(command, console);
    } catch (const std::bad_alloc&) {
        Tell(console, std::string("vistacdump: not enough memory for ") + command.input + "\n");
        return 1;
    } catch (const dump::Image::ReadError&) {
        Tell(console, std::string("vistacdump: ") + command.input + " cannot be read\n");
        return 1;
    }
}
