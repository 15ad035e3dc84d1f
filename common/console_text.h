// The console texts that every program shares, and how a console line
// reaches a person. Through a pipe or into a file the bytes are the ones the
// programs have always written; on a terminal each message is rendered as
// lines: every message on a line of its own, ended by a line feed, with no
// bare carriage return. Colour is a separate choice (--color), made for each
// stream by its own terminal test. The lines added to the specified texts
// (the reason after a refusal, the hint after the usage line) read
// "<program>: <text>". Header-only, so that each converter stays one source
// file that links only the standard library.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ConsoleText {

// --color=auto|always|never.
enum class Colour { Auto, Always, Never };

// What a message is, which picks its colour.
enum class Tone {
    Plain,
    Error,                              // an error, a refusal, a stop that failed
    Warning,
    Done,                               // the end message of a run that went well
};

// Reads the value of --color; false when it is none of the three.
inline bool ReadColour(const char* when, Colour& colour) {
    if (std::strcmp(when, "auto") == 0) return colour = Colour::Auto, true;
    if (std::strcmp(when, "always") == 0) return colour = Colour::Always, true;
    if (std::strcmp(when, "never") == 0) return colour = Colour::Never, true;
    return false;
}

// True when the stream `fd` is a terminal.
inline bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

// True when the stream `fd` gets colour: with "auto", only on a terminal,
// and never when NO_COLOR is set (to any text but "") or TERM is "dumb".
// These two are the only environment the programs read.
inline bool WantsColour(Colour colour, int fd) {
    if (colour != Colour::Auto) return colour == Colour::Always;
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if ((noColour && *noColour) || (term && std::strcmp(term, "dumb") == 0)) return false;
    return IsTerminal(fd);
}

// The escape sequence that starts a tone's colour; "" for plain text.
inline const char* ColourOf(Tone tone) {
    switch (tone) {
        case Tone::Error: return "\033[1;31m";
        case Tone::Warning: return "\033[1;35m";
        case Tone::Done: return "\033[1;32m";
        case Tone::Plain: break;
    }
    return "";
}
inline constexpr char ColourEnd[] = "\033[0m";

// The message in its tone's colour: the line breaks before and after its
// text stay outside the colour, so that a rendered line ends uncoloured.
inline std::string Paint(Tone tone, const std::string& message) {
    if (tone == Tone::Plain) return message;
    size_t first = message.find_first_not_of("\r\n");
    if (first == std::string::npos) return message;
    size_t last = message.find_last_not_of("\r\n") + 1;
    return message.substr(0, first) + ColourOf(tone) + message.substr(first, last - first) + ColourEnd +
           message.substr(last);
}

// The text with each of its lines that begins with `prefix` (a program's
// own "<program>: " messages) in the colour of an error.
inline std::string PaintErrorLines(const std::string& text, const std::string& prefix) {
    std::string painted;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        painted += line.starts_with(prefix) ? Paint(Tone::Error, line) : line;
        if (end < text.size()) painted += '\n';
        at = end + 1;
    }
    return painted;
}

// Renders console messages as lines for a terminal. The line breaks that
// open a message ("\n", "\r\n", "\r") start it on a fresh line; inside a
// message CR LF and LF end a line, and a bare CR ends an open one. End()
// ends the last line.
class LineRenderer {
public:
    // Appends the rendering of one message to `out`.
    void Render(const char* text, size_t size, std::string& out) {
        size_t at = 0;
        while (at < size && (text[at] == '\r' || text[at] == '\n')) ++at;
        if (at > 0) EndLine(out);
        for (; at < size; ++at) {
            char c = text[at];
            if (c == '\r' && at + 1 < size && text[at + 1] == '\n') continue;   // the LF ends the line
            if (c == '\r') {
                EndLine(out);
            } else {
                out += c;
                open_ = c != '\n';
            }
        }
    }
    // Appends the line feed that ends an open last line.
    void End(std::string& out) { EndLine(out); }

private:
    void EndLine(std::string& out) {
        if (open_) out += '\n';
        open_ = false;
    }
    bool open_ = false;                 // a line begun and not yet ended
};

// The line after a refusal that gives the system's reason, "<program>:
// <reason>", opened as the console's messages are.
inline std::string ReasonLine(const char* program, int error) {
    return std::string("\n") + program + ": " + std::strerror(error);
}

// The line after the usage line that says where the options are described.
inline std::string HelpHint(const char* program) {
    return std::string("\n") + program + ": Try '" + program + " --help' for more.";
}

}  // namespace ConsoleText
