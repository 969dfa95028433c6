#include "platform/window/message_box.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class MessageBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        oldPath = path != nullptr ? path : "";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }

    void TearDown() override
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        setenv("PATH", oldPath.c_str(), 1);
    }

    // A dialog program first on PATH that answers as a person pressing `answer` would, and leaves a
    // mark that it ran.
    void AnswerWith(const std::string& answer)
    {
        const std::filesystem::path program = folder / "zenity";
        std::ofstream(program) << "#!/bin/sh\ntouch '" << (folder / "ran").string() << "'\necho " << answer << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
    }

    bool ProgramRan() const { return std::filesystem::exists(folder / "ran"); }

    const TempFolder folder{"message_box"};
    std::string oldPath;
};

TEST_F(MessageBoxTest, TheOffscreenDriverShowsNoBoxToAPerson)
{
    EXPECT_FALSE(PlatformMessageBox_CanShow());
}

// SDL falls back to a dialog program under drivers without boxes of their own; the answer given
// there is the question's.
TEST_F(MessageBoxTest, AQuestionIsYesOnlyForTheYesButton)
{
    AnswerWith("Yes");
    const bool yes = PlatformMessageBox_Ask("zorove", "Quit?");
    if (!ProgramRan()) GTEST_SKIP() << "SDL showed no box through a dialog program here";
    EXPECT_TRUE(yes);
    std::filesystem::remove(folder / "ran");
    AnswerWith("No");
    EXPECT_FALSE(PlatformMessageBox_Ask("zorove", "Quit?"));
    AnswerWith("");
    EXPECT_FALSE(PlatformMessageBox_Ask("zorove", "Quit?")) << "closed without a button";
}

}  // namespace
