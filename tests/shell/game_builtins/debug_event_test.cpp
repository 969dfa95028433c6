// debug_event as scripts call it: command words matched by their first letters, the struct of
// figures each gives, the resource counts printed or kept quiet, and the flags the commands switch.
#include "shell/game_builtins/debug_event.h"

#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/gc/collector_test_support.h"
#include "core/gc/garbage_collector_state.h"
#include "core/memory/memory_manager.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_value.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/dialogs/dialogs.h"
#include "script/vm/vm_run.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_teardown.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs F_DebugEvent with one or two arguments through Event and inspects what comes back: a struct
// with the command's figures, or an empty one for plain text and for commands that just switch a
// flag. Printed output is captured around the call, and flags are read from the globals they live
// in. Because those globals outlast a test, TearDown puts them back.
class DebugEvent : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        DebugMessages.clear();
    }
    void TearDown() override
    {
        // The kept structs are let go before the lists, and both before the base fixture's own
        // teardown.
        for (RValue& result : results_) RValueFree(&result);
        Ds_DestroyAll();
        DebugMessages.clear();
        VMBadReferencesIgnored = false;
        Startup.outputDebugString = false;
        Dialogs_BreakOnError = false;
        CollectorTest::TearDown();
    }

    // The struct debug_event answers, kept alive until the test ends.
    RValue* Event(const char* text, int quietArgument = -1)
    {
        // A negative quietArgument stands for a call with one argument: the second value is still
        // built, but the count passed on is 1.
        RValue args[2] = {RValue_Real(0), RValue_Real(quietArgument)};
        RValueSetString(&args[0], text);
        // The reference points into a vector. A later Event call may grow it and move its
        // elements, so read a result before asking for the next one.
        RValue& result = results_.emplace_back(RValue_Real(0));
        F_DebugEvent(result, nullptr, nullptr, quietArgument < 0 ? 1 : 2, args);
        // The text was set as a string value and has to be released here; the result is released
        // in TearDown.
        RValueFree(&args[0]);
        return &result;
    }
    static int MemberCount(RValue* result)
    {
        int count = 0;
        result->object->ForEachOwnMember([&](int32_t, RValue*) { ++count; });
        return count;
    }
    static double Real(RValue* result, const char* name)
    {
        const RValue* member = Struct_FindMember(result, name);
        // -999 stands for a member that is missing or is not an ordinary number. It cannot be
        // mistaken for the -1 that a highest index may give. A 64-bit integer also ends up as
        // -999, so the memory test reads its members directly.
        return member != nullptr && RValueKind(member) == ValueKind_Number ? member->real : -999;
    }

private:
    std::vector<RValue> results_;
};

TEST_F(DebugEvent, APlainTextGivesAnEmptyStructAndReachesTheDebuggerQueue)
{
    const bool savedRuntime = NewRuntime;
    NewRuntime = true;
    LoadedGameHeader.debuggingDisabled = false;
    RValue* result = Event("level 3 reached");
    // Put back before the first ASSERT, which would leave the test on failure with the global
    // still changed.
    NewRuntime = savedRuntime;
    ASSERT_EQ(RValueKind(result), ValueKind_Object);
    EXPECT_EQ(MemberCount(result), 0);
    ASSERT_EQ(DebugMessages.size(), 1u);
    EXPECT_EQ(DebugMessages.back().text, "level 3 reached");
}

TEST_F(DebugEvent, ResourceCountsAreKeptQuietOrPrintedLineByLine)
{
    const int32_t lists[3] = {DsList_Create(), DsList_Create(), DsList_Create()};
    // Destroying the middle list makes the count and the highest index differ: two lists remain,
    // while the highest index is still that of the third.
    DsList_Destroy(lists[1]);
    testing::internal::CaptureStdout();
    RValue* quiet = Event("ResourceCounts", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Real(quiet, "listCount"), 2);
    EXPECT_EQ(Real(quiet, "listMaxIndex"), lists[2]);
    EXPECT_EQ(Real(quiet, "mapCount"), 0);
    // With no map at all the highest index is -1, since 0 would name a first map.
    EXPECT_EQ(Real(quiet, "mapMaxIndex"), -1);
    for (const char* name : {"bufferCount", "surfaceCount", "audioEmitterCount", "partEmitterCount", "timeSourceCount",
                             "spriteCount", "pathCount", "fontCount", "roomCount", "timelineCount", "mpGridCount"})
        EXPECT_NE(Real(quiet, name), -999) << name;
    EXPECT_EQ(Struct_FindMember(quiet, "instanceCount"), nullptr) << "no room runs";

    testing::internal::CaptureStdout();
    Event("ResourceCounts");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(printed.starts_with("Resource Counts\nDS Lists: 2\nDS Maps: 0\n")) << printed;
    EXPECT_NE(printed.find("\nTimelines: "), std::string::npos) << printed;
    // Counts the newlines, the heading's included, so a figure added to or taken from the printout
    // changes this number.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 20) << printed;
}

TEST_F(DebugEvent, CommandsMatchByTheirFirstLettersAndSwitchTheirFlags)
{
    // The rows run in order and the flags keep their values between them. Both trace rows expect
    // true because "VMBadRefsIgnoreAll" set the flag before them; moving rows changes what is
    // expected. That row also shows that letters after the command word do no harm.
    struct Case {
        const char* text;
        bool* flag;
        bool expected;
    } cases[] = {
        {"VMBadRefsIgnore", &VMBadReferencesIgnored, true},
        {"VMBadRefsCrash", &VMBadReferencesIgnored, false},
        {"VMBadRefsIgnoreAll", &VMBadReferencesIgnored, true},
        {"OutputDebugOn", &Startup.outputDebugString, true},
        {"OutputDebugOff", &Startup.outputDebugString, false},
        {"BreakOnError", &Dialogs_BreakOnError, true},
        {"VMTraceOn", &VMBadReferencesIgnored, true},  // recognised, changes nothing
        {"VMTraceOff", &VMBadReferencesIgnored, true},
    };
    for (const Case& row : cases) {
        RValue* result = Event(row.text);
        EXPECT_EQ(*row.flag, row.expected) << row.text;
        EXPECT_EQ(MemberCount(result), 0) << row.text;
    }
}

TEST_F(DebugEvent, TheCollectorTakesTheThreadSwitchAtItsNextCollection)
{
    Event("MultithreadGCOff");
    // The command only leaves a request; the flag keeps its value until CollectFully carries the
    // change out. Switching back on needs a collection of its own as well.
    EXPECT_TRUE(Gc.threadFrees) << "not in the middle of a collection";
    CollectFully();
    EXPECT_FALSE(Gc.threadFrees);
    Event("MultithreadGCOn");
    CollectFully();
    EXPECT_TRUE(Gc.threadFrees);
}

TEST_F(DebugEvent, MemoryFiguresAre64BitIntegers)
{
    // One word is longer than the command and one is cut short, yet all three must give the
    // figures, so the match goes no further than the letters of "DumpMe".
    for (const char* text : {"DumpMemory", "DumpMemoryNow", "DumpMe"}) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        RValue* result = Event(text, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // A figure of 0 is left out: under AddressSanitizer the C heap reports no bytes in use.
        int64_t used = 0, free = 0, peak = 0;
        // A second reading, taken apart from the command's. Only whether it is zero is compared,
        // as the exact number can move between the two calls.
        MemoryManager_GetHeapUsage(&used, &free, &peak);
        const RValue* total = Struct_FindMember(result, "totalUsed");
        ASSERT_EQ(total != nullptr, used != 0) << text;
        if (total != nullptr) {
            // The kind matters as much as the value: a script must get a 64-bit integer here, not
            // a double.
            EXPECT_EQ(RValueKind(total), ValueKind_Int64);
            EXPECT_GT(total->i64, 0);
        }
    }
    const RValue* used = Struct_FindMember(Event("GetUsedMem"), "usedMem");
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(RValueKind(used), ValueKind_Int64);
    EXPECT_GT(used->i64, 0);
}

}  // namespace
