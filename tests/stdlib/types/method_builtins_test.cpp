/*
 * Tests the builtins that create, call and inspect methods, along with instanceof and
 * is_instanceof. A recording builtin stands in as the callee and stores its arguments in Calls,
 * which SetUp clears, so a test can see what a method really received. Tests that need scripts
 * place a PointScripts on the stack, which fills the global script table while it lives. A script
 * is named by 100000 plus its place in that table, so "Point" is 100001.
 */
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_function_table.h"
#include "script/code/compiled_calls.h"
#include "script/code/script.h"
#include "script/code/function_lookup.h"
#include "core/gc/collector_test_support.h"
#include "core/methods/method_call.h"
#include "core/objects/global_object.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/maths/maths_module.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The arguments each call of the recording builtin saw.
std::vector<std::vector<double>> Calls;
// An array variable the recording builtin empties, as a callee that resizes the array does.
RValue* Emptied = nullptr;

// Returns the argument count, so a test can also tell that the callee's result reaches the caller.
void F_RecordArguments(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The array is emptied before the arguments are read; arguments that still pointed into it
    // would show up as wrong values in Calls.
    if (Emptied != nullptr) Array_MakeEmpty(Emptied);
    std::vector<double> seen;
    for (int i = 0; i < argc; ++i) seen.push_back(args[i].real);
    Calls.push_back(seen);
    result = RValue_Real(argc);
}

// Builds on CollectorTest, which supplies the objects these tests create. Calls and Emptied are
// shared by the whole program, so they are reset before each test.
class MethodBuiltinsTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        int32_t index;
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
        // The builtin table outlives a test, so the recorder is registered only when its name is
        // not yet known; its index is then looked up afresh for the new fixture object.
        if (!Function_Find("test_record_arguments", &index)) Builtin_Register("test_record_arguments", F_RecordArguments, -1);
        Function_Find("test_record_arguments", &recorder_);
        Calls.clear();
        // A pointer left by an earlier test would lead to an array variable that no longer exists.
        Emptied = nullptr;
    }

    // Frees neither the arguments nor the result. A caller that passes an array or receives a
    // string releases it itself.
    static RValue Call(const char* name, std::vector<RValue> values)
    {
        std::vector<RValue*> pointers;
        for (RValue& value : values) pointers.push_back(&value);
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
        return result;
    }

    // Fills indices 0 to 2 with the numbers 1 to 3. The caller owns the array.
    static RValue OneTwoThree()
    {
        RValue array{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Array_MakeEmpty(&array);
        for (int i = 0; i < 3; ++i) {
            const RValue element = RValue_Real(i + 1);
            Array_SetValue(&array, &element, nullptr, i);
        }
        return array;
    }

    int32_t recorder_ = -1;
};

using Arguments = std::vector<std::vector<double>>;

// The kind is checked too, so a plain number 1 does not pass for true.
bool IsTrue(const RValue& value) { return value.kind == ValueKind_Bool && value.real == 1; }
bool IsFalse(const RValue& value) { return value.kind == ValueKind_Bool && value.real == 0; }

// A compiled script's function: answers 7.
RValue* CompiledSeven(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    *result = RValue_Real(7);
    return result;
}

// The runtime's script table filled by hand: "Point" as script 1 runs CompiledSeven.
class PointScripts {
public:
    // The globals are pointed at arrays inside this object, so it must stay alive for as long as a
    // call may look up a script. Record 0 is given no compiled entry; only "Point" can run.
    PointScripts()
    {
        records_[0].name = "other_script";
        records_[1].name = "Point";
        records_[1].compiledEntry = &entry_;
        scripts = pointers_;
        scriptNames = names_;
        scriptCount = 2;
    }
    // Leaves an empty table and does not restore earlier contents, so only one of these should be
    // alive at a time.
    ~PointScripts()
    {
        scripts = nullptr;
        scriptNames = nullptr;
        scriptCount = 0;
    }
    // A copy would share the globals with the original, and whichever was destroyed first would
    // clear the table for both.
    PointScripts(const PointScripts&) = delete;
    PointScripts& operator=(const PointScripts&) = delete;

private:
    LinkFunctionEntry entry_{"vsl_Script_Point", CompiledSeven, nullptr};
    CScript records_[2];
    CScript* pointers_[2] = {&records_[0], &records_[1]};
    // The table wants char pointers, so the constness of the literals is cast away; nothing may
    // write through these names.
    char* names_[2] = {const_cast<char*>("other_script"), const_cast<char*>("Point")};
};

}  // namespace

TEST_F(MethodBuiltinsTest, MethodCallTakesItsArgumentsFromARange)
{
    RValue array = OneTwoThree();
    const RValue method = RValue_Real(recorder_);
    struct Case {
        std::vector<RValue> extra;
        std::vector<double> expected;
    };
    // The extra arguments are a start and a count. A negative start counts from the end and a
    // negative count walks backwards, so -1 and -2 give 3 and 2. A start of 3 with count -2 is
    // pulled back to the last element, while a forward range starting past the end is empty. The
    // extreme values would overflow 32 bits if negated or added without care.
    const Case cases[] = {
        {{}, {1, 2, 3}}, {{RValue_Real(-1), RValue_Real(-2)}, {3, 2}}, {{RValue_Real(1), RValue_Real(10)}, {2, 3}},
        {{RValue_Real(3), RValue_Real(-2)}, {3, 2}}, {{RValue_Real(-10), RValue_Real(1)}, {1}},
        {{RValue_Real(0), RValue_Real(-2147483648.0)}, {1}}, {{RValue_Real(2147483647), RValue_Real(2147483647)}, {}},
    };
    for (const Case& c : cases) {
        Calls.clear();
        std::vector<RValue> values{method, array};
        values.insert(values.end(), c.extra.begin(), c.extra.end());
        const RValue result = Call("method_call", values);
        // An ASSERT, because the next line reads Calls[0] and must not run when nothing was
        // recorded.
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_EQ(Calls[0], c.expected);
        EXPECT_EQ(result.real, double(c.expected.size()));
    }
    RValueFree(&array);
}

// The callee empties the array whose elements it was given; its arguments are copies.
TEST_F(MethodBuiltinsTest, ACalleeThatEmptiesTheArrayKeepsItsArguments)
{
    RValue array = OneTwoThree();
    Emptied = &array;
    RValue method = RValue_Real(recorder_);
    // Passes the address of this test's own array variable, the same one Emptied points to. The
    // fixture's Call would hand over the copy in its vector instead.
    RValue* arguments[] = {&method, &array};
    int32_t index = -1;
    Function_Find("method_call", &index);
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(nullptr, nullptr, &result, 2, index, arguments);
    EXPECT_EQ(Calls, (Arguments{{1, 2, 3}}));
    RValueFree(&array);
}

TEST_F(MethodBuiltinsTest, MethodCallRefusesAnArgumentListThatIsNoArray)
{
    ErrorsShown shown;
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("method_call", {RValue_Real(recorder_), RValue_Real(1)}); }),
                           "method_call : argument 1 must be an array"));
    // Without an argument list the recorder is not run either; the check below covers both calls.
    Call("method_call", {RValue_Real(recorder_)});
    EXPECT_TRUE(Calls.empty());
}

TEST_F(MethodBuiltinsTest, GetSelfAndInstanceOfName)
{
    CScriptRef* unbound = JS_CreateNativeFunction(F_RecordArguments, 0);
    CScriptRef* bound = JS_CreateNativeFunction(F_RecordArguments, 0);
    KWObjectBase* self = NewStruct();
    bound->boundSelf = ObjectValue(self);
    // The cast binds the temporary result to a const reference so that its address can be taken;
    // it lives until the end of the full expression.
    EXPECT_EQ(RValueKind(&(const RValue&)Call("method_get_self", {ObjectValue(unbound)})), ValueKind_Undefined);
    EXPECT_EQ(Call("method_get_self", {ObjectValue(bound)}).object, self);
    EXPECT_EQ(RValueKind(&(const RValue&)Call("method_get_self", {RValue_Real(3)})), ValueKind_Undefined);

    KWObjectBase* point = NewStruct();
    point->className = "vsl_Script_Point";
    KWObjectBase* anonymous = NewStruct();
    anonymous->className = "___struct___12";
    KWObjectBase* nameless = NewStruct();
    // For a struct, the prefix "vsl_Script_" is dropped from the class name, a name such as
    // "___struct___12" is reported as "struct", and a struct without a name gives "<unknown>".
    const std::pair<RValue, const char*> cases[] = {
        {ObjectValue(point), "Point"}, {ObjectValue(anonymous), "struct"}, {ObjectValue(nameless), "<unknown>"},
        {ObjectValue(unbound), "function"}};
    for (const auto& [value, name] : cases) {
        RValue result = Call("instanceof", {value});
        ASSERT_EQ(RValueKind(&result), ValueKind_String) << name;
        EXPECT_STREQ(RValueStringText(&result), name);
        RValueFree(&result);
    }
    EXPECT_EQ(RValueKind(&(const RValue&)Call("instanceof", {RValue_Real(1)})), ValueKind_Undefined);
    // The global object is recognised through GlobalObject, so the test sets it for one call and
    // restores it before any check.
    KWObjectBase* const saved = GlobalObject;
    GlobalObject = globalObject;
    RValue global = Call("instanceof", {ObjectValue(globalObject)});
    GlobalObject = saved;
    EXPECT_STREQ(RValueStringText(&global), "global");
    RValueFree(&global);
    ErrorsShown shown;
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("instanceof", {}); }), "too many arguments to instanceof"));
}

TEST_F(MethodBuiltinsTest, MethodOfABuiltinKeepsItsIndexAndBindsSelf)
{
    const int32_t isStruct = Builtin_FindIndex("is_struct");
    // An undefined first argument makes a method without a bound self, which is why
    // method_get_self gives undefined for it below.
    const RValue unbound = Call("method", {RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}, RValue_Real(isStruct)});
    ASSERT_TRUE(JS_IsCallable(&unbound));
    EXPECT_EQ(Call("method_get_index", {unbound}).real, isStruct);
    EXPECT_EQ(RValueKind(&(const RValue&)Call("method_get_self", {unbound})), ValueKind_Undefined);
    KWObjectBase* self = NewStruct();
    const RValue bound = Call("method", {ObjectValue(self), RValue_Real(recorder_)});
    EXPECT_EQ(Call("method_get_self", {bound}).object, self);
    Calls.clear();
    // Gives CallMethod a valid argument array even though the count is 0.
    RValue* none = nullptr;
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallMethod(nullptr, nullptr, &result, 0, &bound, &none);
    EXPECT_EQ(Calls.size(), 1u) << "the method calls its builtin";
    EXPECT_EQ(RValueKind(&(const RValue&)Call("method_get_index", {RValue_Real(1)})), ValueKind_Undefined);
}

// Only 0 <= index < builtin count names a builtin; other indices name scripts or nothing.
TEST_F(MethodBuiltinsTest, IndicesOutsideTheTablesGiveNothing)
{
    PointScripts table;
    const RValue undefined{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    // The table holds two scripts, so 100000 and 100001 are valid and the list takes the numbers
    // on either side, 99999 and 100002, along with negative and very large ones.
    for (double index : {-1.0, -2.0, -2147483648.0, double(1 << 24), 100002.0, 99999.0}) {
        EXPECT_EQ(RValueKind(&(const RValue&)Call("method", {undefined, RValue_Real(index)})), ValueKind_Undefined) << index;
        EXPECT_TRUE(IsFalse(Call("is_instanceof", {ObjectValue(NewStruct()), RValue_Real(index)}))) << index;
    }
    ErrorsShown shown;
    // A number given as self is looked up as an instance id, and an id without an instance is an
    // error, unlike an unknown function index.
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("method", {RValue_Real(5), RValue_Real(recorder_)}); }),
                           "Unable to find instance for id 5"));
}

TEST_F(MethodBuiltinsTest, MethodOfAScriptSharesItsStaticsAndNamesIt)
{
    PointScripts table;
    const RValue undefined{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    const RValue first = Call("method", {undefined, RValue_Real(100001)});
    ASSERT_TRUE(JS_IsCallable(&first));
    const auto* method = static_cast<const CScriptRef*>(first.object);
    EXPECT_EQ(method->compiledFunction, &CompiledSeven);
    // The prototype object is read on the next line, so a null one has to end the test here.
    ASSERT_NE(method->prototypeObject, nullptr);
    EXPECT_STREQ(method->prototypeObject->className, "Point");
    // Making a method from a method keeps the same prototype object and index. Were a new one
    // made, objects built through the first method would not count as instances of the second.
    const RValue second = Call("method", {undefined, first});
    EXPECT_EQ(static_cast<const CScriptRef*>(second.object)->prototypeObject, method->prototypeObject);
    EXPECT_EQ(Call("method_get_index", {second}).real, 100001);
    RValue* none = nullptr;
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallMethod(nullptr, nullptr, &result, 0, &second, &none);
    EXPECT_EQ(result.real, 7);

    KWObjectBase* point = NewStruct();
    point->SetPrototype(method->prototypeObject);
    KWObjectBase* derived = NewStruct();
    // Builds the chain derived, point, prototype, so the check on derived succeeds only if the
    // search goes on past its direct parent.
    derived->SetPrototype(point);
    EXPECT_TRUE(IsTrue(Call("is_instanceof", {ObjectValue(derived), first})));
    EXPECT_TRUE(IsTrue(Call("is_instanceof", {ObjectValue(point), RValue_Real(100001)})));
    // The search begins at the object's parent, so the prototype object does not count as an
    // instance of its own method.
    EXPECT_TRUE(IsFalse(Call("is_instanceof", {ObjectValue(method->prototypeObject), first}))) << "never the struct itself";
    // 100000 names "other_script", which has no part in the chain of point.
    EXPECT_TRUE(IsFalse(Call("is_instanceof", {ObjectValue(point), RValue_Real(100000)})));
}
