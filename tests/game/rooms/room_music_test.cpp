// Each room's music is heard: the run silences what is playing, enters the room, and SDL's disk
// driver records the mix while the room's Ogg Vorbis track plays for a third of a second.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_actions.h"

#include "core/builtins/builtin_function_table.h"
#include "core/code/compiled_calls.h"
#include "core/objects/global_object.h"
#include "core/runtime/runner_state.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kFramesInTheRoom = 16;

double CallBuiltin(const char* name, double argument = 0)
{
    RValue value = RValue_Real(argument);
    RValue* arguments[] = {&value};
    RValue answer{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &answer, 1, Builtin_FindIndex(name), arguments);
    return answer.real;
}

std::filesystem::path& Recording()
{
    static std::filesystem::path path;
    return path;
}

// The bytes the disk driver has written so far.
uintmax_t RecordedBytes()
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(Recording(), error);
    return error ? 0 : size;
}

// The recorded samples between two byte offsets.
std::vector<float> RecordedBetween(const std::filesystem::path& path, long from, long to)
{
    std::vector<float> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || std::fseek(file, from, SEEK_SET) != 0) return samples;
    float sample = 0.0f;
    for (long at = from; at + long(sizeof sample) <= to && std::fread(&sample, sizeof sample, 1, file) == 1;
         at += long(sizeof sample)) {
        samples.push_back(sample);
    }
    std::fclose(file);
    return samples;
}

double RootMeanSquare(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float sample : samples) sum += double(sample) * sample;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

struct TrackCase {
    const char* room;
    int32_t track;
};

class RoomMusicSounds : public GameRun, public testing::WithParamInterface<TrackCase> {
protected:
    void SetUp() override
    {
        GameRun::SetUp();
        Recording() = folder / "mix.raw";
        if (const char* driver = std::getenv("SDL_AUDIODRIVER")) headlessDriver = driver;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Recording().c_str(), 1);
    }

    void TearDown() override
    {
        setenv("SDL_AUDIODRIVER", headlessDriver.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
        GameRun::TearDown();
    }

    // The driver the other tests of the program run with.
    std::string headlessDriver = "dummy";
};

TEST_P(RoomMusicSounds, TheRoomsTrackIsInTheMix)
{
    static TrackCase music;
    music = GetParam();
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        // The disk driver mixes in real time; the fake frame clock does not wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (frame == 1) {
            CallBuiltin("audio_stop_all");
            const int32_t room = Room_Find(music.room);
            if (room < 4) DestroyThePlayer();
            PendingRoomCode = room;
            return true;
        }
        if (frame == 4) lines << "entered=" << RecordedBytes() << "\n";
        if (frame < 4 + kFramesInTheRoom) return true;
        lines << "left=" << RecordedBytes() << "\n";
        lines << "playing=" << CallBuiltin("audio_is_playing", music.track) << "\n";
        return false;
    });
    EXPECT_EQ(values.at("playing"), "1");
    const long entered = std::stol(values.at("entered")), left = std::stol(values.at("left"));
    // A third of a second at 44.1 kHz in two channels, give or take the driver's buffering.
    EXPECT_GT(left - entered, long(sizeof(float)) * 2 * 44100 / 5);
    const std::vector<float> mix = RecordedBetween(folder / "mix.raw", entered, left);
    EXPECT_GT(RootMeanSquare(mix), 0.03) << music.room;
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomMusicSounds,
                         testing::Values(TrackCase{"rm_title", 15}, TrackCase{"rm_intro_1", 14}, TrackCase{"rm_lab", 11}),
                         [](const testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.room); });

}  // namespace
