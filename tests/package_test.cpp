// The Debian package that cpack makes from a build folder: unpacked into a
// scratch folder, it holds every program and manual page, and its compiler
// runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// The one file of a folder whose name ends in `extension`, or "".
std::string OnlyFileEndingIn(const std::string& folder, const std::string& extension) {
    // Matching goes by the full path's ending, and directory_iterator looks at this one folder
    // without descending into subfolders.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().string().ends_with(extension)) found.push_back(entry.path().string());
    // Two or more matches give "" just as no match does, so the caller's check against "" also
    // stops the test when it is unclear which package to unpack.
    return found.size() == 1 ? found[0] : "";
}

}  // namespace

TEST(Package, TheDebianPackageHoldsTheProgramsAndPagesAndItsCompilerRuns) {
    NEED_TOOL(HasCommand("cpack"), "cpack (part of cmake) is needed");
    NEED_TOOL(HasCommand("dpkg-deb"), "dpkg-deb is needed: apt-get install dpkg");
    std::string scratch = FreshFolder("package");
    // cpack looks for its configuration in the current folder, hence the cd into the build folder
    // first; -B sends the package to the scratch folder.
    ProgramRun packed = RunMerged("cd " + Quote(VISTAC_BINARY_DIR) + " && cpack -G DEB -B " + Quote(scratch));
    ASSERT_EQ(packed.status, 0) << packed.output;
    std::string deb = OnlyFileEndingIn(scratch, ".deb");
    ASSERT_NE(deb, "") << packed.output;
    // Asked for two fields, dpkg-deb prints each as a "Name: value" line, so one comparison pins
    // both.
    EXPECT_EQ(RunMerged("dpkg-deb -f " + Quote(deb) + " Package Version").output,
              std::string("Package: vistac\nVersion: ") + VISTAC_VERSION + "\n");

    std::string root = scratch + "/root";
    // Option -x only extracts the file tree: nothing is installed and no maintainer script runs,
    // so no root rights are needed.
    ASSERT_EQ(RunMerged("dpkg-deb -x " + Quote(deb) + " " + Quote(root)).status, 0);
    for (const char* program : {"vistac", "hueswap", "huejoin", "texstrip", "vistacdump", "vistacmap", "vistacimport", "vistac-lsp"}) {
        EXPECT_TRUE(fs::exists(root + "/usr/bin/" + program)) << program;
        EXPECT_TRUE(fs::exists(root + "/usr/share/man/man1/" + program + ".1")) << program;
    }
    EXPECT_TRUE(fs::exists(root + "/usr/share/man/man5/vistac.5"));
    EXPECT_TRUE(fs::exists(root + "/usr/share/doc/vistac/statements.md"));
    // Running the unpacked compiler also shows that it starts from outside its install location.
    ProgramRun version = RunMerged(Quote(root + "/usr/bin/vistac") + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("vistac ") + VISTAC_VERSION + "\n");
}
