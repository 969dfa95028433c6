// A game of our builder whose create event, written as bytecode, saves a map as a device-bound
// file, loads it back and prints a value of the loaded map and the user's language, through the
// real runner, headless, with the save area in the test's folder.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/startup/game_code_text.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Arguments are pushed last first.
const std::string kSecureMapCreateEvent =
    "call.i ds_map_create 0\npop.v.v self.m\n" +
    PushText("ada") + PushText("name") + "push.v self.m\ncall.i ds_map_add 3\npopz.v\n" +
    PushText("player.sav") + "push.v self.m\ncall.i ds_map_secure_save 2\npopz.v\n" +
    PushText("player.sav") + "call.i ds_map_secure_load 1\npop.v.v self.loaded\n" +
    PushText("name") + "push.v self.loaded\ncall.i ds_map_find_value 2\n" + ShowValue("loaded {0}") +
    "call.i os_get_language 0\n" + ShowValue("language {0}");

// The child reads the save area's parent and the language from the environment it inherits.
class SecureMapGameTest : public RunnerChildTest {
protected:
    SecureMapGameTest() : RunnerChildTest("ZOROVE_SECURE_MAP_GAME_TEST_FOLDER") {}
    void SetUp() override
    {
        RunnerChildTest::SetUp();
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("LANG", "da_DK.UTF-8", 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        RunnerChildTest::TearDown();
    }

private:
    static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "LANG", "LC_ALL", "LC_MESSAGES"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(SecureMapGameTest, AMapSavedBoundToTheMachineLoadsBackInTheSameRun)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kSecureMapCreateEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    EXPECT_EXIT(RunRunner({"-headless", "-game", (folder / "game.win").string()}, StartupPhases),
                testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    for (const char* line : {"loaded ada\n", "language da\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
    bool saved = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "data"))
        saved = saved || entry.path().filename() == "player.sav";
    EXPECT_TRUE(saved);
}
