// Exits, the lab's music and the depth-sorted props: the player on an exit goes on to the next
// room; with both lab tracks playing the last one heard is 5; a prop
// stands in front of the player from its foot line down and behind it above.
#include "game/lab_probes.h"

#include "core/builtins/builtin_function_table.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t Exit = 36;
constexpr int32_t Music = 32;
constexpr int32_t Server = 35;
constexpr int32_t Mascot = 25;
constexpr int32_t ToolChest = 38;

// Reads the room variable through the player's instance, so a player has to exist in whichever
// room is current, the one after the exit included.
double RoomNumber()
{
    RValue room{};
    RoomVar(FindInstance(ObjectIndex_Player), var_room, &room);
    return RValueToReal(&room);
}

// Calls the built-in audio_play_sound by its looked-up index. Built-ins take an array of pointers
// to their arguments, so the values and the pointers are kept in two arrays of equal length, and
// the count passed must match them.
void Play(int32_t sound)
{
    // In order: the sound, its priority, and whether it loops.
    RValue arguments[] = {RValue_Real(sound), RValue_Real(1), Bool(false)};
    RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2]};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 3, Builtin_FindIndex("audio_play_sound"), pointers);
}

}  // namespace

TEST_F(GameRun, ThePlayerOnTheExitGoesOnToTheNextRoom)
{
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream& lines) {
                                        // The comparison is streamed as 1 or 0, so the test needs
                                        // the room names but not their numbers.
                                        lines << "lab=" << (RoomNumber() == Room_FindByName("rm_lab")) << "\n";
                                        // The player is placed on the exit after the lab has been
                                        // noted, and three frames are left for the change of room.
                                        StandAt(FindInstance(Exit));
                                    }),
                                    WaitFrames(3), Do([](std::ostream& lines) {
                                        lines << "next=" << (RoomNumber() == Room_FindByName("rm_outside")) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("lab"), "1") << Output();
    EXPECT_EQ(values.at("next"), "1");
}

// Both tracks playing at once (something else started one): the track heard last is 5.
TEST_F(GameRun, WithBothLabTracksPlayingTheLastHeardIsTheSecond)
{
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) {
                                        Play(11);
                                        // Started in the same step as 11, so both tracks are
                                        // playing when the music object next looks at them.
                                        Play(5);
                                    }),
                                    WaitFrames(2), Do([](std::ostream& lines) { lines << "last=" << ObjectNumber(Music, var_last_played) << "\n"; })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("last"), "5") << Output();
}

struct FootLineCase {
    const char* name;
    int32_t prop;
    // Pixels from the prop's origin down to its foot line, added to the prop's y to place the
    // player.
    int32_t foot;
    int32_t playerBelowFoot;  // the player's y less the prop's foot line
    // The prop's depth less the player's. A lower depth is drawn in front, so -1 puts the prop
    // before the player and 1 behind.
    int32_t depthFromPlayer;
};

void PrintTo(const FootLineCase& c, std::ostream* out) { *out << c.name; }

class FootLine : public GameRun, public testing::WithParamInterface<FootLineCase> {};

TEST_P(FootLine, PutsThePropInFrontOrBehindThePlayer)
{
    const FootLineCase& c = GetParam();
    std::vector<ProbeStep> steps = {WaitFrames(2)};
    // The player is placed again in three successive steps, so the depths compared below belong to
    // this position even if the game moves the player in between.
    for (int32_t frame = 0; frame < 3; ++frame) {
        steps.push_back(Do([&c](std::ostream&) {
            CInstance* prop = FindInstance(c.prop);
            // For the server with 1 below the foot, the player's y is the prop's y + 35 + 1. The
            // player also stands 40 pixels to the left of the prop's origin.
            MoveTo(ObjectIndex_Player, prop->x - 40, prop->y + c.foot + c.playerBelowFoot);
        }));
    }
    steps.push_back(Do([&c](std::ostream& lines) {
        // The difference of the two depths is a whole number and streams without decimals, so it
        // can be compared with std::to_string of the expected integer.
        lines << "depth=" << FindInstance(c.prop)->depth - PlayerNumber(var_depth) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("depth"), std::to_string(c.depthFromPlayer)) << Output();
}

// A player exactly on the foot line gives -1, the same as one pixel above it, and one pixel below
// gives 1: the line itself belongs to the side where the prop is in front.
INSTANTIATE_TEST_SUITE_P(Props, FootLine,
                         testing::Values(FootLineCase{"ServerFootLineOnThePlayer", Server, 35, 0, -1},
                                         FootLineCase{"ServerAbovePlayer", Server, 35, 1, 1},
                                         FootLineCase{"ServerBelowPlayer", Server, 35, -1, -1},
                                         FootLineCase{"MascotFootLineOnThePlayer", Mascot, 10, 0, -1},
                                         FootLineCase{"MascotAbovePlayer", Mascot, 10, 1, 1},
                                         FootLineCase{"ToolChestAbovePlayer", ToolChest, 35, 1, 1}),
                         [](const testing::TestParamInfo<FootLineCase>& info) { return std::string(info.param.name); });

// The player's feet meet the mascot's pot, not its figure, so the player can stand behind it; and
// the base of the server rack, which a collider covers.
TEST_F(GameRun, ThePlayersFeetMeetThePropsBasesOnly)
{
    // Asks place_meeting with the player as the calling instance, so the player's own collision
    // shape is tested at the given point while the player itself stays where it is.
    const auto meets = [](int32_t object, double x, double y) {
        CInstance* player = FindInstance(ObjectIndex_Player);
        RValue arguments[] = {RValue_Real(x), RValue_Real(y), RValue_Real(object)};
        RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2]};
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(player, player, &result, 3, Builtin_FindIndex("place_meeting"), pointers);
        return RValueToBool(&result);
    };
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([meets](std::ostream& lines) {
                                        CInstance* mascot = FindInstance(Mascot);
                                        // The player's feet lie 6 to 15 pixels below its origin.
                                        lines << "behind the mascot=" << meets(Mascot, mascot->x, mascot->y - 20) << "\n";
                                        // At the mascot's own y the feet reach from 6 to 15 pixels
                                        // below its origin and meet the pot. The check above, 20
                                        // pixels higher, has them from 14 to 5 pixels above the
                                        // origin, where nothing may meet.
                                        lines << "on the pot=" << meets(Mascot, mascot->x, mascot->y) << "\n";
                                        CInstance* server = FindInstance(Server);
                                        // The question is put to object 28, the box collider,
                                        // because a collider covers the rack's base. At y + 10 the
                                        // feet lie 16 to 25 pixels below the server's origin and
                                        // must miss it.
                                        lines << "behind the server=" << meets(28, server->x, server->y + 10) << "\n";
                                        // 20 pixels further down the feet lie 36 to 45 below the
                                        // server's origin, and there they must meet the collider.
                                        lines << "on the server's base=" << meets(28, server->x, server->y + 30) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("behind the mascot"), "0") << Output();
    EXPECT_EQ(values.at("on the pot"), "1");
    EXPECT_EQ(values.at("behind the server"), "0");
    EXPECT_EQ(values.at("on the server's base"), "1");
}
