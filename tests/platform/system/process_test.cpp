/*
 * Checks that the executable path is absolute and ends in this test program's name.
 */
#include "platform/system/process.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Process, KnowsItsOwnExecutableAndItsProcessors)
{
    std::filesystem::path path = ExecutablePath();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "test_platform");
    EXPECT_GE(ProcessorCount(), 1);
}
