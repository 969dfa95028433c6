/*
 * Connects the script functions for stacks and queues to the container classes. A handle argument
 * is resolved to a container first, and when that gives null the builtin returns without touching
 * its result. Most functions index a fixed number of arguments and are registered through
 * WithArguments; push and enqueue take a variable number and check argc themselves. The
 * registration function at the end binds each script name to its function.
 */
#include "stdlib/containers/ds_stack_queue_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "stdlib/containers/ds_builtin_support.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"

namespace {

CDS_Stack* StackArg(const RValue* args, int32_t i) { return DsArg<CDS_Stack>(DsKind_Stack, args, i); }
CDS_Queue* QueueArg(const RValue* args, int32_t i) { return DsArg<CDS_Queue>(DsKind_Queue, args, i); }

void F_DsStackCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Ds_SetHandle(result, Ds_CreateEmpty<CDS_Stack>(DsKind_Stack));
}

void F_DsStackDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Destroying works on the handle number, not on a resolved pointer, so a failed destroy has to
    // be reported here.
    if (!Ds_DestroyHandle<CDS_Stack>(DsKind_Stack, ArgInt32(args, 0))) Ds_ReportInvalidHandle();
}

void F_DsStackClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args, 0)) stack->Clear();
}

void F_DsStackCopy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Stack* destination = StackArg(args, 0);
    // The source is looked up only when the destination resolved, so a bad destination ends the
    // call before the second handle is examined. Copying a stack onto itself is left to Assign,
    // which returns at once.
    CDS_Stack* source = destination != nullptr ? StackArg(args, 1) : nullptr;
    if (source != nullptr) destination->Assign(source);
}

void F_DsStackSize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args, 0)) Ds_SetReal(result, stack->Size());
}

void F_DsStackEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The answer is given to scripts as a real, 1 for empty and 0 otherwise.
    if (CDS_Stack* stack = StackArg(args, 0)) Ds_SetReal(result, stack->Empty() ? 1 : 0);
}

void F_DsStackPush(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // This function is registered without WithArguments, so args[0] and args[1] may be read only
    // after this check.
    if (argc < 2) return Ds_ReportInvalidHandle();
    CDS_Stack* stack = StackArg(args, 0);
    if (stack == nullptr) return;
    // Values go in from left to right, so pushing 1, 2, 3 leaves 3 on top and the next pop returns
    // 3.
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

void F_DsStackPop(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Pop's return value is dropped: on an empty stack it leaves the result untouched, so the
    // script gets whatever the result held before the call.
    if (CDS_Stack* stack = StackArg(args, 0)) stack->Pop(&result);
}

void F_DsStackTop(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Top gives null for an empty stack, so the copy is made only if there is an element. Unlike a
    // pop, the element stays in its slot and the result gets its own copy.
    if (CDS_Stack* stack = StackArg(args, 0)) Ds_SetCopyIfAny(result, stack->Top());
}

void F_DsStackWrite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args, 0)) Ds_SetWrittenText(result, stack->Write());
}

void F_DsStackRead(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CDS_Stack* stack = StackArg(args, 0);
    // The handle is checked before the text argument is fetched, so an invalid stack ends the call
    // with the text unread.
    if (stack == nullptr) return;
    const char* text = ArgString(args, 1);
    // The success flag is dropped, so a script learns of a refused text only by looking at the
    // stack afterwards.
    stack->Read(text, Ds_LegacyArg(argc, args));
}

void F_DsQueueCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Ds_SetHandle(result, Ds_CreateEmpty<CDS_Queue>(DsKind_Queue));
}

void F_DsQueueDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // As with stacks, the table is addressed by handle number and a failure is reported here.
    if (!Ds_DestroyHandle<CDS_Queue>(DsKind_Queue, ArgInt32(args, 0))) Ds_ReportInvalidHandle();
}

void F_DsQueueClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args, 0)) queue->Clear();
}

void F_DsQueueCopy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Queue* destination = QueueArg(args, 0);
    // Resolved in the same order as for stacks: destination first, source only if that succeeded.
    CDS_Queue* source = destination != nullptr ? QueueArg(args, 1) : nullptr;
    if (source != nullptr) destination->Assign(source);
}

void F_DsQueueSize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args, 0)) Ds_SetReal(result, queue->Size());
}

void F_DsQueueEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args, 0)) Ds_SetReal(result, queue->Empty() ? 1 : 0);
}

void F_DsQueueEnqueue(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Guards the direct reads of args below, as in the push function, but too few arguments return
    // here without a report.
    if (argc < 2) return;
    CDS_Queue* queue = QueueArg(args, 0);
    if (queue == nullptr) return;
    // Arguments are enqueued from left to right, so the first value given is the first to enter
    // the queue.
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

void F_DsQueueDequeue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The result slot is handed straight to Dequeue as its destination, and what Dequeue returns
    // is dropped.
    if (CDS_Queue* queue = QueueArg(args, 0)) queue->Dequeue(&result);
}

void F_DsQueueHead(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args, 0)) Ds_SetCopyIfAny(result, queue->Head());
}

void F_DsQueueTail(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args, 0)) Ds_SetCopyIfAny(result, queue->Tail());
}

void F_DsQueueWrite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args, 0)) Ds_SetWrittenText(result, queue->Write());
}

void F_DsQueueRead(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CDS_Queue* queue = QueueArg(args, 0);
    if (queue == nullptr) return;
    const char* text = ArgString(args, 1);
    // The outcome is dropped here too. CDS_Queue::Read decodes the whole text before it clears the
    // queue, so a damaged text leaves the old elements in place.
    queue->Read(text, Ds_LegacyArg(argc, args));
}

}  // namespace

void DsStackQueue_RegisterBuiltins()
{
    // The last argument matches the count given to WithArguments; -1 goes with the two functions
    // that loop up to argc.
    Builtin_Register("ds_stack_create", F_DsStackCreate, 0);
    Builtin_Register("ds_stack_destroy", WithArguments<1, F_DsStackDestroy>, 1);
    Builtin_Register("ds_stack_clear", WithArguments<1, F_DsStackClear>, 1);
    Builtin_Register("ds_stack_copy", WithArguments<2, F_DsStackCopy>, 2);
    Builtin_Register("ds_stack_size", WithArguments<1, F_DsStackSize>, 1);
    Builtin_Register("ds_stack_empty", WithArguments<1, F_DsStackEmpty>, 1);
    Builtin_Register("ds_stack_push", F_DsStackPush, -1);
    Builtin_Register("ds_stack_pop", WithArguments<1, F_DsStackPop>, 1);
    Builtin_Register("ds_stack_top", WithArguments<1, F_DsStackTop>, 1);
    Builtin_Register("ds_stack_write", WithArguments<1, F_DsStackWrite>, 1);
    Builtin_Register("ds_stack_read", WithArguments<2, F_DsStackRead>, 2);
    Builtin_Register("ds_queue_create", F_DsQueueCreate, 0);
    Builtin_Register("ds_queue_destroy", WithArguments<1, F_DsQueueDestroy>, 1);
    Builtin_Register("ds_queue_clear", WithArguments<1, F_DsQueueClear>, 1);
    Builtin_Register("ds_queue_copy", WithArguments<2, F_DsQueueCopy>, 2);
    Builtin_Register("ds_queue_size", WithArguments<1, F_DsQueueSize>, 1);
    Builtin_Register("ds_queue_empty", WithArguments<1, F_DsQueueEmpty>, 1);
    Builtin_Register("ds_queue_enqueue", F_DsQueueEnqueue, -1);
    Builtin_Register("ds_queue_dequeue", WithArguments<1, F_DsQueueDequeue>, 1);
    Builtin_Register("ds_queue_head", WithArguments<1, F_DsQueueHead>, 1);
    Builtin_Register("ds_queue_tail", WithArguments<1, F_DsQueueTail>, 1);
    Builtin_Register("ds_queue_write", WithArguments<1, F_DsQueueWrite>, 1);
    Builtin_Register("ds_queue_read", WithArguments<2, F_DsQueueRead>, 2);
}
