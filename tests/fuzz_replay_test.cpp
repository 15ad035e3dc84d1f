// Replays every input the fuzzers ever found troublesome; under the
// sanitizers a fault in any of them fails the run.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

TEST(FuzzRegressions, EveryFoundInputRunsCleanly) {
    for (const char* target : {"compiler", "hueswap", "huejoin", "texstrip", "vistacdump", "lsp"}) {
        std::filesystem::path dir = std::filesystem::path(VISTAC_SOURCE_DIR) / "tests/fuzz/regressions" / target;
        if (!std::filesystem::exists(dir)) continue;
        ProgramRun run = RunProgram(std::string("replay_") + target, dir.string() + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 0) << target << ": " << run.output;
    }
}
