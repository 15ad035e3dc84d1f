// What the programs that were added beside the compiler and the converters
// share on their command line: their own lines on standard error,
// "<program>: <text>", errors in colour when asked; their inputs, which
// must be regular files; and the run of a command line (help, version, a
// usage error with its hint, memory that runs out).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "console_text.h"
#include "safe_files.h"

namespace ProgramLines {

inline const char* Program = "";        // the program's name, as its lines begin
inline bool ErrorsColoured = false;     // --color, and standard error's terminal test

// Names the program and decides whether its errors are coloured.
inline void Start(const char* program, ConsoleText::Colour colour) {
    Program = program;
    ErrorsColoured = ConsoleText::WantsColour(colour, STDERR_FILENO);
}

// Prints a line of the program on standard error: an error unless `tone`
// says otherwise.
inline void Tell(const std::string& text, ConsoleText::Tone tone = ConsoleText::Tone::Error) {
    std::string line = std::string(Program) + ": " + text;
    if (ErrorsColoured) line = ConsoleText::Paint(tone, line);
    std::fputs((line + "\n").c_str(), stderr);
}

// An input file, open and checked; `file` once it is read as a stream.
struct Input {
    int fd = -1;
    struct stat info {};
    std::FILE* file = nullptr;
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        if (file) std::fclose(file);
        else if (fd >= 0) ::close(fd);
    }
};

// Opens an input that must be a regular file: a device, a pipe or a folder
// could block, never end, or hold no bytes. False with the message.
inline bool OpenInput(const std::string& name, Input& input) {
    input.fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);  // a pipe must not wait
    if (input.fd < 0) {
        int reason = errno;
#ifdef _WIN32
        if (::stat(name.c_str(), &input.info) == 0 && S_ISDIR(input.info.st_mode)) {  // Windows opens no folder
            Tell(name + " is not a regular file");
            return false;
        }
#endif
        Tell(name + " cannot be opened: " + std::strerror(reason));
        return false;
    }
    if (::fstat(input.fd, &input.info) != 0 || !S_ISREG(input.info.st_mode)) {
        Tell(name + " is not a regular file");
        return false;
    }
    return true;
}

// Opens an input as OpenInput does, to be read as a stream; false with the message.
inline bool OpenStream(const std::string& name, Input& input) {
    if (!OpenInput(name, input)) return false;
    ::fcntl(input.fd, F_SETFL, ::fcntl(input.fd, F_GETFL) & ~O_NONBLOCK);
    input.file = ::fdopen(input.fd, "rb");
    if (!input.file) {
        Tell(name + " cannot be opened: " + std::strerror(errno));
        return false;
    }
    return true;
}

// True when `output` names the open input, by any name or link.
inline bool IsInput(const std::string& output, const Input& input) {
    struct stat info {};
    return input.fd >= 0 && ::stat(output.c_str(), &info) == 0 && SafeFiles::SameInode(info, input.info);
}

// Runs a command line that has been read: the help text or the version on
// standard output, or a usage error (`problem`) with the usage and the help
// hint, or else `run`, with memory that runs out reported for `input`. The
// exit status.
template <class Run>
int RunCommandLine(bool help, bool version, const std::string& problem, const char* usage, const char* helpText,
                   const std::string& input, Run run) {
    int status = 1;
    if (help) {
        status = std::fputs(usage, stdout) >= 0 && std::fputs(helpText, stdout) >= 0 ? 0 : 1;
    } else if (version) {
        status = std::printf("%s %s\n", Program, VISTAC_VERSION) > 0 ? 0 : 1;
    } else if (!problem.empty()) {
        Tell(problem);
        std::fputs(usage, stderr);
        Tell(std::string("Try '") + Program + " --help' for more.");
    } else {
        try {
            status = run();
        } catch (const std::bad_alloc&) {
            Tell("not enough memory for " + input);
            status = 1;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
    return status;
}

}  // namespace ProgramLines
