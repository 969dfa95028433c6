// A builder-made rollback game whose events are bytecode, which the real executable runs as the
// data file's own code. Its starter makes a two-player sync test with random input for
// the second player. Each managed player object moves by its input from rollback_get_input,
// draws a random number, and fires managed shots that share its struct and destroy themselves
// 60 units down; player 0 leaves for the second room after 300 steps of the first. At
// frame 600 player 0 prints where it stands and ends the game. The game runs at 1000 frames
// a second, so the executable's own pacing does not stretch the run.
#pragma once

#include "datafile/bytecode_assembler.h"
#include "datafile/game.h"

#include "game/playback_script.h"

#include <string>
#include <vector>

namespace rollback_script {

constexpr int32_t Starter = 0, Player = 1, Shot = 2;
constexpr int32_t LastFrame = 600;
// The line player 0 prints at the game's end, followed by its x.
constexpr const char* EndLine = "player 0 ends at x=";

// The recorded keys: right held for 100 frames and left for 20, all in the second room, and one
// shot fired by a press of space; player 0 ends at x 80.
constexpr int VkLeft = 37, VkRight = 39, VkSpace = 32;
inline const std::vector<HeldKey> RecordedKeys = {{VkRight, 320, 419}, {VkLeft, 450, 469}, {VkSpace, 350, 350}};
constexpr const char* RecordedEnd = "player 0 ends at x=80\n";

inline std::string Number(int number) { return "push.i " + std::to_string(number) + "\nconv.i.v\n"; }
inline std::string Text(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
inline std::string Drop(const char* builtin, int count)
{
    return std::string("call.i ") + builtin + " " + std::to_string(count) + "\npopz.v\n";
}
// Pushes the input member `name` of the player running the code.
inline std::string Input(const char* name) { return std::string("call.i rollback_get_input 0\npush.v stackvalue.") + name + "\n"; }
// Branches to `label` unless `pushed` (which pushes one value) equals `number`.
inline std::string UnlessEqual(const std::string& pushed, int number, const char* label)
{
    return pushed + "push.i " + std::to_string(number) + "\nset.i.v eq\nbf " + label + "\n";
}

// rollback_define_player(obj_player); rollback_create_game(2, true)
inline const std::string StarterCreate = Number(Player) + Drop("rollback_define_player", 1) +
                                         "push.i 1\nconv.i.b\nconv.b.v\n" + Number(2) + Drop("rollback_create_game", 2);

// steps = 0; box = {hits: 0}
inline const std::string PlayerCreate =
    Number(0) + "pop.v.v self.steps\n" + Number(0) + Text("hits") + "call.i @@NewObject@@ 2\npop.v.v self.box\n";

// x += right - left; steps += 1; roll = irandom(100); [clock = current_time;]
// if (space_pressed || steps % 40 == 0) instance_create_depth(x, y, 0, obj_shot, {box, owner: id});
// if (room == 0 && steps == 300 && player_id == 0) room_goto(1);
// if (rollback_current_frame >= 600 && player_id == 0) { show_debug_message(...); game_end(); }
inline std::string PlayerStep(bool readTheClock)
{
    return "push.v builtin.x\n" + Input("right") + Input("left") + "sub.v.v\nadd.v.v\npop.v.v builtin.x\n"
           "push.v self.steps\n" + Number(1) + "add.v.v\npop.v.v self.steps\n" +
           Number(100) + "call.i irandom 1\npop.v.v self.roll\n" +
           (readTheClock ? "push.v builtin.current_time\npop.v.v self.clock\n" : "") +
           Input("space_pressed") + "conv.v.b\nbt fire\n" +
           "push.v self.steps\n" + Number(40) + "mod.v.v\npush.i 0\nset.i.v eq\nbf held\n"
           "fire:\n"
           "push.v builtin.id\n" + Text("owner") + "push.v self.box\n" + Text("box") + "call.i @@NewObject@@ 4\n" +
           Number(Shot) + Number(0) + "push.v builtin.y\npush.v builtin.x\n" + Drop("instance_create_depth", 5) +
           "held:\n" +
           UnlessEqual("push.v builtin.room\n", 0, "stay") + UnlessEqual("push.v self.steps\n", 300, "stay") +
           UnlessEqual("push.v self.player_id\n", 0, "stay") + Number(1) + Drop("room_goto", 1) +
           "stay:\n"
           "push.v builtin.rollback_current_frame\npush.i " + std::to_string(LastFrame) + "\nset.i.v ge\nbf going\n" +
           UnlessEqual("push.v self.player_id\n", 0, "going") +
           Text(EndLine) + "push.v builtin.x\ncall.i string 1\nadd.v.v\n" + Drop("show_debug_message", 1) +
           Drop("game_end", 0) + "going:\n";
}

// y += 3; box.hits += 1; if (y > 60) instance_destroy();
inline const std::string ShotStep =
    "push.v builtin.y\n" + Number(3) + "add.v.v\npop.v.v builtin.y\n"
    "push.v self.box\npush.v stackvalue.hits\n" + Number(1) + "add.v.v\npush.v self.box\npop.v.v stackvalue.hits\n"
    "push.v builtin.y\npush.i 60\nset.i.v gt\nbf alive\n" + Drop("instance_destroy", 0) + "alive:\n";

// `readTheClock` makes the player keep current_time in a managed variable, which the second run of
// a frame repeats only while the clock stays in the same millisecond.
inline datafile::Game Game(bool readTheClock)
{
    datafile::Game game = datafile::MinimalGame();
    game.header.roomOrder = {0, 1};
    game.header.gameSpeed = 1000;
    auto event = [&game](int32_t type, const char* name, const std::string& text) {
        const uint32_t code = datafile::AddAssembledCode(game, name, text);
        return datafile::ObjectEvent{.type = type, .subtype = 0, .codeIndex = code};
    };
    const datafile::ObjectEvent starterCreate = event(0, "starter_create", StarterCreate);
    game.objects[Starter]->events.push_back(starterCreate);
    datafile::Object player{.name = "obj_player", .managed = true};
    player.events.push_back(event(0, "player_create", PlayerCreate));
    player.events.push_back(event(3, "player_step", PlayerStep(readTheClock)));
    datafile::Object shot{.name = "obj_shot", .managed = true};
    shot.events.push_back(event(3, "shot_step", ShotStep));
    game.objects.push_back(player);
    game.objects.push_back(shot);
    datafile::Room second{.name = "rm_two"};
    second.layers.push_back(datafile::Layer{.name = "Instances", .id = 2, .content = datafile::LayerInstances{}});
    game.rooms.push_back(second);
    return game;
}

}  // namespace rollback_script
