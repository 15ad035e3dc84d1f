// Test helpers shared by every test file.
#include "harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// The scratch folder of this test process: a fresh folder made on first use
// and removed when the process ends, so that no test ever meets a file left
// by an earlier process.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "vistac-tests-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& Dir() const { return dir_; }

private:
    fs::path dir_;
};

const fs::path& ScratchDir() {
    static const Scratch scratch;
    return scratch.Dir();
}

}  // namespace

size_t BodyStart() { return 128 + std::strlen(BannerText); }

Bytes Output::Body() const {
    if (bytes.size() < BodyStart()) return {};
    return Bytes(bytes.begin() + static_cast<long>(BodyStart()), bytes.end());
}

Bytes Output::At(size_t offset, size_t length) const {
    if (offset >= bytes.size()) return {};
    size_t end = std::min(bytes.size(), offset + length);
    return Bytes(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(end));
}

std::string TempPath(const std::string& name) {
    static int counter = 0;
    return (ScratchDir() / (std::to_string(++counter) + "-" + name)).string();
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

const char* ZeroLengthFileWithContent() {
    const char* path = "/proc/self/stat";
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) return nullptr;
    return ReadFile(path).empty() ? nullptr : path;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Output CompileText(const std::string& source) {
    std::string sourcePath = TempPath("source.txt");
    std::string targetPath = TempPath("scenery.bgl");
    WriteText(sourcePath, source);
    if (const char* seeds = std::getenv("VISTAC_SEED_DIR"))   // fuzzing seeds from the tests
        WriteText(std::string(seeds) + "/" + fs::path(sourcePath).filename().string(), source);
    CompileResult result = CompileFile(sourcePath, targetPath);
    Output run;
    run.status = result.status;
    run.console = result.console;
    run.bytes = ReadFile(targetPath);
    return run;
}

Bytes Hex(const std::string& text) {
    Bytes bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string HexOf(const Bytes& bytes) {
    std::string text;
    char item[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, i ? " %02X" : "%02X", bytes[i]);
        text += item;
    }
    return text;
}

ProgramRun RunProgram(const std::string& program, const std::string& arguments) {
    return RunCommand(ProgramPath(program) + " " + arguments);
}

// With VISTAC_RUNNER set (say to "wine"), the programs are the ones in
// VISTAC_PROGRAM_DIR (say a Windows build), each run through the runner by a
// small script of its own name, so that every test runs them unchanged.
std::string ProgramPath(const std::string& program) {
    if (!ThroughRunner()) return std::string(VISTAC_BINARY_DIR) + "/" + program;
    const char* runner = std::getenv("VISTAC_RUNNER");
    const char* programs = std::getenv("VISTAC_PROGRAM_DIR");
    static const std::string folder = FreshFolder("runner");
    std::string path = folder + "/" + program;
    std::string windowsProgram = std::string(programs) + "/" + program + ".exe";
    if (!fs::exists(windowsProgram)) return std::string(VISTAC_BINARY_DIR) + "/" + program;  // a host tool
    if (!fs::exists(path)) {
        WriteText(path, "#!/bin/sh\nexec " + std::string(runner) + " " + Quote(windowsProgram) + " \"$@\"\n");
        fs::permissions(path, fs::perms(0755));
    }
    return path;
}

bool ThroughRunner() {
    const char* runner = std::getenv("VISTAC_RUNNER");
    return runner && *runner && std::getenv("VISTAC_PROGRAM_DIR");
}

std::string ReasonFree(const std::string& text) {
    if (!ThroughRunner()) return text;
    static const std::regex reason("(cannot be (opened|created|read|written)): [^\r\n]*");
    return std::regex_replace(text, reason, "$1");
}

std::string FreshFolder(const std::string& name) {
    std::string folder = TempPath(name);
    fs::create_directories(folder);
    return folder;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ProgramRun RunCommand(const std::string& command) {
    ProgramRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, got);
    int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

ProgramRun RunMerged(const std::string& command) { return RunCommand("(" + command + ") 2>&1"); }

SplitRun RunSplit(const std::string& command) {
    std::string errors = TempPath("stderr.txt");
    ProgramRun run = RunCommand("(" + command + ") 2>" + Quote(errors));
    return {run.status, run.output, Text(ReadFile(errors))};
}

ProgramRun RunBash(const std::string& command) { return RunCommand("bash -c " + Quote(command)); }

std::string Quote(const std::string& text) {
    std::string word = "'";
    for (char c : text) {
        if (c == '\'')
            word += "'\\''";   // close the quotes, a quoted quote, open them again
        else
            word += c;
    }
    return word + "'";
}

std::string ErrorAt(int line, const std::string& text) {
    return "\rError at Line " + std::to_string(line) + " : " + text + "\r\n";
}

std::string FatalAt(int line, const std::string& text) { return ErrorAt(line, text) + FatalStop; }

std::string TagEcho(int line, const std::string& tag) {
    return "\rLine " + std::to_string(line) + " : Jump tag " + tag + "\r\n";
}

std::string ObjectSource(const std::string& lines) {
    return "Section 9\nLatRange 1d 2d\nEOR\n:\n" + lines + "EOR\nEOR\n";
}

Output CompileObject(const std::string& lines) { return CompileText(ObjectSource(lines)); }

Bytes ObjectBytes(const Output& run) {
    Bytes body = run.Body();
    if (body.size() < 10) return {};
    return Bytes(body.begin() + 10, body.end());
}

Bytes ObjectRecords(const Output& run) {
    Bytes object = ObjectBytes(run);
    if (run.console.ends_with(NormalStop) && object.size() >= 2) object.resize(object.size() - 2);
    return object;
}

void ExpectSourceCases(const std::vector<SourceCase>& cases) {
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Output run = CompileText(c.source);
        EXPECT_BYTES(run.Body(), c.body);
        EXPECT_EQ(run.console, c.console);
    }
}

void ExpectObject(const std::string& lines, const std::string& bytes, const std::string& console,
                  ObjectView view) {
    Output run = CompileObject(lines);
    EXPECT_EQ(run.console, console);
    EXPECT_BYTES(view(run), bytes);
}

void ExpectObjectCases(const std::vector<ObjectCase>& cases) {
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectObject(c.lines, c.bytes, c.console, ObjectBytes);
    }
}

void ExpectObjectRecordCases(const std::vector<ObjectCase>& cases) {
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectObject(c.lines, c.bytes, c.console, ObjectRecords);
    }
}

void ExpectMissingParameters(const std::vector<ParameterCase>& cases) {
    for (const ParameterCase& c : cases) {
        std::string line = c.keyword;
        for (size_t n = 0; n < c.labels.size(); ++n) {
            SCOPED_TRACE(line);
            Output run = CompileObject(line + "\n");
            EXPECT_EQ(run.console, FatalAt(FirstObjectLine, "Syntax error : " + c.keyword + " parameter " +
                                                                std::to_string(n + 1) + " (" + c.labels[n] +
                                                                ") missing"));
            EXPECT_BYTES(ObjectBytes(run), "");
            line += " " + c.parameters[n];
        }
    }
}

bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

bool HasCommand(const std::string& command) {
    return RunCommand("command -v " + Quote(command) + " >/dev/null 2>&1").status == 0;
}

ProgramRun RunOnTerminal(const std::string& command) {
    return RunCommand("script -qec " + Quote("stty -onlcr; " + command) + " /dev/null </dev/null");
}

testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = std::mismatch(actual.begin(), actual.begin() + static_cast<long>(std::min(actual.size(), expected.size())),
                              expected.begin()).first - actual.begin();
    constexpr size_t Around = 8;          // bytes shown on each side of the first difference
    size_t from = at > Around ? at - Around : 0;
    auto window = [&](const Bytes& bytes) {
        size_t to = std::min(bytes.size(), at + Around + 1);
        return from < to ? HexOf(Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to)))
                         : std::string("(none)");
    };
    char offset[32];
    std::snprintf(offset, sizeof offset, "%zu (0x%zX)", at, at);
    return testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                       << "; first difference at offset " << offset << "; from offset " << from
                                       << ":\n  actual:   " << window(actual) << "\n  expected: " << window(expected);
}
