// Time through the whole runner, headless, on the fake frame clock: a builder-made game whose
// instance starts a half-second source under the real-time root and a 30-tick source under the
// game-time root at its create event, run at 30 and at 60 frames a second; and an instance given a
// timeline that runs its moments forward and, turned round by its last moment, backward.
#include "shell/frame/fake_frame_clock.h"
#include "shell/frame/handler_game_run.h"
#include "shell/objects/object_test_support.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_function_table.h"
#include "core/runtime/message_pump.h"
#include "shell/events/event_context.h"
#include "shell/startup/probe_file.h"
#include "shell/startup/runner_child_test.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

int32_t FramesRun = 0;
int32_t FramesToRun = 0;

// Each pass of the main loop on the fake clock, which starts with the first pass.
void CountedFrame()
{
    if (FramesRun == 0) {
        FakeFrameClock::Install();
        FrameDriver_ResetClock();
    }
    MainLoopPass();
    if (++FramesRun < FramesToRun) return;
    PostQuitToMainWindow();
    PumpMessages();
}

int32_t RegisterProbe(const char* name, BuiltinFn probe)
{
    if (Builtin_FindIndex(name) < 0) Builtin_Register(name, probe, 0);
    return Builtin_FindIndex(name);
}

// The create event: both sources made and started through the builtins, as game code calls them.
void StartSources(CInstance*, CInstance*)
{
    const int32_t seconds = RegisterProbe("test_seconds_fired", [](RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {
        Probe("seconds " + std::to_string(FakeFrameClock::now));
    });
    const int32_t frames = RegisterProbe("test_frames_fired", [](RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {
        Probe("frames " + std::to_string(FramesRun));
    });
    RValue noArguments;
    CreateArray(&noArguments, 0);
    const auto startForever = [&](double parent, double period, double units, int32_t callback) {
        const double id = CallByName("time_source_create", {RValue_Real(parent), RValue_Real(period), RValue_Real(units),
                                                            RValue_Real(callback), noArguments, RValue_Real(-1)}).real;
        CallByName("time_source_start", {RValue_Real(id)});
    };
    startForever(0, 0.5, 0, seconds);
    startForever(1, 30, 1, frames);
    RValueFree(&noArguments);
}

class TimeRun : public RunnerChildTest {
protected:
    TimeRun() : RunnerChildTest("ZOROVE_TIME_RUN_TEST_FOLDER") {}

    std::vector<std::string> Run(Game game, int32_t frames)
    {
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        ProbeFile() = folder / "probe.txt";
        std::filesystem::remove(ProbeFile());
        FramesToRun = frames;
        EXPECT_EXIT(RunChild(), testing::ExitedWithCode(0), "");
        std::vector<std::string> lines;
        std::ifstream file(ProbeFile());
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    void ExpectSourcesFollowTheirTime(float speed);

    static std::vector<int64_t> Values(const std::vector<std::string>& lines, const std::string& kind)
    {
        std::vector<int64_t> values;
        for (const std::string& line : lines)
            if (line.starts_with(kind + " ")) values.push_back(std::stoll(line.substr(kind.size() + 1)));
        return values;
    }

private:
    [[noreturn]] void RunChild() const
    {
        GameLink_SetFill(FillHandlerLink);
        RunnerPhases phases = StartupPhases;
        phases.runFrame = CountedFrame;
        RunRunner({"-game", (folder / "game.win").string()}, phases);
    }
};

}  // namespace

// One run at the speed: the seconds source fires every half second of clock time, within a frame,
// and the frames source every 30 ticks.
void TimeRun::ExpectSourcesFollowTheirTime(float speed)
{
    Game game = MinimalGame();
    game.header.gameSpeed = speed;
    game.objects[0]->events.push_back(ObjectEvent{0, 0, 0});
    Handlers[0] = StartSources;
    const std::vector<std::string> lines = Run(game, 125);
    const std::vector<int64_t> seconds = Values(lines, "seconds");
    const std::vector<int64_t> frames = Values(lines, "frames");
    ASSERT_GE(seconds.size(), 3u) << Read("output.txt");
    const int64_t frameTime = int64_t(1e6 / speed);
    for (size_t i = 1; i < seconds.size(); ++i)
        EXPECT_NEAR(double(seconds[i] - seconds[i - 1]), 500000, double(frameTime)) << "firing " << i;
    EXPECT_NEAR(double(seconds.size()), 125 / speed * 2, 1);
    ASSERT_EQ(frames.size(), 4u);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 30);
}

TEST_F(TimeRun, AtThirtyFramesASecondSecondsFollowTheClockAndFramesTheTicks) { ExpectSourcesFollowTheirTime(30); }

TEST_F(TimeRun, AtSixtyFramesASecondSecondsFollowTheClockAndFramesTheTicks) { ExpectSourcesFollowTheirTime(60); }

// Moments at steps 2, 4 and 6 run event codes 1, 2 and 3; the last turns the timeline round and
// the first, met on the way back, stops it.
TEST_F(TimeRun, AnInstanceRunsEachMomentItsTimelinePassesForwardThenBackward)
{
    Game game = MinimalGame();
    game.objects[0]->events.push_back(ObjectEvent{0, 0, 0});
    game.timelines = {datafile::Timeline{"tl_patrol", {{2, 1}, {4, 2}, {6, 3}}}};
    Handlers[0] = [](CInstance* self, CInstance*) {
        CInstancePathAndTimeline* extra = self->PathAndTimeline();
        extra->timelineIndex = 0;
        extra->timelineSpeed = 1;
        self->flags |= InstanceFlag_TimelineRunning;
    };
    for (int32_t code = 1; code <= 3; ++code) {
        Handlers[size_t(code)] = [code](CInstance* self, CInstance*) {
            Probe("moment " + std::to_string(CurrentEvent.subtype));
            CInstancePathAndTimeline* extra = self->PathAndTimeline();
            if (code == 3) extra->timelineSpeed = -1;
            if (code == 1 && extra->timelineSpeed < 0) self->flags &= ~InstanceFlag_TimelineRunning;
        };
    }
    const std::vector<int64_t> moments = Values(Run(game, 20), "moment");
    EXPECT_EQ(moments, (std::vector<int64_t>{2, 4, 6, 6, 4, 2}));
}
