// Calls of method values from compiled game code: arguments filled up to the declared count, the
// bound self, builtin methods, and the "Arguments" object.
#include "core/methods/method_call.h"

#include "core/builtins/builtin_function_table.h"
#include "core/methods/script_ref.h"
#include "core/objects/object_prototypes.h"
#include "core/values/value_test_support.h"
#include "script/code/compiled_calls.h"
#include "script/code/test_game.h"

#include <cmath>
#include <vector>

namespace {

// What the last recorded call received. Each recorder replaces the whole record, so kinds from an
// earlier call do not linger; argc starts at -1 to tell "never called" from a call without
// arguments.
struct SeenCall {
    KWObjectBase* self = nullptr;
    int32_t argc = -1;
    std::vector<uint32_t> kinds;
};
SeenCall seenCall;

// Stands in for a compiled function, which gets an array of pointers to its arguments, where a
// builtin gets the values in one array. It reads exactly argc of them, so filled-up arguments are
// recorded as well.
RValue* RecordCall(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    seenCall = {self, argc, {}};
    for (int32_t i = 0; i < argc; ++i) seenCall.kinds.push_back(RValueKind(args[i]));
    return result;
}

void RecordBuiltin(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue*) { seenCall = {self, argc, {}}; }

// Reads three arguments whatever the count, as a builtin registered for three does.
void RecordThreeArguments(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    seenCall = {self, argc, {RValueKind(&args[0]), RValueKind(&args[1]), RValueKind(&args[2])}};
}

// The declared count is read from the method's "length" member. It is a double here so that the
// cases can also declare NaN, a negative or a huge count.
CScriptRef* CompiledMethod(double declared)
{
    CScriptRef* method = new CScriptRef();
    method->compiledFunction = RecordCall;
    InstallDefaultPropertyHooks(method);
    KWObjectBase::AddRealMember(method, "length", declared, 0);
    return method;
}

using MethodCall = LinkTest;

}  // namespace

TEST_F(MethodCall, ACompiledMethodSeesAtLeastItsDeclaredArguments)
{
    CInstance* self = Spawn(100001, ObjPlayer);
    RValue five[5] = {RValue_Real(1), RValue_Real(2), RValue_Real(3), RValue_Real(4), RValue_Real(5)};
    // The callee sees the larger of the passed and the declared count: 1 passed of 3 declared
    // gives 3, 5 passed of 3 stays 5. NaN and -4 add nothing, and 1e9 is cut to
    // DeclaredArgumentLimit.
    const struct {
        double declared;
        int32_t argc;
        int32_t seenCount;
    } cases[] = {
        {3, 1, 3}, {3, 5, 5}, {0, 2, 2}, {std::nan(""), 1, 1}, {-4, 1, 1}, {1e9, 1, DeclaredArgumentLimit},
    };
    for (const auto& c : cases) {
        RValue out = Undefined();
        CallMethodObject(self, self, &out, CompiledMethod(c.declared), c.argc, five);
        EXPECT_EQ(seenCall.argc, c.seenCount) << c.declared << " " << c.argc;
        // five[1] and five[2] hold numbers, so undefined here shows that the filling does not read
        // the caller's array past argc.
        if (c.declared == 3 && c.argc == 1) {
            EXPECT_EQ(seenCall.kinds, (std::vector<uint32_t>{ValueKind_Number, ValueKind_Undefined, ValueKind_Undefined}));
        }
    }
    EXPECT_EQ(five[0].real, 1) << "the caller's arguments are untouched";
}

TEST_F(MethodCall, ABoundSelfWinsOverTheCallersSelf)
{
    CInstance* caller = Spawn(100001, ObjPlayer);
    RValue holder;
    KWObjectBase* bound = InitPlainScriptObject(&holder);
    CScriptRef* method = CompiledMethod(0);
    // The bound self has to win on both ways in: the direct call, and the call through a value
    // that first checks whether it is callable.
    method->boundSelf = ObjectValue(bound);
    RValue out = Undefined();
    CallMethodObject(caller, caller, &out, method, 0, nullptr);
    EXPECT_EQ(seenCall.self, bound);
    const RValue methodValue = ObjectValue(method);
    EXPECT_EQ(CallMethodIfCallable(caller, &out, &methodValue, 0, nullptr), CallStatus_Done);
    EXPECT_EQ(seenCall.self, bound);
    // A value that is no method is reported by the status.
    const RValue number = RValue_Real(1);
    EXPECT_EQ(CallMethodIfCallable(caller, &out, &number, 0, nullptr), CallStatus_NotCallable);
}

TEST_F(MethodCall, ABuiltinMethodGetsTheArgumentsAsPassed)
{
    CInstance* caller = Spawn(100001, ObjPlayer);
    // Registered for 4 arguments but called with 1: unlike for a compiled method, the count is not
    // raised to the declared one.
    CScriptRef* method = JS_CreateNativeFunction(RecordBuiltin, 4);
    RValue one = RValue_Real(1), out = Undefined();
    CallMethodObject(caller, caller, &out, method, 1, &one);
    EXPECT_EQ(seenCall.argc, 1) << "builtins count their own arguments";
    EXPECT_EQ(seenCall.self, caller);
    EXPECT_NE(method->prototype, Method_GetPrototype()) << "native functions have their own prototype";
}

// A builtin taken as a method value and called with fewer arguments than it reads sees undefined
// in the missing ones, not what the caller's array held past its count.
TEST_F(MethodCall, ABuiltinMethodCalledWithFewerArgumentsSeesUndefined)
{
    CInstance* caller = Spawn(100001, ObjPlayer);
    Builtin_Register("test_three_arguments", RecordThreeArguments, 3);
    // The builtin just registered is the last in the table, so its index is count - 1. Registering
    // another one in between would pick the wrong function.
    CScriptRef* method = MethodOfFunction(BuiltinFunctions.count - 1);
    // Numbers fill the slots past the count, so a callee that was handed this array directly would
    // record three numbers.
    RValue stale[3] = {RValue_Real(1), RValue_Real(2), RValue_Real(3)}, out = Undefined();
    CallMethodObject(caller, caller, &out, method, 1, stale);
    EXPECT_EQ(seenCall.argc, 1);
    EXPECT_EQ(seenCall.kinds, (std::vector<uint32_t>{ValueKind_Number, ValueKind_Undefined, ValueKind_Undefined}));
    EXPECT_EQ(stale[2].real, 3) << "the caller's array past its count is untouched";
}

TEST_F(MethodCall, TheArgumentsObjectHoldsTheCallsArgumentsAndItsCallee)
{
    // Three declared and two passed: "length" is 2, the passed count, yet element "2" exists as
    // undefined because it was declared. Element "3" is beyond both and stays unset.
    CScriptRef* method = CompiledMethod(3);
    RValue text = MakeString("two");
    RValue passed[2] = {RValue_Real(1), text};
    KWObjectBase* arguments = Arguments_Create(method, 2, passed, true);
    RValue out = MakeValue(ValueKind_Unset);
    GetOwnProperty(arguments, "length", &out);
    EXPECT_EQ(out.real, 2);
    EXPECT_EQ(out.flags, PropertyFlag_Configurable | PropertyFlag_Writable);
    const struct {
        const char* name;
        uint32_t kind;
    } elements[] = {{"0", ValueKind_Number}, {"1", ValueKind_String}, {"2", ValueKind_Undefined}, {"3", ValueKind_Unset}};
    for (const auto& e : elements) {
        GetOwnProperty(arguments, e.name, &out);
        EXPECT_EQ(RValueKind(&out), e.kind) << e.name;
    }
    GetOwnProperty(arguments, "1", &out);
    EXPECT_EQ(out.text, text.text) << "the element shares the caller's string";
    EXPECT_EQ(out.flags, PropertyFlags_Open);
    GetOwnProperty(arguments, "callee", &out);
    EXPECT_EQ(out.object, method);
    EXPECT_EQ(out.flags, PropertyFlag_Configurable | PropertyFlag_Writable);
    // A write through Put has to reach the same storage that the own-property read uses.
    const RValue nine = RValue_Real(9);
    Put(arguments, "0", &nine, false);
    GetOwnProperty(arguments, "0", &out);
    EXPECT_EQ(out.real, 9);
    // Gives back the reference the test got from MakeString.
    RValueRelease(&text);
}
