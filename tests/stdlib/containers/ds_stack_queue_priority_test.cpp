#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"

#include "ds_test_support.h"

namespace {

class DsSmallContainerTest : public DsTest {};

}  // namespace

TEST_F(DsSmallContainerTest, QueueCompactsAtTheTwentyFirstDequeue)
{
    CDS_Queue queue;
    for (int i = 1; i <= 40; ++i) {
        const RValue value = Real(i);
        queue.Enqueue(&value);
    }
    Held out;
    for (int i = 0; i < 17; ++i) queue.Dequeue(&out.value);
    EXPECT_EQ(queue.start, 17) << "17 is above 16 but not above 40 / 2";
    for (int i = 0; i < 4; ++i) queue.Dequeue(&out.value);
    EXPECT_TRUE(IsReal(&out.value, 21));
    EXPECT_EQ(queue.start, 0);
    EXPECT_EQ(queue.end, 19);
    EXPECT_TRUE(IsReal(queue.Head(), 22));
    for (int i = 19; i < queue.capacity; ++i) EXPECT_TRUE(IsReal(&queue.items[i], 0)) << i;
}

TEST_F(DsSmallContainerTest, QueueClearLeavesUndefinedSlotsForLaterEnqueues)
{
    CDS_Queue queue;
    for (int i = 0; i < 20; ++i) {
        const RValue value = Real(i);
        queue.Enqueue(&value);
    }
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Head(), nullptr);
    const RValue seven = Real(7);
    queue.Enqueue(&seven);
    EXPECT_EQ(queue.capacity, 16);
    EXPECT_TRUE(IsReal(&queue.items[0], 7));
    for (int i = 1; i < 16; ++i) EXPECT_EQ(RValueKind(&queue.items[i]), ValueKind_Undefined) << i;
}

TEST_F(DsSmallContainerTest, PopMovesTheValueOutOfItsSlot)
{
    CDS_Stack stack;
    Text text("top");
    stack.Push(&text.value);
    Held out;
    EXPECT_TRUE(stack.Pop(&out.value));
    EXPECT_EQ(TextOf(&out.value), "top");
    EXPECT_TRUE(IsReal(&stack.items[0], 0));
    EXPECT_FALSE(stack.Pop(&out.value));
    EXPECT_EQ(stack.Top(), nullptr);
    CDS_Stack copy;
    copy.Assign(&stack);
    EXPECT_TRUE(IsReal(&copy.items[0], 0)) << "the copied slot names nothing";
}

TEST_F(DsSmallContainerTest, PriorityTiesKeepTheLowerIndexAndRemovalSwapsWithTheLast)
{
    CDS_Priority queue;
    for (double p : {5.0, 9.0, 9.0, 1.0}) {
        const RValue value = Real(p * 10 + queue.Size()), priority = Real(p);
        queue.Add(&value, &priority);
    }
    Held out;
    queue.DeleteMax(&out.value);
    EXPECT_TRUE(IsReal(&out.value, 91)) << "the value added second";
    EXPECT_TRUE(IsReal(&queue.values[1], 13)) << "the entry added last moves into index 1";
    queue.DeleteMin(&out.value);
    EXPECT_TRUE(IsReal(&out.value, 13));

    CDS_Priority empty;
    empty.DeleteMax(&out.value);
    EXPECT_TRUE(IsReal(&out.value, 0));
    EXPECT_EQ(empty.FindMin(), nullptr);
}

TEST_F(DsSmallContainerTest, UnorderedPrioritiesFollowPositions)
{
    const struct {
        RValue first;
        RValue second;
        double minimum;
        double maximum;
    } cases[] = {{Undef(), Real(5), 2, 1}, {Real(5), Undef(), 2, 1}};  // -2 both ways: the later entry wins the minimum only
    for (const auto& c : cases) {
        CDS_Priority queue;
        const RValue one = Real(1), two = Real(2);
        queue.Add(&one, &c.first);
        queue.Add(&two, &c.second);
        EXPECT_TRUE(IsReal(queue.FindMin(), c.minimum));
        EXPECT_TRUE(IsReal(queue.FindMax(), c.maximum));
    }
}

TEST_F(DsSmallContainerTest, PrioritySearchesAddressTheFirstEqualValue)
{
    CDS_Priority queue;
    const RValue value = Real(4), other = Real(8), low = Real(1), high = Real(9);
    queue.Add(&value, &low);
    queue.Add(&value, &low);
    queue.Add(&other, &low);
    queue.ChangePriority(&value, &high);
    EXPECT_TRUE(IsReal(&queue.priorities[0], 9));
    EXPECT_TRUE(IsReal(&queue.priorities[1], 1));
    EXPECT_EQ(queue.FindPriority(&value), &queue.priorities[0]);
    queue.DeleteValue(&value);
    EXPECT_EQ(queue.Size(), 2);
    EXPECT_TRUE(IsReal(&queue.values[0], 8)) << "the last entry fills the gap";
    const RValue absent = Real(5);
    EXPECT_EQ(queue.FindPriority(&absent), nullptr);
}
