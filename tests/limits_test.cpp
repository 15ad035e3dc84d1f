// Every fixed limit of the compiler, driven to its edge and one past it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "harness.h"

namespace {

std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// A file of `length` bytes to link.
std::string LinkedFile(int length) {
    std::string path = TempPath("linked.obj");
    WriteFile(path, Bytes(static_cast<size_t>(length), 0x22));
    return path;
}

// Point numbers 0 1 2 0 1 2 ..., at most 90 on a line.
std::string PointNumbers(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += std::to_string(i % 3) + ((i % 90 == 89 || i == count - 1) ? "\n" : " ");
    return lines;
}

struct Limit {
    const char* name;
    int edge;                                   // the largest count accepted
    std::function<std::string(int)> source;     // a source using `count`
    std::string pastMessage;                    // the message one past the edge
    bool fatal;
};

const Limit Limits[] = {
    {"line length", 999, [](int n) { return "ID 1 " + std::string(static_cast<size_t>(n - 5), 'x') + "\n"; },
     "Line too long", true},
    {"words per line", 100, [](int n) { return "ID 1" + Repeat(" w", n - 2) + "\n"; }, "Too many words", true},
    {"object LatRange entries", 200,
     [](int n) { return "Section 9\n" + Repeat("LatRange 1d 2d\n", n) + "EOR\n" + Repeat(":\nEOR\n", n) + "EOR\n"; },
     "Too many LatRange definitions", true},
    {"block LatRange entries", 100,
     [](int n) { return "Section 1\n" + Repeat("LatRange 4500\n", n) + "EOR\n" + Repeat(":\nEOR\n", n) + "EOR\n"; },
     "Too many LatRange definitions", true},
    {"Area entries", 100,
     [](int n) { return "Section 11\n" + Repeat("Area A\n", n) + "EndArea\n" + Repeat(":\nEOR\n", n) + "EOR\n"; },
     "Too many Area definitions", true},
    {"waiting jump references", 100, [](int n) { return ObjectSource(Repeat("Jump :t\n", n) + ":t\n"); },
     "Jump stack full.", true},
    {"points of an automatic VecPoly", 1000,
     [](int n) { return ObjectSource("Points 0\n0 0 0\n10 0 0\n10 10 0\n/\nVecPoly auto\n" + PointNumbers(n) + "/\n"); },
     "Too many points", true},
    {"linked file bytes", 60000, [](int n) { return ObjectSource("Link " + LinkedFile(n) + "\n"); }, "Too large", true},
    {"jump tag length", 9,
     [](int n) {
         std::string tag = ":" + std::string(static_cast<size_t>(n - 1), 't');
         return ObjectSource("Jump " + tag + "\n" + tag + "\n");
     },
     "too long", true},
    {"latitude text", 99, [](int n) { return "MaxNorth " + std::string(static_cast<size_t>(n - 2), '0') + "dN\n"; },
     "Too Long Lat. Unit", true},
    {"longitude text", 99, [](int n) { return "MaxEast " + std::string(static_cast<size_t>(n - 2), '0') + "dE\n"; },
     "Too Long Lon. Unit", true},
    {"altitude text", 99,
     [](int n) { return ObjectSource("RefPoint 1d 1d " + std::string(static_cast<size_t>(n - 1), '0') + "m 1 :r\n:r\n"); },
     "Too Long Lon. Unit", false},
    {"angle text", 99,
     [](int n) { return ObjectSource("RotatedCall 0 0 " + std::string(static_cast<size_t>(n), '0') + " :r\n:r\n"); },
     "Too Long Deg. Unit", false},
};

}  // namespace

TEST(Limits, EdgeIsAcceptedAndOnePastIsReported) {
    for (const Limit& limit : Limits) {
        Output edge = CompileText(limit.source(limit.edge));
        EXPECT_EQ(edge.console.find("Error at"), std::string::npos) << limit.name << ": " << edge.console;
        EXPECT_EQ(edge.status, 0) << limit.name;

        Output past = CompileText(limit.source(limit.edge + 1));
        EXPECT_NE(past.console.find(limit.pastMessage), std::string::npos) << limit.name << ": " << past.console;
        bool stopped = past.console.find(FatalStop) != std::string::npos;
        EXPECT_EQ(stopped, limit.fatal) << limit.name;
    }
}

TEST(HostileInput, MillionEmptyLinesCompile) {
    Output run = CompileText(std::string(1000000, '\n'));
    EXPECT_EQ(run.console, NormalStop);
    EXPECT_EQ(run.bytes.size(), BodyStart());
}

TEST(HostileInput, TenMillionCharacterLineStopsAtTheBufferEnd) {
    Output run = CompileText(std::string(10000000, 'x'));
    EXPECT_EQ(run.console, FatalAt(1, "Line too long"));
    EXPECT_EQ(run.bytes.size(), BodyStart());
}

TEST(HostileInput, LinkedDevicesAndFoldersAreRefusedAtOnce) {
    std::string folder = FreshFolder("folder");
    for (const std::string& name : {folder, std::string("/dev/zero"), std::string("/dev/stdin")}) {
        Output run = CompileObject("Link " + name + "\n");
        EXPECT_EQ(run.console, FatalAt(FirstObjectLine, "File Error : " + name + " is not a regular file."));
    }
}
