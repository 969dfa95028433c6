/*
 * Connects the ds_map_* script names to CDS_Map. A call passes through Locked, which holds the
 * mutex for the whole handler, then usually through WithArguments, and the handler resolves its
 * map with MapArg and forwards to a map method. Values that name other containers go in through
 * the nested add and replace forms, which check the handle and put a mark in the value's kind. The
 * find-first, -last, -next and -previous handlers share the walk position the map itself
 * remembers, so a script's loop over keys needs no iterator of its own.
 */
#include "stdlib/containers/ds_map_builtins.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "stdlib/containers/ds_builtin_support.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"

namespace {

// Every map builtin runs under "DsMutex" (below).
CDS_Map* MapArg(const RValue* args, int32_t i) { return DsArgHeld<CDS_Map>(DsKind_Map, args, i); }

// Every map builtin runs under "DsMutex"; the guard releases it when a script error throws.
template <BuiltinFn Function>
void Locked(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    // Handlers may take the lock again on the same thread, as DsMap_Destroy does, so DsMutexLock
    // has to allow nesting.
    DsMutexLock lock;
    Function(result, self, other, argc, args);
}

// The lock is the outer layer, so the argument wrapper runs under it as well.
template <int Count, BuiltinFn Function>
constexpr BuiltinFn LockedWith = Locked<WithArguments<Count, Function>>;

void F_DsMapCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Exactly one argument chooses the bucket count; any other number of arguments gives the
    // default of 256. A request for 100 buckets becomes 128, and 0 or less becomes 1.
    Ds_SetHandle(result, argc == 1 ? DsMap_Create(ArgInt32(args, 0)) : DsMap_Create());
}

void F_DsMapDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t handle = ArgInt32(args, 0);
    // As for lists, a failed destroy of an issued handle is silent, and only a handle
    // Ds_HandleIssued denies is reported.
    if (!DsMap_Destroy(handle) && !Ds_HandleIssued(DsKind_Map, handle)) Ds_ReportInvalidHandle();
}

void F_DsMapClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Map* map = MapArg(args, 0)) map->Clear();
}

void F_DsMapCopy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Map* destination = MapArg(args, 0);
    // CDS_Map::Assign reads the source without a null check, so the test below is required.
    // Copying a map onto itself returns at once and keeps its entries.
    CDS_Map* source = destination != nullptr ? MapArg(args, 1) : nullptr;
    if (source != nullptr) destination->Assign(source);
}

void F_DsMapSize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // An invalid map leaves result untouched; ds_list_size answers 0 in that case.
    if (CDS_Map* map = MapArg(args, 0)) Ds_SetReal(result, map->Size());
}

void F_DsMapEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Map* map = MapArg(args, 0)) Ds_SetReal(result, map->Empty() ? 1 : 0);
}

void F_DsMapAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Makes an invalid map read the same as a key that was already there: nothing added.
    Ds_SetReal(result, 0);
    if (CDS_Map* map = MapArg(args, 0)) Ds_SetReal(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

void F_DsMapSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPre(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Runs before the map is looked up, so the new value is the answer even when there is no map
    // to store it in.
    RValueAssign(&result, &args[2]);
    if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPost(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Set fills result itself: if the key held 3 and 8 is stored the script gets 3, and if the key
    // is new it gets 8.
    if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], &result);
}

// What differs between nesting a list and nesting a map: the handle table to search, the mark to
// put on the value, and the error text for a handle that table does not hold.
struct NestedKind {
    int32_t kind;
    uint32_t mark;
    const char* invalid;
};

// These are template arguments by reference, which requires objects with static storage, so they
// cannot become locals of the handlers.
constexpr NestedKind NestedList{DsKind_List, DsMark_List, "Invalid list index for value"};
constexpr NestedKind NestedMap{DsKind_Map, DsMark_Map, "Invalid map index for value"};

// The add form takes only a plain real naming a live container of the kind.
bool NamesLiveContainer(const RValue* value, int32_t kind)
{
    // The whole kind word is compared, so a real that already carries a mark is refused. The range
    // keeps the cast below within int32: -0.5 becomes handle 0 and 3.9 becomes 3, while -1,
    // 2147483648 and NaN fail the test.
    if (value->kind != ValueKind_Number || !(value->real > -1.0 && value->real < 2147483648.0)) return false;
    return DsTable_Find(kind, static_cast<int32_t>(value->real)) != nullptr;
}

template <const NestedKind& Nested>
void F_DsMapAddNested(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Ds_SetReal(result, 0);
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    // Checked before the map is touched, so a refused handle leaves the entries as they were.
    if (!NamesLiveContainer(&args[2], Nested.kind)) return ScriptError("%s", Nested.invalid);
    // The mark goes on a local copy, so the caller's argument stays a plain number.
    RValue marked = args[2];
    // The kind can be overwritten outright because NamesLiveContainer has just established that it
    // is a plain number.
    marked.kind = ValueKind_Number | Nested.mark;
    Ds_SetReal(result, map->Add(&args[1], &marked) ? 1 : 0);
}

void F_DsMapReplace(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Ds_SetReal(result, 0);
    // The answer tells whether the key existed, not whether the value was stored: replacing under
    // an unknown key adds the pair and still gives 0.
    if (CDS_Map* map = MapArg(args, 0)) Ds_SetReal(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}

template <const NestedKind& Nested>
void F_DsMapReplaceNested(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Ds_SetReal(result, 0);
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    // Unlike the add form, this one converts the argument, so it is not limited to plain reals.
    const int32_t handle = ArgInt32(args, 2);
    // A map marked as its own value would be asked to destroy itself when cleared. The kind test
    // matters because lists and maps have separate handle tables: list 4 may go into map 4.
    if (Nested.kind == DsKind_Map && handle == ArgInt32(args, 0))
        return ScriptError("Unable to use same map for replace");
    if (DsTable_Find(Nested.kind, handle) == nullptr) return ScriptError("%s", Nested.invalid);
    RValue marked = args[2];
    // Clears the top four bits of the kind, then sets the one mark wanted. The rest of the kind is
    // kept, since the value need not be a real here.
    marked.kind = (marked.kind & 0x0FFFFFFFu) | Nested.mark;
    Ds_SetReal(result, map->Replace(&args[1], &marked) ? 1 : 0);
}

void F_DsMapDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Map* map = MapArg(args, 0)) map->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Exists goes through Find, which leaves the remembered walk entry alone, so a script can test
    // keys in the middle of a find-next loop.
    if (CDS_Map* map = MapArg(args, 0)) Ds_SetReal(result, map->Exists(&args[1]) ? 1 : 0);
}

// Stores every key (or value) in iteration order from the given array's length on, or into a new
// array on the first store when no array is given.
template <bool Keys>
void F_DsMapToArray(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Registered without WithArguments, since argc decides whether an array was passed; args[0]
    // must not be read before this check.
    if (argc < 1) return Ds_ReportInvalidHandle();
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    int32_t position = 0;
    if (argc >= 2) {
        if (RValueKind(&args[1]) != ValueKind_Array)
            return ScriptError("expected array got %s\n", RValueKindName(&args[1]));
        RValueAssign(&result, &args[1]);
        // Appending starts after the existing elements: with an array of length 2 and a map of
        // three entries, slots 2, 3 and 4 are filled.
        position = result.array != nullptr ? result.array->length : 0;
    }
    // Goes through the buckets directly, so it visits twins that a find-next walk would skip and
    // does not move the remembered walk entry. Keys and values come out in the same order, so the
    // two arrays match slot by slot while the map is unchanged. An empty map stores nothing, and
    // without a given array result is then left alone.
    for (int32_t b = 0; b <= map->table.mask; ++b) {
        for (const DsMapNode* node = map->table.buckets[b].first; node != nullptr; node = node->next) {
            RValue plain = Keys ? node->pair.key : node->pair.value;
            // Strips the nested-container mark from the copy alone, so the array gets an ordinary
            // handle number and the map's entry keeps its mark.
            plain.kind &= ValueKindMask;
            Array_SetValue(&result, &plain, nullptr, position++);
        }
    }
}

void F_DsMapFindValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    const DsMapPair* pair = map->Find(&args[1]);
    // A missing key is passed on as null, whereas the mark queries below leave result untouched
    // for one.
    Ds_SetPlainCopy(result, pair != nullptr ? &pair->value : nullptr);
}

template <uint32_t Mark>
void F_DsMapIsMarked(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    if (const DsMapPair* pair = map->Find(&args[1])) Ds_SetBool(result, (pair->value.kind & Mark) != 0);
}

// A null pair means an empty map or the end of a walk, and is handed on as null.
void SetKeyOf(RValue& result, const DsMapPair* pair) { Ds_SetPlainCopy(result, pair != nullptr ? &pair->key : nullptr); }

void F_DsMapFindPrevious(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Map* map = MapArg(args, 0)) SetKeyOf(result, map->FindPrevious(&args[1]));
}

void F_DsMapFindNext(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // For a map holding A then B, find-first gives A, next of A gives B, and next of B gives no
    // pair and also forgets the remembered entry.
    if (CDS_Map* map = MapArg(args, 0)) SetKeyOf(result, map->FindNext(&args[1]));
}

void F_DsMapFindFirst(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Map* map = MapArg(args, 0)) SetKeyOf(result, map->FindFirst());
}

void F_DsMapFindLast(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Map* map = MapArg(args, 0)) SetKeyOf(result, map->FindLast());
}

void F_DsMapWrite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Map* map = MapArg(args, 0)) Ds_SetWrittenText(result, map->Write());
}

// The map text has no legacy form; a third argument is still read, so a wrong kind is reported.
void F_DsMapRead(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    // Arguments are converted before Read because Read empties the map first; a script error
    // thrown by a conversion thus leaves the old entries in place.
    const char* text = ArgString(args, 1);
    if (argc == 3) ArgInt32(args, 2);
    map->Read(text);
}

}  // namespace

void DsMap_RegisterBuiltins()
{
    // Uses Locked without padding because the handler tells its optional size by argc. The two
    // to-array builtins do the same, with -1 for a variable count.
    Builtin_Register("ds_map_create", Locked<F_DsMapCreate>, 0);
    Builtin_Register("ds_map_destroy", LockedWith<1, F_DsMapDestroy>, 1);
    Builtin_Register("ds_map_clear", LockedWith<1, F_DsMapClear>, 1);
    Builtin_Register("ds_map_copy", LockedWith<2, F_DsMapCopy>, 2);
    Builtin_Register("ds_map_size", LockedWith<1, F_DsMapSize>, 1);
    Builtin_Register("ds_map_empty", LockedWith<1, F_DsMapEmpty>, 1);
    Builtin_Register("ds_map_add", LockedWith<3, F_DsMapAdd>, 3);
    Builtin_Register("ds_map_set", LockedWith<3, F_DsMapSet>, 3);
    Builtin_Register("ds_map_set_pre", LockedWith<3, F_DsMapSetPre>, 3);
    Builtin_Register("ds_map_set_post", LockedWith<3, F_DsMapSetPost>, 3);
    Builtin_Register("ds_map_add_list", LockedWith<3, F_DsMapAddNested<NestedList>>, 3);
    Builtin_Register("ds_map_add_map", LockedWith<3, F_DsMapAddNested<NestedMap>>, 3);
    Builtin_Register("ds_map_replace", LockedWith<3, F_DsMapReplace>, 3);
    Builtin_Register("ds_map_replace_list", LockedWith<3, F_DsMapReplaceNested<NestedList>>, 3);
    Builtin_Register("ds_map_replace_map", LockedWith<3, F_DsMapReplaceNested<NestedMap>>, 3);
    Builtin_Register("ds_map_delete", LockedWith<2, F_DsMapDelete>, 2);
    Builtin_Register("ds_map_exists", LockedWith<2, F_DsMapExists>, 2);
    Builtin_Register("ds_map_keys_to_array", Locked<F_DsMapToArray<true>>, -1);
    Builtin_Register("ds_map_values_to_array", Locked<F_DsMapToArray<false>>, -1);
    Builtin_Register("ds_map_find_value", LockedWith<2, F_DsMapFindValue>, 2);
    Builtin_Register("ds_map_is_map", LockedWith<2, F_DsMapIsMarked<DsMark_Map>>, 2);
    Builtin_Register("ds_map_is_list", LockedWith<2, F_DsMapIsMarked<DsMark_List>>, 2);
    Builtin_Register("ds_map_find_previous", LockedWith<2, F_DsMapFindPrevious>, 2);
    Builtin_Register("ds_map_find_next", LockedWith<2, F_DsMapFindNext>, 2);
    Builtin_Register("ds_map_find_first", LockedWith<1, F_DsMapFindFirst>, 1);
    Builtin_Register("ds_map_find_last", LockedWith<1, F_DsMapFindLast>, 1);
    Builtin_Register("ds_map_write", LockedWith<1, F_DsMapWrite>, 1);
    Builtin_Register("ds_map_read", LockedWith<2, F_DsMapRead>, 2);
}
