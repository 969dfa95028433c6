// The game file chooser: an open dialog over all files whose chosen path is the game's, and the
// line that tells the player what is missing when the dialog is cancelled or cannot be shown.
// (That the dialog program can be asked before the video system is up is the platform's test.)
#include "shell/startup/game_file_chooser.h"

#include "core/runtime/startup_settings.h"
#include "io/dialogs/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr char kMissingDataFile[] = "No game data file: put \"data.win\" beside the program or name one with -game.\n";

class GameFileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedHeadless = Startup.headless;
        Startup.headless = false;
    }
    void TearDown() override { Startup.headless = savedHeadless; }

    bool savedHeadless = false;
};

TEST_F(GameFileChooserTest, TheChosenPathIsTheGamesAndACancelOrNoDialogTellsWhatIsMissing)
{
    const struct {
        const char* name;
        bool canShow;
        bool accepted;
        std::optional<std::string> chosen;
    } cases[] = {
        {"a path", true, true, "/games/lab/data.win"},
        {"cancelled", true, false, std::nullopt},
        {"no dialog can be shown", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        dialogs.canShow = c.canShow;
        dialogs.Answer(c.accepted, c.chosen.value_or(""));
        testing::internal::CaptureStdout();
        const std::optional<std::string> chosen = GameFileChooser();
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(console.find(kMissingDataFile) != std::string::npos, !c.chosen.has_value()) << console;
        ASSERT_EQ(dialogs.started.size(), c.canShow ? 1u : 0u);
        if (!c.canShow) continue;
        const DialogRequest& request = dialogs.started[0];
        EXPECT_EQ(request.kind, DialogKind::OpenFile);
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].description, "All Files (*.*)");
        EXPECT_EQ(request.filters[0].patterns, "*.*");
    }
}

}  // namespace
