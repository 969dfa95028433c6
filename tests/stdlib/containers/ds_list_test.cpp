/*
 * Checks how a ds list stores, orders and releases its entries, driving CDS_List objects directly
 * and, where marks or handles matter, lists made by DsList_Create. Marked puts a mark bit into the
 * kind of a number and AddMark stores the result, so that clearing or destroying the holding list
 * reaches the container the number names. Tests of plain storage look at the count, the capacity
 * and the raw slots, while tests of errors run the call inside ErrorsOf and compare the text it
 * printed.
 */
#include "core/runtime/random.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"

#include "ds_test_support.h"
#include "error_capture.h"

#include <cmath>
#include <vector>

#include <pthread.h>

namespace {

class DsListTest : public DsTest {};

RValue Marked(double handle, uint32_t mark)
{
    // The handle stays an ordinary number; the mark only adds bits to its kind, so a marked entry
    // has the kind ValueKind_Number | mark.
    RValue value = Real(handle);
    value.kind |= mark;
    return value;
}

// Adds a value marked as naming the container of that handle.
void AddMark(CDS_List* list, int32_t handle, uint32_t mark)
{
    const RValue value = Marked(handle, mark);
    list->Add(&value);
}

}  // namespace

TEST_F(DsListTest, AddGrowsBySixteenThenByAnEighth)
{
    CDS_List list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 200; ++i) {
        const RValue value = Real(i);
        list.Add(&value);
        // Notes the capacity only when it changes. Each step is the larger of 16 and an eighth of
        // the capacity, rounded down: 128 grows by 16 to 144, 144 by 18 to 162, 162 by 20 to 182
        // and 182 by 22 to 204, which holds all 200 values.
        if (capacities.empty() || capacities.back() != list.capacity) capacities.push_back(list.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
    EXPECT_EQ(list.Size(), 200);
    EXPECT_TRUE(IsReal(list.GetItem(199), 199));
}

TEST_F(DsListTest, InsertAndDeleteKeepTheSlotRules)
{
    CDS_List list;
    for (double n : {1.0, 2.0, 3.0}) {
        const RValue value = Real(n);
        list.Add(&value);
    }
    const RValue nine = Real(9);
    list.Insert(3, &nine);
    list.Insert(5, &nine);
    EXPECT_EQ(list.Size(), 4) << "insert at count appends, past it does nothing";
    list.Delete(3);
    EXPECT_EQ(list.Size(), 3);
    // Reads the raw array because index 3 now lies past the count; the slot is still allocated, as
    // the first growth gives 16.
    EXPECT_TRUE(IsReal(&list.items[3], 0)) << "the freed slot reads real 0";
    list.Delete(-1);
    list.Delete(3);
    EXPECT_EQ(list.Size(), 3);
}

TEST_F(DsListTest, SetAfterClearShowsUndefinedThenNeverUsedSlots)
{
    CDS_List list;
    for (int i = 0; i < 5; ++i) {
        const RValue value = Real(i);
        list.Add(&value);
    }
    list.Clear();
    Text seven("seven");
    Held previous;
    // Position 7 is past the count of 0, so the count becomes 8 and the slots below it come into
    // view as they were left: Clear made 0 to 4 undefined, while 5 and 6 never held a value.
    list.Set(7, &seven.value, &previous.value);
    ASSERT_EQ(list.Size(), 8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RValueKind(list.GetItem(i)), ValueKind_Undefined) << i;
    EXPECT_TRUE(IsReal(list.GetItem(5), 0));
    EXPECT_TRUE(IsReal(list.GetItem(6), 0));
    EXPECT_EQ(TextOf(list.GetItem(7)), "seven");
    EXPECT_TRUE(IsReal(&previous.value, 0)) << "the slot's content before the store";
}

TEST_F(DsListTest, SetRefusesNegativeAndUnreachablePositions)
{
    ErrorsShown shown;
    CDS_List list;
    const RValue one = Real(1);
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { list.Set(-3, &one, nullptr); }), "DS_LIST index is negative (-3)\n"));
    EXPECT_EQ(list.Size(), 0);
    AllocationFailuresReported reported;
    // INT32_MAX + 1 and INT32_MAX - 15 + 16 both overflow an int32_t, so these positions would
    // expose a size worked out in 32 bits.
    for (int32_t position : {INT32_MAX, INT32_MAX - 1, INT32_MAX - 15}) {
        const std::string printed = ErrorsOf([&] { list.Set(position, &one, nullptr); });
        EXPECT_TRUE(Mentions(printed, "Memory allocation failed")) << position;
        EXPECT_EQ(list.Size(), 0) << "nothing wraps, nothing is stored";
    }
}

TEST_F(DsListTest, DescendingSortOfNaNsStaysInsideTheList)
{
    CDS_List list;
    for (int i = 0; i < 100; ++i) {
        // NaN is neither less nor greater than any number, so comparisons give the sort no
        // consistent order. The single 1.0 among 99 NaNs must still be there exactly once.
        const RValue value = Real(i == 50 ? 1.0 : NAN);
        list.Add(&value);
    }
    list.Sort(false);
    int ones = 0;
    for (int i = 0; i < 100; ++i) ones += IsReal(list.GetItem(i), 1.0);
    EXPECT_EQ(ones, 1);

    CDS_List three;
    for (double n : {3.0, 1.0, 2.0}) {
        const RValue value = Real(n);
        three.Add(&value);
    }
    three.Sort(false);
    EXPECT_TRUE(IsReal(three.GetItem(0), 3) && IsReal(three.GetItem(1), 2) && IsReal(three.GetItem(2), 1));
}

TEST_F(DsListTest, AssignCopiesMarksAndReleasesWhatItDrops)
{
    CDS_List source, target;
    AddMark(&source, 4, DsMark_List);
    for (int i = 0; i < 40; ++i) {
        Text text("dropped");
        target.Add(&text.value);
    }
    target.Assign(&source);
    ASSERT_EQ(target.Size(), 1);
    EXPECT_EQ(target.items[0].kind, ValueKind_Number | DsMark_List);
    // The target had grown to 48 for its 40 texts, yet it ends with the source's capacity of 16.
    EXPECT_EQ(target.capacity, source.capacity);
    target.Assign(nullptr);
    EXPECT_EQ(target.Size(), 0);
}

TEST_F(DsListTest, ClearDestroysMarkedContainersOnceAndEndsOnCycles)
{
    const int32_t self = DsList_Create(), a = DsList_Create(), b = DsList_Create(), map = DsMap_Create();
    AddMark(DsList_FromIndex(self), self, DsMark_List);
    AddMark(DsList_FromIndex(self), a, DsMark_List);
    AddMark(DsList_FromIndex(a), b, DsMark_List);
    AddMark(DsList_FromIndex(b), a, DsMark_List);
    AddMark(DsList_FromIndex(b), self, DsMark_List);
    AddMark(DsList_FromIndex(b), map, DsMark_Map);
    AddMark(DsList_FromIndex(b), map, DsMark_Map);
    // The marks run self to self and a, a to b, and b back to a and self and twice to map. The
    // clear has to follow them without visiting a again and without destroying map a second time.
    DsList_FromIndex(self)->Clear();
    EXPECT_TRUE(Ds_Exists(self, DsKind_List)) << "a mark back to the list being cleared is skipped";
    EXPECT_FALSE(Ds_Exists(a, DsKind_List));
    EXPECT_FALSE(Ds_Exists(b, DsKind_List));
    EXPECT_FALSE(Ds_Exists(map, DsKind_Map));

    const int32_t other = DsList_Create();
    // The map is already gone, so this mark names a dead handle, and destroying the list that
    // holds it has to get past that.
    AddMark(DsList_FromIndex(other), map, DsMark_Map);
    DsList_Destroy(other);
    EXPECT_TRUE(DsList_Destroy(self));
    EXPECT_FALSE(DsList_Destroy(self));
}

// The chain is destroyed on a thread of 256 KB of stack, which a destroy that recursed once per
// nested list would overrun several times over (at least 32 bytes a level).
TEST_F(DsListTest, ALongChainOfNestedListsNeedsNoDeepStack)
{
    int32_t head = DsList_Create();
    int32_t last = head;
    // Leaves 50001 lists, each but the last holding one mark to the next, so destroying head has
    // to reach them all.
    for (int i = 0; i < 50000; ++i) {
        const int32_t next = DsList_Create();
        AddMark(DsList_FromIndex(last), next, DsMark_List);
        last = next;
    }
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 256 * 1024);
    pthread_t thread;
    const auto destroy = [](void* handle) -> void* {
        DsList_Destroy(*static_cast<int32_t*>(handle));
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &small, destroy, &head), 0);
    // The thread reads head through a pointer to a local of this function, so it must end before
    // the function returns and before the usage is read.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&small);
    int32_t highest, used;
    EXPECT_EQ(Ds_Usage(DsKind_List, &highest, &used), 0);
}

TEST_F(DsListTest, ShuffleOfOneElementDrawsSixteenTimes)
{
    CDS_List list;
    const RValue value = Real(5);
    list.Add(&value);
    Random_SetSeed(7);
    list.Shuffle();
    // The next number drawn stands for the generator's state: it matches only if the shuffle used
    // up as much of the sequence as sixteen draws below 1. A shuffle that skipped a single element
    // would shift every later random number of a seeded run.
    const uint32_t afterShuffle = Random_Next32();
    Random_SetSeed(7);
    for (int i = 0; i < 16; ++i) Random_IntBelow(1);
    EXPECT_EQ(afterShuffle, Random_Next32());
    EXPECT_TRUE(IsReal(list.GetItem(0), 5));
}

TEST_F(DsListTest, AnInvalidHandleIsTheDataStructureError)
{
    ErrorsShown shown;
    CDS_List* list = nullptr;
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { list = DsList_FromIndex(3); }), "Data structure with index does not exist."));
    EXPECT_EQ(list, nullptr);
}
