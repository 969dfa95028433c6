// Rollback sessions through the whole runner, headless, on the fake frame clock: a builder-made
// game whose starter makes a two-player sync test with random input for the second player. Each
// player object moves by its input, draws random numbers, fires managed shots that share its
// struct and destroy themselves, and player 0 changes rooms after 300 frames. Every frame is
// simulated twice and compared; a player that keeps the clock in a managed variable fails the
// check with the state reports and exit code 1. Events run test functions by code index.
#include "shell/frame/fake_frame_clock.h"
#include "shell/objects/object_test_support.h"

#include "core/builtins/builtin_function_table.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/struct_value.h"
#include "core/runtime/message_pump.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "gfx/textures/bitmap32.h"
#include "platform/system/clock.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "shell/rollback/rollback_session.h"
#include "shell/startup/probe_file.h"
#include "shell/startup/runner_child_test.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include "counted_text.h"
#include "data_file_image.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t Starter = 0, Player = 1, Shot = 2;
constexpr int32_t StarterCreate = 0, PlayerStep = 1, ShotStep = 2, PlayerCreate = 3, StarterRollbackStart = 4;

RValue CallOn(CInstance* self, const char* name, std::vector<RValue> values)
{
    int32_t index = -1;
    RValue result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    if (!Function_Find(name, &index)) return result;
    std::vector<RValue*> pointers;
    for (RValue& value : values) pointers.push_back(&value);
    CallBuiltinByIndex(self, self, &result, int32_t(values.size()), index, pointers.data());
    return result;
}

double NumberMember(CInstance* self, const char* name)
{
    RValue* member = self->FindMemberByName(name);
    return member != nullptr && RValueKind(member) != ValueKind_Unset ? RValueToReal(member) : 0;
}

// Stores as script code does, with the instance as the collector's barrier owner: a shot made
// while a collection marks holds the struct it is given, and nothing else may show it to the collector.
void SetMemberOf(CInstance* self, const char* name, const RValue& value)
{
    GcOwnerScope owner(self);
    RValue* cell = self->MemberByName(name);
    RValueSet(cell, &value);
}

int32_t RollbackFramesRun = 0;
int32_t RollbackFramesToRun = 0;
bool ReadTheClock = false;
int32_t Players = 2;

std::string TextMember(CInstance* self, const char* name)
{
    RValue* member = self->FindMemberByName(name);
    return member != nullptr && RValueKind(member) == ValueKind_String ? RValueStringText(member) : "-";
}

// The avatar sprite's size, its centre pixel and its corner's alpha, read back from its frame.
std::string Avatar(CInstance* self)
{
    const CSprite* sprite = Sprite_GetByIndex(int32_t(NumberMember(self, "player_avatar_sprite")));
    if (sprite == nullptr || sprite->bitmapCount != 1) return "no avatar";
    int32_t bytes = 0;
    const uint32_t* pixels = sprite->bitmaps[0]->GetPixelData(&bytes);
    const int32_t width = sprite->bitmaps[0]->GetWidth();
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d %08x %02x", sprite->width, sprite->height, pixels[32 * width + 32],
                  pixels[0] >> 24);
    return text;
}

// Each player object's members as its create event sees them.
void ProbePlayer(CInstance* self, CInstance*)
{
    Probe("player " + std::to_string(int(NumberMember(self, "player_id"))) + " " +
          std::to_string(int(NumberMember(self, "player_local"))) + " " + TextMember(self, "player_name") + " " +
          TextMember(self, "player_type") + " " + Avatar(self));
}

// The rollback start event: its id and parameter.
void ProbeStart(CInstance*, CInstance*)
{
    RValue* first = Struct_FindMember(&Rollback.eventParam, "first_start");
    RValue* players = Struct_FindMember(&Rollback.eventParam, "num_players");
    Probe("start " + std::to_string(Rollback.eventId) + " " + std::to_string(first != nullptr ? int(RValueToReal(first)) : -1) +
          " " + std::to_string(players != nullptr ? int(RValueToReal(players)) : -1));
}

void CountedRollbackFrame()
{
    if (RollbackFramesRun == 0) {
        FakeFrameClock::Install();
        FrameDriver_ResetClock();
    }
    MainLoopPass();
    if (++RollbackFramesRun < RollbackFramesToRun) return;
    PostQuitToMainWindow();
    PumpMessages();
}

void StartSession(CInstance* self, CInstance*)
{
    // The collector marks only a little each frame, so that the loads of the sync test and the
    // shots made between them fall inside its collections.
    GcSetTargetFrameTime(0);
    CallOn(self, "draw_set_colour", {RValue_Real(0x0000FF)});  // the avatars' circles are drawn red
    CallOn(self, "rollback_define_player", {RValue_Real(Player)});
    CallOn(self, "rollback_create_game", {RValue_Real(Players), RValue{.real = 1, .flags = 0, .kind = ValueKind_Bool}});
}

void MovePlayer(CInstance* self, CInstance*)
{
    RValue input = CallOn(self, "rollback_get_input", {});
    const double right = RValueToReal(Struct_FindMember(&input, "right"));
    const double left = RValueToReal(Struct_FindMember(&input, "left"));
    const double fire = RValueToReal(Struct_FindMember(&input, "space_pressed"));
    RValueFree(&input);
    self->x += float(right - left);
    const double steps = NumberMember(self, "steps") + 1;
    SetMemberOf(self, "steps", RValue_Real(steps));
    RValue roll = CallOn(self, "irandom", {RValue_Real(100)});
    SetMemberOf(self, "roll", roll);
    if (steps == 1) {
        RValue box{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Struct_Create(&box);
        SetMemberOf(self, "box", box);
        RValueFree(&box);
    }
    if (ReadTheClock) SetMemberOf(self, "clock", RValue_Real(double(MicrosecondClock())));
    if (fire != 0 || int64_t(steps) % 40 == 0) {
        RValue shot = CallOn(self, "instance_create_depth", {RValue_Real(self->x), RValue_Real(self->y), RValue_Real(0),
                                                         RValue_Real(Shot)});
        CInstance* made = Instance_FindById(int32_t(shot.i64));
        if (made != nullptr) {
            SetMemberOf(made, "box", *self->FindMemberByName("box"));
            SetMemberOf(made, "owner", RValue_InstanceRef(self->id));
        }
    }
    if (steps == 300 && NumberMember(self, "player_id") == 0) CallOn(self, "room_goto", {RValue_Real(1)});
}

void MoveShot(CInstance* self, CInstance*)
{
    self->y += 3;
    RValue* box = self->FindMemberByName("box");
    if (box != nullptr && RValueKind(box) == ValueKind_Object) {
        const RValue* hits = Struct_FindMember(box, "hits");
        Struct_AddReal(box, "hits", (hits != nullptr ? RValueToReal(hits) : 0) + 1);
    }
    if (self->y > 60) CallOn(self, "instance_destroy", {});
}

Game RollbackGame()
{
    Game game = MinimalGame();
    game.header.roomOrder = {0, 1};
    game.objects[0]->events.push_back(ObjectEvent{0, 0, StarterCreate});
    game.objects[0]->events.push_back(ObjectEvent{7, 77, StarterRollbackStart});
    game.objects.push_back(Object{.name = "obj_player", .managed = true,
                                  .events = {ObjectEvent{0, 0, PlayerCreate}, ObjectEvent{3, 0, PlayerStep}}});
    game.objects.push_back(Object{.name = "obj_shot", .managed = true, .events = {ObjectEvent{3, 0, ShotStep}}});
    datafile::Room second{.name = "rm_two"};
    second.layers.push_back(datafile::Layer{.name = "Instances", .id = 2, .content = datafile::LayerInstances{}});
    game.rooms.push_back(second);
    return game;
}

class RollbackRun : public RunnerChildTest {
protected:
    RollbackRun() : RunnerChildTest("ZOROVE_ROLLBACK_RUN_TEST_FOLDER") {}

    std::string Run(int32_t frames, bool readTheClock, int exitCode, int32_t players = 2)
    {
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(RollbackGame()));
        RollbackFramesToRun = frames;
        ReadTheClock = readTheClock;
        Players = players;
        ProbeFile() = folder / "probe.txt";
        std::filesystem::remove(ProbeFile());
        EXPECT_EXIT(RunChild(), testing::ExitedWithCode(exitCode), "");
        return Read("debug.txt") + Read("output.txt");
    }

private:
    [[noreturn]] void RunChild() const
    {
        std::srand(1);
        Handlers[StarterCreate] = StartSession;
        Handlers[PlayerStep] = MovePlayer;
        Handlers[ShotStep] = MoveShot;
        Handlers[PlayerCreate] = ProbePlayer;
        Handlers[StarterRollbackStart] = ProbeStart;
        GameLink_SetFill(FillHandlerLink);
        RunnerPhases phases = StartupPhases;
        phases.runFrame = CountedRollbackFrame;
        RunRunner({"-game", (folder / "game.win").string()}, phases);
    }
};

TEST_F(RollbackRun, ASyncTestOfSixHundredFramesFindsNoDifference)
{
    const std::string output = Run(600, false, 0);
    EXPECT_EQ(CountOf(output, "Starting in local synctest mode, all events will fire twice."), 1u) << output;
    EXPECT_EQ(output.find("does not match"), std::string::npos) << output;
    EXPECT_EQ(CountOf(output, "Creating 2 player objects in room."), 3u)
        << "at the start, and at the room changes of frames 299 and 599: " << output;
    EXPECT_NE(output.find("Success sync_on_frame"), std::string::npos) << output;
}

std::vector<std::string> FileLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Three players in a sync test: one object each, the first the local one, the others guests, each
// with an avatar of its own, a 64 x 64 circle in the draw colour; the start event fires once
// before them, with the session's figures.
TEST_F(RollbackRun, EachPlayerGetsAnObjectThatKnowsItsPlayer)
{
    Run(5, false, 0, 3);
    const std::vector<std::string> expected = {"start 0 1 3", "player 0 1 player 0 User 64x64 ff0000ff 00",
                                               "player 1 0 player 1 Guest 64x64 ff0000ff 00",
                                               "player 2 0 player 2 Guest 64x64 ff0000ff 00"};
    EXPECT_EQ(FileLines(folder / "probe.txt"), expected);
}

TEST_F(RollbackRun, AManagedVariableThatReadsTheClockFailsTheSyncTest)
{
    const std::string output = Run(600, true, 1);
    EXPECT_NE(output.find("============= Diff ============="), std::string::npos) << output;
    EXPECT_NE(output.find("diff in varMap.clock"), std::string::npos) << output;
    EXPECT_NE(output.find("** state summary **"), std::string::npos) << output;
    EXPECT_NE(output.find("Checksum for frame 2 does not match saved"), std::string::npos) << output;
    EXPECT_NE(output.find("Rollback sync test failed at frame 2"), std::string::npos) << output;
}

}  // namespace
