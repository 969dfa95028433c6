/*
 * Follows a script error through its outcomes: thrown as a struct, suppressed, logged from another
 * thread, shown before a game is loaded, or ending the process when nothing catches it.
 * ScriptErrorReport turns throwing on, and its Thrown helper catches the exception so that tests
 * can read the struct's members. TraceFrames supplies the call stack that the error copies into
 * its trace. Tests of HandleUncaughtException use EXPECT_EXIT, which runs the call in a child
 * process and matches only standard error, so they turn on Startup.outputDebugString where a
 * report might appear.
 */
#include "core/gc/collector_test_support.h"
#include "error_capture.h"

#include "core/arrays/array_value.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/errors/stack_trace.h"
#include "core/methods/method_call.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_text.h"
#include "gfx/state/shader_compile_failure.h"
#include "shell/events/event_context.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string ErrorTextOf(const RValue* value)
{
    // The returned string is a copy made before the scoped buffer is released. A buffer without
    // data counts as empty text.
    ScopedTextBuffer text;
    RValueToText(&text.buffer, value);
    return text.buffer.data ? text.buffer.data : "";
}

std::string MemberText(const RValue& error, const char* name)
{
    RValue* member = Member(error.object, name);
    // The marker keeps a missing member apart from one that holds an empty text.
    return member ? ErrorTextOf(member) : "<missing>";
}

std::vector<std::string> StackTraceOf(const RValue& error)
{
    std::vector<std::string> frames;
    RValue* stacktrace = Member(error.object, "stacktrace");
    // The array's length is not asked for: the loop ends at the first index without an element. A
    // missing stacktrace member also gives an empty vector.
    for (int32_t i = 0; stacktrace && Array_ElementAddress(stacktrace, i); ++i) {
        frames.push_back(ErrorTextOf(Array_ElementAddress(stacktrace, i)));
    }
    return frames;
}

// Frames pushed as compiled functions push them, innermost last.
class TraceFrames {
public:
    explicit TraceFrames(std::vector<StackTraceFrame> frames) : frames_(std::move(frames))
    {
        for (StackTraceFrame& frame : frames_) {
            // The previous pointer given by the test is overwritten here, and the last frame
            // becomes the head. The links point into frames_, so that vector must not change while
            // the object lives.
            frame.previous = StackTraceHead;
            StackTraceHead = &frame;
        }
    }
    // The head becomes null rather than its former value, so two TraceFrames objects must not be
    // nested.
    ~TraceFrames() { StackTraceHead = nullptr; }

private:
    std::vector<StackTraceFrame> frames_;
};

class ScriptErrorReport : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        VarName_InitTables(0, 0);
        // With this flag ScriptError throws a KWVSLException that Thrown can catch, instead of
        // showing the error and setting the game to abort.
        ScriptErrors.throwing = true;
    }
    void TearDown() override
    {
        // The thrown value is freed before the base class takes down the collector state it was
        // created under.
        RValueFree(&thrown);
        CurrentEvent = EventContext{};
        Startup = StartupSettings{};
        CollectorTest::TearDown();
    }

    // The value thrown by the error `raise` reports.
    template <typename Raise>
    const RValue& Thrown(Raise raise)
    {
        try {
            raise();
            ADD_FAILURE() << "no exception";
        } catch (KWVSLException& exception) {
            // The former value is overwritten without being freed, so a test that calls Thrown
            // again first calls RValueFree. The returned reference names this same member and
            // shows the later value after another call.
            thrown = exception.value;
        }
        return thrown;
    }

    RValue thrown = Undefined();
};

TEST_F(ScriptErrorReport, AnErrorInsideNestedScriptsCarriesItsFramesInnermostFirst)
{
    TraceFrames frames({{nullptr, "vsl_Script_caller", 3}, {nullptr, "vsl_Script_inner", 12}});
    const RValue& error = Thrown([] { ScriptError("bad value %d", 5); });
    // An assertion that stops the test, because the next lines dereference error.object.
    ASSERT_EQ(RValueKind(&error), ValueKind_Object);
    EXPECT_STREQ(error.object->className, "KWVSLException");
    ASSERT_NE(error.object->prototype, nullptr);
    EXPECT_STREQ(error.object->prototype->className, "[[KWVSLException]]");
    EXPECT_EQ(MemberText(error, "message"), "bad value 5");
    EXPECT_EQ(MemberText(error, "script"), "vsl_Script_inner");
    EXPECT_EQ(MemberText(error, "line"), "12");
    EXPECT_EQ(StackTraceOf(error), (std::vector<std::string>{"vsl_Script_inner (line 12)", "vsl_Script_caller (line 3)"}));
    EXPECT_EQ(MemberText(error, "longMessage"),
              "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nbad value 5\n");
    EXPECT_FALSE(ScriptErrors.aborting) << "a thrown error is left to the scripts to catch";
}

TEST_F(ScriptErrorReport, AFrameWithoutALineIsNamedAloneAndNoFrameMeansAnUnknownScript)
{
    {
        // A line of -1 marks a frame that has none, so only its name appears, without the
        // bracketed part.
        TraceFrames frames({{nullptr, "vsl_Script_caller", 7}, {nullptr, "instance_create", -1}});
        EXPECT_EQ(StackTraceOf(Thrown([] { ScriptError("x"); })),
                  (std::vector<std::string>{"instance_create", "vsl_Script_caller (line 7)"}));
    }
    RValueFree(&thrown);
    const RValue& error = Thrown([] { ScriptError("y"); });
    EXPECT_EQ(MemberText(error, "script"), "unknown");
    EXPECT_TRUE(StackTraceOf(error).empty());
}

TEST_F(ScriptErrorReport, TheHeaderNamesTheRunningEvent)
{
    struct Case {
        EventContext event;
        bool fragmentStage;
        const char* expected;
    };
    // The last number of each event is a zero-based action index: 2 is reported as action number
    // 3, and 0 as 1. The third number is appended without a space, as in Step Event0 and time
    // step30. Room creation and shader errors use the FATAL form, which has no action line and
    // ends with one more line break.
    const Case cases[] = {
        {{4, 3, 0, 2}, false, "ERROR in\naction number 3\nof  Step Event0\nfor object <undefined>:\n\n\noops\n"},
        {{5, EventType_Timeline, 30, 0}, false, "ERROR in\naction number 1\nat time step30\nof time line <undefined>:\n\n\noops\n"},
        {{2, EventType_RoomCreation, 0, 0}, false, "FATAL ERROR in Room Creation Code for room <undefined>\n\n\noops\n\n"},
        {{0, EventType_ShaderCompile, 0, 0}, true, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\noops\n\n"},
        {{0, EventType_ShaderCompile, 0, 0}, false, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\noops\n\n"},
    };
    LastShaderCompileFailure.shaderName = "sh_glow";
    for (const Case& c : cases) {
        CurrentEvent = c.event;
        LastShaderCompileFailure.fragmentStage = c.fragmentStage;
        EXPECT_EQ(MemberText(Thrown([] { ScriptError("oops"); }), "longMessage"), c.expected);
        RValueFree(&thrown);
    }
}

TEST_F(ScriptErrorReport, ASuppressedErrorOnlyLeavesItsMark)
{
    ScriptErrors.suppressed = true;
    // Throwing is still on, so this also shows that suppression is decided first: an exception
    // would escape the lambda and fail the test.
    EXPECT_EQ(ErrorsOf([] { ScriptError("quiet"); }), "");
    EXPECT_TRUE(ScriptErrors.pending);
    EXPECT_FALSE(ScriptErrors.occurred);
}

TEST_F(ScriptErrorReport, OffTheMainThreadAnErrorIsLoggedAndReturns)
{
    // An exception leaving the thread function would terminate the program, so the error has to
    // return there even with throwing on. The join lies inside the captured action, so the line is
    // complete before the capture ends.
    const std::string printed = ErrorsOf([] { std::thread([] { ScriptError("worker %s", "failed"); }).join(); });
    EXPECT_EQ(printed, "ERROR!!! :: worker failed\n");
    EXPECT_FALSE(ScriptErrors.aborting);
}

TEST_F(ScriptErrorReport, AnUncaughtErrorStructIsReportedBetweenRulesWithItsFrames)
{
    TraceFrames frames({{nullptr, "vsl_Script_caller", 3}, {nullptr, "vsl_Script_inner", 12}});
    const RValue& error = Thrown([] { ScriptError("bad"); });
    Startup.outputDebugString = true;  // the report reaches standard error, where the death test reads
    // This is a regular expression for a line of 92 number signs. The brackets around the line
    // numbers are escaped below for the same reason.
    const std::string rule = "#{92}\n";
    EXPECT_EXIT(HandleUncaughtException(&error), testing::ExitedWithCode(1),
                "ERROR!!! :: " + rule + "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nbad\n" + rule +
                    "vsl_Script_inner \\(line 12\\)\nvsl_Script_caller \\(line 3\\)\n");
}

void ReturnTheArgument(RValue& result, KWObjectBase*, KWObjectBase*, int32_t, RValue* args) { result = args[0]; }
void ReturnZero(RValue& result, KWObjectBase*, KWObjectBase*, int32_t, RValue*) { result = RValue_Real(0); }
void ThrowAgain(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) { ScriptError("handler failed"); }

TEST_F(ScriptErrorReport, TheGamesHandlerDecidesTheExitCodeWithoutAReport)
{
    Startup.outputDebugString = true;
    struct Case {
        BuiltinFn handler;
        double thrown;
        int exitCode;
    };
    // The handler's result becomes the exit code: returning its argument gives 7, returning zero
    // gives 0 for the same thrown value. The pattern ^$ demands an empty standard error, so no
    // report may be printed.
    for (const Case& c : {Case{ReturnTheArgument, 7, 7}, Case{ReturnZero, 7, 0}}) {
        ScriptErrors.unhandledHandler = ObjectValue(JS_CreateNativeFunction(c.handler, 1));
        const RValue thrownValue = RValue_Real(c.thrown);
        EXPECT_EXIT(HandleUncaughtException(&thrownValue), testing::ExitedWithCode(c.exitCode), "^$");
    }
}

TEST_F(ScriptErrorReport, AHandlerThatThrowsLeavesTheExceptionToTheReport)
{
    Startup.outputDebugString = true;
    ScriptErrors.unhandledHandler = ObjectValue(JS_CreateNativeFunction(ThrowAgain, 1));
    const RValue thrownValue = RValue_Real(3);
    // The report shows the original value 3, not the handler's own error, and the anchors rule out
    // further text. The exit code falls back to 1.
    EXPECT_EXIT(HandleUncaughtException(&thrownValue), testing::ExitedWithCode(1), "^ERROR!!! :: 3\n\n$");
}

TEST(UncaughtException, AThrownTextIsReportedWithALineBreakAndEndsWithCode1)
{
    Startup.outputDebugString = true;
    RValue text;
    // The %s must come out unchanged, which shows that a thrown text is not used as a format.
    RValueInitString(&text, "boom 100%s");
    EXPECT_EXIT(HandleUncaughtException(&text), testing::ExitedWithCode(1), "^ERROR!!! :: boom 100%s\n\n$");
    RValueRelease(&text);
}

class ShownErrors : public testing::Test {
protected:
    void TearDown() override { PendingRoomCode = RoomCode_None; }
};

TEST_F(ShownErrors, BeforeTheGameLoadsAnErrorEndsTheGameAndLaterOnesAreNotShown)
{
    EXPECT_PRED2(ShowsError, ErrorsOf([] { ScriptError("first"); }), "first");
    EXPECT_TRUE(ScriptErrors.occurred);
    EXPECT_TRUE(ScriptErrors.aborting);
    // The abort is requested through PendingRoomCode, which is global, so the fixture sets it back
    // to RoomCode_None.
    EXPECT_EQ(PendingRoomCode, RoomCode_Abort);
    ASSERT_EQ(RValueKind(&ScriptErrors.lastError), ValueKind_String);
    EXPECT_PRED2(Mentions, ScriptErrors.lastError.text->text, "first");
    testing::internal::CaptureStdout();
    ScriptError("second");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The second error must not replace the first, so lastError still holds the one that stopped
    // the game.
    EXPECT_PRED2(Mentions, ScriptErrors.lastError.text->text, "first");
}

TEST_F(ShownErrors, AFinishedTextIsNeverReadAsAFormat)
{
    // Read as a format, %s would fetch an argument that was never passed and %n would write
    // through one.
    EXPECT_PRED2(ShowsError, ErrorsOf([] { ScriptErrorText("cannot read 100%s%n.png"); }), "cannot read 100%s%n.png");
}

TEST_F(ShownErrors, WithNoErrorsTheReportStillReachesTheErrorConsole)
{
    // This setting turns off only the message box. The error is still printed and still aborts the
    // game.
    Startup.showErrorMessageBoxes = false;
    EXPECT_PRED2(ShowsError, ErrorsOf([] { ScriptError("no dialog"); }), "no dialog");
    EXPECT_TRUE(ScriptErrors.aborting);
    Startup = StartupSettings{};
}

TEST(ErrorDialogText, TabsWidenAndEachBreakBecomesOneCarriageReturnLineFeed)
{
    const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    struct Case {
        const char* message;
        std::string expected;
    };
    // Line break characters are taken in pairs: \r\n, \n\r and \n\n each give one break. Three \n
    // make a pair and a single one, hence two breaks. A lone \n at the end also becomes \r\n, and
    // an empty message leaves just the rule.
    const Case cases[] = {
        {"a\r\nb\tc", rule + "a\r\nb       c"},
        {"a\n\rb", rule + "a\r\nb"},
        {"a\n\nb", rule + "a\r\nb"},
        {"a\n\n\nb", rule + "a\r\n\r\nb"},
        {"end\n", rule + "end\r\n"},
        {"", rule},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorDialogText(c.message), c.expected) << c.message;
}

}  // namespace
