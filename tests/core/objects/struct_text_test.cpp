// A struct's own members as text and as JSON, and the bounds on nesting.
#include "core/objects/struct_text.h"

#include "core/gc/collector_test_support.h"
#include "core/methods/property_model.h"
#include "core/values/value_test_support.h"

#include <json-c/json.h>

#include <string>

namespace {

using StructText = CollectorTest;

KWObjectBase* Plain()
{
    RValue value;
    return InitPlainScriptObject(&value);
}

std::string OwnText(KWObjectBase* object)
{
    RValue out = Undefined();
    StructToOwnText(&out, object);
    std::string text = out.text->text;
    RValueRelease(&out);
    return text;
}

// Each struct holds the next under "inner"; the innermost holds a number.
KWObjectBase* Chain(int32_t depth)
{
    KWObjectBase* innermost = Plain();
    SetMember(innermost, "n", RValue_Real(1));
    KWObjectBase* outer = innermost;
    for (int32_t i = 1; i < depth; ++i) {
        KWObjectBase* next = Plain();
        SetMember(next, "inner", ObjectValue(outer));
        outer = next;
    }
    return outer;
}

}  // namespace

TEST_F(StructText, OwnMembersOnlyAndTheRecursionWarningInPlaceOfItself)
{
    KWObjectBase* base = Plain();
    SetMember(base, "inherited", RValue_Real(1));
    KWObjectBase* object = Plain();
    object->prototype = base;
    SetMember(object, "own", RValue_Real(2));
    SetMember(object, "self", ObjectValue(object));
    SetMember(object, "nothing", Undefined());
    const std::string text = OwnText(object);
    EXPECT_TRUE(text.starts_with("{ ") && text.ends_with(" }")) << text;
    EXPECT_NE(text.find("own : 2"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing : undefined"), std::string::npos) << text;
    EXPECT_NE(text.find("self : \"Warning: recursive struct found\""), std::string::npos) << text;
    EXPECT_EQ(text.find("inherited"), std::string::npos) << text;
}

TEST_F(StructText, ALongChainOfNestedStructsEndsInTheWarningNotTheStack)
{
    const std::string text = OwnText(Chain(100000));
    EXPECT_NE(text.find("\"Warning: recursive struct found\""), std::string::npos);
    EXPECT_EQ(text.find("n : 1"), std::string::npos) << "the innermost level is past the limit";
}

TEST_F(StructText, JsonHoldsTheMembersAlongTheChainAndFailsCleanlyWhenTooDeep)
{
    KWObjectBase* base = Plain();
    SetMember(base, "inherited", RValue_Real(1));
    SetMember(base, "shadowed", RValue_Real(1));
    KWObjectBase* object = Plain();
    object->prototype = base;
    SetMember(object, "shadowed", RValue_Real(2));
    RValue text = MakeString("t");
    SetMember(object, "text", text);
    SetMember(object, "nested", ObjectValue(Chain(3)));
    json_object* json = StructToJson(object);
    ASSERT_NE(json, nullptr);
    const std::string written = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
    EXPECT_NE(written.find("\"shadowed\":2.0"), std::string::npos) << written;
    EXPECT_NE(written.find("\"inherited\":1.0"), std::string::npos) << written;
    EXPECT_NE(written.find("\"text\":\"t\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"inner\":{\"inner\":{\"n\":1.0}}"), std::string::npos) << written;
    EXPECT_EQ(written.find("toString"), std::string::npos) << "methods are left out: " << written;
    RValueRelease(&text);

    EXPECT_EQ(StructToJson(Chain(StructJsonDepthLimit + 10)), nullptr);
    KWObjectBase* loop = Plain();
    SetMember(loop, "self", ObjectValue(loop));
    EXPECT_EQ(StructToJson(loop), nullptr);
    json_object* deep = StructToJson(Chain(StructJsonDepthLimit - 10));
    EXPECT_NE(deep, nullptr);
    json_object_put(deep);
}
