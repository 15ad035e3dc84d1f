// The console: the formatting of its lines, the echo lines, the error and
// warning lines (with the syntax errors of missing parameters) and their
// diagnostic form. Console lines bound for standard output are held in a
// block and sent in large writes. On a terminal they are rendered as lines
// (console_text.h); through a pipe they are the bytes they always were.
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "console_text.h"
#include "vistac.h"

std::string* ConsoleSink = nullptr;     // set while the console is captured
std::string* DiagnosticSink = nullptr;  // set while diagnostics are captured
long ErrorCount = 0;                    // error lines printed in this run
long WarningCount = 0;                  // warning lines printed in this run
bool ConsoleLost = false;               // standard output could not be written
bool ConsoleRendered = false;           // standard output is a terminal
bool ConsoleColoured = false;           // the console's errors and warnings in colour
bool DiagnosticsColoured = false;       // the same for the diagnostic lines
std::vector<ConsoleMessage>* MessageSink = nullptr;   // set while messages are collected

namespace {

// Appends text to out, as far as it fits.
void Append(char* out, size_t capacity, size_t& used, const char* text, size_t length) {
    length = std::min(length, capacity - 1 - used);
    std::memcpy(out + used, text, length);
    used += length;
}

// Appends a number in decimal.
void AppendNumber(char* out, size_t capacity, size_t& used, long value) {
    char number[24];
    char* digits = number + sizeof number;
    auto magnitude = value < 0 ? 0 - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do *--digits = static_cast<char>('0' + magnitude % 10); while ((magnitude /= 10) != 0);
    if (value < 0) *--digits = '-';
    Append(out, capacity, used, digits, static_cast<size_t>(number + sizeof number - digits));
}

// Formats as vsnprintf does, in one pass for the conversions the messages
// use (%s, %d, %ld, %%); any other conversion goes to vsnprintf. The text
// between conversions is copied a run at a time.
size_t Format(char* out, size_t capacity, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    size_t used = 0;
    const char* p = format;
    const char* const end = format + std::strlen(format);
    for (;;) {
        const char* percent = static_cast<const char*>(std::memchr(p, '%', static_cast<size_t>(end - p)));
        Append(out, capacity, used, p, static_cast<size_t>((percent ? percent : end) - p));
        if (!percent) break;
        p = percent + 1;
        if (*p == 's') {
            const char* text = va_arg(args, const char*);
            Append(out, capacity, used, text, std::strlen(text));
        } else if (*p == 'd') {
            AppendNumber(out, capacity, used, va_arg(args, int));
        } else if (p[0] == 'l' && p[1] == 'd') {
            AppendNumber(out, capacity, used, va_arg(args, long));
            ++p;
        } else if (*p == '%') {
            Append(out, capacity, used, "%", 1);
        } else {
            int length = std::vsnprintf(out, capacity, format, again);
            va_end(again);
            return length < 0 ? 0 : std::min(static_cast<size_t>(length), capacity - 1);
        }
        ++p;
    }
    va_end(again);
    out[used] = '\0';
    return used;
}

// Console lines bound for stdout wait in a block and go out in large writes,
// or after each line while a person watches the console.
constexpr size_t MessageSize = 4 * LineSize;   // the longest line formatted
char ConsoleBlock[size_t{1} << 20];
size_t ConsoleUsed = 0;

bool ConsoleWatched() {
    static const bool watched = ::isatty(STDOUT_FILENO) != 0;
    return watched;
}

ConsoleText::LineRenderer Renderer;     // the console's lines on a terminal

// Puts bytes into the block, which is sent first when they would not fit.
void Hold(const char* text, size_t size) {
    while (size > 0) {
        if (ConsoleUsed == sizeof ConsoleBlock) FlushConsole();
        size_t part = std::min(size, sizeof ConsoleBlock - ConsoleUsed);
        std::memcpy(ConsoleBlock + ConsoleUsed, text, part);
        ConsoleUsed += part;
        text += part;
        size -= part;
    }
}

// Sends a console message of `size` bytes to the console (rendered as
// lines on a terminal) or the capture.
void SayText(const char* text, size_t size) {
    if (ConsoleSink) {
        ConsoleSink->append(text, size);
        return;
    }
    if (ConsoleRendered) {
        std::string lines;
        Renderer.Render(text, size, lines);
        Hold(lines.data(), lines.size());
    } else {
        Hold(text, size);
    }
    if (ConsoleWatched()) FlushConsole();
}

// Formats a console line and sends it to the console or the capture.
void SayList(const char* format, va_list args) {
    if (ConsoleSink || ConsoleRendered) {
        char text[MessageSize];
        return SayText(text, Format(text, sizeof text, format, args));
    }
    if (sizeof ConsoleBlock - ConsoleUsed < MessageSize) FlushConsole();
    ConsoleUsed += Format(ConsoleBlock + ConsoleUsed, MessageSize, format, args);
    if (ConsoleWatched()) FlushConsole();
}

// Formats a console message and sends it in its tone's colour when the
// console has colour; without colour it is any other console line.
void SayInTone(ConsoleText::Tone tone, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SayInTone(ConsoleText::Tone tone, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (!ConsoleColoured || ConsoleSink) {
        SayList(format, args);
        va_end(args);
        return;
    }
    char text[MessageSize];
    std::string message(text, Format(text, sizeof text, format, args));
    va_end(args);
    message = ConsoleText::Paint(tone, message);
    SayText(message.data(), message.size());
}

// Sends "<source>:<line>: <severity>: <text>" (no line when `line` is 0, and
// then `file` names the file) to standard error or its capture.
void Diagnostic(const char* file, int32_t line, const char* severity, const char* text) {
    std::string diagnostic = file;
    if (line > 0) diagnostic += ":" + std::to_string(line);
    std::string word = severity;
    if (DiagnosticsColoured && !DiagnosticSink)
        word = ConsoleText::Paint(word == "error" ? ConsoleText::Tone::Error : ConsoleText::Tone::Warning, word);
    diagnostic = diagnostic + ": " + word + ": " + text + " [" + MessageCode(severity[0] == 'w' ? 'W' : 'E', text) + "]\n";
    if (DiagnosticSink)
        *DiagnosticSink += diagnostic;
    else
        std::fwrite(diagnostic.data(), 1, diagnostic.size(), stderr);
}

// Keeps an error or warning for the caller that collects them.
void Collect(int32_t line, char kind, const char* text) {
    if (MessageSink) MessageSink->push_back({line, kind, MessageCode(kind, text), text});
}

// Prints "\rError at Line <line> : <text>\r\n" and counts it.
void ErrorList(int32_t line, const char* format, va_list args) {
    char text[3 * LineSize];
    Format(text, sizeof text, format, args);
    ErrorCount += 1;
    Collect(line, 'E', text);
    if (Options.gnuDiagnostics) return Diagnostic(SourceName.c_str(), line, "error", text);
    SayInTone(ConsoleText::Tone::Error, "\rError at Line %ld : %s\r\n", static_cast<long>(line), text);
}

}  // namespace

// A console that cannot be written (a closed pipe, a full disk) is given up
// on: the run goes on without it and ends with exit status 1.
void ResetConsole() {
    ErrorCount = 0;
    WarningCount = 0;
    ConsoleLost = false;
}

void FlushConsole() {
    if (!ConsoleLost && ConsoleUsed > 0 && std::fwrite(ConsoleBlock, 1, ConsoleUsed, stdout) != ConsoleUsed)
        ConsoleLost = true;
    ConsoleUsed = 0;
    if (!ConsoleLost && std::fflush(stdout) != 0) ConsoleLost = true;
}

void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SayList(format, args);
    va_end(args);
}

void Echo(const char* format, ...) {
    if (Options.quiet) return;
    va_list args;
    va_start(args, format);
    SayList(format, args);
    va_end(args);
}

// The echo of a tag line, put together by hand: a source may have one on
// every line, and Format spends about 260 instructions on it. On the
// benchmark's jump-heavy source this saves an eighth of the compiler's
// instructions (callgrind, 307 million before).
void EchoJumpTag(const char* tag) {
    if (Options.quiet) return;
    static constexpr char lead[] = "\rLine ";
    static constexpr char middle[] = " : Jump tag ";
    char text[MessageSize];
    size_t used = 0;
    Append(text, sizeof text, used, lead, sizeof lead - 1);
    AppendNumber(text, sizeof text, used, static_cast<long>(LineNum));
    Append(text, sizeof text, used, middle, sizeof middle - 1);
    Append(text, sizeof text, used, tag, std::strlen(tag));
    Append(text, sizeof text, used, "\r\n", 2);
    SayText(text, used);
}

void FileError(const char* lead, const char* file, const char* text) {
    ErrorCount += 1;
    Collect(0, 'E', text);
    if (Options.gnuDiagnostics) return Diagnostic(file, 0, "error", text);
    SayInTone(ConsoleText::Tone::Error, "%s%s %s", lead, file, text);
}

// The reason of the file error just printed, on its stream: the system's
// words for `error`, or `otherwise` when no system call gave one.
void SayReason(int error, const char* otherwise) {
    std::string reason = error != 0 ? std::strerror(error) : otherwise ? otherwise : "";
    if (reason.empty()) return;
    if (!Options.gnuDiagnostics) return Say("\nvistac: %s", reason.c_str());
    std::string line = "vistac: " + reason + "\n";
    if (DiagnosticSink)
        *DiagnosticSink += line;
    else
        std::fwrite(line.data(), 1, line.size(), stderr);
}

// A usage error, in the colour of an error.
void SayUsageError(const char* text) { SayInTone(ConsoleText::Tone::Error, "%s", text); }

// An end message, green for a normal stop and red for the others.
void SayEndMessage(const char* message, bool normal) {
    SayInTone(normal ? ConsoleText::Tone::Done : ConsoleText::Tone::Error, "%s", message);
}

// Ends the last line on a terminal, which the end messages leave open.
void EndConsole() {
    if (!ConsoleRendered || ConsoleSink) return;
    std::string end;
    Renderer.End(end);
    Hold(end.data(), end.size());
}

// "\rWarning at Line <LineNum> : <text>\r\n", or its diagnostic line.
void WarningLine(const char* text) {
    WarningCount += 1;
    Collect(LineNum, 'W', text);
    if (Options.gnuDiagnostics) return Diagnostic(SourceName.c_str(), LineNum, "warning", text);
    SayInTone(ConsoleText::Tone::Warning, "\rWarning at Line %ld : %s\r\n", static_cast<long>(LineNum), text);
}

void LineError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrorList(LineNum, format, args);
    va_end(args);
}

void ErrorAtLine(int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrorList(line, format, args);
    va_end(args);
}

void FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrorList(LineNum, format, args);
    va_end(args);
    Fail = 1;
}

void SyntaxError() { FatalError("Syntax error %s", Token[0]); }

int FirstMissingParameter(int first, int count) {
    for (int token = first; token < first + count; ++token)
        if (IsEmpty(Token[token])) return token;
    return 0;
}

bool MissingParameter(std::initializer_list<const char*> labels, int first, int shift) {
    int token = FirstMissingParameter(first, static_cast<int>(labels.size()));
    if (token == 0) return false;
    const char* label = labels.begin()[token - first];
    if (IsEmpty(label))
        FatalError("Syntax error : %s parameter %d missing", Token[0], token + shift);
    else
        FatalError("Syntax error : %s parameter %d (%s) missing", Token[0], token + shift, label);
    return true;
}
