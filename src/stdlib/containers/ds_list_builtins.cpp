/*
 * Connects the ds_list_* script names to CDS_List. Apart from create and destroy, a handler turns
 * its first argument into a list through ListArg, converts the remaining arguments and passes the
 * work to a method of the list, writing any answer into result. A null list ends the handler
 * early, so result then keeps what it held or the default the handler put there first.
 * DsList_RegisterBuiltins enters the handlers in the builtin table, most of them wrapped in
 * WithArguments because they index args without looking at argc.
 */
#include "stdlib/containers/ds_list_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/consoles/console.h"
#include "stdlib/containers/ds_builtin_support.h"
#include "stdlib/containers/ds_list.h"

namespace {

CDS_List* ListArg(const RValue* args, int32_t i) { return DsArg<CDS_List>(DsKind_List, args, i); }

void F_DsListCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Held until the handle is written, so creating the list and issuing its handle are one step
    // to other users of the lock.
    DsMutexLock lock;
    Ds_SetHandle(result, DsList_Create());
}

void F_DsListDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t handle = ArgInt32(args, 0);
    // A failed destroy is reported only when Ds_HandleIssued denies the handle too; for an issued
    // handle it passes silently.
    if (!DsList_Destroy(handle) && !Ds_HandleIssued(DsKind_List, handle)) Ds_ReportInvalidHandle();
}

void F_DsListClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Taken before the lookup, so the list found is still the one being cleared.
    DsMutexLock lock;
    if (CDS_List* list = ListArg(args, 0)) list->Clear();
}

void F_DsListCopy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_List* destination = ListArg(args, 0);
    // The source is looked up only once the destination is known. A null source must not reach
    // Assign, which would take it as an order to clear the destination.
    CDS_List* source = destination != nullptr ? ListArg(args, 1) : nullptr;
    if (source != nullptr) destination->Assign(source);
}

void F_DsListSize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_List* list = ListArg(args, 0);
    // An invalid list still answers 0 here, whereas ds_list_empty leaves result alone.
    Ds_SetReal(result, list != nullptr ? list->Size() : 0);
}

void F_DsListEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) Ds_SetReal(result, list->Empty() ? 1 : 0);
}

void F_DsListAdd(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // This handler is registered without padding, so args[0] and args[1] exist only if argc says
    // so. A call with a list but no value is reported the same way as a bad handle.
    if (argc < 2) return Ds_ReportInvalidHandle();
    CDS_List* list = ListArg(args, 0);
    if (list == nullptr) return;
    // args[0] is the handle, so values start at 1 and go in argument order: adding 5 and 7 to a
    // list of two elements puts 5 in slot 2 and 7 in slot 3.
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

void F_DsListInsert(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // With three elements, position 3 appends and position 4 changes nothing.
    if (CDS_List* list = ListArg(args, 0)) list->Insert(ArgInt32(args, 1), &args[2]);
}

void F_DsListReplace(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) list->Replace(ArgInt32(args, 1), &args[2]);
}

void F_DsListDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) list->Delete(ArgInt32(args, 1));
}

void F_DsListFindIndex(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) Ds_SetReal(result, list->FindIndex(&args[1]));
}

void F_DsListFindValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) Ds_SetPlainCopy(result, list->GetItem(ArgInt32(args, 1)));
}

// Mark is fixed at registration, so one body serves both the map and the list question. The mark
// shares the kind word with the value's own kind, hence a bit test and not a comparison. A
// position without an element leaves result untouched.
template <uint32_t Mark>
void F_DsListIsMarked(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_List* list = ListArg(args, 0);
    if (list == nullptr) return;
    if (const RValue* element = list->GetItem(ArgInt32(args, 1))) Ds_SetBool(result, (element->kind & Mark) != 0);
}

template <uint32_t Mark>
void F_DsListMarkAs(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Set first so that both early returns below, for a missing list and a missing element, answer
    // -1.
    Ds_SetReal(result, -1);
    CDS_List* list = ListArg(args, 0);
    if (list == nullptr) return;
    RValue* element = list->GetItem(ArgInt32(args, 1));
    if (element == nullptr) return;
    // The OR keeps the element's value and kind. From here on the list owns the named container in
    // the sense that clearing the list destroys it.
    element->kind |= Mark;
    Ds_SetPlainCopy(result, element);
}

void F_DsListSort(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) list->Sort(ArgBool(args, 1));
}

void F_DsListShuffle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) list->Shuffle();
}

void F_DsListWrite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) Ds_SetWrittenText(result, list->Write());
}

void F_DsListRead(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CDS_List* list = ListArg(args, 0);
    if (list == nullptr) return;
    const char* text = ArgString(args, 1);
    // The success flag of Read is dropped, so the script gets no return value telling whether the
    // text was accepted.
    list->Read(text, Ds_LegacyArg(argc, args));
}

void F_DsListSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t handle = ArgInt32(args, 0);
    CDS_List* list = ListArg(args, 0);
    if (list == nullptr) return;
    const int32_t position = ArgInt32(args, 1);
    // Stops a negative position with a console line before CDS_List::Set, which would raise a
    // script error for it. The two variants below have no such check and do reach that error.
    if (position < 0) return DebugConsolePrintf("LIST %d index is negative (%d)\n", handle, position);
    list->Set(position, &args[2], nullptr);
}

void F_DsListSetPost(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args, 0)) list->Set(ArgInt32(args, 1), &args[2], &result);
}

// The result is the new value whatever the set does, a refused position included.
void F_DsListSetPre(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_List* list = ListArg(args, 0);
    if (list == nullptr) return;
    // Assigned only after the list is resolved, unlike ds_map_set_pre, which answers with the
    // value even for an invalid map.
    RValueAssign(&result, &args[2]);
    list->Set(ArgInt32(args, 1), &args[2], nullptr);
}

}  // namespace

void DsList_RegisterBuiltins()
{
    // The last argument is the number of script arguments, with -1 for a variable number. The
    // count given to WithArguments must cover the highest args index its handler reads:
    // ds_list_insert reads args[2], so it needs 3.
    Builtin_Register("ds_list_create", F_DsListCreate, 0);
    Builtin_Register("ds_list_destroy", WithArguments<1, F_DsListDestroy>, 1);
    Builtin_Register("ds_list_clear", WithArguments<1, F_DsListClear>, 1);
    Builtin_Register("ds_list_copy", WithArguments<2, F_DsListCopy>, 2);
    Builtin_Register("ds_list_size", WithArguments<1, F_DsListSize>, 1);
    Builtin_Register("ds_list_empty", WithArguments<1, F_DsListEmpty>, 1);
    Builtin_Register("ds_list_add", F_DsListAdd, -1);
    Builtin_Register("ds_list_insert", WithArguments<3, F_DsListInsert>, 3);
    Builtin_Register("ds_list_replace", WithArguments<3, F_DsListReplace>, 3);
    Builtin_Register("ds_list_delete", WithArguments<2, F_DsListDelete>, 2);
    Builtin_Register("ds_list_find_index", WithArguments<2, F_DsListFindIndex>, 2);
    Builtin_Register("ds_list_find_value", WithArguments<2, F_DsListFindValue>, 2);
    Builtin_Register("ds_list_is_map", WithArguments<2, F_DsListIsMarked<DsMark_Map>>, 2);
    Builtin_Register("ds_list_is_list", WithArguments<2, F_DsListIsMarked<DsMark_List>>, 2);
    Builtin_Register("ds_list_mark_as_list", WithArguments<2, F_DsListMarkAs<DsMark_List>>, 2);
    Builtin_Register("ds_list_mark_as_map", WithArguments<2, F_DsListMarkAs<DsMark_Map>>, 2);
    Builtin_Register("ds_list_sort", WithArguments<2, F_DsListSort>, 2);
    Builtin_Register("ds_list_shuffle", WithArguments<1, F_DsListShuffle>, 1);
    Builtin_Register("ds_list_write", WithArguments<1, F_DsListWrite>, 1);
    Builtin_Register("ds_list_read", WithArguments<2, F_DsListRead>, 2);
    Builtin_Register("ds_list_set", WithArguments<3, F_DsListSet>, 3);
    Builtin_Register("ds_list_set_post", WithArguments<3, F_DsListSetPost>, 3);
    Builtin_Register("ds_list_set_pre", WithArguments<3, F_DsListSetPre>, 3);
}
