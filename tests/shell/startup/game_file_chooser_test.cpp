// The game file chooser before the main window exists: a stand-in dialog program first on the
// PATH answers at once with a path, or cancels; without one the player is told what is missing.
#include "shell/startup/game_file_chooser.h"

#include "core/runtime/runner_state.h"

#include "temp_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr char kMissingDataFile[] = "No game data file: put \"data.win\" beside the program or name one with -game.\n";

// An environment variable set for the test's length, then put back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class GameFileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "the video system is up; the chooser runs before it";
        savedHeadless = RunnerHeadless;
        RunnerHeadless = false;
    }
    void TearDown() override { RunnerHeadless = savedHeadless; }

    // A dialog program named zenity that logs its arguments and answers with `script`'s output.
    void InstallDialog(const std::string& script)
    {
        std::filesystem::create_directories(bin);
        std::ofstream(bin / "zenity") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << "'\n" << script;
        std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    }

    std::string Logged() const
    {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    const TempFolder folder{"game_file_chooser"};
    const std::filesystem::path bin = folder / "bin";
    const std::filesystem::path log = folder / "arguments";
    bool savedHeadless = false;
};

TEST_F(GameFileChooserTest, TheChosenPathIsLoadedAndACancelOrNoDialogTellsWhatIsMissing)
{
    const struct {
        const char* name;
        const char* script;  // null: no dialog program on the PATH
        std::optional<std::string> chosen;
    } cases[] = {
        {"a path", "echo /games/lab/data.win\n", "/games/lab/data.win"},
        {"cancelled", "exit 1\n", std::nullopt},
        {"no dialog program", nullptr, std::nullopt},
    };
    const ScopedVariable display("DISPLAY", ":99");
    const ScopedVariable driver("SDL_VIDEODRIVER", "x11");
    const ScopedVariable path("PATH", bin.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(bin);
        if (c.script != nullptr) InstallDialog(c.script);
        testing::internal::CaptureStdout();
        const std::optional<std::string> chosen = GameFileChooser();
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(console.find(kMissingDataFile) != std::string::npos, !c.chosen.has_value()) << console;
        if (c.script != nullptr) {
            EXPECT_NE(Logged().find("--file-selection"), std::string::npos) << Logged();
            EXPECT_NE(Logged().find("--file-filter=All Files (*.*) | *\n"), std::string::npos) << Logged();
        }
    }
}

}  // namespace
