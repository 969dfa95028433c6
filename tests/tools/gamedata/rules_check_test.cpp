// The game's rules: the real sources keep them all, and each broken variant is refused with its
// message.
#include "gamedata/code_list.h"
#include "gamedata/game_sources.h"
#include "gamedata/rules_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

// Breaks a copy of the real game's sources in one way per case and looks for one exact message
// among the faults that gamedata::CheckGameRules returns. RealSources hands each test its copy,
// the helpers below find the room, instance, wall or sign to change, and a case's edit goes
// through the returned reference straight into that copy before the check runs. The unbroken
// sources must give no fault at all, which is what ties a fault to its edit. The cases quote ids,
// slots and coordinates of the real rooms, so moving something there can mean updating an edit or
// its message here.
gamedata::GameSources RealSources()
{
    // The static is filled at the first call in the process and later calls only copy it, so the
    // assets are not read again for each case. Returning a reference instead would let one case's
    // edit show up in the next.
    static const gamedata::GameSources sources = gamedata::ReadGameSources(ZOROVE_ASSETS);
    return sources;
}

// Skips the empty slots of the room list and returns a reference into `sources`, so writing to it
// changes what the checker sees. An unknown name throws, which fails the case with the name in the
// message instead of leaving the sources unbroken.
datafile::Room& RoomNamed(gamedata::GameSources& sources, const std::string& name)
{
    for (std::optional<gamedata::RoomSource>& room : sources.rooms) {
        if (room && room->room.name == name) return room->room;
    }
    throw std::logic_error("no room " + name);
}

// Returns the first instance of the object in the room's list order. The caller has to name an
// object that exists and has an instance in that room, since neither lookup is checked. The
// reference points into `room.instances`, so adding or erasing instances may invalidate it.
datafile::RoomInstance& InstanceOf(gamedata::GameSources& sources, datafile::Room& room, const std::string& object)
{
    const int32_t index = *gamedata::FindObject(sources, object);
    return *std::find_if(room.instances.begin(), room.instances.end(),
                         [&](const auto& i) { return i.object == index; });
}

// Appends to the end of the list, so the order that other rules depend on, such as the player
// coming first, stays as it was. The id is the same at every call, so a case places one object at
// most. In PineConeNearTheArrival the enemy at (1200, 600) is 100 and 80 pixels from the arrival
// at (1300, 680), about 128 pixels in a straight line and so within the 200.
void Place(gamedata::GameSources& sources, const std::string& room, const std::string& object, int32_t x, int32_t y)
{
    RoomNamed(sources, room)
        .instances.push_back({.x = x, .y = y, .object = *gamedata::FindObject(sources, object), .id = 109999});
}

// Matches the object and the exact position, so a wall has to stand at precisely that point.
// Callers pass the position before their edit: MazeWallOffTheGrid asks for (1040, 288), adds 4 to
// x and expects the message to say (1044, 288).
datafile::RoomInstance& MazeWallAt(gamedata::GameSources& sources, int32_t x, int32_t y)
{
    const int32_t wall = *gamedata::FindObject(sources, "obj_maze_wall");
    auto& instances = RoomNamed(sources, "rm_lab").instances;
    return *std::find_if(instances.begin(), instances.end(), [&](const auto& i) { return i.object == wall && i.x == x && i.y == y; });
}

// Takes the first sprite of the first layer in rm_escape that holds assets and has any sprites.
// Layers with other content, without a sprite list or with an empty one are passed over, and
// finding none throws.
datafile::LayerSprite& EscapeSign(gamedata::GameSources& sources)
{
    for (datafile::Layer& layer : RoomNamed(sources, "rm_escape").layers) {
        if (auto* assets = std::get_if<datafile::LayerAssets>(&layer.content); assets && assets->sprites && !assets->sprites->empty())
            return assets->sprites->front();
    }
    throw std::logic_error("no sign in rm_escape");
}

// Sets the position the key is placed at, for the cases about the robot's shortest program. Each
// target spoils one property of the route: (1064, 344) is reached in 2 instructions, (1064, 376)
// without a left turn and (1128, 344) without a right turn.
void MoveKey(gamedata::GameSources& sources, int32_t x, int32_t y)
{
    auto& key = InstanceOf(sources, RoomNamed(sources, "rm_lab"), "obj_maze_key");
    key.x = x;
    key.y = y;
}

struct BrokenRule {
    // Becomes the last part of the test's name, so it has to be unique among the cases and made of
    // letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::function<void(gamedata::GameSources&)> breakRule;
    // Compared as a whole string, not searched for as a part, so quotes, ids and coordinates must
    // match the checker's wording exactly.
    std::string fault;
};

class GameRules : public testing::TestWithParam<BrokenRule> {};

}  // namespace

TEST(GameRulesOfTheRealGame, AreAllKept)
{
    // Comparing with an empty list, rather than asking whether the result is empty, makes a
    // failure print the faults themselves.
    EXPECT_EQ(gamedata::CheckGameRules(RealSources()), std::vector<std::string>{});
}

TEST_P(GameRules, ABrokenRuleIsReported)
{
    gamedata::GameSources sources = RealSources();
    GetParam().breakRule(sources);
    const std::vector<std::string> faults = gamedata::CheckGameRules(sources);
    // Looks for the expected message anywhere in the list, because one edit can break several
    // rules. RoomCodeOfAnotherRoom and CodeRunTwice make the same edit and each expect a different
    // message from it.
    EXPECT_NE(std::find(faults.begin(), faults.end(), GetParam().fault), faults.end())
        << "expected \"" << GetParam().fault << "\" among " << testing::PrintToString(faults);
}

// The fault may appear in another room than the edit: moving rm_lab's exit to x 8 is reported as
// rm_outside's arrival at (8, 680). Where a case calls reset(), the slot becomes empty but stays
// in the list, so the numbers of later sprites, sounds or sequences do not shift. An index of -1
// leaves a code, sprite or followed object unset.
INSTANTIATE_TEST_SUITE_P(
    Rules, GameRules,
    testing::Values(
        BrokenRule{"PortraitWithFrames",
                   [](auto& s) {
                       // The frames lie in a list of their own under the same index as the sprite,
                       // so both are set. The name is given because the message quotes it.
                       s.sprites[9] = gamedata::SpriteSource{.name = "spr_portrait"};
                       s.spriteFrames[9].resize(2);
                   },
                   "sprite 9 (spr_portrait) has 2 frames, not one"},
        BrokenRule{"NoShader", [](auto& s) { s.shaders.clear(); }, "shader 0, the hit flash, is missing"},
        BrokenRule{"FlashWithoutTimer",
                   [](auto& s) {
                       // Changes the type and keeps the name, so a check that looked only for
                       // `utimer` would miss it. The 12 is the length of "float utimer"; if the
                       // shader no longer contains that text, replace throws and the case fails.
                       std::string& text = s.shaders[0].pixel->text;
                       text.replace(text.find("float utimer"), 12, "vec2 utimer");
                   },
                   "shader 0 (sh_hit_flash) has no float uniform utimer"},
        BrokenRule{"RoomCodeOfAnotherRoom",
                   [](auto& s) { RoomNamed(s, "rm_outside").creationCode = RoomNamed(s, "rm_lab").creationCode; },
                   "rm_outside: its creation code is vsl_Room_rm_lab_Create"},
        BrokenRule{"CodeRunTwice",
                   [](auto& s) { RoomNamed(s, "rm_outside").creationCode = RoomNamed(s, "rm_lab").creationCode; },
                   "vsl_Room_rm_lab_Create is run by 2 places, not one"},
        BrokenRule{"CodeRunNowhere", [](auto& s) { RoomNamed(s, "rm_title").creationCode = -1; },
                   "vsl_Room_rm_title_Create is run by 0 places, not one"},
        BrokenRule{
            "InstanceCodesOutOfOrder",
            [](auto& s) {
                // Only the codes trade places, not the instances. The earlier of the two then runs
                // the code numbered 1 where 0 belongs, which shows that the numbers must follow
                // the list order.
                auto& lab = RoomNamed(s, "rm_lab");
                std::swap(lab.instances[2].preCreateCode, lab.instances[3].preCreateCode);
            },
            "rm_lab: instance 100015 runs vsl_RoomCC_rm_lab_1_PreCreate where vsl_RoomCC_rm_lab_0_PreCreate belongs"},
        BrokenRule{"PlayerNotFirst",
                   [](auto& s) {
                       // Both instances keep their positions and ids; only their places in the
                       // list change, and that is all this rule looks at.
                       auto& lab = RoomNamed(s, "rm_lab");
                       std::swap(lab.instances[0], lab.instances[1]);
                   },
                   "rm_lab: the player is not its first instance"},
        BrokenRule{"SwitchBeforePuzzle",
                   [](auto& s) {
                       // Moves the second instance, obj_puzzle_1, to the end and shifts the later
                       // ones up by one. Starting at begin() + 1 leaves the player first, so that
                       // rule stays unbroken.
                       auto& lab = RoomNamed(s, "rm_lab");
                       std::rotate(lab.instances.begin() + 1, lab.instances.begin() + 2, lab.instances.end());
                   },
                   "rm_lab: switch 100021 comes before obj_puzzle_1"},
        BrokenRule{"LightWithAnotherId",
                   [](auto& s) { InstanceOf(s, RoomNamed(s, "rm_lab"), "obj_binary_light").id = 100099; },
                   "rm_lab: the lights do not carry the ids 100013 to 100020"},
        BrokenRule{"NoInstancesLayer",
                   [](auto& s) {
                       // Renaming leaves the layer's depth and content in place, so only a lookup
                       // by name can fail.
                       for (datafile::Layer& layer : RoomNamed(s, "rm_outside").layers) {
                           if (layer.name == "instances") layer.name = "objects";
                       }
                   },
                   "rm_outside: no \"instances\" layer"},
        BrokenRule{"ViewWithoutCamera", [](auto& s) { RoomNamed(s, "rm_escape").views[0].followObject = -1; },
                   "rm_escape: not one visible view following an object"},
        BrokenRule{"SecondShroud", [](auto& s) { Place(s, "rm_outside", "obj_shroud", 0, 0); },
                   "rm_outside: not one obj_shroud"},
        BrokenRule{"NoDialogue",
                   [](auto& s) {
                       // Turns the dialogue instance into another object instead of erasing it, so
                       // the rest of the list keeps its order.
                       auto& room = RoomNamed(s, "rm_escape");
                       InstanceOf(s, room, "obj_dialog_system").object = *gamedata::FindObject(s, "obj_pause");
                   },
                   "rm_escape: not one obj_dialog_system"},
        BrokenRule{"SecondPause", [](auto& s) { Place(s, "rm_outside", "obj_pause", 0, 0); }, "rm_outside: not one obj_pause"},
        BrokenRule{"SecondEmergencyLight", [](auto& s) { Place(s, "rm_lab", "obj_emergency_light", 100, 100); },
                   "rm_lab: not one emergency light, named \"primary\""},
        BrokenRule{"LightWithoutItsName",
                   [](auto& s) { InstanceOf(s, RoomNamed(s, "rm_lab"), "obj_emergency_light").preCreateCode = -1; },
                   "rm_lab: not one emergency light, named \"primary\""},
        BrokenRule{"LightOnThePlayLayer",
                   [](auto& s) {
                       for (datafile::Layer& layer : RoomNamed(s, "rm_lab").layers) {
                           if (layer.name == "Lights") layer.depth = 0;
                       }
                   },
                   "rm_lab: the emergency light is not alone on a layer above the play layer and the props"},
        BrokenRule{"OpenDoorKeepsItsPosts",
                   [](auto& s) {
                       // Makes the leftmost pixel column of the last frame opaque from top to
                       // bottom, which closes the way through the open door. The walk therefore
                       // depends on the alpha of the door's pixels in its last frame, not just on
                       // the door's state.
                       gamedata::Image& open = s.spriteFrames[*gamedata::FindSprite(s, "spr_door_open")].back();
                       for (int32_t y = 0; y < open.height; ++y) open.Pixel(0, y)[3] = 255;
                   },
                   "rm_lab: with door 1 open the walk does not reach the computer room's controls"},
        BrokenRule{"ClosedDoorLetsThrough",
                   [](auto& s) {
                       // The opposite of the case above: rows 8 to 23 of the last frame become
                       // transparent across the full width, a gap 16 pixels high that the walk can
                       // pass while the door counts as closed.
                       gamedata::Image& closed = s.spriteFrames[*gamedata::FindSprite(s, "spr_door_closed")].back();
                       for (int32_t y = 8; y < 24; ++y) {
                           for (int32_t x = 0; x < closed.width; ++x) closed.Pixel(x, y)[3] = 0;
                       }
                   },
                   "rm_lab: with both doors closed the walk reaches the computer room's controls"},
        BrokenRule{"PadWithoutMask", [](auto& s) { s.objects[*gamedata::FindObject(s, "obj_lights_on")]->object.sprite = -1; },
                   "rm_lab: a pad has no mask"},
        BrokenRule{"SecondPadBeforeTheDoor",
                   [](auto& s) {
                       // The pad is picked by the creation code it runs, which tells it from the
                       // room's other pad. Only x changes; at 880 the pad can be reached without
                       // going through door 1.
                       for (auto& pad : RoomNamed(s, "rm_lab").instances) {
                           if (pad.creationCode == int32_t(*gamedata::CodeIndex("vsl_RoomCC_rm_lab_20_Create"))) pad.x = 880;
                       }
                   },
                   "rm_lab: the \"puzzle2\" pad is not reached through door 1 alone"},
        BrokenRule{"FirstPadBehindTheDoor",
                   [](auto& s) {
                       // The other pad goes the opposite way: at x 1000 it no longer lies on the
                       // walk that leads up to door 1.
                       for (auto& pad : RoomNamed(s, "rm_lab").instances) {
                           if (pad.creationCode == int32_t(*gamedata::CodeIndex("vsl_RoomCC_rm_lab_21_Create"))) pad.x = 1000;
                       }
                   },
                   "rm_lab: the \"puzzle1\" pad is not on the walk to door 1"},
        BrokenRule{"NoCutscenesLayer", [](auto& s) { RoomNamed(s, "rm_intro_2").layers[0].name = "Scenes"; },
                   "rm_intro_2: no \"Cutscenes\" layer"},
        BrokenRule{"OpeningOutOfOrder", [](auto& s) { std::swap(s.header.roomOrder[1], s.header.roomOrder[2]); },
                   "the order does not start with rooms 0, 1, 2 and 3"},
        BrokenRule{"CutsceneAwayFromItsStart", [](auto& s) { InstanceOf(s, RoomNamed(s, "rm_intro_1"), "obj_cutscene1").x = 600; },
                   "rm_intro_1: not one obj_cutscene1 at 664,372"},
        BrokenRule{"SecondCutscene", [](auto& s) { Place(s, "rm_title", "obj_cutscene1", 100, 100); },
                   "rm_title: not one obj_cutscene1 at 512,384"},
        BrokenRule{"OpeningSequenceMissing", [](auto& s) { s.sequences[4].reset(); }, "rm_intro_2: sequence 4 does not exist"},
        BrokenRule{"OpeningSequenceLoops", [](auto& s) { s.sequences[2]->loopMode = 1; }, "sequence 2 does not play once"},
        BrokenRule{"OpeningSequenceWithoutLength", [](auto& s) { s.sequences[0]->length = 0; }, "sequence 0 has no length"},
        BrokenRule{"SequenceShowsAMissingSprite", [](auto& s) { s.sequences[1]->tracks[0].keyframes[0].channels[0] = 999; },
                   "seq_intro_lab_night: track spr_hint_space shows sprite 999, which is missing"},
        BrokenRule{"CutsceneOutside", [](auto& s) { Place(s, "rm_outside", "obj_cutscene1", 600, 300); },
                   "rm_outside: obj_cutscene1 lies past rm_lab"},
        BrokenRule{"InvisibleDrawer", [](auto& s) { s.objects[27]->object.visible = false; },
                   "obj_door: draws but is invisible"},
        BrokenRule{"ShallowTiles",
                   [](auto& s) {
                       // Exactly 400 is the boundary value: layers have to be deeper than 400, so
                       // 400 itself must already be refused.
                       RoomNamed(s, "rm_lab")
                           .layers.push_back({.name = "floor", .depth = 400, .content = datafile::LayerTilemap{}});
                   },
                   "rm_lab: layer floor is not deeper than 400"},
        BrokenRule{"SignBeyondTheRoom", [](auto& s) { EscapeSign(s).x = 1300; },
                   "rm_escape: spr_escape_sign at (1300, 320) on layer Signs reaches beyond the room"},
        BrokenRule{"ExitInTheLastRoom", [](auto& s) { Place(s, "rm_escape", "obj_next_room", 600, 300); },
                   "rm_escape: the last room of the order has an exit"},
        BrokenRule{"ArrivalInAWall", [](auto& s) { InstanceOf(s, RoomNamed(s, "rm_lab"), "obj_next_room").x = 8; },
                   "rm_outside: the arrival at (8, 680) is not open floor"},
        BrokenRule{"OpenRoom",
                   [](auto& s) {
                       // Erases every instance at x 1376, the wall between the arrival at (1300,
                       // 384) and the room's edge on that side.
                       auto& room = RoomNamed(s, "rm_escape");
                       room.instances.erase(std::remove_if(room.instances.begin(), room.instances.end(),
                                                           [](const auto& i) { return i.x == 1376; }),
                                            room.instances.end());
                   },
                   "rm_escape: the walk from (1300, 384) reaches the room's edge"},
        BrokenRule{"WallBallsFlyOver",
                   [](auto& s) {
                       // Keeps the wall that OpenRoom removes but makes it of another object, so
                       // the expected fault is about balls leaving the room and not about the
                       // walk.
                       for (auto& i : RoomNamed(s, "rm_escape").instances) {
                           if (i.x == 1376) i.object = *gamedata::FindObject(s, "obj_collider_low");
                       }
                   },
                   "rm_escape: balls fly out of the room from the arrival at (1300, 384)"},
        BrokenRule{"WallAShotTunnelsThrough",
                   [](auto& s) {
                       // Moves the wall piece from the corner down to y 32 and sets its vertical
                       // scale to 1. That leaves only a thin barrier close to the player at (40,
                       // 42), and a shot fired upwards ends up on its far side.
                       for (auto& i : RoomNamed(s, "rm_escape").instances) {
                           if (i.x == 0 && i.y == 0) {
                               i.y = 32;
                               i.yscale = 1;
                           }
                       }
                   },
                   "rm_escape: a shot fired walking up from (40, 42) lands outside the room"},
        BrokenRule{"PineConeOutsideThePlanningArea", [](auto& s) { Place(s, "rm_outside", "obj_ppine", 40, 300); },
                   "rm_outside: the pine-cone enemy at (40, 300) lies outside the planning area"},
        BrokenRule{"PineConeInAWall", [](auto& s) { Place(s, "rm_outside", "obj_ppine", 100, 60); },
                   "rm_outside: the pine-cone enemy at (100, 60) is not on open floor the player reaches"},
        BrokenRule{"PineConeNearTheArrival", [](auto& s) { Place(s, "rm_outside", "obj_ppine", 1200, 600); },
                   "rm_outside: the pine-cone enemy at (1200, 600) lies within 200 pixels of the arrival at (1300, 680)"},
        BrokenRule{"ExitOnTheArrival", [](auto& s) { Place(s, "rm_outside", "obj_next_room", 1296, 676); },
                   "rm_outside: the exit at (1296, 676) lies on the arrival at (1300, 680)"},
        BrokenRule{"ExitInAWall", [](auto& s) { InstanceOf(s, RoomNamed(s, "rm_outside"), "obj_next_room").x = 8; },
                   "rm_outside: the exit at (8, 384) is not open floor the player reaches"},
        BrokenRule{"ExitOutOfReach",
                   [](auto& s) {
                       auto& room = RoomNamed(s, "rm_lab");
                       // The reference is read only to work out the new instance, before push_back
                       // can move the list's storage. With the exit at (1300, 680) the block goes
                       // to (1268, 648) and is scaled to cover the exit, which itself stays where
                       // the message says.
                       const auto& exit = InstanceOf(s, room, "obj_next_room");
                       room.instances.push_back({.x = exit.x - 32, .y = exit.y - 32, .object = 28, .id = 109998,
                                                 .xscale = 4, .yscale = 4});
                   },
                   "rm_lab: the exit at (1300, 680) is not open floor the player reaches"},
        BrokenRule{"ControlInAWall",
                   [](auto& s) {
                       // The control moves to the room's corner, inside the wall, and the message
                       // quotes this new position.
                       auto& control = InstanceOf(s, RoomNamed(s, "rm_lab"), "obj_not_switch");
                       control.x = 0;
                       control.y = 0;
                   },
                   "rm_lab: the player cannot touch obj_not_switch at (0, 0)"},
        BrokenRule{"ControlOutOfReach",
                   [](auto& s) {
                       auto& room = RoomNamed(s, "rm_lab");
                       // Same method as ExitOutOfReach with a larger block: obj_run stays at
                       // (1160, 176) and the block starts 48 pixels up and left of it, at (1112,
                       // 128).
                       const auto& run = InstanceOf(s, room, "obj_run");
                       room.instances.push_back({.x = run.x - 48, .y = run.y - 48, .object = 28, .id = 109997,
                                                 .xscale = 7, .yscale = 7});
                   },
                   "rm_lab: the player cannot touch obj_run at (1160, 176)"},
        BrokenRule{"TwoControlsInOnePlace",
                   [](auto& s) {
                       auto& room = RoomNamed(s, "rm_lab");
                       auto& stop = InstanceOf(s, room, "obj_button_stop");
                       // The left button is at x 992, so the stop button lands at 1012 in the same
                       // row. At 20 pixels apart the player can touch both from one place.
                       stop.x = InstanceOf(s, room, "obj_button_left").x + 20;
                   },
                   "rm_lab: one place touches both obj_button_left at (992, 176) and obj_button_stop at (1012, 176)"},
        BrokenRule{"ComputerOutsideTheLab", [](auto& s) { Place(s, "rm_outside", "obj_robot", 200, 200); },
                   "rm_outside: obj_robot lies outside rm_lab, the only room with the state table"},
        BrokenRule{"TwoTapes", [](auto& s) { Place(s, "rm_lab", "obj_program_tape", 976, 120); }, "rm_lab: not one obj_program_tape"},
        BrokenRule{"SwitchWithoutItsNumber",
                   [](auto& s) {
                       for (auto& i : RoomNamed(s, "rm_lab").instances)
                           if (i.preCreateCode >= 0 && gamedata::CodeNames()[i.preCreateCode] == "vsl_RoomCC_rm_lab_12_PreCreate") i.preCreateCode = -1;
                   },
                   "rm_lab: not one switch 1"},
        BrokenRule{"TapeCellOffItsCorner", [](auto& s) { s.sprites[81]->originX = 8; },
                   "sprite 81 (spr_tape_zero) is not a 16 x 16 cell with its origin at (0, 0)"},
        BrokenRule{"MazeWallOffTheGrid", [](auto& s) { MazeWallAt(s, 1040, 288).x += 4; },
                   "rm_lab: the maze wall at (1044, 288) is off the robot's grid"},
        BrokenRule{"KeyAcrossTwoCells", [](auto& s) { InstanceOf(s, RoomNamed(s, "rm_lab"), "obj_maze_key").x += 8; },
                   "rm_lab: the key chip's box is not inside one robot cell"},
        BrokenRule{"KeyWalledIn", [](auto& s) { Place(s, "rm_lab", "obj_maze_wall", 1104, 352); },
                   "rm_lab: the robot cannot reach the key"},
        BrokenRule{"ProgramTooShort", [](auto& s) { MoveKey(s, 1064, 344); },
                   "rm_lab: the shortest program to the key has 2 instructions, not 6 to 11"},
        BrokenRule{"NoLeftTurnNeeded", [](auto& s) { MoveKey(s, 1064, 376); },
                   "rm_lab: the shortest program to the key needs no left turn"},
        BrokenRule{"NoRightTurnNeeded", [](auto& s) { MoveKey(s, 1128, 344); },
                   "rm_lab: the shortest program to the key needs no right turn"},
        BrokenRule{"RobotOffItsCentre", [](auto& s) { s.sprites[15]->originX = 4; },
                   "rm_lab: the robot's box reaches out of its cell after a quarter turn"},
        BrokenRule{"MazeOpenAtTheTop",
                   [](auto& s) {
                       auto& instances = RoomNamed(s, "rm_lab").instances;
                       // MazeWallAt searches the same list, so subtracting the list's start from
                       // the wall's address gives the index to erase. Removing the piece at (1056,
                       // 288) opens the maze's top side.
                       const datafile::RoomInstance* wall = &MazeWallAt(s, 1056, 288);
                       instances.erase(instances.begin() + (wall - instances.data()));
                   },
                   "rm_lab: the robot can leave its maze"},
        BrokenRule{"SpriteTheCodeNames", [](auto& s) { s.sprites[87].reset(); },
                   "sprite 87, which the code names, is missing"},
        BrokenRule{"EffectTheCodeNames", [](auto& s) { s.sounds[25].reset(); },
                   "sound 25, which the code names, is missing"},
        BrokenRule{"MusicTheCodeNames", [](auto& s) { s.music[14].reset(); },
                   "sound 14, which the code names, is missing"},
        BrokenRule{"NoDialogueFont", [](auto& s) { s.fonts[0].reset(); }, "font 0, the dialogue's, is missing"}),
    [](const testing::TestParamInfo<BrokenRule>& info) { return info.param.name; });
