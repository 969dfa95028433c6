// Cameras as the room draw uses them: aimed at an area they look where a 2D view of it looks, they
// report that area back, and the manager's table keeps its active and view cameras valid.
#include "gfx/support/graphics_test_support.h"

#include "core/data_image/game_header.h"
#include "draw/views/camera_manager.h"
#include "draw/views/room_view.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// A position after the division by w, so -1 and 1 are the edges of the target on both axes.
struct ClipPoint {
    float x, y;
};

// Maps a room point the way the renderer would, from the matrices it holds at this moment and not
// from a camera. That lets a test compare two ways of setting the view. The point is a row vector
// (x, y, 0, 1), so the view is multiplied before the projection and the third row drops out, as z
// is 0.
ClipPoint ToClip(float x, float y)
{
    const Matrix view = GR_GetMatrix(MatrixSlot_View), projection = GR_GetMatrix(MatrixSlot_Projection);
    Matrix m;
    Matrix_Multiply(&m, &view, &projection);
    const float* e = m.m;
    const float w = x * e[3] + y * e[7] + e[15];
    return {(x * e[0] + y * e[4] + e[12]) / w, (x * e[1] + y * e[5] + e[13]) / w};
}

class Cameras : public RecordingGraphics {
protected:
    void TearDown() override
    {
        CameraManager.DestroyAll();
        // Matrices kept for areas of an earlier test must not answer for this one.
        Camera_ClearViewAreaCache();
        RecordingGraphics::TearDown();
    }

    // The manager takes pointers to the room's eight views, so the fixture keeps the views
    // themselves and a table of their addresses side by side.
    std::array<RoomView, 8> roomViews{};
    std::array<RoomView*, 8> views{&roomViews[0], &roomViews[1], &roomViews[2], &roomViews[3], &roomViews[4],
        &roomViews[5], &roomViews[6], &roomViews[7]};
};

}  // namespace

TEST_F(Cameras, AnAimedCameraLooksWhereATwoDimensionalViewOfTheAreaLooks)
{
    const struct {
        float x, y, width, height, angle;
    } areas[] = {{0, 0, 640, 480, 0}, {100, 50, 320, 240, 0}, {-40, 30, 200, 100, 30}};
    const ClipPoint points[] = {{0, 0}, {160, 120}, {500, 20}};
    CCamera* camera = CameraManager.CreateCamera();
    for (const auto& a : areas) {
        GR_SetView2D(a.x, a.y, a.width, a.height, a.angle);
        std::vector<ClipPoint> expected;
        // The expected points are worked out before the camera is aimed, because aiming replaces
        // the renderer's matrices that ToClip reads.
        for (const ClipPoint& p : points) expected.push_back(ToClip(p.x, p.y));
        SetCameraViewArea(a.x, a.y, a.width, a.height, a.angle, camera);
        for (size_t i = 0; i < expected.size(); ++i) {
            const ClipPoint seen = ToClip(points[i].x, points[i].y);
            EXPECT_NEAR(seen.x, expected[i].x, 1e-4) << "area at " << a.x << ", angle " << a.angle;
            EXPECT_NEAR(seen.y, expected[i].y, 1e-4) << "area at " << a.x << ", angle " << a.angle;
        }
        // The renderer works the area out again from the matrices, so it is compared with a
        // tolerance.
        EXPECT_NEAR(CurrentViewArea.x, a.x, 1e-2);
        EXPECT_NEAR(CurrentViewArea.y, a.y, 1e-2);
        EXPECT_NEAR(CurrentViewArea.width, a.width, 1e-2);
        EXPECT_NEAR(CurrentViewArea.height, a.height, 1e-2);
        // The angle comes back measured the other way round; the cull rectangle does not tell.
        EXPECT_NEAR(std::cos(CurrentViewArea.angle * kDegreesToRadians), std::cos(a.angle * kDegreesToRadians), 1e-4);
    }
}

TEST_F(Cameras, AreasSeenBeforeGiveTheSameMatricesAfterTheCacheIsFull)
{
    CCamera* camera = CameraManager.CreateCamera();
    SetCameraViewArea(10, 20, 320, 240, 0, camera);
    const ClipPoint first = ToClip(100, 100);
    // Seventeen other areas, at x from 0 to 800 in steps of 50, push through the cache. None of
    // them equals the first, so whether that one is still kept or has to be built again, its
    // matrices must be the same.
    for (int i = 0; i < 17; ++i) SetCameraViewArea(float(i * 50), 0, 320, 240, 0, camera);
    SetCameraViewArea(10, 20, 320, 240, 0, camera);
    const ClipPoint again = ToClip(100, 100);
    EXPECT_FLOAT_EQ(again.x, first.x);
    EXPECT_FLOAT_EQ(again.y, first.y);
}

TEST_F(Cameras, TheDefaultCameraAimsFullWindowAreasAndBecomesActive)
{
    Camera_CreateDefault();
    // No camera is named here, so the default one has to exist first; it is the one that gets
    // aimed and made active.
    SetViewAreaViaCamera(0, 0, 640, 480, 0);
    ASSERT_NE(CameraManager.Active(), nullptr);
    EXPECT_EQ(CameraManager.Active()->GetID(), CameraManager.defaultCameraId);
    EXPECT_FLOAT_EQ(CameraManager.Active()->viewWidth, 640);
}

TEST_F(Cameras, DestroyingTheActiveCameraLeavesNoneAndUnbindsItsView)
{
    Camera_CreateDefault();
    CCamera* camera = CameraManager.CreateCamera();
    // The view at index 2 is asked for below as view camera 3: slot 0 belongs to the default
    // camera and the room's views follow from 1.
    roomViews[2].cameraId = camera->GetID();
    CameraManager.BeginRoom(views.data());
    EXPECT_EQ(CameraManager.ViewCamera(3), camera);
    CameraManager.SetActive(camera->GetID());
    CameraManager.DestroyById(camera->GetID(), views.data());
    EXPECT_EQ(CameraManager.Active(), nullptr);
    EXPECT_EQ(CameraManager.ViewCamera(3), nullptr);
    EXPECT_NE(CameraManager.ViewCamera(0), nullptr) << "the default camera stays";
    // An id that names no camera must simply be passed over.
    CameraManager.DestroyById(12345, views.data());
}

TEST_F(Cameras, InsertingAtASlotReplacesItsCameraAndTakesItsId)
{
    CCamera* old = CameraManager.CreateCamera();
    // Read before the insertion, as the old camera is replaced there and its pointer must not be
    // used afterwards.
    const int32_t slot = old->GetID();
    auto* camera = new CCamera();
    CameraManager.InsertAt(camera, slot, views.data());
    EXPECT_EQ(CameraManager.GetCamera(slot), camera);
    EXPECT_EQ(camera->GetID(), slot);
    auto* far = new CCamera();
    // Slot 40 lies far past the few cameras made so far, so the table has to grow to reach it.
    CameraManager.InsertAt(far, 40, views.data());
    EXPECT_EQ(CameraManager.GetCamera(40), far);
    auto* anywhere = new CCamera();
    // A slot of -1 lets the manager pick an id, which must not be one that is taken.
    CameraManager.InsertAt(anywhere, -1, views.data());
    EXPECT_EQ(CameraManager.GetCamera(anywhere->GetID()), anywhere);
    EXPECT_NE(anywhere->GetID(), slot);
}

// The surface stack of a game of the newer runtime, with the cameras' hooks as start-up hands them
// in: a push aims the camera that draws at the whole surface and its pop aims it back, matrices and
// all; with no camera drawing, a push sets a plain 2D view of the surface and moves no camera.
TEST_F(Cameras, ASurfacePushAimsTheDrawingCameraAtTheSurfaceAndItsPopAimsItBack)
{
    // The runtime flag and the hooks are global, so the old flag is kept here and both are put
    // back at the end for the tests that follow.
    const bool newRuntime = NewRuntime;
    NewRuntime = true;
    Surface_SetCameraHooks({View_SaveActiveCamera, View_SetCameraArea, View_RestoreActiveCamera});
    CCamera* camera = CameraManager.CreateCamera();
    SetCameraViewArea(100, 50, 320, 240, 0, camera);
    CameraManager.SetActive(camera->GetID());
    // Copies and not references, since the push changes the camera's own matrices; the byte
    // comparison after the pop needs the values from before.
    const Matrix view = camera->view, projection = camera->projection;
    const int32_t surface = GR_Surface_Create(64, 32, -1);

    ASSERT_TRUE(Surface_PushTarget(0, surface));
    EXPECT_EQ(CameraManager.Active(), camera);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its arguments.
    EXPECT_EQ((std::array{camera->viewX, camera->viewY, camera->viewWidth, camera->viewHeight}),
        (std::array{0.0f, 0.0f, 64.0f, 32.0f}));
    const ClipPoint corner = ToClip(64, 32);
    EXPECT_NEAR(corner.x, 1, 1e-4);
    // The corner (64, 32) lies on the edge of the surface. Only the distance is checked, since the
    // sign depends on which way the projection turns y.
    EXPECT_NEAR(std::fabs(corner.y), 1, 1e-4);
    ASSERT_TRUE(Surface_PopTarget());
    EXPECT_EQ((std::array{camera->viewX, camera->viewY, camera->viewWidth, camera->viewHeight}),
        (std::array{100.0f, 50.0f, 320.0f, 240.0f}));
    EXPECT_EQ(std::memcmp(&camera->view, &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&camera->projection, &projection, sizeof projection), 0);
    EXPECT_NEAR(CurrentViewArea.x, 100, 1e-2) << "the renderer looks through the camera again";

    CameraManager.SetActive(-1);
    // The same surface is pushed again with no active camera, so the area below can only come from
    // the plain 2D view.
    ASSERT_TRUE(Surface_PushTarget(0, surface));
    EXPECT_EQ((std::array{CurrentViewArea.x, CurrentViewArea.y, CurrentViewArea.width, CurrentViewArea.height}),
        (std::array{0.0f, 0.0f, 64.0f, 32.0f}));
    EXPECT_FLOAT_EQ(camera->viewX, 100) << "no camera draws, so none is aimed";
    ASSERT_TRUE(Surface_PopTarget());

    GR_Surface_Free(surface, true);
    Surface_SetCameraHooks({});
    NewRuntime = newRuntime;
}
