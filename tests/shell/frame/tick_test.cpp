// The tick's fixed order of event passes as game code sees it, alarms counting down, a pending
// room change cutting the frame short, instances created during a pass, timelines run in both
// directions, and the mouse-over state of the enter and leave events.
#include "shell/objects/object_test_support.h"

#include "draw/frame/room_draw.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/events/event_passes.h"
#include "shell/frame/tick.h"

#include <utility>

namespace {

using Event = std::pair<int32_t, int32_t>;

// Bit in an instance's flags. The timeline test sets it before TimelinePass and clears it after
// each row.
constexpr uint32_t TimelineRunning = 0x800;

}  // namespace

// Loads two objects with one shared event list and points handler codes 1 to 7 at a recorder, so
// that what the tick dispatches can be read back from seen. A test makes instances, runs
// UpdateStep, MainLoopTick or a single pass, and compares one instance's events, picked out by
// EventsOf, with the expected order. Tests that need an event to act replace its handler and then
// record the event themselves.
class Tick : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // Begin step, alarm 0, keyboard "no key", step, outside room, end step, mouse leave; two
        // objects with the same events, whose instances each pass visits object by object.
        const std::vector<ObjectEvent> events{{3, 1, 1}, {2, 0, 2}, {5, 0, 3}, {3, 0, 4},
                                              {7, 0, 6}, {3, 2, 5}, {6, 11, 7}};
        // Each entry holds type, subtype and handler code: {5, 0, 3} runs Handlers[3]. The mouse
        // leave stands last here but is expected fourth, so the recorded order comes from the tick
        // and not from this list.
        LoadObjects({Named("thing", -1, events), Named("other thing", -1, events)});
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        // The recorder stores CurrentEvent rather than the code, which shows the type and subtype
        // the pass had set when it called the handler.
        for (int32_t code = 1; code <= 7; ++code)
            Handlers[code] = [this](CInstance* self, CInstance*) { seen.push_back({self, {CurrentEvent.type, CurrentEvent.subtype}}); };
    }

    std::vector<Event> EventsOf(const CInstance* instance) const
    {
        std::vector<Event> events;
        for (const auto& [who, event] : seen)
            if (who == instance) events.push_back(event);
        return events;
    }

    // In call order across all instances. It grows until a test clears it, and the pointers serve
    // only for comparison.
    std::vector<std::pair<CInstance*, Event>> seen;
};

TEST_F(Tick, PassesRunInTheirFixedOrder)
{
    CInstance* instance = Make(0);
    // An alarm of 1 is due in the first pass, and the negative x puts the instance outside the
    // room. Without these two lines {2, 0} and {7, 0} would be missing from the expected events.
    instance->alarms[0] = 1;
    instance->x = -10;
    UpdateStep();
    EXPECT_EQ(EventsOf(instance),
              (std::vector<Event>{{3, 1}, {2, 0}, {5, 0}, {6, 11}, {3, 0}, {7, 0}, {3, 2}}));
}

TEST_F(Tick, AnAlarmOfThreeFiresInTheThirdPassAndThenStops)
{
    CInstance* instance = Make(0);
    instance->alarms[0] = 3;
    std::vector<int> firedIn;
    for (int frame = 1; frame <= 5; ++frame) {
        // Emptied before each step, so an alarm event found below belongs to this frame alone.
        seen.clear();
        UpdateStep();
        for (const Event& event : EventsOf(instance))
            if (event == Event{2, 0}) firedIn.push_back(frame);
    }
    EXPECT_EQ(firedIn, std::vector<int>{3});
    // Frames 4 and 5 are there for this check: an alarm that went on falling by one would stand at
    // -2 by now.
    EXPECT_EQ(instance->alarms[0], -1);
}

TEST_F(Tick, ARoomChangeInBeginStepSkipsEveryLaterPassTheDrawAndTheCollection)
{
    CInstance* instance = Make(0);
    Handlers[1] = [&](CInstance* self, CInstance*) {
        seen.push_back({self, {3, 1}});
        PendingRoomCode = 1;
    };
    // Compared with itself after the tick: a frame that is cut short must leave the counter as it
    // was.
    int32_t frames = FrameCounter;
    MainLoopTick();
    EXPECT_EQ(EventsOf(instance), (std::vector<Event>{{3, 1}}));
    EXPECT_EQ(FrameCounter, frames) << "no draw";
}

// The made instance's object comes later in the pass than its maker's.
TEST_F(Tick, AnInstanceMadeInBeginStepMissesThatPassButGetsTheLaterOnes)
{
    CInstance* maker = Make(0);
    CInstance* made = nullptr;
    Handlers[1] = [&](CInstance* self, CInstance*) {
        seen.push_back({self, {3, 1}});
        // The event is recorded before this guard, so a begin step wrongly given to the new
        // instance, which shares code 1, would still show up in its events.
        if (made != nullptr) return;
        made = Create(1);
    };
    UpdateStep();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(EventsOf(maker).front(), (Event{3, 1}));
    EXPECT_EQ(EventsOf(made), (std::vector<Event>{{5, 0}, {6, 11}, {3, 0}, {3, 2}}));
}

TEST_F(Tick, AMouseLeaveFiresOnceForAnInstanceNeverUnderTheMouse)
{
    CInstance* instance = Make(0);
    WindowVisible = true;
    MousePass();
    // The first pass fires the leave and settles the state at 2; the second finds nothing changed
    // and must stay silent.
    MousePass();
    int leaves = 0;
    for (const Event& event : EventsOf(instance)) leaves += event == Event{6, 11};
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(instance->mouseOverState, 2) << "still not over it, nothing changed";
}

namespace {

struct TimelineCase {
    const char* name;
    float position;
    float speed;
    // Decides the moments run only when the speed is 0. In the moving rows it is 0 and has no
    // effect: from 15 at speed -1 only 15 runs, not 5.
    float previous;
    std::vector<int32_t> moments;  // the times run, in order
    float positionAfter;
};

}  // namespace

TEST_F(Tick, TimelinesRunTheMomentsTheyPassInEitherDirection)
{
    TimeLine_Init();
    TimeLine_Get(TimeLine_Create())->moments = {{5, TimeLineCode_Event(8)}, {15, TimeLineCode_Event(8)}};
    std::vector<int32_t> ran;
    // Both moments run code 8, so the subtype, which carries the moment's time, tells them apart.
    Handlers[8] = [&](CInstance*, CInstance*) { ran.push_back(CurrentEvent.subtype); };
    // Going forward, the start position counts and the end does not: 0 at speed 5 misses moment 5,
    // and the next pass, starting from 5, runs it. A moment on the border of two steps therefore
    // runs once.
    const TimelineCase cases[] = {
        {"forward over one moment", 0, 10, 0, {5}, 10},
        {"forward, the moment at the end is not yet reached", 0, 5, 0, {}, 5},
        {"forward from a moment runs it", 5, 1, 0, {5}, 6},
        {"backward over one moment", 10, -10, 0, {5}, 0},
        {"backward over both, latest first", 20, -20, 0, {15, 5}, 0},
        {"backward from a moment runs it", 15, -1, 0, {15}, 14},
        {"stopped: the moments between the previous and the current position", 16, 0, 0, {5, 15}, 16},
    };
    for (const TimelineCase& c : cases) {
        CInstance* instance = Make(0);
        instance->flags |= TimelineRunning;
        CInstancePathAndTimeline* extra = instance->PathAndTimeline();
        extra->timelineIndex = 0;
        extra->timelinePosition = c.position;
        extra->timelineSpeed = c.speed;
        extra->timelinePositionPrevious = c.previous;
        ran.clear();
        TimelinePass();
        EXPECT_EQ(ran, c.moments) << c.name;
        EXPECT_EQ(extra->timelinePosition, c.positionAfter) << c.name;
        EXPECT_EQ(extra->timelinePositionPrevious, c.position) << c.name;
        // Instances of earlier rows stay in the room. Left running, they would add their own
        // moments to ran in the following rows.
        instance->flags &= ~TimelineRunning;
    }
    TimeLine_FreeAll();
}
