// Test helpers: compile a small source and look at the exact bytes and the
// exact console text that came out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vistac.h"

using Bytes = std::vector<uint8_t>;

// What one compiler run left behind.
struct Output {
    int status = 0;
    std::string console;
    Bytes bytes;              // the whole scenery file
    Bytes Body() const;       // the bytes behind header and banner
    Bytes At(size_t offset, size_t length) const;
};

// Offset of the first byte behind the header and the banner.
size_t BodyStart();

// Compiles `source` from a fresh temporary file into a fresh target.
Output CompileText(const std::string& source);

// "01 0a FF" -> bytes; blanks are ignored.
Bytes Hex(const std::string& text);
// Bytes as "01 0A FF", for readable failure messages.
std::string HexOf(const Bytes& bytes);

// A fresh path in this test process's scratch folder.
std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
// A regular file that reports length 0 but gives bytes when read, or null
// when this system has none: rows for it are skipped then.
const char* ZeroLengthFileWithContent();
// Bytes as text and text as bytes, one char for one byte.
std::string Text(const Bytes& bytes);
Bytes BytesOf(const std::string& text);

// Runs a built program (vistac, hueswap, ...) with arguments through the
// shell; returns its exit status and what it printed on standard output.
struct ProgramRun {
    int status = 0;
    std::string output;
};
ProgramRun RunProgram(const std::string& program, const std::string& arguments);
// Runs a command line through the shell (sh -c); its exit status and what it
// printed on standard output.
ProgramRun RunCommand(const std::string& command);
// RunCommand with standard error joined to standard output, in the order
// they were printed.
ProgramRun RunMerged(const std::string& command);
// What a command line printed on standard output and on standard error,
// apart, and its exit status.
struct SplitRun {
    int status = 0;
    std::string out;
    std::string err;
};
// RunCommand with standard error caught in a file of its own.
SplitRun RunSplit(const std::string& command);
// Runs a command line through bash (bash -c) for what sh does otherwise
// ("ulimit -f" counts in KiB, PIPESTATUS); its exit status and what it
// printed on standard output.
ProgramRun RunBash(const std::string& command);
// A text as one shell word: in single quotes, each single quote in it
// written as '\''.
std::string Quote(const std::string& text);
// The path of a built program; with VISTAC_RUNNER and VISTAC_PROGRAM_DIR
// set, a script that runs that build's program.exe through the runner.
std::string ProgramPath(const std::string& program);
// True when the programs run through VISTAC_RUNNER (a Windows build under Wine).
bool ThroughRunner();
// The text as the test compares it: through the runner, with each system
// reason (": <reason>" after "cannot be opened", "created", "read" or
// "written") cut, since Windows words its reasons itself; else the text.
std::string ReasonFree(const std::string& text);
// A fresh folder of its own in the scratch folder.
std::string FreshFolder(const std::string& name);
// The names in a folder, sorted, so that a leftover temporary file shows.
std::vector<std::string> FolderNames(const std::string& folder);

// True when the tests run in continuous integration (CI=true), where a
// test whose tool is missing fails instead of skipping.
bool UnderCi();
// Skips the test with `reason` when `present` is false, or fails it under
// CI=true: a missing tool is a fault of the machine there.
#define NEED_TOOL(present, reason)                      \
    do {                                                \
        if (!(present)) {                               \
            if (UnderCi()) FAIL() << (reason);          \
            GTEST_SKIP() << (reason);                   \
        }                                               \
    } while (0)

// True when `command` is on PATH.
bool HasCommand(const std::string& command);
// Runs a command line on a pseudo-terminal of its own (through `script`),
// with the terminal's own LF to CR LF turned off so that the bytes are the
// program's; what the terminal showed, both streams together.
ProgramRun RunOnTerminal(const std::string& command);

// ---- Console texts ----------------------------------------------------------
// The line that follows a refusal with the system's reason,
// "\n<program>: <reason>".
inline std::string ReasonLine(const std::string& program, const std::string& reason) {
    return "\n" + program + ": " + reason;
}
// The hint that follows the usage line.
inline std::string HelpHint(const std::string& program) {
    return "\n" + program + ": Try '" + program + " --help' for more.";
}
// The three lines that close a run.
inline const std::string NormalStop = "\rNormal Compiler Stop";
inline const std::string FatalStop = "\rFatal Error Compiler Stop!";
inline const std::string EofStop = "\rUnexpected EOF Stop";

// "\rError at Line <line> : <text>\r\n".
std::string ErrorAt(int line, const std::string& text);
// An error at `line` that stops the run: ErrorAt and FatalStop.
std::string FatalAt(int line, const std::string& text);
// The echo of the jump tag line `tag` at `line`.
std::string TagEcho(int line, const std::string& tag);

// ---- Object lines -----------------------------------------------------------
constexpr int FirstObjectLine = 5;      // line of the first object line in ObjectSource

// A section 9 of one band whose one range object holds `lines`.
std::string ObjectSource(const std::string& lines);
// Compiles ObjectSource(lines).
Output CompileObject(const std::string& lines);
// The bytes from the range object on (behind the one entry and the list's
// 0 byte), the closing 0 bytes included.
Bytes ObjectBytes(const Output& run);
// The range object's own bytes: ObjectBytes less the two closing 0 bytes
// when the run got that far (a normal stop).
Bytes ObjectRecords(const Output& run);

// ---- Case tables ------------------------------------------------------------
// A whole source with the exact bytes behind header and banner and the
// exact console text it must give.
struct SourceCase {
    const char* name;
    std::string source;
    std::string body;
    std::string console;
};
// Compiles each case and compares Body() and the console.
void ExpectSourceCases(const std::vector<SourceCase>& cases);

// Object lines with the exact bytes they leave and the exact console text.
struct ObjectCase {
    const char* name;
    std::string lines;                  // object lines from FirstObjectLine on
    std::string bytes;
    std::string console;
};
// Which bytes of a run a case compares: ObjectBytes or ObjectRecords.
using ObjectView = Bytes (*)(const Output& run);
// Compiles `lines` with CompileObject; compares the console and view(run).
void ExpectObject(const std::string& lines, const std::string& bytes, const std::string& console,
                  ObjectView view);
// Compiles each case with CompileObject; compares ObjectBytes and the console.
void ExpectObjectCases(const std::vector<ObjectCase>& cases);
// The same, comparing ObjectRecords instead.
void ExpectObjectRecordCases(const std::vector<ObjectCase>& cases);

// A keyword with a complete set of its required parameters and their labels.
struct ParameterCase {
    std::string keyword;
    std::vector<std::string> parameters;
    std::vector<std::string> labels;    // the label of each required one
};
// Each object line that stops before required parameter n reports parameter
// n missing, stops the run and writes nothing.
void ExpectMissingParameters(const std::vector<ParameterCase>& cases);

// Success when the bytes are the same; otherwise a failure that gives both
// lengths, the offset of the first difference and the bytes around it.
testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);
// Compares bytes with SameBytes.
#define EXPECT_SAME_BYTES(actual, expected) EXPECT_TRUE(SameBytes(actual, expected))
#define EXPECT_BYTES(actual, expected_hex) EXPECT_SAME_BYTES(actual, Hex(expected_hex))
