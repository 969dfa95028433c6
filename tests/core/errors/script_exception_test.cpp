// Script exceptions through compiled code: a throw caught frames up with the runner's state put
// back, runtime errors caught as error structs, finally blocks, error objects, and the end of an
// exception nobody catches.
#include "core/errors/script_exception.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/method_call.h"
#include "core/runtime/startup_settings.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"
#include "script/code/compiled_calls.h"
#include "script/code/compiler_hooks.h"
#include "script/code/test_game.h"

#include <string>

namespace {

// Plays the part of generated script code: functions with the compiled signature open a
// CompiledFrame, set a line number and then throw or raise an error. CatchTwoFramesUp wraps them
// in method objects and calls them through Middle, so an exception has to cross two frames before
// its catch runs. A catch first restores the ScriptStateAtTry taken before its try, then copies
// the value out. The tests then look at the caught value and at the runner's globals, which
// outlive a test and are therefore reset in TearDown. This variable carries the owner depth seen
// inside Thrower out to the first test.
int32_t ownerDepthInside;

// throw argument0, as generated code throws: through the hook builtin by its index.
RValue* Thrower(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue** args)
{
    CompiledFrame frame("vsl_Script_thrower", self);
    frame.SetLine(7);
    // Raises the owner depth before the throw, so a catch has a changed depth to put back.
    GcOwnerScope owner(self);
    ownerDepthInside = GcOwnerDepth();
    CallBuiltinByIndex(self, other, result, 1, Builtin_FindIndex("@@throw@@"), args);
    return result;
}

// An error of the runtime, raised two frames down.
RValue* Failer(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Script_failer", self);
    frame.SetLine(3);
    ScriptError("the machine jammed");
    return result;
}

// Calls the method held in the last argument with the arguments before it. For args {value,
// callee} and argc 2, the callee is args[1] and it receives argc 1 with value as args[0]. At least
// one argument is required, and the last must hold a CScriptRef, since the cast checks nothing.
RValue* Middle(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    CompiledFrame frame("vsl_Script_middle", self);
    frame.SetLine(2);
    const RValue callee = ObjectValue(static_cast<CScriptRef*>(args[argc - 1]->object));
    CallMethod(self, other, result, argc - 1, &callee, args);
    return result;
}

// Wraps a plain function in a method object, the form in which CallMethod and the unhandled
// handler take a callee.
CScriptRef* Compiled(CompiledFn function)
{
    CScriptRef* method = new CScriptRef();
    method->compiledFunction = function;
    return method;
}

// try { middle(value, callee) } catch (e) { caught = e } as a compiled function generates it.
RValue CatchTwoFramesUp(KWObjectBase* self, RValue value, CompiledFn callee)
{
    CompiledFrame frame("vsl_Script_catcher", self);
    frame.SetLine(1);
    RValue caught = Undefined();
    RValue calleeValue = ObjectValue(Compiled(callee));
    RValue* arguments[] = {&value, &calleeValue};
    // Taken once the catcher's own frame is open and before the try, so Restore returns to a state
    // in which that frame is still the current one.
    const ScriptStateAtTry state;
    try {
        // Declared inside the try block so that unwinding destroys it before the catch body runs;
        // the handler therefore no longer counts as being inside this try.
        CompiledTryScope scope;
        RValue result = Undefined();
        const RValue middle = ObjectValue(Compiled(Middle));
        CallMethod(self, self, &result, 2, &middle, arguments);
    } catch (KWVSLException& exception) {
        state.Restore();
        caught = exception.value;
    }
    return caught;
}

// Serves as the unhandled-exception handler; its 7 must come back as the exit code of the process.
RValue* ReturnSeven(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    *result = RValue_Real(7);
    return result;
}

class ScriptExceptions_ : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        CompilerHooks_Register();
    }
    // A test may leave the error flags, the handler or a pending exception behind, even when an
    // assertion ends it early. Without these resets the next test would start with them.
    void TearDown() override
    {
        ScriptErrors.throwing = false;
        ScriptErrors.aborting = false;
        ScriptErrors.unhandledHandler = Undefined();
        Exception_EndPending();
        LinkTest::TearDown();
    }
};

}  // namespace

TEST_F(ScriptExceptions_, AThrownValueIsCaughtTwoFramesUpWithTheStateOfTheTry)
{
    CInstance* self = Spawn(100001, ObjPlayer);
    RValue text = MakeString("five");
    // Runs once with a plain number and once with a reference-counted text, because only the text
    // can show a copy that was leaked or freed too often.
    for (RValue thrown : {RValue_Real(5), text}) {
        StackTraceFrame* head = StackTraceHead;
        KWObjectBase* owner = CurrentArrayOwner;
        const int32_t ownerDepth = GcOwnerDepth();
        // A marker value: the throw goes through a builtin call, and the name must read "outside"
        // again after the catch.
        CurrentBuiltinName = "outside";
        RValue caught = CatchTwoFramesUp(self, thrown, Thrower);
        EXPECT_EQ(caught.kind, thrown.kind);
        if (thrown.kind == ValueKind_Number) {
            EXPECT_EQ(caught.real, 5);
        } else {
            EXPECT_EQ(caught.text, text.text);
            // The two references are text itself and caught. The copies in the loop's list and in
            // thrown are plain struct copies and add nothing to the count.
            EXPECT_EQ(CountOf(text), 2) << "the catch holds one counted copy, the pending value none";
        }
        // Shows that the depth really rose inside Thrower; otherwise the equality check on the
        // depth below would prove nothing.
        EXPECT_GT(ownerDepthInside, ownerDepth);
        EXPECT_EQ(StackTraceHead, head);
        EXPECT_EQ(CurrentArrayOwner, owner);
        EXPECT_STREQ(CurrentBuiltinName, "outside");
        EXPECT_EQ(GcOwnerDepth(), ownerDepth);
        EXPECT_FALSE(ScriptExceptions.throwPending);
        EXPECT_EQ(ScriptExceptions.pendingValue.kind, ValueKind_Undefined);
        EXPECT_EQ(OpenCompiledTries, 0);
        // Drops the reference held by caught, so that only text's own is left for the release at
        // the end.
        RValueFree(&caught);
    }
    CurrentBuiltinName = nullptr;
    RValueRelease(&text);
}

TEST_F(ScriptExceptions_, ARuntimeErrorArrivesAsTheErrorStruct)
{
    // Lets ScriptError raise a C++ exception that the catch in CatchTwoFramesUp can take.
    ScriptErrors.throwing = true;
    RValue caught = CatchTwoFramesUp(Spawn(100001, ObjPlayer), RValue_Real(0), Failer);
    ASSERT_EQ(caught.kind, ValueKind_Object);
    KWObjectBase* error = caught.object;
    EXPECT_STREQ(error->className, "KWVSLException");
    const RValue* message = error->FindMember(VarName_Find("message"));
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->text->text, "the machine jammed");
    EXPECT_EQ(message->flags, 0u) << "the protocol may neither write nor delete it";
    // The struct names the frame that raised the error, not Middle or the catcher, although both
    // were open at the time.
    EXPECT_STREQ(error->FindMember(VarName_Find("script"))->text->text, "vsl_Script_failer");
    EXPECT_FALSE(CanPut(error, "message"));
    RValue text = Undefined();
    ASSERT_EQ(ToString(&text, &caught), ConversionStatus_Done);
    EXPECT_TRUE(std::string(text.text->text).starts_with("{ ")) << "its own members: " << text.text->text;
    EXPECT_TRUE(Mentions(text.text->text, "message : \"the machine jammed\"")) << text.text->text;
    EXPECT_FALSE(Mentions(text.text->text, "toString")) << "not the prototype's members";
    RValueFree(&text);
}

// Nests two compiled tries in one function. The inner catch stands for the finally block and does
// not restore any state; only the outer catch, where the exception ends, does that.
TEST_F(ScriptExceptions_, AFinallyRunsAndThrowsOnwards)
{
    CInstance* self = Spawn(100001, ObjPlayer);
    bool finallyRan = false;
    RValue caught = Undefined();
    const ScriptStateAtTry outer;
    try {
        CompiledTryScope outerScope;
        // try { throw 5 } finally { finallyRan = true }
        try {
            CompiledTryScope scope;
            RValue five = RValue_Real(5), result = Undefined();
            RValue* arguments[] = {&five};
            Thrower(self, self, &result, 1, arguments);
        } catch (KWVSLException&) {
            finallyRan = true;
            // A bare throw passes on the same exception object, so the outer catch still finds the
            // 5.
            throw;
        }
    } catch (KWVSLException& exception) {
        outer.Restore();
        caught = exception.value;
    }
    EXPECT_TRUE(finallyRan);
    EXPECT_EQ(caught.real, 5);
    EXPECT_EQ(OpenCompiledTries, 0);
}

// Covers three throws made with no CompiledTryScope open: one printed as a message, one raised as
// an error struct because throwing is set, and one that prints nothing.
TEST_F(ScriptExceptions_, AThrowNothingCanCatchIsReportedWhereItHappens)
{
    RValue five = RValue_Real(5), result = Undefined();
    RValue* arguments[] = {&five};
    std::string printed = ErrorsOf([&] { Thrower(nullptr, nullptr, &result, 1, arguments); });
    EXPECT_TRUE(Mentions(printed, "Unable to find a handler for exception 5\n")) << printed;
    ScriptErrors.throwing = true;
    const ScriptStateAtTry state;
    // A C++ try without a CompiledTryScope, so the runtime still regards the throw as one that no
    // script catches.
    try {
        Thrower(nullptr, nullptr, &result, 1, arguments);
    } catch (KWVSLException& exception) {
        state.Restore();
        // The thrown 5 has been replaced by an error struct, which is what carries the stack
        // trace.
        ASSERT_EQ(exception.value.kind, ValueKind_Object);
        RValue* stacktrace = exception.value.object->FindMember(VarName_Find("stacktrace"));
        ASSERT_NE(stacktrace, nullptr);
        const RValue* innermost = Array_ElementAddress(stacktrace, 0);
        ASSERT_NE(innermost, nullptr);
        EXPECT_STREQ(innermost->text->text, "vsl_Script_thrower (line 7)") << "reported where the throw happened";
    }
    // Switches back to printed reports for the last case.
    ScriptErrors.throwing = false;
    RValue empty = MakeString("");
    RValue* emptyArguments[] = {&empty};
    printed = ErrorsOf([&] { Thrower(nullptr, nullptr, &result, 1, emptyArguments); });
    EXPECT_EQ(printed, "") << "an empty text ends silently";
    RValueRelease(&empty);
}

TEST_F(ScriptExceptions_, AReferenceErrorIsAnErrorObjectWithFixedMembers)
{
    RValue message = MakeString("no such thing");
    RValue error = Undefined();
    CreateErrorObject("ReferenceError", nullptr, &error, 1, &message);
    ASSERT_EQ(error.kind, ValueKind_Object);
    EXPECT_STREQ(error.object->className, "Error");
    const struct {
        const char* name;
        const char* text;
    } members[] = {{"message", "no such thing"}, {"name", "ReferenceError"}, {"callstack", ""}};
    for (const auto& m : members) {
        RValue out = MakeValue(ValueKind_Unset);
        GetOwnProperty(error.object, m.name, &out);
        ASSERT_EQ(out.kind, ValueKind_String) << m.name;
        EXPECT_STREQ(out.text->text, m.text);
        EXPECT_EQ(out.flags, 0u) << m.name << ": neither enumerable nor writable";
    }
    // Key 0 holds the link to the prototype, whose constructor member leads back to the error
    // object itself.
    const RValue* link = error.object->FindMapMember(0);
    ASSERT_NE(link, nullptr);
    RValue constructor = MakeValue(ValueKind_Unset);
    GetOwnProperty(link->object, "constructor", &constructor);
    EXPECT_EQ(constructor.object, error.object);
    RValue text = Undefined();
    ToString(&text, &error);
    EXPECT_FALSE(Mentions(text.text->text, VarName_GetName(0))) << "the key-0 link is no member: " << text.text->text;
    RValueFree(&text);
    RValueRelease(&message);

    ScriptErrors.throwing = true;
    try {
        CompiledTryScope scope;
        ThrowReferenceError("gone");
        // Reached only if ThrowReferenceError returns instead of throwing.
        FAIL() << "a compiled try takes the error";
    } catch (KWVSLException& exception) {
        ASSERT_EQ(exception.value.kind, ValueKind_Object);
        EXPECT_STREQ(exception.value.object->className, "Error");
        // No ScriptStateAtTry was taken for this try, so the pending exception is ended directly.
        Exception_EndPending();
    }
}

TEST_F(ScriptExceptions_, AnUncaughtValueEndsTheGameWithTheHandlersResult)
{
    Startup.outputDebugString = true;
    ScriptErrors.throwing = true;
    RValue handler = ObjectValue(Compiled(ReturnSeven));
    RValue* handlerArgument[] = {&handler};
    RValue ignored = Undefined();
    // Installs the handler through the builtin by its index, the route a script call takes, rather
    // than by writing to ScriptErrors.
    CallBuiltinByIndex(nullptr, nullptr, &ignored, 1, Builtin_FindIndex("exception_unhandled_handler"), handlerArgument);
    RValue text = MakeString("lost");
    RValue plain;
    InitPlainScriptObject(&plain);
    for (RValue thrown : {text, plain}) {
        // The block runs in a child process, so its exit does not end the test program and each of
        // the two values gets a fresh start.
        EXPECT_EXIT(
            {
                RValue result = Undefined();
                RValue* arguments[] = {&thrown};
                const ScriptStateAtTry state;
                try {
                    Thrower(nullptr, nullptr, &result, 1, arguments);
                } catch (KWVSLException& exception) {
                    state.Restore();
                    // This call must not return: the child has to end here with the handler's 7,
                    // and falling out of the block would fail the test.
                    HandleUncaughtException(&exception.value);
                }
            },
            testing::ExitedWithCode(7), "");
    }
    RValueRelease(&text);
}
