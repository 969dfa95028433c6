// Each room's music is heard: the run silences what is playing, enters the room, and the
// hand-driven output's mix is kept while the room's Ogg Vorbis track plays for a third of a second.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_actions.h"

#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/runtime/runner_state.h"
#include "rooms/rooms/room.h"
#include "script/code/compiled_calls.h"
#include "shell/frame/room_change.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A third of a second of steps.
constexpr int32_t kFramesInTheRoom = 20;

// The argument is passed even to a function that needs none, as with audio_stop_all below. The
// answer's kind is not looked at, so this suits functions that answer a real number.
double CallWithANumber(const char* name, double argument = 0)
{
    RValue value = RValue_Real(argument);
    RValue* arguments[] = {&value};
    RValue answer{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &answer, 1, Builtin_FindIndex(name), arguments);
    return answer.real;
}

// Squaring keeps the two halves of a wave from cancelling: samples 0.3 and -0.3 average to 0 but
// give 0.3 here. An empty mix gives 0 instead of dividing by zero, and so fails the loudness
// check.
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

class RoomMusicSounds : public GameRun, public testing::WithParamInterface<TrackCase> {};

TEST_P(RoomMusicSounds, TheRoomsTrackIsInTheMix)
{
    static TrackCase music;
    // Assigned apart from the declaration, since a static's initializer runs once and later cases
    // would keep the first track.
    music = GetParam();
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        static std::vector<float> mix;
        if (frame == 1) {
            CallWithANumber("audio_stop_all");
            const int32_t room = Room_FindByName(music.room);
            if (room < 4) DestroyThePlayer();
            PendingRoomCode = room;
            return true;
        }
        // Recording runs from frame 4 until frame 24, which is 20 steps; at 60 a second and 48 kHz
        // that makes 16000 frames, or 32000 samples at two to a frame.
        if (frame == 4) PlayedSound() = &mix;
        if (frame < 4 + kFramesInTheRoom) return true;
        // Taken back before the reads below, so the output no longer writes to the vector.
        PlayedSound() = nullptr;
        lines << "played frames=" << mix.size() / 2 << "\n";
        lines << "loudness=" << RootMeanSquare(mix) << "\n";
        lines << "playing=" << CallWithANumber("audio_is_playing", music.track) << "\n";
        return false;
    });
    EXPECT_EQ(values.at("playing"), "1");
    EXPECT_GE(std::stol(values.at("played frames")), 48000 / 3) << "a third of a second at 48 kHz";
    EXPECT_GT(std::stod(values.at("loudness")), 0.03) << music.room;
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomMusicSounds,
                         testing::Values(TrackCase{"rm_title", 15}, TrackCase{"rm_intro_1", 14}, TrackCase{"rm_lab", 11}),
                         [](const testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.room); });

}  // namespace
