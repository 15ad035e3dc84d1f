// Watch mode (vistac --watch): a change of a linked file rebuilds the
// target, a run with an error leaves the last good one, and SIGINT ends the
// watch with that target in place and no temporary file left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// Waits, for at most five seconds, until `done` holds.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        ::usleep(25000);
    }
    return done();
}

// How often the watch log says `text`.
int Count(const std::string& log, const std::string& text) {
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(WatchMode, AnEditedLinkedFileRebuildsTheTarget) {
    std::string folder = FreshFolder("watch");
    fs::create_directories(folder + "/objs");
    const std::string source = "Section 9\nLatRange 47d30mN 47d35mN\nEOR\n:\nLink objs/a.obj\nEOR\nEOR\n";
    WriteText(folder + "/s.vsc", source);
    WriteFile(folder + "/objs/a.obj", Hex("0D 00 0A 0A"));
    std::string vistac = Quote(ProgramPath("vistac"));
    ASSERT_EQ(RunBash("cd " + Quote(folder) + " && { " + vistac +
                      " --watch --map m.svg s.vsc t.bgl > log.txt 2>&1 & echo $! > pid; }").status, 0);
    std::string pid = Text(ReadFile(folder + "/pid"));
    auto log = [&] { return Text(ReadFile(folder + "/log.txt")); };
    ASSERT_TRUE(WaitUntil([&] { return Count(log(), "m.svg drawn") == 1; })) << log();
    Bytes first = ReadFile(folder + "/t.bgl");

    // The editor's way: a new file renamed onto the old.
    WriteFile(folder + "/objs/a.new", Hex("22 00"));
    fs::rename(folder + "/objs/a.new", folder + "/objs/a.obj");
    EXPECT_TRUE(WaitUntil([&] { return Count(log(), "m.svg drawn") == 2; })) << log();
    ASSERT_EQ(RunMerged("cd " + Quote(folder) + " && " + vistac + " s.vsc expected.bgl").status, 0);
    Bytes second = ReadFile(folder + "/t.bgl");
    EXPECT_EQ(HexOf(second), HexOf(ReadFile(folder + "/expected.bgl")));
    EXPECT_NE(HexOf(second), HexOf(first));

    // A run with an error keeps the last good target.
    WriteText(folder + "/s.vsc", source + "Foo\n");
    EXPECT_TRUE(WaitUntil([&] { return Count(log(), "target left as it was") == 1; })) << log();
    EXPECT_EQ(HexOf(ReadFile(folder + "/t.bgl")), HexOf(second));
    EXPECT_EQ(Count(log(), "Error at Line 8 : Unrecognized command word Foo"), 1) << log();

    ASSERT_EQ(RunMerged("kill -INT " + pid).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return RunMerged("kill -0 " + pid).status != 0; }));
    EXPECT_TRUE(log().ends_with("stopped\n")) << log();
    EXPECT_EQ(HexOf(ReadFile(folder + "/t.bgl")), HexOf(second));
    EXPECT_EQ(FolderNames(folder),
              (std::vector<std::string>{"expected.bgl", "log.txt", "m.svg", "objs", "pid", "s.vsc", "t.bgl"}));
}
