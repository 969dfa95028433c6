// The compiler's hook builtins as generated code reaches them: by their index in the builtin
// table, from compiled functions of the test game.
#include "script/code/compiler_hooks.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/method_call.h"
#include "core/objects/global_object.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"
#include "script/code/compiled_calls.h"
#include "script/code/compiled_values.h"
#include "script/code/test_game.h"

#include <string>
#include <vector>

namespace {

RValue Unset() { return MakeValue(ValueKind_Unset); }

// What a compiled function does for a construct: the hook by its table index, the operands as
// the generated code's own values.
RValue Hook(const char* name, std::vector<RValue> operands, KWObjectBase* self = nullptr, KWObjectBase* other = nullptr)
{
    // The frame lasts as long as this call, even when the hook throws, so a hook runs as if a
    // compiled function had called it.
    CompiledFrame frame("vsl_Script_hooks", self);
    std::vector<RValue*> pointers;
    // The pointers refer to this function's own copies of the operands and are taken once that
    // vector is complete, so nothing moves them. Copying an operand takes no reference to what it
    // holds.
    for (RValue& operand : operands) pointers.push_back(&operand);
    RValue result = Undefined();
    CallBuiltinByIndex(self, other, &result, int32_t(pointers.size()), Builtin_FindIndex(name), pointers.data());
    return result;
}

// The hook returns a string value with a reference of its own. Its text is copied out before that
// reference is released, because the release may free it.
std::string TypeOf(RValue value)
{
    RValue type = Hook("@@typeof@@", {value});
    std::string text = type.text->text;
    RValueRelease(&type);
    return text;
}

// Can stand in for a compiled script; the 3 it stores shows that this function ran and no other.
RValue* ReturnThree(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    *result = RValue_Real(3);
    return result;
}

class CompilerHooks : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // The hooks are added after the base set-up, on top of the tables it prepares.
        CompilerHooks_Register();
    }
    void TearDown() override
    {
        // A pending exception, the handler and the aborting flag are global and would carry over
        // into the next test, so they are cleared before the base tear-down runs.
        Exception_EndPending();
        ScriptErrors.unhandledHandler = Undefined();
        ScriptErrors.aborting = false;
        LinkTest::TearDown();
    }
};

}  // namespace

TEST_F(CompilerHooks, RegisteredInTheTablesOrderUnderTheirNames)
{
    // The hooks have to take consecutive indices in this order, so a name put in the middle would
    // shift the index of every one behind it.
    const char* names[] = {"@@NewVSLObject@@", "@@NewVSLArray@@", "@@This@@", "@@Global@@", "@@try_hook@@",
                           "@@try_unhook@@", "@@throw@@", "@@finish_catch@@", "@@finish_finally@@", "$PRINT", "$FAIL",
                           "$ERROR", "ERROR", "testFailed", "@@typeof@@", "@@new@@", "@@delete@@",
                           "exception_unhandled_handler", "@@instanceof@@", "@@Null@@", "@@NullObject@@", "@@Other@@",
                           "@@GetInstance@@", "@@GlobalScope@@", "@@NewObject@@", "@@NewProperty@@", "@@CopyStatic@@"};
    const int32_t first = Builtin_FindIndex(names[0]);
    // 27 is the length of the list above and has to change with it.
    for (int32_t i = 0; i < 27; ++i) EXPECT_EQ(Builtin_FindIndex(names[i]), first + i) << names[i];
}

TEST_F(CompilerHooks, LiteralsMakeOpenStructsAndArraysInOrder)
{
    RValue a = MakeString("a"), b = MakeString("b"), text = MakeString("x");
    // The operands alternate between name and value, so this builds a struct with a = 1 and b =
    // "x".
    RValue made = Hook("@@NewObject@@", {a, RValue_Real(1), b, text});
    ASSERT_EQ(made.kind, ValueKind_Object);
    EXPECT_STREQ(made.object->className, "Object");
    RValue* member = made.object->FindMember(VarName_Find("b"));
    ASSERT_NE(member, nullptr);
    // The pointers are compared: the struct shares the text with the operand and does not copy it.
    EXPECT_EQ(member->text, text.text);
    EXPECT_EQ(member->flags, PropertyFlags_Open) << "enumerable, configurable, writable";
    EXPECT_EQ(made.object->FindMember(VarName_Find("a"))->flags, PropertyFlags_Open);

    KWObjectBase* owner = Spawn(100001, ObjPlayer);
    RValue array = Hook("@@NewVSLArray@@", {RValue_Real(10), text, RValue_Real(30)}, owner);
    ASSERT_EQ(array.kind, ValueKind_Array);
    EXPECT_EQ(array.array->length, 3);
    EXPECT_EQ(array.array->elements[0].real, 10);
    EXPECT_EQ(array.array->elements[1].text, text.text);
    EXPECT_EQ(array.array->elements[2].real, 30);
    EXPECT_EQ(CurrentArrayOwner, nullptr) << "the owner set aside is put back";
    RValueFree(&array);
    for (RValue* value : {&a, &b, &text}) RValueRelease(value);
}

TEST_F(CompilerHooks, NewOfAScriptMakesItsGlobalMemberOnceAndRebindsTheConstructor)
{
    const int32_t nameId = VarName_FindOrAdd("scr_inner");
    KWObjectBase* caller = NewStruct();  // no instance, so scr_inner's with (all) runs no body
    std::string printed;
    RValue first, second;
    // Script scr_inner is not marked as a constructor, so each call prints an error, and yet each
    // returns a struct. The errors are captured to keep the run going.
    printed = ErrorsOf([&] {
        first = Hook("@@NewVSLObject@@", {RValue_Real(test_game::inner.id)}, caller);
        second = Hook("@@NewVSLObject@@", {RValue_Real(test_game::inner.id)}, caller);
    });
    EXPECT_TRUE(Mentions(printed, "target function for 'new' must be a constructor")) << printed;
    ASSERT_EQ(first.kind, ValueKind_Object);
    ASSERT_EQ(second.kind, ValueKind_Object);
    EXPECT_NE(first.object, second.object) << "each new makes a struct";
    // The hook leaves a method under the script's name in the global object. The second call finds
    // that member again and moves its bound self from the first struct to the second.
    const RValue* global = GlobalObject->FindMember(nameId);
    ASSERT_NE(global, nullptr);
    ASSERT_TRUE(JS_IsCallable(global));
    // The member has no flags, unlike the members of a struct literal, which are open.
    EXPECT_EQ(global->flags, 0u);
    auto* constructor = static_cast<CScriptRef*>(global->object);
    EXPECT_EQ(constructor->boundSelf.object, second.object) << "the constructor keeps the newest struct";

    // While this is on, a script error arrives as a C++ exception instead of printed text. It is
    // switched off again because the next check reads the printed text.
    ScriptErrors.throwing = true;
    EXPECT_THROW(Hook("@@NewVSLObject@@", {Unset()}), KWVSLException);
    ScriptErrors.throwing = false;
    printed = ErrorsOf([&] { Hook("@@NewVSLObject@@", {RValue_Real(7)}); });
    EXPECT_TRUE(Mentions(printed, "Trying to construct something that isn't a function")) << printed;
}

TEST_F(CompilerHooks, NewOfANativeFunctionMakesAPlainObject)
{
    // The last argument makes the function usable with new; the final failure case below leaves it
    // out and is refused.
    RValue made = Hook("@@new@@", {ObjectValue(JS_CreateNativeFunction(nullptr, 0, true))});
    ASSERT_EQ(made.kind, ValueKind_Object);
    EXPECT_STREQ(made.object->className, "Object");
    // Each case gets one check further than the one before: a value that is no object, an object
    // that is no function, and a function without a constructor.
    const struct {
        RValue function;
        const char* message;
    } failures[] = {
        {RValue_Real(1), "Trying to construct something which isn't an object"},
        {ObjectValue(NewStruct()), "Trying to construct something that isn't a function"},
        {ObjectValue(JS_CreateNativeFunction(nullptr, 0)), "Trying to construct something that does not have a constructor"},
    };
    for (const auto& f : failures) {
        const std::string printed = ErrorsOf([&] { Hook("@@new@@", {f.function}); });
        EXPECT_TRUE(Mentions(printed, f.message)) << printed;
    }
}

TEST_F(CompilerHooks, TypeofNamesEveryKind)
{
    RValue text = MakeString("t");
    // All the numeric kinds share one name. The null kind and an object value with a null pointer
    // both give "object", while unset is reported like undefined.
    const struct {
        RValue value;
        const char* type;
    } cases[] = {
        {RValue_Real(1), "number"}, {MakeInt32(1), "number"}, {MakeValue(ValueKind_Int64, 1), "number"},
        {MakeValue(ValueKind_Ref, 1), "number"}, {text, "string"}, {Undefined(), "undefined"}, {Unset(), "undefined"},
        {ObjectValue(JS_CreateNativeFunction(nullptr, 0)), "function"}, {ObjectValue(NewStruct()), "object"},
        {ObjectValue(nullptr), "object"}, {MakeValue(ValueKind_Null), "object"}, {MakeBool(1), "boolean"},
        {ArrayValue(nullptr), "[[unknown]]"},  // stated on purpose: arrays have no type name here
        {MakeValue(ValueKind_Ptr), "[[unknown]]"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypeOf(c.value), c.type) << c.type;
    RValueRelease(&text);
}

TEST_F(CompilerHooks, InstanceofReportsEachMisuse)
{
    CScriptRef* function = JS_CreateNativeFunction(nullptr, 0, true);
    // The relation is built by hand: member 0 of the function holds this object, which also
    // becomes the prototype of the instance. The hook then answers 1, and 0 for a fresh struct
    // without that prototype.
    KWObjectBase* prototypeObject = NewStruct();
    *function->GetOrAddMapMember(0) = ObjectValue(prototypeObject);
    KWObjectBase* instance = NewStruct();
    instance->SetPrototype(prototypeObject);
    // The function comes first and the tested value second, so the right-hand side of the script's
    // expression is operand 0.
    EXPECT_EQ(Hook("@@instanceof@@", {ObjectValue(function), ObjectValue(instance)}).real, 1);
    EXPECT_EQ(Hook("@@instanceof@@", {ObjectValue(function), ObjectValue(NewStruct())}).real, 0);
    EXPECT_EQ(Hook("@@instanceof@@", {ObjectValue(nullptr), RValue_Real(1)}).real, 0) << "a null reference";
    CScriptRef* withoutHook = JS_CreateNativeFunction(nullptr, 0);
    // Without this hook a real function is refused with message (1), while a struct that is no
    // function at all gets message (2).
    withoutHook->instanceOfHook = nullptr;
    const struct {
        RValue function, value;
        const char* message;
    } failures[] = {
        {ObjectValue(function), Unset(), "lhs of instanceof does not exist"},
        {Unset(), RValue_Real(1), "rhs of instanceof does not exist"},
        {RValue_Real(1), RValue_Real(1), "Trying to look for instances of something which isn't an object"},
        {ObjectValue(NewStruct()), RValue_Real(1), "Trying to find instances of something which isn't a function (2)"},
        {ObjectValue(withoutHook), RValue_Real(1), "Trying to find instances of something which isn't a function (1)"},
        {ObjectValue(JS_CreateNativeFunction(nullptr, 0)), ObjectValue(instance), "Left-hand side of instanceof is not an object"},
    };
    for (const auto& f : failures) {
        const std::string printed = ErrorsOf([&] { Hook("@@instanceof@@", {f.function, f.value}); });
        EXPECT_TRUE(Mentions(printed, f.message)) << f.message << "\n" << printed;
    }
}

TEST_F(CompilerHooks, DeleteReleasesTheDeletedValueOnce)
{
    RValue text = MakeString("kept");
    RValue variable = text;
    // The plain copy above took no reference, so one is added here. The count is then 2, and the
    // delete has to bring it to exactly 1.
    SharedText_AddRef(text.text);
    RValue result = RValue_Real(1);
    RValueDelete(&variable, &result);
    EXPECT_EQ(variable.kind, ValueKind_Undefined);
    EXPECT_EQ(result.kind, ValueKind_Undefined);
    EXPECT_EQ(CountOf(text), 1);
    // The reference added for this copy passes to the hook, so the copy must not be released or
    // used afterwards.
    RValue handedOver = text;
    SharedText_AddRef(text.text);
    RValue hookResult = Hook("@@delete@@", {handedOver});
    EXPECT_EQ(hookResult.kind, ValueKind_Undefined);
    EXPECT_EQ(CountOf(text), 1) << "the builtin consumed the value handed to it";
    RValueRelease(&text);
}

TEST_F(CompilerHooks, CopyStaticRefusesAChainThatComesBack)
{
    KWObjectBase* outerStatics = Script_GetStatics(test_game::outer.id);
    KWObjectBase* innerStatics = Script_GetStatics(test_game::inner.id);
    KWObjectBase* child = NewStruct();
    child->SetPrototype(innerStatics);
    // The hook works on the prototype of self: it links innerStatics to the statics of the script
    // named by the operand.
    Hook("@@CopyStatic@@", {RValue_Real(test_game::outer.id)}, child);
    EXPECT_EQ(innerStatics->prototype, outerStatics);
    KWObjectBase* parent = NewStruct();
    parent->SetPrototype(outerStatics);
    // Linking outer to inner now would close the loop inner, outer, inner. The hook reports that
    // and leaves the prototype of outerStatics null.
    const std::string printed = ErrorsOf([&] { Hook("@@CopyStatic@@", {RValue_Real(test_game::inner.id)}, parent); });
    EXPECT_TRUE(Mentions(printed, "@@CopyStatic@@: prototype cycle")) << printed;
    EXPECT_EQ(outerStatics->prototype, nullptr);
    // Statics are kept per script, so the link made here has to be undone by hand or it would
    // outlast this test.
    innerStatics->SetPrototype(nullptr);
}

TEST_F(CompilerHooks, TheUnhandledHandlerTakesMethodsAndScriptIdsAndReturnsThePrevious)
{
    CScriptRef* handler = new CScriptRef();
    handler->compiledFunction = ReturnThree;
    RValue previous = Hook("exception_unhandled_handler", {ObjectValue(handler)});
    EXPECT_EQ(previous.kind, ValueKind_Undefined);
    // Apart from the hook's own slot only a raw local pointer refers to the handler, so its
    // survival shows that the slot is a root for the collector.
    CollectFully();
    ASSERT_TRUE(JS_IsCallable(&ScriptErrors.unhandledHandler)) << "kept alive as a root";
    RValue out = Undefined();
    CallMethodObject(nullptr, nullptr, &out, ScriptErrors.unhandledHandler.object, 0, nullptr);
    EXPECT_EQ(out.real, 3);

    // A script index is turned into a method before it is stored, so the slot holds something
    // callable in either case.
    previous = Hook("exception_unhandled_handler", {RValue_Real(test_game::outer.id)});
    EXPECT_EQ(previous.object, handler);
    ASSERT_TRUE(JS_IsCallable(&ScriptErrors.unhandledHandler));
    EXPECT_EQ(static_cast<CScriptRef*>(ScriptErrors.unhandledHandler.object)->compiledFunction, test_game::ScrOuter);

    // The three bad indices are a negative one, one a little past the function count, and one in
    // the range of scripts that no script has.
    for (double index : {-1.0, double(Function_Count() + 5), 100099.0}) {
        const std::string printed = ErrorsOf([&] { Hook("exception_unhandled_handler", {RValue_Real(index)}); });
        EXPECT_TRUE(Mentions(printed, "attempting to call invalid function with script index")) << printed;
    }
    RValue text = MakeString("no");
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Hook("exception_unhandled_handler", {text}); }), "argument needs to be callable"));
    RValueRelease(&text);
    // Undefined takes the handler out again and is accepted without an error, unlike the string
    // above.
    Hook("exception_unhandled_handler", {Undefined()});
    EXPECT_EQ(ScriptErrors.unhandledHandler.kind, ValueKind_Undefined);
}

TEST_F(CompilerHooks, FailReportsItsTextAsItStands)
{
    // The percent signs would be replaced, or would fetch arguments that were never passed, if a
    // hook used the text as a format.
    RValue text = MakeString("100% %s %d done");
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) {
        const std::string printed = ErrorsOf([&] { Hook(name, {text}); });
        EXPECT_TRUE(Mentions(printed, "100% %s %d done")) << name << ": " << printed;
    }
    RValueRelease(&text);
}

TEST_F(CompilerHooks, SelfOtherGlobalAndNulls)
{
    CInstance* self = Spawn(100001, ObjPlayer);
    CInstance* other = Spawn(100002, ObjEnemy);
    EXPECT_EQ(Hook("@@This@@", {}, self, other).object, self);
    EXPECT_EQ(Hook("@@Other@@", {}, self, other).object, other);
    EXPECT_EQ(Hook("@@Global@@", {}).object, GlobalObject);
    EXPECT_EQ(Hook("@@GlobalScope@@", {}).object, GlobalObject);
    EXPECT_EQ(Hook("@@Null@@", {}).kind, ValueKind_Null);
    // This differs from the null kind checked above: it is an object value whose pointer is null.
    const RValue nullObject = Hook("@@NullObject@@", {});
    EXPECT_EQ(nullObject.kind, ValueKind_Object);
    EXPECT_EQ(nullObject.object, nullptr);
    EXPECT_EQ(Hook("@@GetInstance@@", {RValue_Real(ObjEnemy)}, self, other).object, other);
    // No boss has been spawned, so the lookup gives the null kind and not an object value with a
    // null pointer.
    EXPECT_EQ(Hook("@@GetInstance@@", {RValue_Real(ObjBoss)}, self, other).kind, ValueKind_Null);
}
