// Calls of bytecode methods through values: bound arguments come first, and a method that
// carries a captured environment reads and writes the arguments of the functions enclosing it.
#include "script/vm/vm_fixture.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/script_ref.h"
#include "core/values/value_copy.h"
#include "error_capture.h"
#include "script/code/compiled_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls argument 0 through the value with the numbers 5 and 6 as arguments.
constexpr const char* CallWithFiveAndSix = "push.i 6\nconv.i.v\npush.i 5\nconv.i.v\npush.i 0\nconv.i.v\npush.v arg 0 0\ncall.v 2\nret.v";

// Method makes the callee and Environment the captured scope. The tests wire either one into the
// CScriptRef by hand, and then let CallWithFiveAndSix make the call in bytecode.
class VmMethodCallTest : public VmTest {
protected:
    // A method value of the script, bound to nothing.
    RValue Method(int32_t scriptId)
    {
        RValue value;
        auto* method = static_cast<CScriptRef*>(RValueInitNewMethod(&value));
        // Script ids start at ScriptIdBase while Script_Get counts from zero, so the base has to
        // come off first.
        method->script = Script_Get(scriptId - ScriptIdBase);
        return value;
    }

    static void SetMember(KWObjectBase* object, int32_t id, const RValue& value)
    {
        // The scope names the object that owns the slot, so it has to be open before the
        // assignment.
        GcOwnerScope owner(object);
        RValueAssign(object->GetOrAddMember(id), &value);
    }

    // An environment whose member 0 holds a frame whose member 1 holds arguments {0: first}.
    KWObjectBase* Environment(const RValue& first)
    {
        KWObjectBase* environment = NewStruct();
        KWObjectBase* frame = NewStruct();
        arguments = NewStruct();
        SetMember(arguments, 0, first);
        SetMember(frame, 1, ObjectValue(arguments));
        SetMember(environment, 0, ObjectValue(frame));
        return environment;
    }

    // The struct made by the latest Environment call. A test looks here to see what the script
    // wrote into the enclosing arguments.
    KWObjectBase* arguments = nullptr;
};

}  // namespace

TEST_F(VmMethodCallTest, BoundArgumentsComeBeforeThePassedOnes)
{
    // The script adds arguments 0, 3 and 1. With two bound values the callee sees 10, 200, 5, 6,
    // so a wrong order or a lost bound value changes the sum.
    RValue method = Method(Script("scr_join", "push.v arg 0 0\npush.v arg 3 0\nadd.v.v\npush.v arg 1 0\nadd.v.v\nret.v"));
    auto* object = static_cast<CScriptRef*>(method.object);
    object->boundSelf = ObjectValue(NewStruct());
    RValue values = RValue_Real(0);
    const RValue ten = RValue_Real(10), twenty = RValue_Real(200);
    Array_SetValue(&values, &ten, nullptr, 0);
    Array_SetValue(&values, &twenty, nullptr, 1);
    // The bound values sit two steps from the method: its [[BoundArgs]] member is this holder, and
    // member 1 of the holder is the array.
    KWObjectBase* holder = NewStruct();
    SetMember(holder, 1, values);
    const RValue holderValue = ObjectValue(holder);
    object->objectFlags |= ObjectFlag_Extensible;
    KWObjectBase::AddValueMember(object, "[[BoundArgs]]", &holderValue, 7);
    RValue result = Run(CallWithFiveAndSix, {method});
    EXPECT_EQ(Describe(result), "number 216") << "10 + 6 + 200: bound 10 and 200, then 5 and 6";
    // The local still has its own hold on the array after SetMember, and gives it up only once the
    // call is over.
    RValueFree(&values);
}

TEST_F(VmMethodCallTest, ACapturedEnvironmentGivesTheEnclosingFunctionsArguments)
{
    // The second number of an arg operand is how many functions outwards to go. The script reads
    // 100 from one level out and adds its own 5, and only then writes 7 to the outer argument, so
    // 105 is still on the stack for the return.
    RValue method = Method(Script("scr_inner", "push.v arg 0 1\npush.v arg 0 0\nadd.v.v\npush.i 7\nconv.i.v\npop.v.v arg 0 1\nret.v"));
    static_cast<CScriptRef*>(method.object)->scope = ObjectValue(Environment(RValue_Real(100)));
    // The scope was stored straight into the field and not through SetMember, so the collector is
    // told of the reference here.
    GcWriteBarrier(method.object, static_cast<CScriptRef*>(method.object)->scope.object);
    RValue result = Run(CallWithFiveAndSix, {method});
    EXPECT_EQ(Describe(result), "number 105");
    // Looking in the struct itself shows that the write went to the shared arguments and not to a
    // copy.
    EXPECT_EQ(arguments->FindMember(0)->real, 7) << "the enclosing argument was written";
}

TEST_F(VmMethodCallTest, AnEnclosingLevelPastTheChainIsReported)
{
    ErrorsShown shown;
    // The environment reaches one level out and holds only argument 0 there. The first script
    // reads at level 2, and the second writes argument 3 at level 1.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"push.v arg 0 2\nret.v", "Push :: Execution Error - Variable Get"},
        {"push.i 1\nconv.i.v\npop.v.v arg 3 1\nexit.i", "Unable to find any instance for argument scope '3 / 1'"},
    };
    int n = 0;
    for (const auto& c : cases) {
        RValue method = Method(Script(("scr_far" + std::to_string(n++)).c_str(), c.script));
        static_cast<CScriptRef*>(method.object)->scope = ObjectValue(Environment(RValue_Real(1)));
        const std::string printed = ErrorsOf([&] {
            RValue result = Run(CallWithFiveAndSix, {method});
            RValueFree(&result);
        });
        EXPECT_TRUE(Mentions(printed, c.message)) << c.script << ": " << printed;
    }
}
