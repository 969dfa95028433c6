// Touch gestures from the published pointer devices of a builder-made game, stepped with a fake
// clock: the events reach the instances under the gesture (local) and every handler of the global
// subtype, with their data maps.
#include "shell/input/gestures.h"

#include "core/data_image/game_header.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/frame/room_draw.h"
#include "draw/views/camera_manager.h"
#include "draw/views/room_view.h"
#include "draw/views/window_views.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/surfaces.h"
#include "shell/events/event_context.h"
#include "shell/events/event_passes.h"
#include "shell/frame/room_draw_passes.h"
#include "shell/input/gesture_settings.h"
#include "shell/input/input_state.h"
#include "shell/objects/object_test_support.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace {

// Clock units between two steps, a sixtieth of 1000000 rounded up. Tests wait by counting frames,
// so a change here shifts the frame on which a delayed tap or a drag falls.
constexpr int64_t kFrame = 16667;
constexpr int32_t kTarget = 0;  // local tap, double tap, drag start, drag end and flick
constexpr int32_t kWatcher = 1;  // global tap and pinch events
constexpr int32_t kPlain = 2;    // no gesture events

// Stands at namespace scope so that the lambda handed to Gesture_SetClock can read it without a
// capture.
int64_t gestureNow = 0;

// One handler call. Its values are copied while the event runs, because EventDataMapId is -1 again
// once the dispatch ends. A key the event lacks reads -999 here, while a key missing from the list
// in Record reads 0, since operator[] inserts it.
struct SeenGesture {
    int32_t subtype;
    CInstance* instance;
    std::map<std::string, double> data;
};

double MapReal(int32_t map, const char* key)
{
    // The lookup key can be freed before the pair is read, because the pair belongs to the map.
    // The -999 for a missing key keeps it apart from the real zeros and ones the tests expect.
    RValue name{};
    RValueInitString(&name, key);
    const DsMapPair* pair = DsMap_FromIndex(map)->Find(&name);
    RValueFree(&name);
    return pair != nullptr ? pair->value.real : -999;
}

class GestureTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        squareSide = 100;
        std::vector<ObjectEvent> local;
        // Each event is its type, its subtype and the index of its handler, so the trailing 1
        // leads to Handlers[1], which Load sets. Subtype 3 is left out, so the expected lists go
        // from drag start (2) straight to drag end (4).
        for (int32_t subtype : {0, 1, 2, 4, 5}) local.push_back({13, subtype, 1});
        std::vector<ObjectEvent> global;
        // Global tap is 64; pinch start, out and end are 70, 72 and 73; rotate start, turn and end
        // are 74 to 76. No global double tap is registered, so a double tap shows only as the
        // local 1.
        for (int32_t subtype : {64, 70, 72, 73, 74, 75, 76}) global.push_back({13, subtype, 1});
        LoadObjects({Object{.name = "target", .sprite = 0, .events = local}, Object{.name = "watcher", .events = global},
                     Object{.name = "plain", .sprite = 0}});
        // Load rebuilds the object lists, so it has to follow LoadObjects.
        Load();
        ShowRoomWholeInTheWindow();
    }

    // A 640 x 480 room drawn 1:1 into a window of its size, without views: window, room and GUI
    // points are the same.
    void ShowRoomWholeInTheWindow()
    {
        RoomDrawPasses_Install();  // the views read the running room's facts through them
        // Taken before the lines below overwrite them; TearDown writes these values back
        // unconditionally.
        saved = {GR_Display, ApplicationSurfaceWidth, ApplicationSurfaceHeight};
        GR_Display.window = GR_Display.renderTarget = GR_Display.swapChain = {640, 480};
        ApplicationSurfaceWidth = 640;
        ApplicationSurfaceHeight = 480;
        room.width = 640;
        room.height = 480;
        GR_Views_Reset();
        GR_Views_SetCameraSource(Camera_GetViewProjection, Camera_GetInverseViewProjection);
    }

    void Load()
    {
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        NewRuntime = true;
        // A test may change a setting, as with tapCount, so each one begins from the defaults.
        Gestures = GestureSettings{};
        gestureNow = 1000000;
        Gesture_SetClock([] { return gestureNow; });
        PublishedInput = InputState{};
        Handlers[1] = [this](CInstance* self, CInstance*) { Record(self); };
    }

    void TearDown() override
    {
        Gesture_Shutdown();
        Gesture_SetClock(nullptr);
        Ds_DestroyAll();
        GR_Views_Reset();
        GR_Views_SetCameraSource(nullptr, nullptr);
        CameraManager.DestroyAll();
        GR_Display = saved.display;
        ApplicationSurfaceWidth = saved.surfaceWidth;
        ApplicationSurfaceHeight = saved.surfaceHeight;
        // The view test leaves its own GUI scale in this matrix and relies on the reset here.
        std::memcpy(GUI_InverseMatrix, kIdentity, sizeof GUI_InverseMatrix);
        NewRuntime = false;
        PublishedInput = InputState{};
        ObjectTest::TearDown();
    }

    void Record(CInstance* self)
    {
        // Held over the whole loop, so every key is read from the same state of the event map.
        DsMutexLock lock;
        SeenGesture entry{CurrentEvent.subtype, self, {}};
        for (const char* key : {"tapcount", "isflick", "posX", "posY", "rawposX", "guiposX", "guiposY", "touch", "relativescale", "absolutescale", "touch2", "relativeangle", "absoluteangle"})
            entry.data[key] = MapReal(EventDataMapId, key);
        seen.push_back(entry);
    }

    // One frame: the devices' state is published, the gestures update, the clock moves on.
    void Step(std::initializer_list<std::tuple<int, int, int, bool>> devices)
    {
        // Each device owns a run of kMouseButtonCount button bytes, and only the first of a run is
        // set here. A device not listed keeps what an earlier step published, so a lifted finger
        // must be passed once with false.
        for (const auto& [device, x, y, down] : devices) {
            PublishedInput.buttonDown[device * kMouseButtonCount] = down;
            PublishedInput.pointerX[device] = x;
            PublishedInput.pointerY[device] = y;
        }
        Gesture_Update();
        // The clock moves after the update: the first step of a test runs at 1000000, the second
        // at 1016667. A press and a release in successive steps are therefore one frame apart.
        gestureNow += kFrame;
    }
    void Touch(int x, int y, bool down) { Step({{1, x, y, down}}); }

    std::vector<int32_t> Subtypes() const
    {
        std::vector<int32_t> subtypes;
        for (const SeenGesture& s : seen) subtypes.push_back(s.subtype);
        return subtypes;
    }

    // With squareSide at 100, an instance at (10, 10) covers 10 to 109 on both axes.
    CInstance* Target(float x, float y)
    {
        CInstance* instance = Make(kTarget);
        instance->SetPosition(x, y);
        return instance;
    }

    // A view through a camera looking at the room rectangle, drawn into the port.
    void AddView(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
                 float viewWidth, float viewHeight)
    {
        CCamera* camera = CameraManager.CreateCamera();
        camera->viewX = viewX;
        camera->viewY = viewY;
        camera->viewWidth = viewWidth;
        camera->viewHeight = viewHeight;
        // The projection is built around the centre of the rectangle: for a view of 320 x 240 from
        // (100, 50) that is (260, 170). The same rectangle goes to GR_View_Set below, and the two
        // must agree for positions to map back correctly.
        camera->BuildOrthoFromView(viewX + viewWidth / 2, viewY + viewHeight / 2);
        // An existing RoomView in the slot is reused, so calling this again for one index does not
        // replace the object.
        if (room.views[index] == nullptr) room.views[index] = new RoomView;
        room.views[index]->visible = true;
        GR_View_Set(index, portX, portY, portWidth, portHeight, viewX, viewY, viewWidth, viewHeight, 0, camera->id);
    }

    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct {
        GraphicsDisplay display;
        int32_t surfaceWidth, surfaceHeight;
    } saved{};
    std::vector<SeenGesture> seen;
};

TEST_F(GestureTest, QuickTapsPostTheirCountAndTheSecondADoubleTap)
{
    CInstance* target = Target(10, 10);
    Make(kWatcher);
    Touch(50, 50, true);
    Touch(50, 50, false);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{0, 64})) << "on release: local, then global";
    EXPECT_EQ(seen[0].instance, target);
    EXPECT_EQ(seen[0].data["tapcount"], 1);
    EXPECT_EQ(seen[0].data["posX"], 50);
    EXPECT_EQ(seen[0].data["touch"], 1);
    seen.clear();
    // Two pixels right and one down from the first tap, to show that the second tap need not land
    // on the same point to be counted.
    Touch(52, 51, true);
    // A press alone posts nothing; tap, count and double tap all come with the release.
    EXPECT_TRUE(seen.empty());
    Touch(52, 51, false);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{0, 64, 1}));
    EXPECT_EQ(seen[0].data["tapcount"], 2);
    EXPECT_EQ(EventDataMapId, -1) << "event_data is -1 outside the dispatch";
}

// View 0 shows the room from (100, 50) at half size over the whole window; view 1, drawn on top
// into the window's bottom-right quarter, shows it from (600, 600) at half size too. The GUI is
// half the window's size. A tap's room position and its hit go through the topmost view under it.
TEST_F(GestureTest, TapsMapThroughTheViewUnderThemAndHitInRoomSpace)
{
    AddView(0, 0, 0, 640, 480, 100, 50, 320, 240);
    AddView(1, 320, 240, 320, 240, 600, 600, 160, 120);
    // Scales window points by one half. The window coordinates in the hit cases are even, so the
    // integer division in the guipos checks is exact: 500 gives 250 and 400 gives 200.
    const float halfGui[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(GUI_InverseMatrix, halfGui, sizeof GUI_InverseMatrix);
    CInstance* inView0 = Target(140, 90);   // covers room (140..239, 90..189)
    CInstance* inView1 = Target(680, 670);  // covers room (680..779, 670..769)
    const struct {
        int32_t x, y;
        CInstance* hit;
        // The position is the view's origin plus half the distance from its port's corner. For
        // (500, 400) in view 1 that is 600 + 180 / 2 = 690 and 600 + 160 / 2 = 680. The point (20,
        // 20) becomes (110, 60) in view 0, left of the instance that starts at 140.
        double roomX, roomY;
    } cases[] = {
        {100, 100, inView0, 150, 100},  // under the window point (100, 100) itself stands nothing
        {500, 400, inView1, 690, 680},
        {20, 20, nullptr, 110, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "window (" << c.x << ", " << c.y << ")");
        seen.clear();
        Touch(c.x, c.y, true);
        Touch(c.x, c.y, false);
        // Eight idle frames are 133336 clock units, longer than the default double-tap time, which
        // ends before the sixth idle frame in the test without tap counting. The next case thus
        // starts a fresh tap, not the second of a pair.
        for (int frame = 0; frame < 8; ++frame) Touch(c.x, c.y, false);
        if (c.hit == nullptr) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(Subtypes(), (std::vector<int32_t>{0}));
        EXPECT_EQ(seen[0].instance, c.hit);
        EXPECT_EQ(seen[0].data["posX"], c.roomX);
        EXPECT_EQ(seen[0].data["posY"], c.roomY);
        EXPECT_EQ(seen[0].data["rawposX"], c.x);
        EXPECT_EQ(seen[0].data["guiposX"], c.x / 2);
        EXPECT_EQ(seen[0].data["guiposY"], c.y / 2);
    }
}

// A drag keeps the view it started in: moved over view 0, its positions still go through view 1.
TEST_F(GestureTest, ADragMapsThroughTheViewItStartedIn)
{
    AddView(0, 0, 0, 640, 480, 100, 50, 320, 240);
    AddView(1, 320, 240, 320, 240, 600, 600, 160, 120);
    CInstance* inView1 = Target(680, 670);
    // The finger does not move, so only the holding time can start the drag. The last of these
    // updates lies 13 frames, or 216671 clock units, after the press.
    for (int frame = 0; frame < 14; ++frame) Touch(500, 400, true);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{2}));
    EXPECT_EQ(seen[0].instance, inView1);
    EXPECT_EQ(seen[0].data["posX"], 690);
    Touch(100, 100, true);
    Touch(100, 100, false);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{2, 4, 5})) << "a release that fast ends in a flick";
    // The end position (490, 530) is far outside this instance's square, which begins at (680,
    // 670). The drag's later events still go to the instance it started on.
    EXPECT_EQ(seen[1].instance, inView1);
    EXPECT_EQ(seen[1].data["rawposX"], 100);
    EXPECT_EQ(seen[1].data["posX"], 490) << "window x 100 lies 220 left of view 1's port, 110 room units";
    // The same sum vertically: 600 + (100 - 240) / 2 = 530.
    EXPECT_EQ(seen[1].data["posY"], 530);
}

TEST_F(GestureTest, WithoutTapCountingATapWaitsOutTheDoubleTapTime)
{
    Target(10, 10);
    // With counting on, a tap is posted at its release. With it off, the tap is held back until a
    // second one can no longer turn it into a double tap.
    Gestures.tapCount = false;
    Touch(50, 50, true);
    Touch(50, 50, false);
    for (int frame = 0; frame < 5; ++frame) Touch(50, 50, false);
    EXPECT_TRUE(seen.empty()) << "within the double-tap time";
    // The sixth idle frame. The fifth came 83335 clock units after the release and this one comes
    // 100002 after it, so the default double-tap time must run out between the two.
    Touch(50, 50, false);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{0}));
    EXPECT_EQ(seen[0].data["tapcount"], 1);
}

TEST_F(GestureTest, AHeldFingerBecomesADragStartingAtTheFirstTouch)
{
    Target(10, 10);
    Touch(40, 45, true);
    for (int frame = 0; frame < 12; ++frame) Touch(41, 45, true);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{2}));
    // The finger has been at 41 since the second frame, so 40 shows that the start event reports
    // the first touch and not the point where the drag was recognised.
    EXPECT_EQ(seen[0].data["posX"], 40);
    EXPECT_EQ(seen[0].data["posY"], 45);
}

TEST_F(GestureTest, AFastReleaseEndsTheDragAsAFlick)
{
    // Covers 0 to 99, so the finger stays on the instance during its whole way from 20 to 90.
    Target(0, 0);
    Touch(20, 20, true);
    Touch(60, 20, true);
    Touch(90, 20, true);
    Touch(90, 20, false);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{2, 4, 5}));
    // Index 1 is the drag end, which already carries the flag before the flick event itself
    // arrives.
    EXPECT_EQ(seen[1].data["isflick"], 1);
}

TEST_F(GestureTest, FingersMovingApartPinchOut)
{
    Make(kWatcher);
    Step({{1, 100, 100, true}, {2, 120, 100, true}});
    // Each finger moves 10 pixels outwards per frame, so their distance grows from 20 to 40, 60,
    // 80 and 100. The start event reports a relative scale of 1, and the events after it report
    // growth.
    for (int frame = 1; frame <= 4; ++frame) Step({{1, 100 - 10 * frame, 100, true}, {2, 120 + 10 * frame, 100, true}});
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].subtype, 70);
    EXPECT_EQ(seen[0].data["relativescale"], 1);
    EXPECT_EQ(seen[1].subtype, 72);
    EXPECT_GT(seen[1].data["relativescale"], 1);
    EXPECT_GT(seen[1].data["absolutescale"], 1);
    EXPECT_EQ(seen[1].data["touch2"], 2);
    // Finger 1 lifts at the place it had reached, and finger 2 stays down. One lifted finger is
    // enough to end the pinch.
    Step({{1, 60, 100, false}, {2, 160, 100, true}});
    EXPECT_EQ(seen.back().subtype, 73);
}

TEST_F(GestureTest, ASecondFingerCirclingTheFirstRotates)
{
    Make(kWatcher);
    // A point on a circle of radius 100 around the first finger, 3 degrees further each frame.
    // Rounding to whole pixels bends the step a little: frame 1 gives (205, 300), which is about
    // 2.9 degrees from frame 0. The tolerance of 1 degree below absorbs this.
    const auto Around = [](int frame) {
        const double angle = frame * 3.0 * M_PI / 180.0;
        return std::pair<int, int>{200 + int(std::lround(100 * std::sin(angle))), 200 + int(std::lround(100 * std::cos(angle)))};
    };
    for (int frame = 0; frame < 20; ++frame) {
        const auto [x, y] = Around(frame);
        Step({{1, 200, 200, true}, {2, x, y, true}});
    }
    std::vector<int32_t> subtypes = Subtypes();
    ASSERT_FALSE(subtypes.empty());
    EXPECT_EQ(subtypes.front(), 74) << "rotate start";
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1].subtype, 75);
    // The absolute value leaves the sign of the turning direction untested.
    EXPECT_NEAR(std::fabs(seen[1].data["relativeangle"]), 3.0, 1.0);
    EXPECT_EQ(std::count(subtypes.begin(), subtypes.end(), 70), 0) << "circling is no pinch";
    // The lifted finger reports (0, 0), far off the circle, and the rotation must still close with
    // its end event.
    Step({{1, 200, 200, true}, {2, 0, 0, false}});
    EXPECT_EQ(seen.back().subtype, 76);
}

TEST_F(GestureTest, AnInstanceMadeDuringTheDispatchDoesNotReceiveIt)
{
    Make(kWatcher);
    int made = 0;
    Handlers[1] = [&](CInstance* self, CInstance*) {
        Record(self);
        // Only the first call creates an instance, so a newcomer that did receive the event would
        // add one more 64 to the list instead of creating watchers without end.
        if (made++ == 0) Create(kWatcher);
    };
    Touch(50, 50, true);
    Touch(50, 50, false);
    EXPECT_EQ(Subtypes(), (std::vector<int32_t>{64}));
}

TEST_F(GestureTest, TwoFingersTurningOnAFineClockEnd)
{
    Make(kWatcher);
    // Sixty-four samples fit into the rotate time; the walk back must stop at each ring's end.
    for (int frame = 0; frame < 200; ++frame) {
        Step({{1, 100, 100, true}, {2, 100 + frame % 7, 140, true}});
        // Step has just added kFrame, so the clock gains a single unit per frame and all 200
        // frames span only 200 units.
        gestureNow -= kFrame - 1;
    }
    // Getting here is the check: an update that walks its samples without end would hang the test.
    SUCCEED();
}

// Derives from ObjectTest directly, because the set-up of GestureTest would load objects that do
// have gesture events.
class NoGestureObjects : public ObjectTest {};

TEST_F(NoGestureObjects, AGameWithoutGestureEventsMakesNoGestures)
{
    LoadObjects({Named("plain")});
    ObjectLists_Rebuild();
    int32_t highest = -1, used = 0;
    // Only the returned count is compared; the two output arguments are needed for the call and
    // otherwise ignored.
    const int32_t mapsBefore = Ds_Usage(DsKind_Map, &highest, &used);
    NewRuntime = true;
    // The first button of device 1, pressed for one update and released for the next: the same
    // input that makes a tap in the other tests.
    PublishedInput.buttonDown[kMouseButtonCount] = 1;
    Gesture_Update();
    PublishedInput.buttonDown[kMouseButtonCount] = 0;
    Gesture_Update();
    EXPECT_EQ(Gestures.gestureObjectCount, 0);
    EXPECT_EQ(Ds_Usage(DsKind_Map, &highest, &used), mapsBefore) << "no event map was made";
    // This fixture has no TearDown of its own, so the shared state set above is put back by hand.
    Gesture_Shutdown();
    NewRuntime = false;
    PublishedInput = InputState{};
}

}  // namespace
