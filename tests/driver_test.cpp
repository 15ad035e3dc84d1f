// The driver: files, banner, the line loop, words and the end messages.
#include <gtest/gtest.h>

#include "harness.h"

TEST(Driver, EmptySourceGivesHeaderAndBanner) {
    Output run = CompileText("");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "\rNormal Compiler Stop");
    ASSERT_EQ(run.bytes.size(), BodyStart());
    EXPECT_EQ(run.At(0, 128), Bytes(128, 0));
    EXPECT_EQ(std::string(run.bytes.begin() + 128, run.bytes.end()), BannerText);
}
