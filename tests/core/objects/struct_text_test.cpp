// A struct's own members as text, and the bound on nesting.
#include "core/objects/struct_text.h"

#include "core/gc/collector_test_support.h"
#include "core/methods/property_model.h"
#include "core/values/value_test_support.h"

#include <string>

namespace {

using StructText = CollectorTest;

// The local value only gives the new object a place to be set up in; callers get the bare pointer
// and wrap it with ObjectValue to store it as a member.
KWObjectBase* PlainStruct()
{
    RValue value;
    return InitPlainScriptObject(&value);
}

std::string OwnText(KWObjectBase* object)
{
    RValue out = Undefined();
    StructToOwnText(&out, object);
    // Copied before the release below, which may free the characters that out.text points at.
    std::string text = out.text->text;
    RValueRelease(&out);
    return text;
}

// Each struct holds the next under "inner"; the innermost holds a number.
KWObjectBase* Chain(int32_t depth)
{
    KWObjectBase* innermost = PlainStruct();
    SetMember(innermost, "n", RValue_Real(1));
    KWObjectBase* outer = innermost;
    // Starts at 1 because the innermost struct already counts as a level: Chain(3) wraps it in two
    // more.
    for (int32_t i = 1; i < depth; ++i) {
        KWObjectBase* next = PlainStruct();
        SetMember(next, "inner", ObjectValue(outer));
        outer = next;
    }
    return outer;
}

}  // namespace

TEST_F(StructText, OwnMembersOnlyAndTheRecursionWarningInPlaceOfItself)
{
    KWObjectBase* base = PlainStruct();
    SetMember(base, "inherited", RValue_Real(1));
    KWObjectBase* object = PlainStruct();
    object->SetPrototype(base);
    SetMember(object, "own", RValue_Real(2));
    SetMember(object, "self", ObjectValue(object));
    SetMember(object, "nothing", Undefined());
    const std::string text = OwnText(object);
    EXPECT_TRUE(text.starts_with("{ ") && text.ends_with(" }")) << text;
    EXPECT_NE(text.find("own : 2"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing : undefined"), std::string::npos) << text;
    EXPECT_NE(text.find("self : \"Warning: recursive struct found\""), std::string::npos) << text;
    // The member sits on the prototype alone, so finding it would mean the text had followed the
    // prototype link.
    EXPECT_EQ(text.find("inherited"), std::string::npos) << text;
}

TEST_F(StructText, ALongChainOfNestedStructsEndsInTheWarningNotTheStack)
{
    // No struct repeats in this chain, so the warning here comes from the depth reached and not
    // from meeting the same object twice.
    const std::string text = OwnText(Chain(100000));
    EXPECT_NE(text.find("\"Warning: recursive struct found\""), std::string::npos);
    EXPECT_EQ(text.find("n : 1"), std::string::npos) << "the innermost level is past the limit";
}
