// Touch gestures from the published pointer devices of a builder-made game, stepped with a fake
// clock: the events reach the instances under the gesture (local) and every handler of the global
// subtype, with their data maps.
#include "shell/input/gestures.h"

#include "core/data_image/game_header.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "shell/events/event_context.h"
#include "shell/events/event_passes.h"
#include "shell/input/gesture_settings.h"
#include "shell/input/input_state.h"
#include "shell/objects/object_test_support.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <cmath>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace {

constexpr int64_t kFrame = 16667;
constexpr int32_t kTarget = 0;  // local tap, double tap, drag start, drag end and flick
constexpr int32_t kWatcher = 1;  // global tap and pinch events
constexpr int32_t kPlain = 2;    // no gesture events

int64_t gestureNow = 0;

struct SeenGesture {
    int32_t subtype;
    CInstance* instance;
    std::map<std::string, double> data;
};

double MapReal(int32_t map, const char* key)
{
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
        for (int32_t subtype : {0, 1, 2, 4, 5}) local.push_back({13, subtype, 1});
        std::vector<ObjectEvent> global;
        for (int32_t subtype : {64, 70, 72, 73, 74, 75, 76}) global.push_back({13, subtype, 1});
        LoadObjects({Object{.name = "target", .sprite = 0, .events = local}, Object{.name = "watcher", .events = global},
                     Object{.name = "plain", .sprite = 0}});
        Load();
    }

    void Load()
    {
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        NewRuntime = true;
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
        NewRuntime = false;
        PublishedInput = InputState{};
        ObjectTest::TearDown();
    }

    void Record(CInstance* self)
    {
        DsMutexLock lock;
        SeenGesture entry{CurrentEvent.subtype, self, {}};
        for (const char* key : {"tapcount", "isflick", "posX", "posY", "touch", "relativescale", "absolutescale", "touch2", "relativeangle", "absoluteangle"})
            entry.data[key] = MapReal(EventDataMapId, key);
        seen.push_back(entry);
    }

    // One frame: the devices' state is published, the gestures update, the clock moves on.
    void Step(std::initializer_list<std::tuple<int, int, int, bool>> devices)
    {
        for (const auto& [device, x, y, down] : devices) {
            PublishedInput.buttonDown[device * kMouseButtonCount] = down;
            PublishedInput.pointerX[device] = x;
            PublishedInput.pointerY[device] = y;
        }
        Gesture_Update();
        gestureNow += kFrame;
    }
    void Touch(int x, int y, bool down) { Step({{1, x, y, down}}); }

    std::vector<int32_t> Subtypes() const
    {
        std::vector<int32_t> subtypes;
        for (const SeenGesture& s : seen) subtypes.push_back(s.subtype);
        return subtypes;
    }

    CInstance* Target(float x, float y)
    {
        CInstance* instance = Make(kTarget);
        instance->SetPosition(x, y);
        return instance;
    }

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
    Touch(52, 51, true);
    EXPECT_TRUE(seen.empty());
    Touch(52, 51, false);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{0, 64, 1}));
    EXPECT_EQ(seen[0].data["tapcount"], 2);
    EXPECT_EQ(EventDataMapId, -1) << "event_data is -1 outside the dispatch";
}

TEST_F(GestureTest, WithoutTapCountingATapWaitsOutTheDoubleTapTime)
{
    Target(10, 10);
    Gestures.tapCount = false;
    Touch(50, 50, true);
    Touch(50, 50, false);
    for (int frame = 0; frame < 5; ++frame) Touch(50, 50, false);
    EXPECT_TRUE(seen.empty()) << "within the double-tap time";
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
    EXPECT_EQ(seen[0].data["posX"], 40);
    EXPECT_EQ(seen[0].data["posY"], 45);
}

TEST_F(GestureTest, AFastReleaseEndsTheDragAsAFlick)
{
    Target(0, 0);
    Touch(20, 20, true);
    Touch(60, 20, true);
    Touch(90, 20, true);
    Touch(90, 20, false);
    ASSERT_EQ(Subtypes(), (std::vector<int32_t>{2, 4, 5}));
    EXPECT_EQ(seen[1].data["isflick"], 1);
}

TEST_F(GestureTest, FingersMovingApartPinchOut)
{
    Make(kWatcher);
    Step({{1, 100, 100, true}, {2, 120, 100, true}});
    for (int frame = 1; frame <= 4; ++frame) Step({{1, 100 - 10 * frame, 100, true}, {2, 120 + 10 * frame, 100, true}});
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].subtype, 70);
    EXPECT_EQ(seen[0].data["relativescale"], 1);
    EXPECT_EQ(seen[1].subtype, 72);
    EXPECT_GT(seen[1].data["relativescale"], 1);
    EXPECT_GT(seen[1].data["absolutescale"], 1);
    EXPECT_EQ(seen[1].data["touch2"], 2);
    Step({{1, 60, 100, false}, {2, 160, 100, true}});
    EXPECT_EQ(seen.back().subtype, 73);
}

TEST_F(GestureTest, ASecondFingerCirclingTheFirstRotates)
{
    Make(kWatcher);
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
    EXPECT_NEAR(std::fabs(seen[1].data["relativeangle"]), 3.0, 1.0);
    EXPECT_EQ(std::count(subtypes.begin(), subtypes.end(), 70), 0) << "circling is no pinch";
    Step({{1, 200, 200, true}, {2, 0, 0, false}});
    EXPECT_EQ(seen.back().subtype, 76);
}

TEST_F(GestureTest, AnInstanceMadeDuringTheDispatchDoesNotReceiveIt)
{
    Make(kWatcher);
    int made = 0;
    Handlers[1] = [&](CInstance* self, CInstance*) {
        Record(self);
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
        gestureNow -= kFrame - 1;
    }
    SUCCEED();
}

class NoGestureObjects : public ObjectTest {};

TEST_F(NoGestureObjects, AGameWithoutGestureEventsMakesNoGestures)
{
    LoadObjects({Named("plain")});
    ObjectLists_Rebuild();
    NewRuntime = true;
    PublishedInput.buttonDown[kMouseButtonCount] = 1;
    Gesture_Update();
    PublishedInput.buttonDown[kMouseButtonCount] = 0;
    Gesture_Update();
    EXPECT_EQ(Gestures.gestureObjectCount, 0);
    {
        DsMutexLock lock;
        EXPECT_EQ(DsMap_FromIndex(0), nullptr) << "no event map was made";
    }
    Gesture_Shutdown();
    NewRuntime = false;
    PublishedInput = InputState{};
}

}  // namespace
