// Every room as the runner draws it on entering, kept for review as screenshots/<room>.png beside
// data.win: drawn without an error line and not in one colour. Not compared with stored pictures.
#include "game/game_run.h"
#include "game/lab_probes.h"

#include "core/runtime/runner_state.h"
#include "datafile/png.h"
#include "draw/frame/captured_frame.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int32_t CapturedFrameNumber = 3;
constexpr int32_t LastFrame = 600;  // the run ends once the capture is written, at the latest here

// The opening's rooms are captured with their scenes under way, captions and hint in: the title's
// hologram swelling, a lab window dimmed, the announcer speaking, the scientist half way up the path.
int32_t CaptureFrame(const std::string& room)
{
    if (room == "rm_title") return 250;
    if (room == "rm_intro_1") return 194;
    if (room == "rm_intro_2") return 100;
    if (room == "rm_intro_3") return 200;
    return CapturedFrameNumber + LabEntryFrames;
}

}  // namespace

class RoomScreenshot : public GameRun, public testing::WithParamInterface<const char*> {};

TEST_P(RoomScreenshot, DrawsWithoutErrorInMoreThanOneColour)
{
    const std::string room = GetParam();
    const std::filesystem::path capture = folder / "frame.pam";
    // The opening's rooms are entered from the title; the gameplay rooms from the lab in play, as
    // the player comes there.
    const bool gameplay = room != "rm_title" && room.rfind("rm_intro_", 0) != 0;
    const int32_t captured = CaptureFrame(room);
    setenv("ZOROVE_CAPTURE_FRAME", (std::to_string(captured) + ":" + capture.string()).c_str(), 1);
    GameProbe probe = [&room, &capture](int32_t frame, std::ostream&) {
        if (frame == 1) PendingRoomCode = Room_Find(room.c_str());
        return frame < LastFrame && !std::filesystem::exists(capture);
    };
    if (gameplay) {
        RunGameInTheLab(probe);
    } else {
        RunGame(probe);
    }
    unsetenv("ZOROVE_CAPTURE_FRAME");
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("Error"), std::string::npos) << Output();
    const CapturedFrame picture = ReadCapturedFrame(capture);
    ASSERT_GT(picture.width, 0) << Output();
    EXPECT_GT(picture.ColourCount(), 1u) << room << " draws in one colour";
    const std::filesystem::path screenshots = std::filesystem::path(ZOROVE_GAME_DATA).parent_path() / "screenshots";
    std::filesystem::create_directories(screenshots);
    const std::vector<uint8_t> png = datafile::EncodePng(picture.width, picture.height, picture.Rgba());
    std::ofstream(screenshots / (room + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomScreenshot,
                         testing::Values("rm_title", "rm_intro_1", "rm_intro_2", "rm_intro_3", "rm_lab", "rm_outside",
                                         "rm_escape"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
