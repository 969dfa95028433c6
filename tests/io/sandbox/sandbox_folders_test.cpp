// Where the save area lies: the XDG data home (only when absolute), else the home folder's
// .local/share, then the project name made into one folder name.
#include "io/sandbox/sandbox_folders.h"

#include "core/data_image/game_header.h"
#include "core/runtime/startup_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Checks the save path that GetSavePrePend builds from two environment variables, the project name
// and the game data file's path. Each table row sets its inputs and calls SaveFolder_Reset before
// asking for the path. Environment puts both variables back when the test's scope ends, so the
// process keeps the values it had.
class Environment {
public:
    explicit Environment(const char* name) : name_(name)
    {
        // The value is copied because a later setenv may invalidate the pointer getenv gave; an
        // unset variable leaves saved_ empty.
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~Environment()
    {
        if (saved_) setenv(name_, saved_->c_str(), 1);
        else unsetenv(name_);
    }
    void Set(const char* value) const
    {
        if (value) setenv(name_, value, 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(SaveFolder, TheDataHomeAndProjectNameMakeTheSaveArea)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* project;
        const char* prefix;
    } cases[] = {
        {"/data", "/home/p", "Lab", "/data/Lab/"},
        {"relative/data", "/home/p", "Lab", "/home/p/.local/share/Lab/"},
        {nullptr, "/home/p/", "Lab", "/home/p/.local/share/Lab/"},
        {"/data", "/home/p", "a/b\\c\x01", "/data/a_b_c_/"},
        {"/data", "/home/p", "..", "/data/mygame/"},
        {"/data", "/home/p", "", "/data/mygame/"},
    };
    const Environment xdg("XDG_DATA_HOME");
    const Environment home("HOME");
    // The rows whose project name is ".." or empty expect this file's name without its extension,
    // mygame, as the folder.
    Startup.gameDataFilePath = "/games/mygame.win";
    for (const Case& c : cases) {
        xdg.Set(c.xdg);
        home.Set(c.home);
        LoadedGameHeader.projectName = c.project;
        SaveFolder_Reset();
        EXPECT_EQ(GetSavePrePend(), c.prefix) << (c.xdg ? c.xdg : "unset") << " " << c.project;
    }
    SaveFolder_Reset();
    GameHeader_Reset();
    Startup.gameDataFilePath.reset();
}

}  // namespace
