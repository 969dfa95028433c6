// Nine-slice settings as script objects: their six properties with the errors of misuse, their
// life under the collector while a sprite holds them, and the scaled box instances take from a
// nine-slice sprite.
#include "sprites/table/nine_slice.h"

#include "core/arrays/array_value.h"
#include "core/gc/collector_test_support.h"
#include "core/methods/property_accessor.h"
#include "core/values/value_conversion.h"
#include "sprites/table/sprite.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Each test starts with one fresh settings object and reaches it by two routes: by property name,
// through the accessors its prototype lists, and directly, through its C++ fields. Writing by one
// route and checking by the other shows what conversion the accessors apply. The lifetime tests
// instead hand the object to a sprite and run full collections, and the box test uses it as plain
// input to the sprite's arithmetic.
class NineSliceTest : public CollectorTest {
public:
    // The result starts as undefined, so an accessor that reports an error without storing
    // anything makes this return undefined and not a leftover value.
    RValue Read(const char* property, int32_t index = ArrayIndex_None)
    {
        RValue result = Undefined();
        PropertyAccessor_Get(&result, Accessor(property), settings, index);
        return result;
    }
    void Write(const char* property, RValue value, int32_t index = ArrayIndex_None)
    {
        PropertyAccessor_Set(Accessor(property), settings, &value, index);
    }

protected:
    // The name must be one the prototype has, since the found member is dereferenced without a
    // check.
    KWObjectBase* Accessor(const char* property) { return settings->prototype->FindMemberByName(property)->object; }

    // No test deletes this: the object belongs to the collector, and the lifetime tests rely on a
    // full collection taking it once no sprite holds it.
    CNineSliceData* settings = new CNineSliceData();
};

TEST_F(NineSliceTest, ANewObjectIsANineSliceWithItsProperties)
{
    EXPECT_EQ(settings->objectKind, ObjectKind_NineSlice);
    EXPECT_STREQ(settings->className, "NineSlice");
    // 7.9 tells truncation from rounding: the inset is stored as the whole number 7, and the
    // fraction is gone when it is read back.
    Write("left", RValue_Real(7.9));
    EXPECT_EQ(settings->left, 7);
    EXPECT_EQ(Read("left").real, 7.0);
    Write("enabled", RValue_Real(1));
    const RValue enabled = Read("enabled");
    EXPECT_EQ(RValueKind(&enabled), ValueKind_Number) << "enabled reads as a number, not a boolean";
    EXPECT_EQ(enabled.real, 1.0);
}

TEST_F(NineSliceTest, WholeTileModeArrayReplacesBadModesByStretch)
{
    RefDynamicArrayOfRValue* modes = NewArray(5);
    // The bad mode 7 stands in the middle, so the valid modes 2 and 3 after it show that one bad
    // element does not stop the copy.
    for (int32_t i = 0; i < 5; ++i) modes->elements[i] = RValue_Real(double((int32_t[]){0, 1, 7, 2, 3}[i]));
    // Cleared by hand, so that finding it set afterwards can only be the work of the write.
    settings->cache.dirty = false;
    const std::string printed = ErrorsOf([&] { Write("tilemode", ArrayValue(modes)); });
    EXPECT_TRUE(Mentions(printed, "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode"));
    const int32_t expected[] = {0, 1, 0, 2, 3};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(settings->tileModes[i], expected[i]) << i;
    EXPECT_TRUE(settings->cache.dirty);

    RValue whole = Read("tilemode");
    ASSERT_EQ(RValueKind(&whole), ValueKind_Array);
    ASSERT_EQ(whole.array->length, 5);
    EXPECT_EQ(whole.array->elements[3].real, 2.0);
}

TEST_F(NineSliceTest, MisusesReportAndChangeNothing)
{
    const ErrorsShown shown;
    struct Case {
        const char* what;
        // The cases call Read and Write through a NineSliceTest reference, which the derived test
        // class could not do if the two were protected.
        std::function<void(NineSliceTest&)> action;
        const char* message;
    };
    // Valid mode indexes are 0 to 4, so 5 and -1 lie just outside on either side, and an array of
    // 4 is one element short. Index -1 is reported as an index, so it is not the same as
    // ArrayIndex_None, which asks for the whole property.
    const Case cases[] = {
        {"mode index 5", [](NineSliceTest& t) { t.Read("tilemode", 5); },
            "trying to access index 5 from an array with 5 elements"},
        {"mode index -1", [](NineSliceTest& t) { t.Write("tilemode", RValue_Real(1), -1); },
            "trying to access index -1 from an array with 5 elements"},
        {"indexed inset", [](NineSliceTest& t) { t.Write("top", RValue_Real(3), 0); },
            "trying to index a property which is not an array"},
        {"indexed flag", [](NineSliceTest& t) { t.Read("enabled", 2); },
            "trying to index a property which is not an array"},
        {"short mode array", [](NineSliceTest& t) { t.Write("tilemode", ArrayValue(NewArray(4))); },
            "Array passed to tilemode property is too small - should have 5 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Mentions(ErrorsOf([&] { c.action(*this); }), c.message));
    }
    EXPECT_EQ(settings->top, 0);
    EXPECT_EQ(settings->tileModes[0], 0);
}

TEST_F(NineSliceTest, OneModeWriteIsStoredAsGiven)
{
    // A single element is not checked as the whole array is: 9 stays 9 and does not become
    // stretch, so a stored mode may lie outside the valid range.
    Write("tilemode", RValue_Real(9), 1);
    EXPECT_EQ(Read("tilemode", 1).real, 9.0);
    Write("tilemode", RValue_Real(1));  // not an array: ignored
    EXPECT_EQ(settings->tileModes[0], 0);
}

TEST_F(NineSliceTest, SettingsLiveWhileASpriteHoldsThem)
{
    // The weak reference watches the settings without keeping them alive. It is itself made a
    // root, so that it can still be read after the collections.
    CWeakRef* watch = NewWeakRef(settings);
    GcAddRoot(watch);
    {
        CSprite sprite;
        sprite.SetNineSlice(settings);
        CollectFully();
        EXPECT_EQ(ReadRef(watch).object, settings);
        sprite.SetNineSlice(nullptr);
    }
    CollectFully();
    RValue gone = ReadRef(watch);
    EXPECT_EQ(RValueKind(&gone), ValueKind_Undefined);
}

TEST_F(NineSliceTest, AFreedSpriteLetsItsSettingsGo)
{
    CWeakRef* watch = NewWeakRef(settings);
    GcAddRoot(watch);
    {
        // Nothing calls SetNineSlice(nullptr) here, so the sprite's destructor alone has to end
        // the hold. A hold left behind would keep the settings alive and the watch would not read
        // as undefined.
        CSprite sprite;
        sprite.SetNineSlice(settings);
    }
    CollectFully();
    RValue gone = ReadRef(watch);
    EXPECT_EQ(RValueKind(&gone), ValueKind_Undefined);
}

TEST_F(NineSliceTest, ScaledBox)
{
    struct Case {
        const char* what;
        bool nineSlice;
        SpriteBox box;
        int32_t origin;
        float xscale, yscale;
        bool pixelRounded;
        SpriteBox expected;
    };
    // Boxes go in with inclusive right and bottom edges and come out with exclusive ones. In the
    // first case left is (0 - 16) * 2 = -32 and right is (31 + 1 - 16) * 2 = 32. In the third the
    // box ends 4 pixels short of the frame's right edge and still does at width 64, giving 60.
    // With pixelRounded the edge is inclusive again: 63, not 64.
    const Case cases[] = {
        {"plain, scaled", false, {0, 0, 31, 31}, 16, 2, 1, false, {-32, -16, 32, 16}},
        {"plain, mirrored and ordered", false, {0, 0, 31, 31}, 16, -2, 1, false, {-32, -16, 32, 16}},
        {"nine-slice: the insets keep their size", true, {4, 4, 27, 27}, 0, 2, 1, false, {4, 4, 60, 28}},
        {"nine-slice, mirrored", true, {4, 4, 27, 27}, 0, -2, 1, false, {-60, 4, -4, 28}},
        {"nine-slice whole frame", true, {0, 0, 31, 31}, 0, 2, 2, true, {0, 0, 63, 63}},
        {"insets wider than the target: no centre", true, {4, 4, 27, 27}, 0, 0.25f, 1, false, {4, 4, 8, 28}},
    };
    CSprite sprite;
    sprite.width = sprite.height = 32;
    // Insets of 8 leave a centre of 16 in the 32-pixel frame. At xscale 0.25 the target is 8 wide,
    // less than the 8 + 8 of the insets.
    settings->left = settings->top = settings->right = settings->bottom = 8;
    settings->enabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sprite.SetNineSlice(c.nineSlice ? settings : nullptr);
        sprite.bbox = c.box;
        sprite.originX = sprite.originY = c.origin;
        SpriteBox out{};
        sprite.GetScaledBBox(out, c.xscale, c.yscale, c.pixelRounded);
        EXPECT_FLOAT_EQ(out.left, c.expected.left);
        EXPECT_FLOAT_EQ(out.top, c.expected.top);
        EXPECT_FLOAT_EQ(out.right, c.expected.right);
        EXPECT_FLOAT_EQ(out.bottom, c.expected.bottom);
    }
    sprite.SetNineSlice(nullptr);
}

}  // namespace
