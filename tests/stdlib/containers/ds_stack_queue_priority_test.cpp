/*
 * Checks the queue, stack and priority queue classes directly, looking at their slots and indexes
 * as well as their answers. Vacated slots matter because the text form writes them too, so the
 * tests pin down whether such a slot holds a real 0 or undefined. The priority queue tests fix
 * which entry wins a tie and how a removal reorders the rest. The last test runs the queue beside
 * QueueModel, a plain restatement of its growth, compaction and clearing, and compares both slot
 * by slot.
 */
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"

#include "ds_test_support.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

class DsSmallContainerTest : public DsTest {};

}  // namespace

TEST_F(DsSmallContainerTest, QueueCompactsAtTheTwentyFirstDequeue)
{
    CDS_Queue queue;
    // Forty values leave end at 40 and, growing 16 slots at a time, the capacity at 48.
    for (int i = 1; i <= 40; ++i) {
        const RValue value = Real(i);
        queue.Enqueue(&value);
    }
    Held out;
    for (int i = 0; i < 17; ++i) queue.Dequeue(&out.value);
    EXPECT_EQ(queue.start, 17) << "17 is above 16 but not above 40 / 2";
    // Starts of 18, 19 and 20 still do not exceed 40 / 2. The fourth dequeue makes start 21, so
    // the 19 values left move to the front and end becomes 40 - 21 = 19.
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
    // Clear sets the slots to undefined and the capacity back to 0 but keeps the storage. The next
    // enqueue therefore counts 16 slots again, and slots 1 to 15 show the undefined left behind
    // instead of the 0 of a fresh slot.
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
    // The slot is overwritten with 0 so that the text has one owner, the popped value.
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
        // Tens and units give the priority and the order of adding: the values are 50, 91, 92 and
        // 13.
        const RValue value = Real(p * 10 + queue.Size()), priority = Real(p);
        queue.Add(&value, &priority);
    }
    Held out;
    queue.DeleteMax(&out.value);
    EXPECT_TRUE(IsReal(&out.value, 91)) << "the value added second";
    EXPECT_TRUE(IsReal(&queue.values[1], 13)) << "the entry added last moves into index 1";
    // The minimum is found at index 1, where the swap put it, so the priority must have moved
    // together with its value.
    queue.DeleteMin(&out.value);
    EXPECT_TRUE(IsReal(&out.value, 13));

    CDS_Priority empty;
    empty.DeleteMax(&out.value);
    EXPECT_TRUE(IsReal(&out.value, 0));
    EXPECT_EQ(empty.FindMin(), nullptr);
}

TEST_F(DsSmallContainerTest, UnorderedPrioritiesFollowPositions)
{
    // Swapping undefined and 5 must not change the answer: the second entry stays the minimum and
    // the first the maximum.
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
    // Two equal values with equal priorities: a change or deletion by value touches index 0 and
    // leaves the twin at index 1 alone.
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

namespace {

// The queue as its text form shows it, its slots growing 16 at a time: each slot a real, or
// nothing for undefined.
struct QueueModel {
    std::vector<std::optional<double>> storage;
    // The live values lie from start up to, but not including, end. After Clear, capacity is 0
    // while storage keeps its size, so the two can differ.
    int32_t start = 0, end = 0, capacity = 0;

    void Enqueue(double value)
    {
        if (end == capacity) {
            capacity = end + 16;
            // Slots that survive the resize keep what they hold, and added ones become 0. After a
            // Clear at 48 slots, the first enqueue cuts storage to 16 undefined slots, and growth
            // to 32 then adds zeros.
            storage.resize(size_t(capacity), 0.0);
        }
        storage[size_t(end++)] = value;
    }

    void Dequeue()
    {
        if (start == end) return;
        storage[size_t(start++)] = 0.0;
        // Both conditions are needed: 16 values drained leave start and end at 16, so the next
        // enqueue grows to 32 slots, while 17 drained reset both to 0. Past this test fewer than
        // start values are live, so the copy does not overlap its source.
        if (start > 16 && start > end / 2) {
            std::copy(storage.begin() + start, storage.begin() + end, storage.begin());
            std::fill(storage.begin() + (end - start), storage.begin() + end, 0.0);
            end -= start;
            start = 0;
        }
    }

    void Clear()
    {
        std::fill(storage.begin(), storage.end(), std::nullopt);
        start = end = capacity = 0;
    }
};

}  // namespace

// Long runs of enqueues, dequeues and clears, the queue growing to tens of thousands of values:
// every slot the text form writes, and the start, end and slot count, match the model's.
TEST_F(DsSmallContainerTest, QueueSlotsMatchSixteenSlotGrowthThroughLongRuns)
{
    for (uint32_t seed = 1; seed <= 12 && !HasFailure(); ++seed) {
        std::mt19937 random(seed);
        CDS_Queue queue;
        QueueModel model;
        double next = 1;
        for (int32_t burst = 0; burst < 40 && !HasFailure(); ++burst) {
            // Kinds 0 to 2 enqueue, 3 and 4 dequeue, and 5 clears once whatever the count.
            const uint32_t kind = random() % 6;
            const int32_t count = int32_t(random() % (random() % 4 == 0 ? 20000 : 40));
            for (int32_t i = 0; i < count && kind != 5; ++i) {
                if (kind < 3) {
                    const RValue value = Real(next);
                    queue.Enqueue(&value);
                    // Rising numbers make each queued value distinct, so a value in the wrong slot
                    // shows up.
                    model.Enqueue(next++);
                } else {
                    Held out;
                    queue.Dequeue(&out.value);
                    model.Dequeue();
                }
            }
            if (kind == 5) {
                queue.Clear();
                model.Clear();
            }
            const std::string where = "seed " + std::to_string(seed) + " burst " + std::to_string(burst);
            // This one is an ASSERT because the loop below indexes queue.items up to the model's
            // capacity.
            ASSERT_EQ(queue.capacity, model.capacity) << where;
            EXPECT_EQ(queue.start, model.start) << where;
            EXPECT_EQ(queue.end, model.end) << where;
            for (int32_t i = 0; i < model.capacity; ++i) {
                const std::optional<double>& slot = model.storage[size_t(i)];
                const bool matches = slot ? IsReal(&queue.items[i], *slot) : RValueKind(&queue.items[i]) == ValueKind_Undefined;
                if (!matches) ADD_FAILURE() << where << " slot " << i;
                // One mismatch per burst is enough; a shifted queue could otherwise report
                // thousands.
                if (!matches) break;
            }
        }
    }
}
