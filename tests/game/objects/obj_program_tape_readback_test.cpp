// The tape as the window shows it: 24 cells of their sprites from the tape's position at rest,
// every cell 2 pixels along on the first frame of a right move, and on the last frame of a left
// move (a part of width 0 at the left end) no column of a cell left of the strip.
#include "game/frame_readback.h"
#include "game/lab_probes.h"

#include <functional>
#include <map>
#include <string>

namespace {

constexpr int32_t ZeroCell = 81;
constexpr int32_t OneCell = 43;
constexpr int32_t TapeCaptureFrame = 24;
// The frame of the room change draws nothing, so the captured frame is the probe's next one.
constexpr int32_t CapturedProbeFrame = TapeCaptureFrame + 1;
const char* const WrittenCells = "1101000110010111";  // from the head on

// Each cell i of `tape` shows at the tape's window position plus 16 i + shift.
std::string CellsShown(const CapturedFrame& window, const std::string& tape, int32_t shift)
{
    CInstance* strip = FindInstance(ObjectIndex_ProgramTape);
    const auto [cameraX, cameraY] = CameraPosition();
    const int32_t x = int32_t(strip->x - cameraX), y = int32_t(strip->y - cameraY);
    std::string shown;
    for (int32_t i = 0; i < int32_t(tape.size()); ++i) {
        shown += ShowsFrame(window, tape[i] == '1' ? OneCell : ZeroCell, 0, x + 16 * i + shift, y) ? tape[i] : '?';
    }
    return shown;
}

// The window's column `dx` pixels from the strip's left edge, as text.
std::string Column(const CapturedFrame& window, int32_t dx)
{
    CInstance* strip = FindInstance(ObjectIndex_ProgramTape);
    const auto [cameraX, cameraY] = CameraPosition();
    const int32_t x = int32_t(strip->x - cameraX) + dx, y = int32_t(strip->y - cameraY);
    std::string column;
    for (int32_t v = 0; v < 16; ++v) column += std::to_string(window.At(x, y + v) & 0xFFFFFF) + ",";
    return column;
}

// The lab entered, the fog and its darkness off, the player below the tape so that the camera shows all of it,
// the tape written; a move of `direction` starts after frame `moveAfter` (0: none).
void Act(int32_t frame, int32_t direction, int32_t moveAfter)
{
    if (frame == 1) PendingRoomCode = Room_FindByName("rm_lab");
    if (frame == 3) {
        Put(ObjectIndex_Shroud, var_fog_on, Bool(false));
        Put(ObjectIndex_EmergencyLight, var_draw_dark, Bool(false));
        CInstance* strip = FindInstance(ObjectIndex_ProgramTape);
        MoveTo(ObjectIndex_Player, strip->x + 300, strip->y + 150);
        WriteTapeFromHead(WrittenCells);
    }
    if (direction != 0 && frame == moveAfter) Put(ObjectIndex_ProgramTape, var_move_tape_dir, RValue_Real(direction));
}

}  // namespace

class TapeReadBack : public ReadBack {
protected:
    // The capture when a move of `direction` started `stepsBefore` steps before it: the tape's cells
    // as `cells` makes them of the tape, each looked for 16 pixels apart from the strip's position
    // plus `shift`, and whether the two columns left of the strip look alike.
    std::map<std::string, std::string> Capture(int32_t direction, int32_t stepsBefore,
                                               std::function<std::string(const std::string&)> cells, int32_t shift)
    {
        return RunUntilCaptured([=](int32_t frame) { Act(frame, direction, CapturedProbeFrame - stepsBefore); },
                                    [=](const CapturedFrame& window, std::ostream& lines) {
                                        const std::string expected = cells(TapeText());
                                        lines << "tape=" << expected << "\nshown=" << CellsShown(window, expected, shift)
                                              << "\nclean edge=" << (Column(window, -1) == Column(window, -2)) << "\n";
                                    },
                                    TapeCaptureFrame);
    }
};

TEST_F(TapeReadBack, AtRestTheTapeShowsItsCells)
{
    const auto values = Capture(0, 0, [](const std::string& tape) { return tape; }, 0);
    EXPECT_EQ(values.at("shown"), values.at("tape")) << Output();
    EXPECT_EQ(values.at("clean edge"), "1");
}

TEST_F(TapeReadBack, OnTheFirstFrameOfARightMoveTheCellsStandTwoPixelsAlong)
{
    const auto values = Capture(1, 1, [](const std::string& tape) { return tape.substr(0, 23); }, 2);
    EXPECT_EQ(values.at("shown"), values.at("tape")) << Output();
}

// Offset 0: each cell shows its right neighbour, the first cell whole at the right end and,
// from a part of width 0, nothing left of the strip.
TEST_F(TapeReadBack, OnTheLastFrameOfALeftMoveNoColumnStraysLeftOfTheStrip)
{
    const auto values = Capture(-1, 15, [](const std::string& tape) { return tape.substr(1) + tape[0]; }, 0);
    EXPECT_EQ(values.at("shown"), values.at("tape")) << Output();
    EXPECT_EQ(values.at("clean edge"), "1") << "a part of width 0 draws nothing";
}
