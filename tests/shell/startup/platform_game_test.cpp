// A game of our builder whose create event, written as bytecode, asks the platform builtins
// through the real runner, headless and under a Danish locale: the language and region, the
// clipboard, a dialog (which answers at once as cancelled), a URL (which opens nothing) and the
// platform's builtin variables.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/startup/game_code_text.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Prints string(format, the value on the stack).

const std::string kPlatformCreateEvent =
    "call.i os_get_language 0\n" + PrintFormatted("language {0}") +
    "call.i os_get_region 0\n" + PrintFormatted("region {0}") +
    "push.s \"lab\"\nconv.s.v\ncall.i clipboard_set_text 1\npopz.v\n"
    "call.i clipboard_get_text 0\n" + PrintFormatted("clipboard {0}") +
    "push.s \"x\"\nconv.s.v\npush.s \"Name?\"\nconv.s.v\ncall.i get_string 2\n" + PrintFormatted("name [{0}]") +
    "push.s \"https://example.org\"\nconv.s.v\ncall.i url_open 1\n" + PrintFormatted("url_open {0}") +
    "push.v builtin.os_type\n" + PrintFormatted("os_type {0}") + "push.v builtin.os_device\n" +
    PrintFormatted("os_device {0}") + "push.v builtin.os_browser\n" + PrintFormatted("os_browser {0}");

class PlatformGameTest : public RunnerChildTest {
protected:
    PlatformGameTest() : RunnerChildTest("ZOROVE_PLATFORM_GAME_TEST_FOLDER") {}
};

}  // namespace

TEST_F(PlatformGameTest, BuiltinsAnswerForTheLocaleAndNothingWaitsHeadless)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t create = datafile::AddAssembledCode(game, "create_event", kPlatformCreateEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    EXPECT_EXIT(
        {
            unsetenv("LC_ALL");
            unsetenv("LC_MESSAGES");
            setenv("LANG", "da_DK.UTF-8", 1);
            RunRunner({"-headless", "-game", (folder / "game.win").string()}, StartupPhases);
        },
        testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    for (const char* line : {"language da", "region DK", "clipboard lab", "name []", "Name?", "OpenURL: https://example.org",
                             "url_open 1",
                             "os_type 0", "os_device -1", "os_browser -1"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
}
