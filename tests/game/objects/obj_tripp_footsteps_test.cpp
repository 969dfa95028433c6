// The player's footsteps: sound 25 every 15 steps while it walks, never while it stands or while
// its input is disabled. For these runs the sound record the player's code calls through names a
// builtin that notes the frame of each footstep.
#include "game/probe_actions.h"
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/playback_script.h"

#include "core/builtins/builtin_function_table.h"
#include "core/values/value_conversion.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// NoteFootstep compares the first argument of each redirected call with this index, so other
// sounds the game starts are not counted.
constexpr int32_t FootstepSound = 25;
constexpr int32_t FootstepSteps = 15;
// The walk begins at frame 3, after the probe of frame 1 has put the redirected sound and the
// input switch in place.
constexpr int32_t FirstFootstepWalkFrame = 3;
constexpr int32_t FootstepWalkFrames = 60;
constexpr int32_t StandFrames = 30;

// The frame the runner is running, and the frames in which a footstep sounded.
int32_t runningFrame = 1;
// Kept outside the test because NoteFootstep is a plain function and can capture nothing; the
// probe reads the list out at the end.
std::vector<int32_t> footstepFrames;

// Stands in for the sound builtin: it plays nothing, notes the frame and answers the real number
// 0, so the caller still gets a result.
void NoteFootstep(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (RValueToInt32(&args[0]) == FootstepSound) footstepFrames.push_back(runningFrame);
    result = RValue_Real(0);
}

// Keys and walks are separate because a held key must not lead to footsteps when the input is
// disabled.
struct FootstepCase {
    const char* name;
    bool keys;  // the right key held over the walking frames
    bool inputDisabled;
    bool walks;
};

void PrintTo(const FootstepCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class PlayerFootsteps : public GameRun, public testing::WithParamInterface<FootstepCase> {};

TEST_P(PlayerFootsteps, SoundEveryFifteenStepsOnlyWhileWalking)
{
    const FootstepCase& c = GetParam();
    playback = folder / "steps.playback";
    // 3 + 60 - 1 = 62, the last frame with the key down; the playback then runs on to frame 92
    // with no key held.
    const int32_t lastWalkFrame = FirstFootstepWalkFrame + FootstepWalkFrames - 1;
    std::vector<HeldKey> held;
    if (c.keys) held.push_back({68, FirstFootstepWalkFrame, lastWalkFrame});
    WritePlayback(playback, held, lastWalkFrame + StandFrames);
    const auto values = RunGameInTheLab([&c](int32_t frame, std::ostream& lines) {
        // A sound noted after this probe belongs to the next frame, hence the + 1; the initial
        // value 1 covers the time before the first probe.
        runningFrame = frame + 1;
        if (frame == 1) {
            RedirectBuiltin(fn_audio_play_sound, "test_note_footstep", NoteFootstep, 3);
            RValue disabled = Bool(c.inputDisabled);
            Variable_WriteOnTarget(ObjectIndex_Player, var_input_disabled.id, ArrayIndex_None, &disabled);
        }
        // The run goes on to frame 92, so a footstep during the standing frames would still be
        // noted.
        if (frame < FirstFootstepWalkFrame + FootstepWalkFrames + StandFrames - 1) return true;
        lines << "footsteps=";
        for (int32_t at : footstepFrames) lines << at << " ";
        lines << "\n";
        return false;
    });
    std::vector<int32_t> frames;
    std::istringstream text(values.at("footsteps"));
    // An empty list ends the loop at once and leaves no frames, which is what the cases without
    // walking expect.
    for (int32_t at = 0; text >> at;) frames.push_back(at);
    if (!c.walks) {
        EXPECT_TRUE(frames.empty()) << values.at("footsteps");
        return;
    }
    // 60 / 15 - 1 = 3 footsteps at least, one fewer than the full count, because the first may
    // come some steps into the walk.
    ASSERT_GE(frames.size(), size_t(FootstepWalkFrames / FootstepSteps - 1)) << values.at("footsteps");
    EXPECT_GE(frames.front(), FirstFootstepWalkFrame);
    EXPECT_LE(frames.back(), lastWalkFrame + 1) << "no footstep once the player stands";
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], FootstepSteps) << values.at("footsteps");
}

INSTANTIATE_TEST_SUITE_P(Walks, PlayerFootsteps,
                         testing::Values(FootstepCase{"Walking", true, false, true},
                                         FootstepCase{"Standing", false, false, false},
                                         FootstepCase{"InputDisabled", true, true, false}),
                         [](const testing::TestParamInfo<FootstepCase>& info) { return std::string(info.param.name); });
