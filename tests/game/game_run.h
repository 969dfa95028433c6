// Runs the real game, as the zorove executable does, in a child process of the test: the real
// data.win with the game's link, under SDL's offscreen driver, its frames on a fake clock, its
// save area under the test's folder (data/). At each
// frame a probe may read the game's state through the runtime and write key=value lines, which
// the parent reads back once the child has ended.
#pragma once

#include "shell/frame/fake_frame_clock.h"

#include "audio/streaming/ogg_audio.h"
#include "core/runtime/message_pump.h"
#include "platform/audio/audio_output.h"
#include "game/link/game_link.h"
#include "shell/startup/runner_child_test.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The probe of one run: called after each frame with its number from 1; answers false to end
// the run.
using GameProbe = std::function<bool(int32_t frame, std::ostream& lines)>;

class GameRun : public RunnerChildTest {
protected:
    GameRun() : RunnerChildTest("ZOROVE_GAME_TEST_FOLDER") {}

    // Runs the game in a child until the probe answers false, and answers the probe's lines by
    // key; the run must end with exit code 0.
    std::map<std::string, std::string> RunGame(GameProbe probe)
    {
        Probe() = std::move(probe);
        EXPECT_EXIT(RunChild(), testing::ExitedWithCode(0), "") << OutputEnd();
        std::map<std::string, std::string> values;
        std::ifstream lines(folder / "probe.txt");
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }

    // RunGame with the probe in the laboratory in play (InTheLab, lab_probes.h).
    std::map<std::string, std::string> RunGameInTheLab(GameProbe probe);

    // The runner's console lines of the last run.
    std::string Output() const { return Read("output.txt"); }

    // The end of those lines, where a run that failed says why (a script error, a crash).
    std::string OutputEnd() const
    {
        const std::string text = Output();
        constexpr size_t kShown = 4000;
        return text.size() > kShown ? text.substr(text.size() - kShown) : text;
    }

    // When set, the run plays this input back ("-playback").
    std::filesystem::path playback;
    // When set, the run records its input, one record a frame ("-record").
    std::filesystem::path record;

    // In the child, while a probe points it at a vector, the hand-driven output's sound of each
    // frame is appended there (interleaved stereo).
    static std::vector<float>*& PlayedSound()
    {
        static std::vector<float>* played = nullptr;
        return played;
    }

    static constexpr int kAudioFramesPerStep = 48000 / 60;

private:
    static GameProbe& Probe()
    {
        static GameProbe probe;
        return probe;
    }

    static std::ofstream& Lines()
    {
        static std::ofstream lines;
        return lines;
    }

    static void ProbedFrame()
    {
        static int32_t frame = 0;
        if (frame == 0) FakeFrameClock::Install();
        MainLoopPass();
        AudioOutput_Advance(kAudioFramesPerStep, PlayedSound());
        if (Probe()(++frame, Lines())) return;
        Lines().flush();
        PostQuitToMainWindow();
        PumpMessages();
    }

    [[noreturn]] void RunChild() const
    {
        // The game's saves and settings go to a data home of the test's own, never the user's.
        std::filesystem::create_directories(folder / "data");
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        Lines().open(folder / "probe.txt");
        GameLink_SetFill(GameLink_Fill);
        // The sound output is hand-driven: each frame plays one step's sound (800 frames at 48 kHz
        // and 60 steps a second), so sounds end after a number of frames, not of seconds, and
        // streamed sounds decode in each frame's tick. On the device's own clock, what the game
        // does when a sound ends (the lab's next track, the death screen) would hang on the load.
        AudioOutput_UseHandDriven(true);
        COggAudio::UseHandDriven(true);
        RunnerPhases phases = StartupPhases;
        phases.runFrame = ProbedFrame;
        std::vector<std::string> arguments = {"-game", ZOROVE_GAME_DATA};
        if (!playback.empty()) arguments.insert(arguments.end(), {"-playback", playback.string()});
        if (!record.empty()) arguments.insert(arguments.end(), {"-record", record.string()});
        RunRunner(std::move(arguments), phases);
    }
};
