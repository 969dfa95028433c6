// The player's health: hits lower it and start a two-second flash, a warning sounds below 30 %,
// a bottle heals 2 up to the maximum, the hearts animate on the GUI, and at 0 the player dies.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_actions.h"
#include "game/probe_values.h"

#include "audio/layer/al.h"
#include "audio/layer/al_device.h"
#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/runtime/runner_state.h"
#include "core/values/value_conversion.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"
#include "rooms/rooms/room.h"
#include "script/code/compiled_calls.h"
#include "shell/frame/room_change.h"
#include "shell/input/win_input.h"

#include <string>

namespace {

// The index is passed both to create a bottle and to count the bottles alive.
constexpr int32_t ObjectIndex_HealthBottle = 10;
constexpr int32_t FlashSteps = 120;  // two seconds at 60 steps per second

// Gives the variable as text, so numbers and booleans compare as strings such as "0.5" and "true";
// index picks an element of an array variable such as the alarms. The value is freed only after
// its text is taken.
std::string PlayerValue(const LinkRecord& record, int32_t index = ArrayIndex_None)
{
    RValue value{};
    ObjVar(ObjectIndex_Player, record, &value, index);
    std::string text = ValueText(&value);
    RValueFree(&value);
    return text;
}

// Calls a builtin by name with the same object as self and other, and turns the answer into a
// number, so a true answer reads as 1. The pointers are taken once the argument vector is
// complete, since growing it later would leave them dangling.
double CallNumber(const char* builtin, KWObjectBase* self, std::initializer_list<RValue> values)
{
    std::vector<RValue> arguments(values);
    std::vector<RValue*> pointers;
    for (RValue& argument : arguments) pointers.push_back(&argument);
    RValue answer{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(self, self, &answer, int32_t(pointers.size()), Builtin_FindIndex(builtin), pointers.data());
    const double number = RValueToReal(&answer);
    RValueFree(&answer);
    return number;
}

void Damage(double amount) { DamageThePlayer(amount); }

// Only requests the room; the change happens after the probe returns, so the tests touch the
// laboratory's player from frame 2 on.
void JumpToTheLab() { PendingRoomCode = Room_FindByName("rm_lab"); }

}  // namespace

// The hits take health from 5 through 3.5 and 2 to 0.5. Two hits leave 40 %, so only the third,
// which leaves 10 %, falls below the warning's 30 %.
TEST_F(GameRun, ThreeHitsOfOneAndAHalfLeaveAHalfAndTheWarningOnUntilTheFlashEnds)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            JumpToTheLab();
            return true;
        }
        if (frame == 2) {
            lines << "hp before=" << PlayerValue(var_hp) << "\n";
            // All three hits land within one probe, with no step between them, so the flash
            // started by the first must not shield the player from the other two.
            for (int hit = 0; hit < 3; ++hit) Damage(1.5);
            // The warning is 0.25 s long and the device plays in real time: with playback stopped
            // until it is looked at, it cannot end unseen however slowly the next frame goes.
            zorove_al::alcGetCurrentContext()->device->StopPlayback();
            lines << "hp=" << PlayerValue(var_hp) << "\nwas_hit=" << PlayerValue(var_was_hit) << "\n";
            // Read before another step runs, so the alarm still holds its full 120.
            lines << "alarm1=" << PlayerValue(var_alarm, 1) << "\nflash_time=" << PlayerValue(var_flash_time) << "\n";
            return true;
        }
        if (frame == 3) {
            lines << "warning=" << CallNumber("audio_is_playing", GlobalObject, {RValue_Real(18)}) << "\n";
            // Playback resumes only after the sound was asked about.
            zorove_al::alcGetCurrentContext()->device->StartPlayback();
        }
        // Frame 121 is the last on which the flash must still be on; at frame 122, 120 steps after
        // the hits, it must be off.
        if (frame == 2 + FlashSteps - 1) lines << "was_hit before the end=" << PlayerValue(var_was_hit) << "\n";
        if (frame < 2 + FlashSteps) return true;
        lines << "was_hit at the end=" << PlayerValue(var_was_hit) << "\n";
        return false;
    });
    EXPECT_EQ(values.at("hp before"), "5");
    EXPECT_EQ(values.at("hp"), "0.5");
    EXPECT_EQ(values.at("was_hit"), "true");
    EXPECT_EQ(values.at("alarm1"), "120");
    EXPECT_EQ(values.at("flash_time"), "120");
    EXPECT_EQ(values.at("warning"), "1") << "below 30 % the warning sound plays";
    EXPECT_EQ(values.at("was_hit before the end"), "true");
    EXPECT_EQ(values.at("was_hit at the end"), "false");
}

// The expected health is text because it is compared with what PlayerValue returns; drunk tells
// whether the bottle must be gone afterwards.
struct BottleCase {
    const char* name;
    double hp;
    const char* hpAfter;
    bool drunk;
};

class HealthBottle : public GameRun, public testing::WithParamInterface<BottleCase> {};

// Sets the health, puts a bottle on the player's own position and looks one frame later, when the
// two have had a step to meet.
TEST_P(HealthBottle, HealsTwoUpToTheMaximumAndGoes)
{
    const BottleCase& bottle = GetParam();
    const auto values = RunGameInTheLab([&bottle](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            JumpToTheLab();
            return true;
        }
        if (frame == 2) {
            // Health is set before the bottle exists, so their first contact already sees the
            // case's value.
            RValue hp = RValue_Real(bottle.hp);
            Variable_WriteOnTarget(ObjectIndex_Player, var_hp.id, ArrayIndex_None, &hp);
            RValue x{};
            RValue y{};
            ObjVar(ObjectIndex_Player, var_x, &x);
            ObjVar(ObjectIndex_Player, var_y, &y);
            CallNumber("instance_create_depth", GlobalObject, {x, y, RValue_Real(0), RValue_Real(ObjectIndex_HealthBottle)});
            // Counted after the creation, so the number includes the new bottle and the check
            // below holds whatever other bottles the room has.
            lines << "bottles before=" << CallNumber("instance_number", GlobalObject, {RValue_Real(ObjectIndex_HealthBottle)}) << "\n";
            return true;
        }
        lines << "hp=" << PlayerValue(var_hp) << "\nbottles=" << CallNumber("instance_number", GlobalObject, {RValue_Real(ObjectIndex_HealthBottle)}) << "\n";
        return false;
    });
    EXPECT_EQ(values.at("hp"), bottle.hpAfter);
    EXPECT_EQ(std::stoi(values.at("bottles")), std::stoi(values.at("bottles before")) - (bottle.drunk ? 1 : 0));
}

// 4 + 2 would be 6 but is capped at 5, 2 + 2 stays below the cap, and at 5 the bottle is left
// standing.
INSTANTIATE_TEST_SUITE_P(Health, HealthBottle,
                         testing::Values(BottleCase{"FourBecomesFive", 4, "5", true}, BottleCase{"TwoBecomesFour", 2, "4", true},
                                         BottleCase{"AtFullHealthItStays", 5, "5", false}),
                         [](const testing::TestParamInfo<BottleCase>& info) { return std::string(info.param.name); });

TEST_F(GameRun, TheGuiDrawPutsTheFogBehindThePlayerAndAnimatesTheHearts)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            JumpToTheLab();
            return true;
        }
        if (frame == 2) {
            lines << "frame before=" << PlayerValue(var_heart_sprite_frame) << "\n";
            return true;
        }
        // Frames 2 to 12 span ten GUI draws, which advance the hearts by 10 * 6 / 60 = 1 sprite
        // frame.
        if (frame < 12) return true;
        RValue depth{};
        lines << "frame after=" << PlayerValue(var_heart_sprite_frame) << "\nplayer depth=" << PlayerValue(var_depth) << "\n";
        ObjVar(ObjectIndex_Shroud, var_depth, &depth);
        lines << "fog depth=" << ValueText(&depth) << "\n";
        RValueFree(&depth);
        return false;
    });
    EXPECT_NEAR(std::stod(values.at("frame after")) - std::stod(values.at("frame before")), 10 * 6.0 / 60, 1e-9)
        << "ten GUI draws of a 6 fps sprite at 60 steps per second";
    // Instances of greater depth are drawn first, so a fog one deeper than the player lies behind
    // it.
    EXPECT_EQ(std::stod(values.at("fog depth")), std::stod(values.at("player depth")) + 1);
}

// The death waits for the death sound: the art and the restart key only once it has ended, the
// sound played by hand a step's worth each frame; the death animation ends standing on its last
// frame (index -1, speed 0), and the restart goes back to the first room with full health.
TEST_F(GameRun, AtZeroThePlayerDiesAndAKeyAfterTheDeathSoundRestartsTheGame)
{
    // The probe is called once a frame, so its progress lives in statics: death, the wait for art
    // and animation, the key press, the title, and the laboratory again.
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        static int32_t deathFrame = 0;
        static bool restarting = false;
        if (frame == 1) {
            JumpToTheLab();
            return true;
        }
        if (frame == 2) {
            // Exactly the full health, which tests the boundary where health reaches 0 without
            // going below it.
            Damage(5);
            return true;
        }
        if (frame == 3) {
            lines << "state=" << PlayerValue(var_state) << "\nsprite=" << PlayerValue(var_sprite_index) << "\n";
            lines << "art at once=" << PlayerValue(var_draw_death_art) << "\n";
            // The starting point for the time limit at the end of the probe.
            deathFrame = frame;
            return true;
        }
        // The restart lands in the title, without a player; the fresh player is met in the lab.
        static bool backInTheLab = false;
        // Tested before restarting, which stays true: in the other order the probe would ask for
        // the laboratory again on every frame and never read the new player.
        if (backInTheLab) {
            if (!LabInPlay()) return true;
            lines << "hp after restart=" << PlayerValue(var_hp) << "\nstate after restart=" << PlayerValue(var_state) << "\n";
            return false;
        }
        if (restarting) {
            // The key has been down for one frame, long enough for the game to see it; it is
            // released so that it is not still held after the restart.
            WinInput_KeyUp(32, 0);
            lines << "room after restart=" << CurrentRoomIndex << "\n";
            JumpToTheLab();
            backInTheLab = true;
            return true;
        }
        // The sound may end before the animation does, so the key waits for the animation too.
        if (PlayerValue(var_draw_death_art) == "true" && PlayerValue(var_image_index) == "-1") {
            lines << "death frame=" << PlayerValue(var_image_index) << "\ndeath speed=" << PlayerValue(var_image_speed) << "\n";
            // Key code 32 is the space bar.
            WinInput_KeyDown(32, 0, false);
            restarting = true;
            return true;
        }
        // While neither the restart nor its conditions come, the run ends at frame 603 without the
        // restart's lines.
        return frame - deathFrame < 600;  // ten seconds of steps
    });
    EXPECT_EQ(values.at("state"), "dead") << "damage of exactly hp kills";
    EXPECT_EQ(values.at("sprite"), "55");
    EXPECT_EQ(values.at("art at once"), "false") << "the death sound is still playing";
    // Stops the test here with a clear message after a timeout, before the lookups below would
    // throw on the absent keys.
    ASSERT_TRUE(values.contains("hp after restart")) << "the death art or the end of the death animation never came";
    EXPECT_EQ(values.at("hp after restart"), "5");
    EXPECT_EQ(values.at("state after restart"), "alive");
    EXPECT_EQ(values.at("room after restart"), "0") << "the first room of the order, the title";
    EXPECT_EQ(values.at("death frame"), "-1") << "the animation's end leaves index -1, which draws the last frame";
    EXPECT_EQ(values.at("death speed"), "0");
}
