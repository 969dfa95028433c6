// The view_* builtins reach the running room's view slots through the slot variables: an index
// outside the slots means view 0, and without a room the getters answer as the variables do.
#include "variables_test_support.h"

#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "shell/variables/view_builtins.h"

#include <initializer_list>
#include <vector>

namespace {

// Calls a builtin by name as compiled code does, with an array of pointers to its arguments and no
// self or other instance. The result is read as a double without checking its kind.
double NumberFromBuiltin(const char* name, std::initializer_list<double> arguments)
{
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue> values;
    for (double a : arguments) values.push_back(RValue_Real(a));
    // The pointers are taken only once all values are in place, because a growing vector may move
    // its elements and leave earlier pointers dangling.
    std::vector<RValue*> pointers;
    for (RValue& value : values) pointers.push_back(&value);
    RValue result = RValue_Real(0);
    CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
    return result.real;
}

class ViewBuiltins : public VariablesTest {
protected:
    void SetUp() override
    {
        VariablesTest::SetUp();
        int32_t index = -1;
        // The function table can outlast a test, so registration is skipped when one of the names
        // is already found.
        if (!Function_Find("view_get_xport", &index)) ViewBuiltins_Register();
    }
};

}  // namespace

TEST_F(ViewBuiltins, EachSetterReachesItsSlotAndEachGetterReadsIt)
{
    // Each row has a different value, so a setter that writes a neighbouring field or a getter
    // that reads one does not pass.
    const struct {
        const char* getter;
        const char* setter;
        double value;
        int32_t RoomView::*field;
    } cases[] = {
        {"view_get_xport", "view_set_xport", 10, &RoomView::portX},
        {"view_get_yport", "view_set_yport", 20, &RoomView::portY},
        {"view_get_wport", "view_set_wport", 320, &RoomView::portWidth},
        {"view_get_hport", "view_set_hport", 240, &RoomView::portHeight},
        {"view_get_camera", "view_set_camera", 3, &RoomView::cameraId},
        {"view_get_surface_id", "view_set_surface_id", 5, &RoomView::surfaceId},
    };
    for (const auto& c : cases) {
        // The first argument is the view index and the second the value.
        NumberFromBuiltin(c.setter, {2, c.value});
        EXPECT_EQ(room.views[2]->*c.field, int32_t(c.value)) << c.setter;
        EXPECT_EQ(NumberFromBuiltin(c.getter, {2}), c.value) << c.getter;
    }
    // The visible flag is checked separately, as it is not an int32_t field and does not fit the
    // table's member pointer.
    NumberFromBuiltin("view_set_visible", {4, 1});
    EXPECT_TRUE(room.views[4]->visible);
    EXPECT_EQ(NumberFromBuiltin("view_get_visible", {4}), 1);
}

TEST_F(ViewBuiltins, AnIndexOutsideTheSlotsMeansViewZero)
{
    // Index 9 lies above the slots and -3 below them. Both fall back to view 0, for reading and
    // for writing.
    room.views[0]->portX = 17;
    EXPECT_EQ(NumberFromBuiltin("view_get_xport", {9}), 17);
    NumberFromBuiltin("view_set_yport", {-3, 44});
    EXPECT_EQ(room.views[0]->portY, 44);
}

TEST_F(ViewBuiltins, WithoutARoomTheCameraIsZeroAndTheOtherGettersMinusOne)
{
    CurrentRoom = nullptr;
    EXPECT_EQ(NumberFromBuiltin("view_get_camera", {0}), 0);
    EXPECT_EQ(NumberFromBuiltin("view_get_xport", {0}), -1);
    EXPECT_EQ(NumberFromBuiltin("view_get_surface_id", {0}), -1);
    // There is no room to check here; the setter only has to return without reaching for one.
    NumberFromBuiltin("view_set_xport", {0, 5});
}
