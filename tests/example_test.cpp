// The bundled example airfield compiles cleanly to the scenery file kept
// beside the tests; any change to its bytes shows here.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

TEST(Example, AirfieldCompilesToItsKnownBytes) {
    namespace fs = std::filesystem;
    fs::path examples = fs::path(VISTAC_SOURCE_DIR) / "examples";
    fs::path before = fs::current_path();
    fs::current_path(examples);              // the source names its files from here
    std::string target = TempPath("airfield.bgl");
    CompileResult result = CompileFile("airfield.vsc", target);
    fs::current_path(before);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console,
              "\rID word 1\r\n"
              "\rLine 53 : Jump tag :south\r\n"
              "\rLine 63 : Jump tag :field\r\n"
              "\rLine 79 : Vector Set -- 0vE, 32767vA, 0vN ; Dist = 983010\r\n"
              "\rLine 82 : Vector Set -- 0dE, 15dA, -10dN ; 0vE, 0vA, -32767vN\r\n"
              "\rLine 127 : Jump tag :skip\r\n"
              "\rLine 129 : Jump tag :far\r\n"
              "\rLine 131 : Jump tag :beacon\r\n" + NormalStop);
    Bytes scenery = ReadFile(target);
    EXPECT_TRUE(scenery == ReadFile(VISTAC_SOURCE_DIR "/tests/fixtures/airfield.bgl"));

    // Sections 1, 7, 9 and 11 are in the directory, in source order.
    auto slot = [&](size_t offset) {
        return scenery[offset] | scenery[offset + 1] << 8 | scenery[offset + 2] << 16 | scenery[offset + 3] << 24;
    };
    EXPECT_EQ(static_cast<size_t>(slot(22 + 4 * 7)), BodyStart());
    EXPECT_LT(slot(22 + 4 * 7), slot(22 + 4 * 1));
    EXPECT_LT(slot(22 + 4 * 1), slot(22 + 4 * 11));
    EXPECT_LT(slot(22 + 4 * 11), slot(22 + 4 * 9));
}
