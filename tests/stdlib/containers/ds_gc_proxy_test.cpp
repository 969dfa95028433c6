/*
 * Checks that a ds structure keeps garbage-collected values alive for as long as it holds them,
 * through a proxy made once such a value is stored. The tests store an array or struct, take it
 * out or clear the container, run a full collection and ask a weak reference whether the value
 * survived.
 */
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"

#include "ds_test_support.h"

namespace {

class DsProxyTest : public DsCollectorTest {
protected:
    // A new array watched through a rooted weak reference.
    RValue WatchedArray()
    {
        RefDynamicArrayOfRValue* array = NewArray(3);
        watch = NewWeakRef(array);
        // Rooting keeps the weak reference itself through a collection. It does not hold the
        // array, so only the container under test can.
        GcAddRoot(watch);
        return ArrayValue(array);
    }

    bool WatchedAlive()
    {
        RValue ref = ReadRef(watch);
        return RValueKind(&ref) != ValueKind_Undefined;
    }

    CWeakRef* watch = nullptr;
};

}  // namespace

TEST_F(DsProxyTest, AListKeepsItsArrayUntilItIsCleared)
{
    CDS_List list;
    // This local roots nothing: it is still in scope when the array is collected at the end, so
    // the list alone kept it alive.
    const RValue array = WatchedArray();
    list.Add(&array);
    ASSERT_NE(list.proxy, nullptr);
    CollectFully();
    EXPECT_TRUE(WatchedAlive());
    list.Clear();
    EXPECT_EQ(list.proxy, nullptr);
    CollectFully();
    EXPECT_FALSE(WatchedAlive());
}

TEST_F(DsProxyTest, NumbersAndTextsMakeNoProxyAndACopyGetsItsOwn)
{
    CDS_List plain;
    const RValue one = Real(1);
    Text text("t");
    plain.Add(&one);
    plain.Add(&text.value);
    EXPECT_EQ(plain.proxy, nullptr);

    CDS_List holder, copy;
    const RValue array = WatchedArray();
    holder.Add(&array);
    copy.Assign(&holder);
    ASSERT_NE(copy.proxy, nullptr);
    EXPECT_NE(copy.proxy, holder.proxy);
    holder.Clear();
    CollectFully();
    EXPECT_TRUE(WatchedAlive()) << "the copy holds it";
}

TEST_F(DsProxyTest, ADequeuedArrayIsNoLongerMarked)
{
    CDS_Queue queue;
    const RValue array = WatchedArray(), one = Real(1);
    queue.Enqueue(&array);
    queue.Enqueue(&one);
    {
        Held out;
        queue.Dequeue(&out.value);
    }
    CollectFully();
    EXPECT_FALSE(WatchedAlive());
    // The vacated slot is reset to real 0, so no stale array pointer stays in it.
    EXPECT_TRUE(IsReal(&queue.items[0], 0));
}

TEST_F(DsProxyTest, APoppedArrayNeverReachesALaterAssign)
{
    CDS_Stack stack;
    const RValue array = WatchedArray();
    stack.Push(&array);
    {
        Held out;
        stack.Pop(&out.value);
    }
    CollectFully();
    EXPECT_FALSE(WatchedAlive());
    CDS_Stack copy;
    copy.Assign(&stack);
    // Slot 0 is read although the stack is empty: the pop has to overwrite it, or a copy could
    // carry a pointer to the collected array.
    EXPECT_TRUE(IsReal(&copy.items[0], 0));
}

TEST_F(DsProxyTest, AGridCellKeepsAStructAlive)
{
    CDS_Grid grid(2, 2);
    KWObjectBase* object = NewStruct();
    watch = NewWeakRef(object);
    GcAddRoot(watch);
    const RValue value = ObjectValue(object);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(1, 1), &value);
    ASSERT_NE(grid.proxy, nullptr);
    CollectFully();
    EXPECT_TRUE(WatchedAlive());
    const RValue zero = Real(0);
    grid.Clear(&zero);
    CollectFully();
    EXPECT_FALSE(WatchedAlive());
}
