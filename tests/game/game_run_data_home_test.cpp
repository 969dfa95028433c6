// A run of the real game keeps its save area under the test's own folder: no test writes into the
// user's real data folder.
#include "game/game_run.h"

#include "io/sandbox/file_sandbox.h"

#include <string>

namespace {

class GameRunDataHome : public GameRun {};

TEST_F(GameRunDataHome, TheSaveAreaLiesUnderTheTestsFolder)
{
    std::map<std::string, std::string> values = RunGame([](int32_t, std::ostream& lines) {
        char path[4096];
        if (File_ResolveSavePath(path, sizeof path, "save.ini") == 0) lines << "save=" << path << "\n";
        return false;
    });
    const std::string home = (folder / "data").string() + "/";
    EXPECT_EQ(values["save"].rfind(home, 0), 0u) << values["save"];
}

}  // namespace
