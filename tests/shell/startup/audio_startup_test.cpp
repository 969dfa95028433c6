// A run plays sound: a builder-made game whose room code calls audio_play_sound, run in a child
// process on the hand-driven output, which each frame advances by two blocks and whose samples the
// child writes to a file. Compressed sounds stream on the main thread, each frame's tick decoding
// what the blocks took: no test waits on the real clock for sound.
#include "datafile/bytecode_assembler.h"
#include "datafile/wav.h"
#include "datafile/writer.h"

#include "core/runtime/message_pump.h"
#include "audio/streaming/ogg_audio.h"
#include "platform/audio/audio_output.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/frame/fake_frame_clock.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderVariable = "ZOROVE_AUDIO_STARTUP_TEST_FOLDER";
constexpr double kAmplitude = 0.5;

// A tenth of a second of a 440 Hz tone at half scale, mono at 44.1 kHz.
std::vector<int16_t> Tone()
{
    std::vector<int16_t> samples(4410);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(32767.0 * kAmplitude * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 44100.0));
    }
    return samples;
}

// Frames a child runs before it quits, and the file its output's samples go to.
int framesToRun = 0;
fs::path playedFile;

// One main-loop pass, then two blocks (about 43 ms) of the output, written to the file: a tenth of
// a second of sound is over within a few frames.
void PacedFrame()
{
    static int frames = 0;
    if (frames == 0) FakeFrameClock::Install();
    MainLoopPass();
    std::vector<float> played;
    AudioOutput_Advance(2048, &played);
    if (FILE* file = std::fopen(playedFile.c_str(), "ab")) {
        std::fwrite(played.data(), sizeof(float), played.size(), file);
        std::fclose(file);
    }
    if (++frames < framesToRun) return;
    PostQuitToMainWindow();
    PumpMessages();
}

// Assembled code printing a label and the value the question pushes.
std::string PrintAnswer(const std::string& label, const std::string& question)
{
    return "push.s \"" + label + "\"\n" + question + "\nconv.v.s\nadd.s.s\nconv.s.v\ncall.i $PRINT 1\npopz.v";
}

const std::string kPrintPlaying = PrintAnswer("playing ", "push.i 0\nconv.i.v\ncall.i audio_is_playing 1");

datafile::Game AudioGame()
{
    datafile::Game game = datafile::MinimalGame();
    game.options = datafile::Options{.flags = datafile::OptionAudioOn | datafile::OptionShowCursor};
    return game;
}

void SetRoomCode(datafile::Game& game, const std::string& text)
{
    game.rooms[0]->creationCode = static_cast<int32_t>(datafile::AddAssembledCode(game, "room_code", text));
}

void SetStepCode(datafile::Game& game, const std::string& text)
{
    const uint32_t step = datafile::AddAssembledCode(game, "step_event", text);
    game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = step});
}

std::vector<uint8_t> ToneFixture()
{
    std::ifstream tone(std::string(ZOROVE_OGG_FIXTURES) + "/short_loop.ogg", std::ios::binary);
    return {std::istreambuf_iterator<char>(tone), std::istreambuf_iterator<char>()};
}

class AudioStartup : public RunnerChildTest {
protected:
    AudioStartup() : RunnerChildTest(kFolderVariable) {}

    // The runner on the game for a number of frames, the hand-driven output's samples recorded
    // into output.raw.
    [[noreturn]] void RunFrames(const datafile::Game& game, int frames) const
    {
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        AudioOutput_UseHandDriven(true);
        COggAudio::UseHandDriven(!streamingThreads);
        playedFile = folder / "output.raw";
        fs::remove(playedFile);
        framesToRun = frames;
        RunnerPhases phases = StartupPhases;
        phases.runFrame = PacedFrame;
        RunRunner({"-game", (folder / "game.win").string()}, phases);
    }

    std::vector<float> Recorded() const
    {
        std::vector<float> values;
        if (FILE* file = std::fopen((folder / "output.raw").c_str(), "rb")) {
            float value = 0.0f;
            while (std::fread(&value, sizeof value, 1, file) == 1) values.push_back(value);
            std::fclose(file);
        }
        return values;
    }

    float RecordedPeak() const
    {
        float peak = 0.0f;
        for (float value : Recorded()) peak = std::max(peak, std::fabs(value));
        return peak;
    }

    // Streams decode on their own threads, as in a game, instead of in each frame's tick.
    bool streamingThreads = false;
};

}  // namespace

TEST_F(AudioStartup, TheRoomCodePlaysASoundThatTheBackEndRecordsAndThatEnds)
{
    datafile::Game game = AudioGame();
    game.audioEntries = {datafile::AudioEntry{datafile::EncodeWav(1, 44100, Tone()), true}};
    game.sounds = {datafile::Sound{.name = "snd_tone", .audioEntry = 0}};
    // The room code asks at once as well: the disk driver may finish the tone before the first step.
    SetRoomCode(game, PrintAnswer("voice ", "push.i 0\nconv.i.v\npush.i 1\nconv.i.v\npush.i 0\nconv.i.v\n"
                                            "call.i audio_play_sound 3") + "\n" + kPrintPlaying);
    SetStepCode(game, kPrintPlaying);
    EXPECT_EXIT(RunFrames(game, 10), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    EXPECT_NE(debug.find("voice 400001"), std::string::npos) << debug;
    EXPECT_NE(debug.find("playing 1"), std::string::npos) << debug;
    EXPECT_NE(debug.find("playing 0"), std::string::npos) << "the sound ended\n" << debug;
    EXPECT_LT(debug.rfind("playing 1"), debug.find("playing 0"));
    ASSERT_FALSE(Recorded().empty());
    // A plain sound sits on the listener: each of the two channels gets the gain over sqrt(2).
    EXPECT_NEAR(RecordedPeak(), kAmplitude * 0.7071, 0.02);
}

// Ogg Vorbis sounds play too: streamed from the data file's memory (kind 102) and decoded whole
// when the sound is prepared (kind 103), each heard at its level and ending.
TEST_F(AudioStartup, CompressedSoundsPlayFromTheDataFileAndEnd)
{
    const std::vector<uint8_t> ogg = ToneFixture();
    ASSERT_FALSE(ogg.empty());
    for (const int kind : {102, 103}) {
        datafile::Game game = AudioGame();
        game.audioEntries = {datafile::AudioEntry{ogg, true}};
        game.sounds = {datafile::Sound{.name = "snd_tone", .kind = kind, .audioEntry = 0}};
        SetRoomCode(game, "push.i 0\nconv.i.v\npush.i 1\nconv.i.v\npush.i 0\nconv.i.v\ncall.i audio_play_sound 3\npopz.v");
        SetStepCode(game, kPrintPlaying);
        EXPECT_EXIT(RunFrames(game, 40), testing::ExitedWithCode(0), "") << kind;
        const std::string debug = Read("debug.txt");
        EXPECT_NE(debug.find("playing 1"), std::string::npos) << kind << debug;
        EXPECT_NE(debug.find("playing 0"), std::string::npos) << kind << " the sound ended\n" << debug;
        // The tone is at half scale; the encoding keeps its level within a few hundredths.
        EXPECT_NEAR(RecordedPeak(), kAmplitude * 0.7071, 0.03) << kind;
    }
}

// A stream made at run time plays an Ogg Vorbis file from the game's folder, read from disk.
TEST_F(AudioStartup, AStreamPlaysAnOggFileBesideTheGame)
{
    fs::copy_file(std::string(ZOROVE_OGG_FIXTURES) + "/short_loop.ogg", folder / "music.ogg",
                  fs::copy_options::overwrite_existing);
    datafile::Game game = AudioGame();
    SetRoomCode(game, "push.i 0\nconv.i.v\npush.i 1\nconv.i.v\npush.s \"music.ogg\"\nconv.s.v\ncall.i audio_create_stream 1\n"
                      "call.i audio_play_sound 3\npopz.v");
    SetStepCode(game, PrintAnswer("playing ", "push.i 300000\nconv.i.v\ncall.i audio_is_playing 1"));
    EXPECT_EXIT(RunFrames(game, 40), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    EXPECT_NE(debug.find("playing 1"), std::string::npos) << debug;
    EXPECT_NE(debug.find("playing 0"), std::string::npos) << "the stream ended\n" << debug;
    EXPECT_NEAR(RecordedPeak(), kAmplitude * 0.7071, 0.03);
}

// A sync group started from room code plays its member on the group's own source, unpanned.
TEST_F(AudioStartup, ASyncGroupPlaysItsMemberAtFullLevel)
{
    datafile::Game game = AudioGame();
    game.audioEntries = {datafile::AudioEntry{ToneFixture()}};
    game.sounds = {datafile::Sound{.name = "snd_tone", .kind = 102, .audioEntry = 0}};
    SetRoomCode(game, "push.i 0\nconv.i.v\ncall.i audio_create_sync_group 1\npopz.v\n"
                      "push.i 0\nconv.i.v\npush.i 0\nconv.i.v\ncall.i audio_play_in_sync_group 2\npopz.v\n"
                      "push.i 0\nconv.i.v\ncall.i audio_start_sync_group 1\npopz.v");
    SetStepCode(game, PrintAnswer("sync ", "push.i 0\nconv.i.v\ncall.i audio_sync_group_is_playing 1"));
    EXPECT_EXIT(RunFrames(game, 30), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    EXPECT_NE(debug.find("sync 1"), std::string::npos) << debug;
    EXPECT_NEAR(RecordedPeak(), kAmplitude, 0.03);
}

// The async road end to end: the audio engine posts its status once the first room has started,
// and a later frame delivers it to the instance's async system event, which reads async_load.
TEST_F(AudioStartup, TheAudioStatusReachesTheAsyncSystemEventWithItsMap)
{
    datafile::Game game = AudioGame();
    const uint32_t system = datafile::AddAssembledCode(game, "async_system_event",
        PrintAnswer("async status ", "push.s \"status\"\nconv.s.v\npush.v builtin.async_load\ncall.i ds_map_find_value 2"));
    game.objects[0]->events.push_back({.type = 7, .subtype = 75, .codeIndex = system});
    EXPECT_EXIT(RunFrames(game, 3), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    EXPECT_NE(debug.find("async status available"), std::string::npos) << debug;
}

// A fatal script error while looping streams play on the streaming threads ends every run with
// exit code 1 and the error's report, never a signal: the runner's threads stop before the
// process's end frees what they read.
TEST_F(AudioStartup, AFatalScriptErrorWhileStreamsPlayEndsWithExitCodeOne)
{
    fs::copy_file(std::string(ZOROVE_OGG_FIXTURES) + "/long_220.ogg", folder / "music.ogg",
                  fs::copy_options::overwrite_existing);
    datafile::Game game = AudioGame();
    std::string play;
    for (int i = 0; i < 8; ++i)
        play += "push.i 0\nconv.i.v\npush.i 1\nconv.i.v\npush.s \"music.ogg\"\nconv.s.v\ncall.i audio_create_stream 1\n"
                "call.i audio_play_sound 3\npopz.v\n";
    SetRoomCode(game, play);
    // The first step subtracts a number from a text: a script error nobody catches.
    SetStepCode(game, "push.s \"a\"\nconv.s.v\npush.i 1\nconv.i.v\nsub.v.v\npopz.v");
    streamingThreads = true;
    for (int run = 0; run < 10; ++run) {
        EXPECT_EXIT(RunFrames(game, 40), testing::ExitedWithCode(1), "") << "run " << run;
        const std::string output = Read("output.txt") + Read("debug.txt");
        EXPECT_NE(output.find("ERROR!!! :: "), std::string::npos) << "run " << run << "\n" << output;
    }
}
