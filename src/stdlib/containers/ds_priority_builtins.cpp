/*
 * Connects the script functions to CDS_Priority. Most handlers look up the queue from argument 0,
 * do nothing further when none is found, and otherwise make one call on it and pass back any
 * result. Creation and destruction go through the shared handle helpers instead. The handlers are
 * private to the file and are reached through the names registered at the end.
 */
#include "stdlib/containers/ds_priority_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "stdlib/containers/ds_builtin_support.h"
#include "stdlib/containers/ds_priority.h"

namespace {

CDS_Priority* PriorityArg(const RValue* args, int32_t i) { return DsArg<CDS_Priority>(DsKind_Priority, args, i); }

void F_DsPriorityCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Ds_SetHandle(result, Ds_CreateEmpty<CDS_Priority>(DsKind_Priority));
}

void F_DsPriorityDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The handle goes in as a number, with no lookup beforehand, so one that names no queue is
    // reported from the false result here.
    if (!Ds_DestroyHandle<CDS_Priority>(DsKind_Priority, ArgInt32(args, 0))) Ds_ReportInvalidHandle();
}

void F_DsPriorityClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->Clear();
}

void F_DsPriorityCopy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The second handle is looked up only when the first names a queue. The same handle given
    // twice changes nothing, since Assign returns at once when the source is itself.
    CDS_Priority* destination = PriorityArg(args, 0);
    CDS_Priority* source = destination != nullptr ? PriorityArg(args, 1) : nullptr;
    if (source != nullptr) destination->Assign(source);
}

void F_DsPrioritySize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Priority* priority = PriorityArg(args, 0)) Ds_SetReal(result, priority->Size());
}

void F_DsPriorityEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The answer is a real 1 or 0, not a bool value.
    if (CDS_Priority* priority = PriorityArg(args, 0)) Ds_SetReal(result, priority->Empty() ? 1 : 0);
}

void F_DsPriorityAdd(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->Add(&args[1], &args[2]);
}

void F_DsPriorityChangePriority(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A value that is not in the queue is ignored, not added.
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->ChangePriority(&args[1], &args[2]);
}

void F_DsPriorityFindPriority(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // FindPriority gives null when the value is not queued, else a pointer into the queue's own
    // array, which is why the result gets a copy.
    if (CDS_Priority* priority = PriorityArg(args, 0)) Ds_SetCopyIfAny(result, priority->FindPriority(&args[1]));
}

void F_DsPriorityDeleteValue(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->DeleteValue(&args[1]);
}

void F_DsPriorityDeleteMin(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // DeleteMin writes the result itself, so an empty queue gives real 0, whereas finding the
    // minimum of an empty queue passes null on.
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->DeleteMin(&result);
}

void F_DsPriorityFindMin(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Priority* priority = PriorityArg(args, 0)) Ds_SetCopyIfAny(result, priority->FindMin());
}

void F_DsPriorityDeleteMax(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->DeleteMax(&result);
}

void F_DsPriorityFindMax(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Priority* priority = PriorityArg(args, 0)) Ds_SetCopyIfAny(result, priority->FindMax());
}

void F_DsPriorityWrite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Priority* priority = PriorityArg(args, 0)) Ds_SetWrittenText(result, priority->Write());
}

// Unlike the other readers, the legacy switch is read as a bool.
void F_DsPriorityRead(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CDS_Priority* priority = PriorityArg(args, 0);
    if (priority == nullptr) return;
    const char* text = ArgString(args, 1);
    // The count is tested first so that args[2] is not touched in a two-argument call, which reads
    // as not legacy. The bool from Read is not passed on to the script.
    priority->Read(text, argc == 3 && ArgBool(args, 2));
}

}  // namespace

// For the wrapped handlers the template number matches the registered count and covers the highest
// argument index read without a test of argc: add reads args[2], so both are 3. A handler that
// comes to read a further argument untested needs both raised.
void DsPriority_RegisterBuiltins()
{
    Builtin_Register("ds_priority_create", F_DsPriorityCreate, 0);
    Builtin_Register("ds_priority_destroy", WithArguments<1, F_DsPriorityDestroy>, 1);
    Builtin_Register("ds_priority_clear", WithArguments<1, F_DsPriorityClear>, 1);
    Builtin_Register("ds_priority_copy", WithArguments<2, F_DsPriorityCopy>, 2);
    Builtin_Register("ds_priority_size", WithArguments<1, F_DsPrioritySize>, 1);
    Builtin_Register("ds_priority_empty", WithArguments<1, F_DsPriorityEmpty>, 1);
    Builtin_Register("ds_priority_add", WithArguments<3, F_DsPriorityAdd>, 3);
    Builtin_Register("ds_priority_change_priority", WithArguments<3, F_DsPriorityChangePriority>, 3);
    Builtin_Register("ds_priority_find_priority", WithArguments<2, F_DsPriorityFindPriority>, 2);
    Builtin_Register("ds_priority_delete_value", WithArguments<2, F_DsPriorityDeleteValue>, 2);
    Builtin_Register("ds_priority_delete_min", WithArguments<1, F_DsPriorityDeleteMin>, 1);
    Builtin_Register("ds_priority_find_min", WithArguments<1, F_DsPriorityFindMin>, 1);
    Builtin_Register("ds_priority_delete_max", WithArguments<1, F_DsPriorityDeleteMax>, 1);
    Builtin_Register("ds_priority_find_max", WithArguments<1, F_DsPriorityFindMax>, 1);
    Builtin_Register("ds_priority_write", WithArguments<1, F_DsPriorityWrite>, 1);
    Builtin_Register("ds_priority_read", WithArguments<2, F_DsPriorityRead>, 2);
}
