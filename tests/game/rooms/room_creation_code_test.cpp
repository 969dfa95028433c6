// The rooms' own code runs once their instances are made: the title, the intro and the laboratory
// start their music, the laboratory tells the cutscene its dialogue, the area outside silences
// what was playing and turns the fog of war off, and the road past the gate has no fog either.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_actions.h"
#include "game/probe_values.h"

#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/runtime/runner_state.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "rooms/rooms/room.h"
#include "script/code/compiled_calls.h"
#include "script/instances/instance.h"
#include "shell/frame/room_change.h"

#include <string>

namespace {

// Enters rooms of a running game and checks what their own code did, by the sounds it asked for or
// by the variables of objects it changed. Each probe prepares and sets PendingRoomCode on frame 1,
// returns true, and on its next call writes "key=value" lines that the test reads back as a map.
// The music test swaps audio_play_sound for a recorder, while the test of the area outside calls
// the real audio builtins through the helper below, which passes three arguments, zeros standing
// in for those left out.
RValue CallWithThreeArguments(const char* name, RValue argument0, RValue argument1 = RValue_Real(0), RValue argument2 = RValue_Real(0))
{
    RValue arguments[] = {argument0, argument1, argument2};
    RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2]};
    RValue answer{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &answer, 3, Builtin_FindIndex(name), pointers);
    return answer;
}

// "<object>.<variable>=<value>" for each instance of the object in the room.
void WriteObjectVariable(std::ostream& lines, int32_t object, const LinkRecord& record)
{
    int32_t count = 0;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) {
        if (instance->objectIndex != object) continue;
        ++count;
        lines << object << "." << record.name << "=" << ValueText(MemberOf(instance, record.id)) << "\n";
    }
    // Written even when no instance matched. Instances of one object share the same key above, so
    // the tests check for a count of 1 to know that the value belongs to the only one.
    lines << object << ".count=" << count << "\n";
}

// The sounds the game asked to play, as "<sound>/<priority>/<loop> ".
std::string playedSounds;

void NotePlay(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Sound 15 at priority 1 without looping adds "15/1/false ". The space closes each entry,
    // which is why the expected texts end in one.
    playedSounds += ValueText(&args[0]) + "/" + ValueText(&args[1]) + "/" + ValueText(&args[2]) + " ";
    result = RValue_Real(0);
}

// The whole text expected in playedSounds, so a second sound or another order fails the case too.
struct MusicCase {
    const char* room;
    const char* played;
};

class RoomMusic : public GameRun, public testing::WithParamInterface<MusicCase> {};

TEST_P(RoomMusic, EnteringTheRoomStartsItsTrack)
{
    const MusicCase& music = GetParam();
    const auto values = RunGame([&music](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            // Bound before the room is requested, so that the calls its creation code makes
            // already reach NotePlay.
            RedirectBuiltin(fn_audio_play_sound, "test_note_play", NotePlay, 3);
            const int32_t room = Room_FindByName(music.room);
            // The laboratory is room 4 and keeps its player; the title and the intro come before
            // it and have no fog for the player's room start to read.
            if (room < 4) DestroyThePlayer();
            PendingRoomCode = room;
            return true;
        }
        lines << "played=" << playedSounds << "\n";
        return false;
    });
    EXPECT_EQ(values.at("played"), music.played);
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomMusic,
                         testing::Values(MusicCase{"rm_title", "15/1/false "}, MusicCase{"rm_intro_1", "14/0/true "},
                                         MusicCase{"rm_lab", "11/0/false "}),
                         [](const testing::TestParamInfo<MusicCase>& info) { return std::string(info.param.room); });

TEST_F(GameRun, EnteringTheLabTellsTheCutsceneItsDialogue)
{
    const auto values = RunGame([](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            PendingRoomCode = Room_FindByName("rm_lab");
            return true;
        }
        WriteObjectVariable(lines, ObjectIndex_Cutscene1, var_dialog_seq);
        return false;
    });
    EXPECT_EQ(values.at("17.count"), "1");
    EXPECT_EQ(values.at("17.dialog_seq"), "1");
}

TEST_F(GameRun, EnteringOutsideStopsEverySoundAndTurnsTheFogOff)
{
    // Static, so that the voice started on the first call is still known on the next, and the
    // lambda needs no capture.
    static double voice = -1;
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            // Sound 0 at priority 0, looping, so it cannot simply run out before the room has
            // changed.
            voice = CallWithThreeArguments("audio_play_sound", RValue_Real(0), RValue_Real(0), RValue_Real(1)).real;
            // Shows that the voice was really playing; without this, a 0 afterwards would prove
            // nothing.
            lines << "playing before=" << CallWithThreeArguments("audio_is_playing", RValue_Real(voice)).real << "\n";
            PendingRoomCode = Room_FindByName("rm_outside");
            return true;
        }
        lines << "playing after=" << CallWithThreeArguments("audio_is_playing", RValue_Real(voice)).real << "\n";
        WriteObjectVariable(lines, ObjectIndex_Shroud, var_fog_on);
        return false;
    });
    EXPECT_EQ(values.at("playing before"), "1");
    EXPECT_EQ(values.at("playing after"), "0");
    // The keys start with the object's index, which is 13 for ObjectIndex_Shroud.
    EXPECT_EQ(values.at("13.count"), "1");
    EXPECT_EQ(values.at("13.fog_on"), "false");
}

// The player arrives at the road's right end and reads its sign across the road whole.
TEST_F(GameRun, EnteringTheEscapeTurnsTheFogOff)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            PendingRoomCode = Room_FindByName("rm_escape");
            return true;
        }
        WriteObjectVariable(lines, ObjectIndex_Shroud, var_fog_on);
        return false;
    });
    // The game's output is added to the message if the count is wrong.
    EXPECT_EQ(values.at("13.count"), "1") << Output();
    EXPECT_EQ(values.at("13.fog_on"), "false");
}

}  // namespace
