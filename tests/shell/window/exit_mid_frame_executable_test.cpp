// A library that calls exit() in the middle of a frame (preloaded into the real executable) ends
// the process at a seeded frame while the runner's threads still run: the mixing thread, the
// streaming threads of a looping Ogg sound, a sync group's thread, the job workers, the
// collector's. The static destructors then run beside them, and nothing those threads read may
// go: the process ends with the library's code, never by a signal (under a sanitizer, never with
// a report either).
#include "shell/frame/executable_run.h"

#include "datafile/bytecode_assembler.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 8;
constexpr unsigned kExitSeed = 1135;

std::vector<uint8_t> OggTone()
{
    std::ifstream tone(std::string(ZOROVE_OGG_FIXTURES) + "/short_loop.ogg", std::ios::binary);
    return {std::istreambuf_iterator<char>(tone), std::istreambuf_iterator<char>()};
}

// The room code loops a streamed Ogg sound and plays it again in a sync group, so the streaming
// threads and the group's thread run for the whole game.
datafile::Game StreamingGame()
{
    datafile::Game game = datafile::MinimalGame();
    game.options = datafile::Options{.flags = datafile::OptionAudioOn};
    game.audioEntries = {datafile::AudioEntry{OggTone()}};
    game.sounds = {datafile::Sound{.name = "snd_loop", .kind = 102, .audioEntry = 0}};
    game.rooms[0]->creationCode = static_cast<int32_t>(datafile::AddAssembledCode(
        game, "room_code",
        "push.i 1\nconv.i.v\npush.i 1\nconv.i.v\npush.i 0\nconv.i.v\ncall.i audio_play_sound 3\npopz.v\n"
        "push.i 0\nconv.i.v\ncall.i audio_create_sync_group 1\npopz.v\n"
        "push.i 0\nconv.i.v\npush.i 0\nconv.i.v\ncall.i audio_play_in_sync_group 2\npopz.v\n"
        "push.i 0\nconv.i.v\ncall.i audio_start_sync_group 1\npopz.v"));
    return game;
}

class ExitMidFrameExecutable : public Executable {
protected:
    void SetUp() override { UseGame(StreamingGame()); }
};

}  // namespace

TEST_F(ExitMidFrameExecutable, ALibrarysExitMidFrameEndsTheProcessWithItsCodeOnly)
{
    std::mt19937 random(kExitSeed);
    std::uniform_int_distribution<int> frame(1, 90);
    for (int run = 0; run < kRuns; ++run) {
        const int swap = frame(random);
        SCOPED_TRACE("exit() in swap " + std::to_string(swap));
        // The library comes first, and the sanitizer's runtime need not.
        const pid_t child = Start({}, {{"LD_PRELOAD", ZOROVE_EXIT_MID_FRAME},
                                       {"ZOROVE_TEST_EXIT_AT_SWAP", std::to_string(swap)},
                                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
        ASSERT_GT(child, 0);
        int status = -1;
        if (!EndsWithin(child, status, std::chrono::minutes(1))) {
            FAIL() << "still running a minute later:\n" << Output();
        }
        const std::string output = Output();
        ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << ":\n" << output;
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 3) << output;
        EXPECT_NE(output.find("Entering main loop."), std::string::npos) << output;
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("pure virtual"), std::string::npos) << output;
    }
}
