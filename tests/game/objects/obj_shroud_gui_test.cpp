// The fog as the player sees it in the laboratory: its measures of the camera's view in cells, and
// the GUI pass, which darkens each cell of the view by its fog value over the drawn room.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_values.h"

#include "core/runtime/runner_state.h"
#include "core/values/value_conversion.h"
#include "draw/frame/captured_frame.h"
#include "draw/views/camera_manager.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int32_t DarkenedRow = 4;
// The room draw captured, counted from the first; the frame of the room change draws nothing.
constexpr int32_t CapturedDraw = 4;

const CCamera* ViewZeroCamera() { return CameraManager.GetCamera(CurrentRoom->views[0]->cameraId); }

// Every cell 0, but for one dark cell and one seen cell on the view's fifth row of cells, below
// the hearts and left of the view's middle, where the player's disc never reaches.
void PaintTheGrid(bool withFog)
{
    const int32_t handle = int32_t(ObjectNumber(ObjectIndex_Shroud, var_shroud_grid));
    const CDS_Grid* grid = DsGrid_Find(handle);
    const RValue zero = RValue_Real(0), dark = RValue_Real(1), seen = RValue_Real(0.5);
    for (int32_t x = 0; x < grid->width; ++x)
        for (int32_t y = 0; y < grid->height; ++y) DsGrid_SetCell(handle, x, y, &zero);
    if (!withFog) return;
    const int32_t cellX = int32_t(ViewZeroCamera()->viewX) / FogCellSide, cellY = int32_t(ViewZeroCamera()->viewY) / FogCellSide;
    DsGrid_SetCell(handle, cellX + 1, cellY + DarkenedRow, &dark);
    DsGrid_SetCell(handle, cellX + 3, cellY + DarkenedRow, &seen);
}

class FogGui : public GameRun {
protected:
    // Enters the laboratory, stops the fade and paints the grid after every frame until a frame
    // drawn with the painted grid is captured.
    std::map<std::string, std::string> Run(bool withFog, CapturedFrame* picture)
    {
        static bool fog = false;
        static std::filesystem::path capture;
        fog = withFog;
        capture = folder / "frame.pam";
        std::filesystem::remove(capture);
        setenv("ZOROVE_CAPTURE_FRAME", (std::to_string(CapturedDraw + LabEntryFrames) + ":" + capture.string()).c_str(), 1);
        auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
            if (frame == 1) {
                PendingRoomCode = Room_FindByName("rm_lab");
                return true;
            }
            if (frame == 2) {
                RValue off = Bool(false);
                Variable_WriteOnTarget(ObjectIndex_Shroud, var_continuous_fog.id, ArrayIndex_None, &off);
                lines << "cam_cell_width=" << ObjectNumber(ObjectIndex_Shroud, var_cam_cell_width) << "\n";
                lines << "cam_cell_height=" << ObjectNumber(ObjectIndex_Shroud, var_cam_cell_height) << "\n";
                lines << "view width=" << ViewZeroCamera()->viewWidth << "\nview height=" << ViewZeroCamera()->viewHeight << "\n";
            }
            PaintTheGrid(fog);
            if (!std::filesystem::exists(capture)) return true;
            lines << "view x=" << ViewZeroCamera()->viewX << "\nview y=" << ViewZeroCamera()->viewY << "\n";
            return false;
        });
        unsetenv("ZOROVE_CAPTURE_FRAME");
        *picture = ReadCapturedFrame(capture);
        return values;
    }
};

int32_t ViewCells(double side) { return int32_t(side) / FogCellSide + (int32_t(side) % FogCellSide != 0 ? 2 : 1); }

uint8_t ChannelAt(uint32_t pixel, int shift) { return uint8_t(pixel >> shift); }

TEST_F(FogGui, TheFogCoversTheCellsOfTheCamerasView)
{
    CapturedFrame picture;
    const auto values = Run(false, &picture);
    EXPECT_EQ(std::stoi(values.at("cam_cell_width")), ViewCells(std::stod(values.at("view width"))));
    EXPECT_EQ(std::stoi(values.at("cam_cell_height")), ViewCells(std::stod(values.at("view height"))));
}

TEST_F(FogGui, ADarkCellIsBlackAndASeenCellHalfAsBright)
{
    CapturedFrame clear, fogged;
    const auto values = Run(false, &clear);
    ASSERT_EQ(Run(true, &fogged), values) << "the camera stood still";
    ASSERT_GT(clear.width, 0) << Output();
    ASSERT_EQ(fogged.width, clear.width);
    const int32_t viewX = std::stoi(values.at("view x")), viewY = std::stoi(values.at("view y"));
    const int32_t offX = viewX / FogCellSide * FogCellSide - viewX, offY = viewY / FogCellSide * FogCellSide - viewY;
    int32_t litSeenPixels = 0;
    for (int32_t y = DarkenedRow * FogCellSide + offY; y < (DarkenedRow + 1) * FogCellSide + offY; ++y) {
        for (int32_t x = 0; x < 5 * FogCellSide + offX; ++x) {
            const int32_t column = (x - offX) / FogCellSide;
            const uint32_t before = clear.At(x, y), after = fogged.At(x, y);
            for (int shift : {0, 8, 16}) {
                const int brightness = ChannelAt(before, shift);
                const int expected = column == 1 ? 0 : column == 3 ? brightness / 2 : brightness;
                ASSERT_NEAR(ChannelAt(after, shift), expected, 1) << "pixel " << x << "," << y << " in column " << column;
                if (column == 3 && brightness > 8) ++litSeenPixels;
            }
        }
    }
    EXPECT_GT(litSeenPixels, 0) << "the room under the seen cell is not black already";
}

}  // namespace

// With the player in the room's bottom-right corner the camera touches the room's right and bottom
// edges: the fog's draw reads only cells of its grid, so no out-of-bounds line reaches the console.
TEST_F(GameRun, TheFogInTheBottomRightCornerReadsOnlyItsGrid)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        if (frame == 1) PendingRoomCode = Room_FindByName("rm_lab");
        if (frame >= 3 && frame < 60) {
            RValue x = RValue_Real(CurrentRoom->width - FogCellSide), y = RValue_Real(CurrentRoom->height - FogCellSide);
            Variable_SetOnTarget(ObjectIndex_Player, var_x.id, ArrayIndex_None, &x);
            Variable_SetOnTarget(ObjectIndex_Player, var_y.id, ArrayIndex_None, &y);
        }
        if (frame < 60) return true;
        const CCamera* camera = ViewZeroCamera();
        lines << "right=" << int32_t(camera->viewX + camera->viewWidth) << "\nbottom=" << int32_t(camera->viewY + camera->viewHeight)
              << "\nroom=" << CurrentRoom->width << "x" << CurrentRoom->height << "\n";
        return false;
    });
    const std::string room = values.at("room");
    EXPECT_EQ(values.at("right") + "x" + values.at("bottom"), room) << "the camera touches both edges";
    EXPECT_EQ(Output().find("out of bounds"), std::string::npos) << Output().substr(0, 2000);
}
