// Every room as the runner draws it at a moment that shows it, kept for review as
// screenshots/<shot>.png beside data.win: the opening's rooms with their scenes under way, the lab
// in the reactor test and in the dark after the power cut, the computer room with the tape moving,
// the yard with enemies in view, the escape at its sign, and the pause and death screens. The rooms
// of play are taken twice, as the player sees them and with the fog switched off ("_unfogged"),
// since the fog hides most of a room. Each is drawn without an error line, not in one colour and
// at the window's whole 688 x 387. Not compared with stored pictures.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_actions.h"

#include "core/runtime/runner_state.h"
#include "datafile/png.h"
#include "draw/frame/captured_frame.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int32_t FramesToWrite = 60;  // the run ends once the capture is written, at the latest this much later

struct Shot {
    const char* name;
    const char* room;      // entered at the first frame; null stays in the lab
    bool inPlay;           // from the lab in play, else from the title
    int32_t frame;         // the frame captured, counted as the probe counts
    std::function<void(int32_t)> act = nullptr;  // after each frame before the capture
    bool unfogged = false;
};

void PrintTo(const Shot& shot, std::ostream* out) { *out << shot.name; }

// The player stands beside the right button and presses it: the tape starts its move.
void MoveTheTape(int32_t frame)
{
    if (frame == 2) MoveTo(ObjectIndex_Player, 1156, 162);
    if (frame == 3) StandAt(FindInstance(ButtonRightObject));
    if (frame == 4) WinInput_KeyDown(69, 0, false);
    if (frame == 5) WinInput_KeyUp(69, 0);
}

void Pause(int32_t frame)
{
    if (frame == 2) WinInput_KeyDown(PauseKey, 0, false);
    if (frame == 3) WinInput_KeyUp(PauseKey, 0);
}

void Die(int32_t frame)
{
    if (frame == 2) DamageThePlayer(5);
}

// Between a pine cone and a bat of the yard.
void AmongTheEnemies(int32_t frame)
{
    if (frame == 3) MoveTo(ObjectIndex_Player, 600, 520);
}

const Shot Shots[] = {
    {"rm_title", "rm_title", false, 250},
    {"rm_intro_1", "rm_intro_1", false, 194},
    {"rm_intro_2", "rm_intro_2", false, 100},
    {"rm_intro_3", "rm_intro_3", false, 200},
    {"rm_lab_reactor_test", "rm_lab", false, 40},
    {"rm_lab", nullptr, true, 3},
    {"rm_lab_unfogged", nullptr, true, 3, nullptr, true},
    {"rm_lab_computer_room", nullptr, true, 14, MoveTheTape},
    {"rm_outside", "rm_outside", true, 8, AmongTheEnemies},
    {"rm_outside_unfogged", "rm_outside", true, 8, AmongTheEnemies, true},
    {"rm_escape", "rm_escape", true, 8},
    {"rm_escape_unfogged", "rm_escape", true, 8, nullptr, true},
    {"pause", nullptr, true, 8, Pause},
    {"death", nullptr, true, 500, Die},
};

}  // namespace

class RoomScreenshot : public GameRun, public testing::WithParamInterface<Shot> {};

TEST_P(RoomScreenshot, DrawsWholeWithoutErrorInMoreThanOneColour)
{
    const Shot& shot = GetParam();
    const std::filesystem::path capture = folder / "frame.pam";
    // In the lab in play the runner's count runs one frame behind the probe's whole count.
    const int32_t captured = shot.inPlay ? shot.frame + LabEntryFrames - 1 : shot.frame;
    setenv("ZOROVE_CAPTURE_FRAME", (std::to_string(captured) + ":" + capture.string()).c_str(), 1);
    GameProbe probe = [&shot, &capture](int32_t frame, std::ostream&) {
        if (frame == 1 && shot.room != nullptr) PendingRoomCode = Room_FindByName(shot.room);
        if (shot.unfogged && frame > 1) Put(ObjectIndex_Shroud, var_fog_on, Bool(false));
        if (shot.act && !std::filesystem::exists(capture)) shot.act(frame);
        return frame < shot.frame + FramesToWrite && !std::filesystem::exists(capture);
    };
    if (shot.inPlay) {
        RunGameInTheLab(probe);
    } else {
        RunGame(probe);
    }
    unsetenv("ZOROVE_CAPTURE_FRAME");
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("Error"), std::string::npos) << Output();
    const CapturedFrame picture = ReadCapturedFrame(capture);
    ASSERT_GT(picture.width, 0) << Output();
    EXPECT_EQ(picture.width, 688);
    EXPECT_EQ(picture.height, 387);
    EXPECT_GT(picture.ColourCount(), 1u) << shot.name << " draws in one colour";
    const std::filesystem::path screenshots = std::filesystem::path(ZOROVE_GAME_DATA).parent_path() / "screenshots";
    std::filesystem::create_directories(screenshots);
    const std::vector<uint8_t> png = datafile::EncodePng(picture.width, picture.height, picture.Rgba());
    std::ofstream(screenshots / (std::string(shot.name) + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomScreenshot, testing::ValuesIn(Shots),
                         [](const testing::TestParamInfo<Shot>& info) { return std::string(info.param.name); });
