// The save area every test program runs in (tests/temporary_save_area.cpp) is made by the first
// program of a run: a program it starts, here a death test's child that runs the program again,
// keeps that one and makes none, so a child that ends without running its statics leaves no folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The parent's save area, named to the child; only the parent sets it.
constexpr const char* kParentsSaveArea = "ZOROVE_PARENTS_SAVE_AREA";

bool InParentsSaveArea()
{
    const char* own = std::getenv("XDG_DATA_HOME");
    const char* parents = std::getenv(kParentsSaveArea);
    return own != nullptr && parents != nullptr && std::string(own) == parents;
}

TEST(TemporarySaveArea, AChildProgramKeepsItsParentsSaveAreaAndMakesNoneOfItsOwn)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* own = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(own, nullptr);
    const std::string parents = own;
    setenv(kParentsSaveArea, parents.c_str(), 0);
    // _Exit, as a child killed or aborted would: nothing of the child's statics runs.
    EXPECT_EXIT(std::_Exit(InParentsSaveArea() ? 0 : 1), testing::ExitedWithCode(0), "");
    unsetenv(kParentsSaveArea);
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_TRUE(std::filesystem::is_directory(parents)) << parents;
}

}  // namespace
