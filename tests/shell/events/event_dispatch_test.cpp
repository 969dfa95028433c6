// Event dispatch through the parent chain, its depth limit, the state it restores, the rules while
// a room change is pending, and the event names.
#include "error_capture.h"
#include "shell/objects/object_test_support.h"

#include "core/builtins/builtin_function_table.h"
#include "script/code/script.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/events/event_names.h"
#include "shell/events/event_passes.h"
#include "shell/objects/object_lists.h"

#include <stdexcept>
#include <tuple>

namespace {

// A copy taken inside the handler, because the dispatcher puts CurrentEvent back once the handler
// returns. The object field is the object whose handler is running, which for an inherited event
// differs from the instance's own object.
struct HandlerRun {
    CInstance* self;
    CInstance* other;
    int32_t object;
    int32_t type;
    int32_t subtype;
};

}  // namespace

// Handlers record into runs, and the tests swap single slots of Handlers for their own lambdas.
// Slots they leave alone keep the recorder from SetUp.
class EventDispatch : public ObjectTest {
protected:
    // Each triple given to Named is event type, subtype and handler code, and the number before
    // the list is the parent's index. So {12, 0, 3} makes a clean-up event of object 0 run
    // Handlers[3].
    void SetUp() override
    {
        ObjectTest::SetUp();
        // 0 parent: step (code 1), create (2), clean-up (3), alarm 0 (4); 1 child: draw (5);
        // 2 grandchild: its own step (6).
        LoadObjects({
            Named("parent", -1, {{3, 0, 1}, {0, 0, 2}, {12, 0, 3}, {2, 0, 4}}),
            Named("child", 0, {{8, 0, 5}}),
            Named("grandchild", 1, {{3, 0, 6}}),
        });
        // Without a current room PerformEvent runs nothing, as the NoRoom case of RoomStateRules
        // shows.
        CurrentRoom = &room;
        // All six codes get the same recorder, so a test tells handlers apart by the recorded
        // object, type and subtype, not by the code.
        for (int32_t code = 1; code <= 6; ++code) {
            Handlers[code] = [this](CInstance* self, CInstance* other) {
                runs.push_back({self, other, CurrentEvent.object, CurrentEvent.type, CurrentEvent.subtype});
            };
        }
    }

    std::vector<HandlerRun> runs;
};

TEST_F(EventDispatch, AnInheritedHandlerRunsAsItsOwner)
{
    CInstance* child = Make(1);
    CInstance* other = Make(0);
    // Object 1 has only a draw event, so the lookup for (3, 0) climbs to object 0 and runs code 1.
    // The instance stays the child while CurrentEvent.object becomes 0.
    PerformEvent(child, other, child->objectIndex, 3, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].self, child);
    EXPECT_EQ(runs[0].other, other);
    EXPECT_EQ(runs[0].object, 0) << "the parent's handler";
    EXPECT_EQ(runs[0].type, 3);
    EXPECT_EQ(EventDispatchDepth, 0);
    EXPECT_EQ(CurrentEvent.object, -1) << "restored after the run";

    CInstance* grandchild = Make(2);
    // Of these four calls two run: the step is the grandchild's own, recorded as object 2, and the
    // draw is found one level up, recorded as object 1. With the run from above that makes three.
    PerformEvent(grandchild, grandchild, 2, 3, 0);
    PerformEvent(grandchild, grandchild, 2, 8, 0);
    PerformEvent(grandchild, grandchild, 2, 3, 1);
    PerformEvent(grandchild, grandchild, 9, 3, 0);
    ASSERT_EQ(runs.size(), 3u) << "no handler for (3, 1); no object 9";
    EXPECT_EQ(runs[1].object, 2);
    EXPECT_EQ(runs[2].object, 1);
}

TEST_F(EventDispatch, AnInheritedCallRunsTheParentsHandlerOfTheRunningEvent)
{
    // The inherited call is given no event. It works from CurrentEvent, so it has to be made while
    // the handler is still running, and it continues above CurrentEvent.object rather than above
    // the instance's own object.
    Handlers[6] = [this](CInstance* self, CInstance* other) {
        runs.push_back({self, other, CurrentEvent.object, CurrentEvent.type, CurrentEvent.subtype});
        Event_PerformInherited(self, other);
    };
    // This one also asks for the inherited event. Object 0 has parent -1, so the call finds
    // nothing and the count stays at two; restarting from the instance's object 2 would reach this
    // handler again without end.
    Handlers[1] = [this](CInstance* self, CInstance* other) {
        runs.push_back({self, other, CurrentEvent.object, CurrentEvent.type, CurrentEvent.subtype});
        Event_PerformInherited(self, other);
    };
    CInstance* grandchild = Make(2);
    CInstance* other = Make(0);
    PerformEvent(grandchild, other, 2, 3, 0);
    ASSERT_EQ(runs.size(), 2u) << "the grandchild's step, then the parent's, which has no parent of its own";
    EXPECT_EQ(runs[1].object, 0) << "the child inherits the parent's step";
    EXPECT_EQ(runs[1].self, grandchild);
    EXPECT_EQ(runs[1].other, other);
    EXPECT_EQ(runs[1].type, 3);
    EXPECT_EQ(CurrentEvent.object, -1);
}

TEST_F(EventDispatch, ThirtyTwoNestedDispatchesRunAndTheThirtyThirdIsRefused)
{
    CInstance* instance = Make(0);
    int32_t deepest = 0;
    // The handler dispatches its own event again with no condition, so only the depth limit ends
    // the recursion. The depth is read before the nested call, so the refused dispatch adds
    // nothing to deepest.
    Handlers[1] = [&](CInstance* self, CInstance*) {
        deepest = std::max(deepest, EventDispatchDepth);
        PerformEvent(self, self, 0, 3, 0);
    };
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] { PerformEvent(instance, instance, 0, 3, 0); });
    EXPECT_EQ(deepest, EventDispatchDepthLimit);
    EXPECT_TRUE(ShowsError(
        printed, "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"))
        << printed;
    EXPECT_EQ(EventDispatchDepth, 0);

    EXPECT_EQ(PendingRoomCode, RoomCode_Abort) << "the error asks the frame driver to abort";
    // The abort code counts as a pending room code, and a pending code holds back create events
    // here, so it is reset before the dispatch below.
    PendingRoomCode = RoomCode_None;
    Handlers[1] = nullptr;
    // A create event uses code 2, which still has the recorder from SetUp. The nested step runs
    // recorded nothing, so this is the single entry in runs.
    PerformEvent(instance, instance, 0, 0, 0);
    EXPECT_EQ(runs.size(), 1u) << "dispatching goes on";
}

TEST_F(EventDispatch, AnExceptionUnwindingThroughADispatchRestoresItsState)
{
    CInstance* instance = Make(0);
    // Two dispatches are open when the exception is thrown: the step, and inside it the alarm with
    // code 4. Setting ArgumentRelative here gives the inner dispatch a true value to clear and put
    // back as well.
    Handlers[1] = [&](CInstance* self, CInstance*) {
        ArgumentRelative = true;
        PerformEvent(self, self, 0, 2, 0);
    };
    Handlers[4] = [](CInstance*, CInstance*) { throw std::runtime_error("thrown by a handler"); };
    // The starting values differ from the idle ones, so a dispatcher that merely reset the state
    // to its defaults, instead of restoring what it found, would fail the checks.
    ArgumentRelative = true;
    CurrentEvent = {7, 8, 9};
    EventDispatchDepth = 3;
    EXPECT_THROW(PerformEvent(instance, instance, 0, 3, 0), std::runtime_error);
    EXPECT_EQ(EventDispatchDepth, 3);
    EXPECT_EQ(CurrentEvent.object, 7);
    EXPECT_EQ(CurrentEvent.type, 8);
    EXPECT_EQ(CurrentEvent.subtype, 9);
    EXPECT_TRUE(ArgumentRelative);
    // These are globals, so the made-up depth and event are put back to idle by hand before the
    // test ends.
    EventDispatchDepth = 0;
    CurrentEvent = {};
}

TEST_F(EventDispatch, TheSafeFormHandsAnUncaughtScriptExceptionToTheReportAndSkipsNullInstances)
{
    // The safe form takes no object index, since it reads that from the instance. A null instance
    // is therefore skipped quietly, whereas PerformEvent reports a null receiver as an error.
    PerformEventSafe(nullptr, nullptr, 3, 0);
    EXPECT_TRUE(runs.empty());
    CInstance* instance = Make(0);
    // With throwing set below, the error leaves the handler as an exception that no script
    // catches. The safe form must then end the process with exit code 1 and not pass the exception
    // to its caller.
    Handlers[1] = [](CInstance*, CInstance*) { ScriptError("escaped the step"); };
    ScriptErrors.throwing = true;
    // The loaded game runs the collector thread, which a forked child would not have.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT runs its statement in a child process, so the exit leaves this process and its
    // instance usable for the second check.
    EXPECT_EXIT(PerformEventSafe(instance, instance, 3, 0), testing::ExitedWithCode(1), "");
    // A pass takes the script state once for all its instances and reports the same way.
    ObjectLists_Rebuild();
    EXPECT_EXIT(StepEventPass(0), testing::ExitedWithCode(1), "");
}

TEST_F(EventDispatch, ArgumentRelativeIsClearedWhileAHandlerRuns)
{
    CInstance* instance = Make(0);
    // Starts as true so that the test also fails if the handler never runs.
    bool seen = true;
    Handlers[1] = [&](CInstance*, CInstance*) { seen = ArgumentRelative; };
    ArgumentRelative = true;
    PerformEvent(instance, instance, 0, 3, 0);
    EXPECT_FALSE(seen);
    EXPECT_TRUE(ArgumentRelative);
}

TEST_F(EventDispatch, ANonInstanceReceiverIsReportedAndRunsNothing)
{
    CInstance* instance = Make(0);
    const int32_t kind = instance->objectKind;
    // Only the kind is changed, on an otherwise valid instance, so the check must go by objectKind
    // and not by the pointer's static type. The kind is put back afterwards so that tear-down
    // meets a normal instance again.
    instance->objectKind = ObjectKind_Struct;
    ErrorsShown shown;
    for (KWObjectBase* receiver : {static_cast<KWObjectBase*>(instance), static_cast<KWObjectBase*>(nullptr)}) {
        const std::string printed = ErrorsOf([&] { PerformEvent(receiver, instance, 0, 3, 0); });
        EXPECT_TRUE(ShowsError(printed, "Attempt to dispatch event on non-instance object")) << printed;
    }
    instance->objectKind = kind;
    EXPECT_TRUE(runs.empty());
}

// A handler that changes a parent or an event map: the instances dispatched after it in the same
// pass see the change, although they are of the same object as the one before.
struct ObjectChange {
    const char* name;
    // A plain function pointer, so the changes capture nothing and look up object 1 by its index
    // when they run.
    void (*change)();
};

// WithParamInterface adds parameters to a fixture that already derives from a test class, so the
// three objects and the recorders are reused as they are.
class HandlerChangesObjects : public EventDispatch, public testing::WithParamInterface<ObjectChange> {};

TEST_P(HandlerChangesObjects, TheInstancesAfterItSeeTheChange)
{
    // Object 1 has no step of its own and reaches code 1 only through its parent. A dispatcher
    // that kept the handler found for the first instance would run it for all three.
    for (int i = 0; i < 3; ++i) Make(1);
    Handlers[1] = [this](CInstance* self, CInstance* other) {
        runs.push_back({self, other, CurrentEvent.object, CurrentEvent.type, CurrentEvent.subtype});
        // The run is recorded first, so the size is 1 exactly once and the change is made a single
        // time, while the pass is still going on.
        if (runs.size() == 1) GetParam().change();
    };
    PerformEventAllInstances(3, 0);
    EXPECT_EQ(runs.size(), 1u) << "the child's inherited step is gone after the first run";
}

// Each case breaks the link between object 1 and the parent's step in a different way: the parent
// is unset, the object itself is deleted, or the inherited entries are taken out of its event map.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerChangesObjects,
    testing::Values(ObjectChange{"ParentRemoved", [] { Object_SetParent(ObjectHash_Find(1), -1); }},
                    ObjectChange{"ObjectDeleted", [] { Object_Delete(1); }},
                    ObjectChange{"InheritedEventsRemoved", [] { ObjectHash_Find(1)->RemoveInheritedEvents(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventDispatch, AHandlerThatDeletesItsObjectEndsTheWalkOfItsInstancesOnly)
{
    ObjectLists_Rebuild();
    for (int i = 0; i < 3; ++i) Make(0);
    // Object 2 has its own step with code 6, so it still has a handler after object 0, the root of
    // its parent chain, is deleted. Its run goes through the recorder from SetUp.
    CInstance* grandchild = Make(2);
    Handlers[1] = [this](CInstance* self, CInstance* other) {
        runs.push_back({self, other, CurrentEvent.object, CurrentEvent.type, CurrentEvent.subtype});
        // Deletes the object whose instances the pass is walking at this moment. Two of its three
        // instances are still to come and must not be reached through the deleted object.
        if (runs.size() == 1) Object_Delete(0);
    };
    StepEventPass(0);
    ASSERT_EQ(runs.size(), 2u) << "the deleted object's other instances are not visited";
    EXPECT_EQ(runs[1].self, grandchild) << "the objects after it still run";
}

// One combination of global and instance state, with the event types that still run under it.
struct RoomRule {
    const char* name;
    // -1 means that no change is pending. The other values used, 2 and the negative -100, both
    // count as pending, so the sign alone does not decide.
    int32_t pending;
    bool persistentInstance;
    bool persistentRoom;
    bool errorPending;
    // False sets CurrentRoom to null for the case.
    bool room;
    std::vector<int32_t> ran;  // of the types step 3, create 0, alarm 2, clean-up 12, draw 8
};

class RoomStateRules : public EventDispatch, public testing::WithParamInterface<RoomRule> {};

TEST_P(RoomStateRules, DecideWhichEventsRun)
{
    const RoomRule& rule = GetParam();
    // Object 1 has a handler for each of the five types, draw by itself and the rest through its
    // parent, so a type that does not run was held back by the room state.
    CInstance* instance = Make(1);
    if (rule.persistentInstance) instance->flags |= 0x40;
    room.persistent = rule.persistentRoom;
    ScriptErrors.pending = rule.errorPending;
    PendingRoomCode = rule.pending;
    if (!rule.room) CurrentRoom = nullptr;
    std::vector<int32_t> ran;
    for (int32_t type : {3, 0, 2, 12, 8}) {
        const size_t before = runs.size();
        PerformEvent(instance, instance, 1, type, 0);
        // The growth of runs shows whether this type ran. The types are collected in the order
        // tried, so the expected lists must use that order too.
        if (runs.size() > before) ran.push_back(type);
    }
    EXPECT_EQ(ran, rule.ran);

    runs.clear();
    // Same instance and step event under the same state, still set from above. It runs in all six
    // cases, even those where PerformEvent refused the step.
    PerformObjectEvent(instance, instance, 1, 3, 0);
    EXPECT_EQ(runs.size(), 1u) << "the object event ignores the room state";
}

// A pending change leaves only clean-up (12). Persistence of the instance or of the room also lets
// create (0) and alarm (2) through, but not step or draw. A pending error does the reverse and
// holds back clean-up alone. Without a room nothing runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomStateRules,
    testing::Values(RoomRule{"NothingPending", -1, false, false, false, true, {3, 0, 2, 12, 8}},
                    RoomRule{"PendingInANonPersistentRoom", 2, false, false, false, true, {12}},
                    RoomRule{"PendingForAPersistentInstance", 2, true, false, false, true, {0, 2, 12}},
                    RoomRule{"PendingInAPersistentRoom", -100, false, true, false, true, {0, 2, 12}},
                    RoomRule{"ErrorPending", -1, false, false, true, true, {3, 0, 2, 8}},
                    RoomRule{"NoRoom", -1, false, false, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventDispatch, AllInstancesRunInRoomOrderSkippingInactiveOnes)
{
    CInstance* first = Make(0);
    CInstance* destroyed = Make(1);
    // The grandchild's step is code 6, which records as well, so a wrong visit to the deactivated
    // instance would show up in runs.
    CInstance* deactivated = Make(2);
    CInstance* last = Make(1);
    destroyed->flags |= InstanceFlag_Destroyed;
    deactivated->flags |= InstanceFlag_Deactivated;
    Handlers[1] = [&](CInstance* self, CInstance* other) {
        runs.push_back({self, other, CurrentEvent.object, 3, 0});
        // The first instance leaves the room's list during its own call. A walk that read the next
        // link only after the call could lose its place and miss the last instance.
        if (self == first) Unlink(room.activeInstances, first);
    };
    PerformEventAllInstances(3, 0);
    ASSERT_EQ(runs.size(), 2u) << "the next instance is taken before each call";
    EXPECT_EQ(runs[0].self, first);
    // A pass over all instances hands each one to its handler as both self and other.
    EXPECT_EQ(runs[0].other, first);
    EXPECT_EQ(runs[1].self, last);

    runs.clear();
    // Zero is a valid pending code too, so the test for "nothing pending" cannot be a test for
    // zero.
    PendingRoomCode = 0;
    PerformEventAllInstances(3, 0);
    EXPECT_TRUE(runs.empty());
}

namespace {

struct ScriptRun {
    KWObjectBase* self;
    KWObjectBase* other;
    int32_t argc;
    // A copy of the whole context, since CurrentEvent is restored when the moment ends.
    EventContext event;
};

// Global because RecordScriptRun is used as a plain function pointer and has no fixture to reach.
// SetUp clears it so that no runs carry over between tests.
std::vector<ScriptRun> scriptRuns;

// Hands back the caller's result slot without writing to it.
RValue* RecordScriptRun(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue**)
{
    scriptRuns.push_back({self, other, argc, CurrentEvent});
    return result;
}

}  // namespace

// Timeline 1 holds: at time 5 event code 0, at 12 script 1, at 20 no code, at 30 event code 7;
// timeline 0 has no moments. Script 1 records its runs; script 0 is an empty slot.
class TimelineMoments : public EventDispatch {
protected:
    void SetUp() override
    {
        EventDispatch::SetUp();
        // Codes 0 and 7 lie outside the range 1 to 6 that the base fixture fills, so they need
        // recorders of their own.
        for (int32_t code : {0, 7}) {
            Handlers[code] = [this](CInstance* self, CInstance* other) {
                runs.push_back({self, other, CurrentEvent.object, CurrentEvent.type, CurrentEvent.subtype});
            };
        }
        TimeLine_Init();
        TimeLine_Create();
        // The inner call creates timeline 1, as the one before it took index 0. Each moment is a
        // time and a code. TimeLineCode_Event(0) is a real code that runs Handlers[0], unlike the
        // bare 0 at time 20, which means that there is nothing to run.
        TimeLine_Get(TimeLine_Create())->moments = {{5, TimeLineCode_Event(0)},
                             {12, TimeLineCode_Script(ScriptIdBase + 1)},
                             {20, 0},
                             {30, TimeLineCode_Event(7)}};
        // The script table is global and is pointed at members of this fixture below, so the
        // earlier table is saved for TearDown.
        savedScripts_ = {scripts, scriptNames, scriptCount};
        scripts = scriptSlots_.data();
        scriptNames = names_.data();
        scriptCount = int32_t(scriptSlots_.size());
        script_.compiledEntry = &entry_;
        scriptRuns.clear();
        // An event unlike any the moments set, action index included, so that ExpectEventRestored
        // can tell restoring from resetting.
        CurrentEvent = {7, 8, 9, 2};
    }

    void TearDown() override
    {
        TimeLine_FreeAll();
        // Must happen before the fixture is destroyed, or the globals would keep pointing into its
        // arrays.
        std::tie(scripts, scriptNames, scriptCount) = savedScripts_;
        CurrentEvent = {};
        EventDispatch::TearDown();
    }

    void ExpectEventRestored()
    {
        EXPECT_EQ(CurrentEvent.object, 7);
        EXPECT_EQ(CurrentEvent.type, 8);
        EXPECT_EQ(CurrentEvent.subtype, 9);
        EXPECT_EQ(CurrentEvent.actionIndex, 2);
        EXPECT_EQ(EventDispatchDepth, 0);
    }

private:
    LinkFunctionEntry entry_{"vsl_Script_moment", RecordScriptRun, nullptr};
    CScript script_;
    // Script id ScriptIdBase + 1 selects slot 1, so the id less the base is the index into this
    // array.
    std::array<CScript*, 2> scriptSlots_{nullptr, &script_};
    std::array<char*, 2> names_{};
    std::tuple<CScript**, char**, int32_t> savedScripts_;
};

TEST_F(TimelineMoments, AMomentRunsItsEventCodeOrScriptAsATimelineEvent)
{
    CInstance* self = Make(0);
    CInstance* other = Make(1);
    // The last argument is the moment's index and not its time: index 0 is the moment at time 5,
    // and it is the time that the handler sees as subtype.
    PerformTimelineMoment(self, other, 1, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].self, self);
    EXPECT_EQ(runs[0].other, other);
    EXPECT_EQ(runs[0].object, 1) << "the timeline";
    EXPECT_EQ(runs[0].type, EventType_Timeline);
    EXPECT_EQ(runs[0].subtype, 5) << "the moment's time";
    ExpectEventRestored();

    PerformTimelineMoment(self, other, 1, 3);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].subtype, 30);

    // The script moment goes through the script's compiled entry and not through Handlers, so it
    // appears in scriptRuns. It gets no arguments and learns its timeline and time from
    // CurrentEvent alone.
    PerformTimelineMoment(self, other, 1, 1);
    ASSERT_EQ(scriptRuns.size(), 1u);
    EXPECT_EQ(scriptRuns[0].self, self);
    EXPECT_EQ(scriptRuns[0].other, other);
    EXPECT_EQ(scriptRuns[0].argc, 0);
    EXPECT_EQ(scriptRuns[0].event.object, 1);
    EXPECT_EQ(scriptRuns[0].event.type, EventType_Timeline);
    EXPECT_EQ(scriptRuns[0].event.subtype, 12);
    ExpectEventRestored();
}

// A moment's function id below 100000 names a builtin, never the script with that number.
TEST_F(TimelineMoments, AMomentHoldingABuiltinRunsThatBuiltin)
{
    // Static so that the lambda registered below can use it without a capture.
    static std::vector<KWObjectBase*> builtinSelves;
    builtinSelves.clear();
    // The builtin table outlives the test, so a repeated run in the same process finds the name
    // and does not register it twice.
    if (Builtin_FindIndex("test_moment_builtin") < 0) {
        Builtin_Register("test_moment_builtin",
                         [](RValue&, KWObjectBase* self, KWObjectBase*, int, RValue*) { builtinSelves.push_back(self); }, 0);
    }
    const int32_t index = Builtin_FindIndex("test_moment_builtin");
    ASSERT_GE(index, 0);
    // SetUp made four moments, so this one gets index 4, which is the index performed below.
    TimeLine_Get(1)->moments.push_back({40, TimeLineCode_Script(index)});
    CInstance* self = Make(0);
    PerformTimelineMoment(self, self, 1, 4);
    EXPECT_EQ(builtinSelves, std::vector<KWObjectBase*>{self});
    EXPECT_TRUE(scriptRuns.empty());
    ExpectEventRestored();
}

TEST_F(TimelineMoments, NothingRunsForMissingTimelinesMomentsOrCode)
{
    CInstance* self = Make(0);
    // In order: a moment without code, an index one past the last, a negative index, a timeline
    // without moments, a timeline index one past the last, and a negative timeline.
    const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {1, 4}, {1, -1}, {0, 0}, {2, 0}, {-1, 0}};
    for (const auto& [timeline, moment] : cases) {
        PerformTimelineMoment(self, self, timeline, moment);
        EXPECT_TRUE(runs.empty() && scriptRuns.empty()) << timeline << " " << moment;
        ExpectEventRestored();
    }
}

TEST_F(TimelineMoments, NothingRunsWhileARoomChangeIsPending)
{
    CInstance* self = Make(0);
    PendingRoomCode = 2;
    PerformTimelineMoment(self, self, 1, 0);
    PerformTimelineMoment(self, self, 1, 1);
    EXPECT_TRUE(runs.empty() && scriptRuns.empty());
    // The same moment runs once the code is back to -1, which shows that the pending change, and
    // not the moment, held it back.
    PendingRoomCode = -1;
    PerformTimelineMoment(self, self, 1, 0);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(TimelineMoments, AnExceptionUnwindingThroughAMomentRestoresTheEventState)
{
    CInstance* self = Make(0);
    // A step event runs to its end inside the moment before the throw. Its dispatch must return
    // CurrentEvent to the timeline's event, and the unwinding moment must then return it to the
    // one set in SetUp.
    Handlers[0] = [](CInstance* instance, CInstance*) {
        PerformEvent(instance, instance, 0, 3, 0);
        throw std::runtime_error("thrown by a moment");
    };
    EXPECT_THROW(PerformTimelineMoment(self, self, 1, 0), std::runtime_error);
    ASSERT_EQ(runs.size(), 1u) << "the step event ran inside the moment";
    EXPECT_EQ(runs[0].object, 0);
    ExpectEventRestored();
}

TEST(EventNames, TextsOfEventsKeysAndSubtypes)
{
    // The texts are compared exactly, including the leading space and missing separator of the
    // step names. Many subtypes are offsets into a range: user events start at 10, so 12 gives 2
    // and 25 gives 15, and function keys start at 112, so 113 is F2 and 123 is F12.
    const std::pair<std::string, std::string> cases[] = {
        {EventName(0, 0), "Create Event"},
        {EventName(1, 0), "Destroy Event"},
        {EventName(2, 11), "Alarm Event for alarm 11"},
        {EventName(3, 2), " Step Event2"},
        {EventName(4, 12345), " Step Event<undefined>"},
        {EventName(5, 65), "Keyboard Event for A-key Key"},
        {EventName(6, 60), "Mouse Event for Mouse Wheel Up"},
        {EventName(7, 12), "Other Event: User Defined 2"},
        {EventName(7, 59), "Other Event: <unknown>"},
        {EventName(7, 62), "Async Event: HTTP"},
        {EventName(7, 65), "Async Event: <unknown>"},
        {EventName(8, 64), "Draw Event"},
        {EventName(9, 13), "Key Press Event for <Enter> Key"},
        {EventName(10, 113), "Key Release Event for F2 Key"},
        {EventName(11, 0), "<Unknown Event>"},
        {EventName(12, 0), "<Unknown Event>"},
        {EventName(13, 0), "<Unknown Event>"},
        {EventName(14, 0), "PreCreate Event"},
        {EventName(-1, 0), "<Unknown Event>"},
        {KeyName(0), "<no key>"},
        {KeyName(1), "<any key>"},
        {KeyName(48), "0-key"},
        {KeyName(90), "Z-key"},
        {KeyName(96), "Keypad-0"},
        {KeyName(105), "Keypad-9"},
        {KeyName(108), "<unknown>"},
        {KeyName(111), "Keypad /"},
        {KeyName(123), "F12"},
        {KeyName(124), "<unknown>"},
        {KeyName(160), "<unknown>"},
        {MouseEventName(12), "<unknown>"},
        {MouseEventName(21), "Joystick 1 Button 1"},
        {MouseEventName(43), "Joystick 2 Button 8"},
        {MouseEventName(58), "Glob Middle Released"},
        {OtherEventName(25), "User Defined 15"},
        {OtherEventName(47), "Outside View 7"},
        {OtherEventName(50), "Boundary View 0"},
        {OtherEventName(58), "Animation Update"},
        {AsyncEventName(75), "System Event"},
        {AsyncEventName(76), "<unknown>"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// For type 4 the subtype is an object index, here 1, whose name is appended directly to the text.
// This needs loaded objects, hence the fixture; an index without an object gives <undefined>, as
// in the table above.
TEST_F(EventDispatch, ACollisionEventIsNamedAfterTheOtherObject) { EXPECT_EQ(EventName(4, 1), " Step Eventchild"); }
