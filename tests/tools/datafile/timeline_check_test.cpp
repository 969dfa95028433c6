// The builder refuses timelines whose moments the runner's lookups would misread: times that go
// back, and code indices past the code list.
#include "datafile/writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

datafile::Game GameWithMoments(std::vector<datafile::TimelineMoment> moments)
{
    datafile::Game game = datafile::MinimalGame();
    game.code.blocks = {{0, 0, 0, 0}};
    game.code.entries = {{"moment_code", 0, 0}};
    game.timelines = {datafile::Timeline{"tl_moment", std::move(moments)}};
    return game;
}

std::string Refusal(const datafile::Game& game)
{
    try {
        datafile::WriteDataFile(game);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(TimelineCheck, TimesGoingBackAndCodePastTheListAreRefused)
{
    EXPECT_EQ(Refusal(GameWithMoments({{0, 0}, {0, 0}, {4, 0}})), "");
    const std::string backwards = Refusal(GameWithMoments({{5, 0}, {4, 0}}));
    EXPECT_NE(backwards.find("4 is earlier than the moment before it"), std::string::npos) << backwards;
    const std::string pastCode = Refusal(GameWithMoments({{5, 1}}));
    EXPECT_NE(pastCode.find("1 lies past the 1 code entries"), std::string::npos) << pastCode;
}

}  // namespace
