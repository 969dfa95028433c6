// Events run by scripts through a three-generation object tree, alarms of the calling instance,
// and the game speed set and read in frames per second or microseconds per frame.
#include "game_builtin_test_support.h"

#include "core/gc/collector_test_support.h"
#include "shell/frame/game_speed_timer.h"

#include <stdexcept>
#include <string>

namespace {

// These follow the order in which SetUp loads the objects and also serve there as parent indices,
// so a change to one place needs the same change in the other.
constexpr int32_t Grand = 0;
constexpr int32_t EventParent = 1;
constexpr int32_t EventChild = 2;

// Builds a line of three objects, grandparent, parent and child, and has scripts' event, alarm and
// speed builtins act on an instance of the child. Handlers leave a trace or throw, which shows
// which object's event ran and on whom. The game speed is a global, so it is copied in SetUp and
// written back in TearDown.
class EventBuiltins : public GameBuiltinTest {
protected:
    void SetUp() override
    {
        // Names ObjectTest and not GameBuiltinTest, so the room, the object lists and the
        // collision tree are prepared by the lines below.
        ObjectTest::SetUp();
        // Create events run codes 1 to 3 up the tree; the child's user event 3 runs code 4 and
        // its step code 5.
        LoadObjects({Named("grand", -1, {{0, 0, 1}}), Named("parent", Grand, {{0, 0, 2}}),
                     Named("child", EventParent, {{0, 0, 3}, {7, 13, 4}, {3, 0, 5}})});
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        CollisionTree_Reset();
        savedSpeed = GameSpeed;
    }
    void TearDown() override
    {
        GameSpeed = savedSpeed;
        GameBuiltinTest::TearDown();
    }

    GameSpeedTimer savedSpeed;
};

TEST_F(EventBuiltins, EventsRunUpTheTreeAndUserEventsAreOtherEventsFromTen)
{
    CInstance* child = At(EventChild, 0, 0);
    std::string ran;
    // Adds "?" if the inherited event runs on anything but the child: the code comes from an
    // ancestor, but self must stay the same.
    Handlers[1] = [&](CInstance* self, CInstance*) { ran += self == child ? "g" : "?"; };
    Handlers[2] = [&](CInstance* self, CInstance*) {
        ran += self == child ? "p" : "?";
        Call("event_inherited", self, {});
    };
    Handlers[3] = [&](CInstance* self, CInstance*) {
        ran += "c";
        Call("event_inherited", self, {});
    };
    Handlers[4] = [&](CInstance*, CInstance*) { ran += "u"; };
    Call("event_perform", child, {R(0), R(0)});
    EXPECT_EQ(ran, "cpg");
    ran.clear();
    // User event 3 is type 7 with subtype 10 + 3 = 13, the entry that runs code 4.
    Call("event_user", child, {R(3)});
    EXPECT_EQ(ran, "u");
    ran.clear();
    // The search starts at the parent, so the child's own handler is passed over and no "c"
    // appears.
    Call("event_perform_object", child, {R(EventParent), R(0), R(0)});
    EXPECT_EQ(ran, "pg") << "the parent's event on the child, going on to the grandparent";
}

TEST_F(EventBuiltins, OnlyPerformingAnotherObjectsEventPassesAScriptExceptionOn)
{
    CInstance* child = At(EventChild, 0, 0);
    Handlers[5] = [](CInstance*, CInstance*) { throw std::runtime_error("thrown by the step"); };
    EXPECT_THROW(Call("event_perform_object", child, {R(EventChild), R(3), R(0)}), std::runtime_error);
    Handlers[5] = [](CInstance*, CInstance*) { ScriptError("escaped the step"); };
    ScriptErrors.throwing = true;
    // The loaded game runs the collector thread, which a forked child would not have.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child process runs this test again from its start, so the lines
    // above are executed there too. The exit happens in that process, which is why the flag still
    // has to be reset here.
    EXPECT_EXIT(Call("event_perform", child, {R(3), R(0)}), testing::ExitedWithCode(1), "")
        << "caught and reported as uncaught, which ends the game";
    ScriptErrors.throwing = false;
}

TEST_F(EventBuiltins, AlarmsBelongToTheCallingInstanceAndIndicesZeroToEleven)
{
    CInstance* child = At(EventChild, 0, 0);
    Call("alarm_set", child, {R(11), R(30)});
    Call("alarm_set", child, {R(12), R(5)});
    EXPECT_EQ(Number("alarm_get", child, {R(11)}), 30);
    // 11 is the last index. The write to 12 is dropped, and reading it gives -1, the same as an
    // alarm that is not set.
    EXPECT_EQ(Number("alarm_get", child, {R(12)}), -1);
    KWObjectBase* method = NewStruct();
    EXPECT_EQ(Number("alarm_get", method, {R(0)}), -1) << "called as a struct's method";
    Call("alarm_set", method, {R(0), R(4)});
}

TEST_F(EventBuiltins, TheSpeedIsSetAndReadInFramesOrMicroseconds)
{
    struct Case {
        double value;
        int32_t setKind;
        double framesPerSecond;
        double microseconds;
    };
    // Kind 0 sets frames per second and kind 1 microseconds per frame: 1000000 / 20000 = 50. Kind
    // 2 changes nothing, so the third row still expects the second row's speed and must follow it.
    // A speed of 0 reads as 0 microseconds, not as a division by zero.
    const Case cases[] = {{60, 0, 60, 1000000.0 / 60}, {20000, 1, 50, 20000}, {60, 2, 50, 20000}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Call("game_set_speed", nullptr, {R(c.value), R(c.setKind)});
        EXPECT_DOUBLE_EQ(Number("game_get_speed", nullptr, {R(0)}), c.framesPerSecond);
        EXPECT_DOUBLE_EQ(Number("game_get_speed", nullptr, {R(1)}), c.microseconds);
    }
    // The last row left the speed at 0; setting 30 first lets the final check tell a refused call
    // from one that reset the speed.
    Call("game_set_speed", nullptr, {R(30), R(0)});
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] { Call("game_set_speed", nullptr, {R(-1), R(0)}); });
    EXPECT_TRUE(Mentions(printed, "game_set_speed() - game time can't run backwards")) << printed;
    EXPECT_DOUBLE_EQ(Number("game_get_speed", nullptr, {}), 30) << "unchanged, read with no argument";
}

}  // namespace
