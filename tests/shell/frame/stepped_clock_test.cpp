// The real executable on the stepped frame clock (ZOROVE_STEPPED_CLOCK=1): a game at two frames a
// second plays 150 frames, which on the real clock would take 75 seconds, within the minute a run
// is given, and every frame sees the times of a game at its speed.
#include "shell/frame/executable_run.h"
#include "shell/rollback/rollback_script_game.h"

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSteppedFrames = 150;
constexpr int kSlowSpeed = 2;

// steps += 1; show_debug_message("delta=" + string(delta_time) + " fps=" + string(fps));
// if (steps == kSteppedFrames) game_end();
std::string SlowGameStep()
{
    using namespace rollback_script;
    return "push.v self.steps\n" + Number(1) + "add.v.v\npop.v.v self.steps\n" + Text("delta=") +
           "push.v builtin.delta_time\ncall.i string 1\nadd.v.v\n" + Text(" fps=") +
           "push.v builtin.fps\ncall.i string 1\nadd.v.v\nadd.v.v\n" + Drop("show_debug_message", 1) +
           UnlessEqual("push.v self.steps\n", kSteppedFrames, "going") + Drop("game_end", 0) + "going:\n";
}

datafile::Game SlowGame()
{
    datafile::Game game = datafile::MinimalGame();
    game.header.gameSpeed = float(kSlowSpeed);
    const uint32_t create = datafile::AddAssembledCode(game, "min_create", rollback_script::Number(0) + "pop.v.v self.steps\n");
    const uint32_t step = datafile::AddAssembledCode(game, "min_step", SlowGameStep());
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = step});
    return game;
}

std::vector<std::string> SteppedLines(const std::string& output, const std::string& start)
{
    std::vector<std::string> lines;
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);)
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace

TEST_F(Executable, OnTheSteppedClockASlowGamePlaysWithoutWaitingAndSeesTheTimesOfItsSpeed)
{
    UseGame(SlowGame());
    const pid_t child = Start({}, {{"ZOROVE_STEPPED_CLOCK", "1"}});
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_TRUE(EndsWithin(child, status, std::chrono::minutes(1))) << Output();
    ASSERT_TRUE(WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << Output();
    const std::vector<std::string> lines = SteppedLines(Output(), "delta=");
    ASSERT_EQ(lines.size(), size_t(kSteppedFrames)) << Output();
    // fps counts the frames of a whole second on the frame clock: none before the first second
    // ends.
    for (size_t frame = 0; frame < lines.size(); ++frame) {
        const int fps = frame < size_t(kSlowSpeed) ? 0 : kSlowSpeed;
        EXPECT_EQ(lines[frame], "delta=" + std::to_string(1000000 / kSlowSpeed) + " fps=" + std::to_string(fps))
            << "frame " << frame + 1;
    }
}
