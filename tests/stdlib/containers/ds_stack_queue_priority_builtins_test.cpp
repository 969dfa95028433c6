/*
 * Calls the stack, queue and priority queue builtins by name and checks their results, including
 * what they answer when empty. A create call returns a handle that the later calls take as an
 * argument; CallDs serves for setting up, while Called keeps a result in an object whose value the
 * checks read. ErrorsOf runs a call and hands back the error text it showed, so a refusal can be
 * told from a silent no-op. Handles left open at the end of a test are cleared by the TearDown of
 * DsTest.
 */
#include "stdlib/containers/ds_handles.h"

#include "ds_builtin_call.h"
#include "error_capture.h"

#include <string>

namespace {

class DsStackQueuePriorityBuiltinsTest : public DsTest {
protected:
    // Registration has to come before the first call, because the tests reach the builtins by
    // name.
    void SetUp() override { Ds_RegisterOnce(); }
};


}  // namespace

TEST_F(DsStackQueuePriorityBuiltinsTest, StacksPopInReverseAndRefuseAPushWithoutValues)
{
    ErrorsShown shown;
    const RValue stack = CallDs("ds_stack_create", {});
    CallDs("ds_stack_push", {stack, Real(1), Real(2), Real(3)});
    EXPECT_TRUE(IsReal(Called("ds_stack_pop", {stack}).get(), 3));
    EXPECT_TRUE(IsReal(Called("ds_stack_pop", {stack}).get(), 2));
    EXPECT_TRUE(IsReal(Called("ds_stack_size", {stack}).get(), 1));
    // One value, the 1, is still held here, so the clear has something to drop before the empty
    // answers are checked.
    CallDs("ds_stack_clear", {stack});
    EXPECT_TRUE(IsUndefined(Called("ds_stack_top", {stack}).value));
    EXPECT_TRUE(IsUndefined(Called("ds_stack_pop", {stack}).value));
    // The handle is still live at this point, yet a push without values shows the same message as
    // a dead handle.
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { CallDs("ds_stack_push", {stack}); }), kMissing));
    CallDs("ds_stack_destroy", {stack});
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { CallDs("ds_stack_destroy", {stack}); }), kMissing));
}

TEST_F(DsStackQueuePriorityBuiltinsTest, QueuesKeepArrivalOrderAndIgnoreAnEmptyEnqueue)
{
    ErrorsShown shown;
    const RValue queue = CallDs("ds_queue_create", {});
    Text a("a"), b("b");
    CallDs("ds_queue_enqueue", {queue, a.value, b.value});
    EXPECT_EQ(TextOf(Called("ds_queue_head", {queue}).get()), "a");
    EXPECT_EQ(TextOf(Called("ds_queue_tail", {queue}).get()), "b");
    EXPECT_EQ(TextOf(Called("ds_queue_dequeue", {queue}).get()), "a");
    EXPECT_TRUE(IsReal(Called("ds_queue_size", {queue}).get(), 1));
    // Unlike a stack push, an enqueue without values shows no error and leaves the size at 1.
    EXPECT_EQ(ErrorsOf([&] { CallDs("ds_queue_enqueue", {queue}); }), "");
    EXPECT_TRUE(IsReal(Called("ds_queue_size", {queue}).get(), 1));

    const RValue copy = CallDs("ds_queue_create", {});
    CallDs("ds_queue_copy", {copy, queue});
    EXPECT_TRUE(IsReal(Called("ds_queue_empty", {copy}).get(), 0));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { CallDs("ds_queue_copy", {copy, Real(40)}); }), kMissing));
}

TEST_F(DsStackQueuePriorityBuiltinsTest, PriorityQueuesAnswerTheirExtremes)
{
    const RValue queue = CallDs("ds_priority_create", {});
    // Deleting from an empty priority queue gives the real 0, while finding in one gives
    // undefined.
    EXPECT_TRUE(IsReal(Called("ds_priority_delete_min", {queue}).get(), 0)) << "an empty queue deletes as 0";
    EXPECT_TRUE(IsUndefined(Called("ds_priority_find_min", {queue}).value));
    Text low("low"), high("high"), middle("middle");
    CallDs("ds_priority_add", {queue, low.value, Real(1)});
    CallDs("ds_priority_add", {queue, high.value, Real(9)});
    CallDs("ds_priority_add", {queue, middle.value, Real(5)});
    EXPECT_EQ(TextOf(Called("ds_priority_find_max", {queue}).get()), "high");
    // Raising low from 1 to 10 puts it above high's 9, so delete_max takes low. Of the remaining 9
    // and 5, delete_min takes middle, which leaves high to be deleted by value.
    CallDs("ds_priority_change_priority", {queue, low.value, Real(10)});
    EXPECT_TRUE(IsReal(Called("ds_priority_find_priority", {queue, low.value}).get(), 10));
    EXPECT_TRUE(IsUndefined(Called("ds_priority_find_priority", {queue, Real(3)}).value));
    EXPECT_EQ(TextOf(Called("ds_priority_delete_max", {queue}).get()), "low");
    EXPECT_EQ(TextOf(Called("ds_priority_delete_min", {queue}).get()), "middle");
    CallDs("ds_priority_delete_value", {queue, high.value});
    EXPECT_TRUE(IsReal(Called("ds_priority_empty", {queue}).get(), 1));
}

// A priority queue reads its legacy switch as a bool (0.7 is on), a queue as an int32 (0.7 is 0):
// each text below reads only in the mode it was written for.
TEST_F(DsStackQueuePriorityBuiltinsTest, TheLegacySwitchIsABoolOnlyForPriorityQueues)
{
    const RValue queue = CallDs("ds_queue_create", {});
    CallDs("ds_queue_enqueue", {queue, Real(4)});
    Called queueText("ds_queue_write", {queue});
    const RValue readBack = CallDs("ds_queue_create", {});
    CallDs("ds_queue_read", {readBack, queueText.value, Real(0.7)});
    EXPECT_TRUE(IsReal(Called("ds_queue_head", {readBack}).get(), 4));

    const RValue priority = CallDs("ds_priority_create", {});
    CallDs("ds_priority_add", {priority, Real(4), Real(1)});
    Called priorityText("ds_priority_write", {priority});
    const RValue legacyRead = CallDs("ds_priority_create", {});
    CallDs("ds_priority_read", {legacyRead, priorityText.value, Real(0.7)});
    const RValue plainRead = CallDs("ds_priority_create", {});
    // The same text with 0.2, which reads as off, gives back the single entry and so shows that
    // the text itself is good.
    CallDs("ds_priority_read", {plainRead, priorityText.value, Real(0.2)});
    EXPECT_TRUE(IsReal(Called("ds_priority_size", {plainRead}).get(), 1));
    EXPECT_FALSE(IsReal(Called("ds_priority_size", {legacyRead}).get(), 1)) << "read as the older encoding";
}
