// Scripted effects over the tests' compiled game: an effect's host is the struct its constructor
// script makes, with its parameters' defaults and an "@@Dispose@@" that runs its own "cleanup";
// an effect whose script does not exist makes no instance.
#include "core/methods/method_call.h"
#include "core/values/value_conversion.h"
#include "draw/effects/effect_instances.h"
#include "draw/effects/effect_services.h"
#include "draw/effects/effects_manager.h"
#include "error_capture.h"
#include "script/code/compiler_hooks.h"
#include "script/code/test_game.h"

namespace {

int32_t Cleanups = 0;

void CountCleanup(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { ++Cleanups; }

class EffectScripts : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        CompilerHooks_Register();
        FX_SetConstructorSelf(NewStruct());  // scr_inner's with (all) meets no instance
    }
    void TearDown() override
    {
        FX_SetConstructorSelf(nullptr);
        LinkTest::TearDown();
    }
};

}  // namespace

TEST_F(EffectScripts, AScriptedEffectsHostIsTheStructItsScriptConstructs)
{
    FX_StoreDescription("effect_ripple", FX_ParseDescription(R"({"name": "scr_inner", "type": "effect", "parameters": [
        {"name": "amount", "type": "float", "elements": 1, "default": 2}]})"));
    EffectInstance* instance = nullptr;
    ErrorsOf([&] { instance = FX_CreateEffectInstance("effect_ripple"); });  // scr_inner is no constructor: a line
    ASSERT_NE(instance, nullptr);
    KWObjectBase* host = instance->host;
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->objectKind, ObjectKind_Struct);
    EXPECT_EQ(RValueToReal(host->FindMemberByName("amount")), 2.0);
    EXPECT_EQ(RValueToReal(host->FindMemberByName("vlAffectsSingleLayerOnly")), 0.0);

    FX_CallMethod(host, "@@Dispose@@", 0, nullptr);  // no "cleanup" yet: nothing
    KWObjectBase::AddObjectMember(host, "cleanup", JS_CreateNativeFunction(CountCleanup, 0), 0);
    Cleanups = 0;
    FX_CallMethod(host, "@@Dispose@@", 0, nullptr);
    EXPECT_EQ(Cleanups, 1);
}

TEST_F(EffectScripts, NoInstanceWithoutItsConstructorScript)
{
    EXPECT_EQ(FX_ConstructFromScript("scr_missing", FX_ConstructorSelf()), nullptr);
    EXPECT_EQ(FX_CreateEffectInstance("effect_missing"), nullptr);
    KWObjectBase* made = nullptr;
    ErrorsOf([&] { made = FX_ConstructFromScript("scr_inner", FX_ConstructorSelf()); });
    EXPECT_NE(made, nullptr);
}
