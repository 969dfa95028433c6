// The variable instructions: reads (push, push.l, push.g, push.b) and writes (pop) by scope, and
// the pop-into-local fast form.
#include "script/vm/vm_items.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/builtins/script_arguments.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/property_model.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "script/code/code.h"
#include "script/code/compiled_values.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"
#include "script/variables/global_variables.h"
#include "script/variables/variable_targets.h"

namespace {

// Resolves variable references and moves values between variables and the VM stack. Decode turns
// the instruction word and its operand into a scope, id and index, popping the items the reference
// needs; ReadByScope or WriteByScope then picks the storage by scope. A failure comes back as
// false, with details in the shared ArrayIndexError and VariableInstanceNotFound, so these are
// cleared before an access and examined right after it. The fast forms use cached local cells or
// the argument array directly, and the fast pushes fall back to VM_PushVariable for cases they do
// not cover.
constexpr int32_t FirstLocalId = 100000;
// Ids above this are not looked up in the builtin table but as slots of self.
constexpr int32_t LastBuiltinId = 9999;

// A decoded variable reference. An id of -1 means the instruction had no operand, and
// ArrayIndex_None means no element was asked for.
struct Reference {
    int32_t scope = 0;
    int32_t id = -1;
    int32_t index = ArrayIndex_None;
    bool byReference = false;
    // Set for pushes alone; Decode leaves it false for a pop.
    bool grow = false;
};

// The index and scope come off the stack when the reference word says so; a push also takes the
// index in grow mode.
Reference Decode(uint32_t word, uint8_t*& sp, const uint8_t* operand, VMExec* run, bool forPush)
{
    Reference reference;
    // The scope in the word is the default; an operand without the immediate-scope bit replaces it
    // with one from the stack.
    reference.scope = Bytecode_Immediate(word);
    if (!(word & Bytecode_OperandBit)) return reference;
    const uint32_t bits = VM_Load<uint32_t>(operand);
    // The operand packs the id together with the mode bits, so the id has to be masked out.
    reference.id = static_cast<int32_t>(bits & VarRef_IdMask);
    reference.byReference = bits & VarRef_ReferenceMode;
    const bool noIndex = bits & VarRef_NoIndex;
    // A push with both the no-index and the reference bit set is the grow form. Despite the
    // no-index bit its index is on the stack, and leaving it there would shift each item popped
    // after it.
    reference.grow = forPush && noIndex && reference.byReference;
    // The index lies above the scope, so it has to be popped first.
    if (!noIndex || reference.grow) reference.index = VM_Pop<int32_t>(run, sp);
    if (!(bits & VarRef_ImmediateScope)) {
        reference.scope = VM_Pop<int32_t>(run, sp);
        // The type check follows the items a scope in the word names; one from the stack names none.
        if (reference.scope == Scope_StackValue || reference.scope == Scope_Container) {
            VM_Error(run, "Variable scope %d taken from the stack names values on the stack", reference.scope);
        }
    }
    // Moves a small number into the range of instance ids: a scope of 5 becomes InstanceIdBase +
    // 5.
    if (bits & VarRef_InstanceScope) reference.scope += InstanceIdBase;
    return reference;
}

// A negative first id means there are no argument builtins; without the first test each id from 0
// up would count as one.
bool IsArgumentBuiltin(int32_t id) { return ArgumentBuiltinFirstId >= 0 && id >= ArgumentBuiltinFirstId; }

// The cache entry an id maps to: its remainder by the number of entries, taken unsigned so it
// cannot be negative. Ids that differ by a multiple of LocalCellCount share an entry and push each
// other out, so callers must compare the stored id and epoch before using the cell.
VMExec::LocalCell& CachedLocal(VMExec* run, int32_t id) { return run->localCells[static_cast<uint32_t>(id) % VMExec::LocalCellCount]; }

// The cell of a local, made when missing; null without a locals object.
RValue* LocalCell(VMExec* run, int32_t id)
{
    KWObjectBase* locals = VM_LocalsOf(run);
    if (!locals) return nullptr;
    VMExec::LocalCell& cached = CachedLocal(run, id);
    // Both have to match: the id because entries are shared, the epoch because a change of
    // localsEpoch makes all older cell pointers invalid at once.
    if (cached.epoch == run->localsEpoch && cached.id == id) return cached.cell;
    // Adds the member when it is missing, so even a read through here leaves a cell behind.
    // FoundLocalCell is the lookup that adds nothing.
    RValue* cell = locals->GetOrAddMapMember(id);
    cached = {run->localsEpoch, id, cell};
    return cell;
}

// The cell of a local when it has one.
const RValue* FoundLocalCell(VMExec* run, int32_t id)
{
    const KWObjectBase* locals = VM_LocalsOf(run);
    if (!locals) return nullptr;
    VMExec::LocalCell& cached = CachedLocal(run, id);
    if (cached.epoch == run->localsEpoch && cached.id == id) return cached.cell;
    RValue* cell = locals->FindMapMember(id);
    // A miss is not cached. LocalCell returns a cached cell without a further test, so a null
    // entry would make it answer null for a local it should create.
    if (cell) cached = {run->localsEpoch, id, cell};
    return cell;
}

// The argument an argument builtin names, and the index left for the element.
RValue* ArgumentOf(VMExec* run, int32_t id, int32_t& index)
{
    // The first id belongs to the range but names no argument by itself, so it is refused here.
    if (!IsArgumentBuiltin(id) || id == ArgumentBuiltinFirstId) return nullptr;
    // Ids from the first + 2 on name one argument each: first + 2 is argument 0 and first + 5 is
    // argument 3. The index is then left alone and selects an element inside that argument.
    int32_t argument = id - ArgumentBuiltinFirstId - 2;
    // The id after the first takes the argument's number from the index instead. With index 3 it
    // names argument 3, and the index is used up, so no element is selected.
    if (id == ArgumentBuiltinFirstId + 1) {
        argument = index;
        index = ArrayIndex_None;
    }
    // Arguments the caller did not pass give null; the read and the write treat that differently.
    if (argument < 0 || argument >= run->argc) return nullptr;
    return &run->args[argument];
}

// Routes a builtin-scope read: globally flagged ids go to the global variables, ids outside the
// builtin table's range to a slot of self, and the rest straight to the table. The table route
// passes on neither the reference mode nor the grow mode. WriteBuiltin splits ids the same way,
// and the two must stay in step.
bool ReadBuiltin(VMExec* run, const Reference& reference, RValue* out)
{
    if (Variable_IsGlobalFlagged(reference.id)) return Variable_GlobalRead(reference.id, reference.index, out, reference.byReference, reference.grow);
    if (reference.id < ArgumentBuiltinFirstId || reference.id > LastBuiltinId || reference.id >= BuiltinVariables.count) {
        return run->self && Variable_ReadBySlot(run->self, reference.id, reference.index, out, reference.byReference, reference.grow);
    }
    return Variable_GetBuiltinDirect(static_cast<CInstance*>(run->self), reference.id, reference.index, out);
}

bool ReadLocal(VMExec* run, const Reference& reference, RValue* out)
{
    RValue* cell = LocalCell(run, reference.id);
    if (!cell) return false;
    // A by-reference read expects an array to work on, so any other value in the cell is released
    // and replaced by an empty array. The old content of the local is lost here.
    if (reference.byReference && RValueKind(cell) != ValueKind_Array) {
        RValueFree(cell);
        cell->array = Array_Create();
        cell->flags = 0;
        cell->kind = ValueKind_Array;
    }
    return Array_GetValue(out, cell, run->locals, reference.index, reference.byReference, reference.grow);
}

// The object a member holds; null for any other member or none.
KWObjectBase* MemberObject(const KWObjectBase* object, int32_t id)
{
    // The kind is checked before the object field is read, since that field means something only
    // for an object value.
    const RValue* cell = object->FindMember(id);
    return cell && RValueKind(cell) == ValueKind_Object ? cell->object : nullptr;
}

// Argument `slot` of the function `level` enclosing links up from the running locals: the
// object reached holds the function's frame in member 0, whose member 1 holds its arguments (the
// object given back in `holder`). Null when the chain ends early or a member is missing.
RValue* EnclosingArgument(VMExec* run, int32_t slot, int32_t level, KWObjectBase** holder)
{
    const KWObjectBase* scope = VM_LocalsOf(run);
    // Each level follows one prototype link, so level 2 ends two objects up. The loop stops early
    // when the chain runs out.
    for (int32_t i = 0; i < level && scope; ++i) scope = scope->prototype;
    const KWObjectBase* frame = scope ? MemberObject(scope, 0) : nullptr;
    *holder = frame ? MemberObject(frame, 1) : nullptr;
    return *holder ? (*holder)->FindMember(slot) : nullptr;
}

// The cell of an argument slot: of the running code at level 0 (no holder), else of an
// enclosing function.
RValue* ArgumentSlot(VMExec* run, int32_t id, KWObjectBase** holder)
{
    // The id packs two bytes: the slot in the low one and the level in the next. An id of 0x0203
    // means slot 3, two functions up.
    const int32_t slot = id & 0xFF, level = (id >> 8) & 0xFF;
    *holder = nullptr;
    if (level != 0) return EnclosingArgument(run, slot, level, holder);
    // Slots past the passed arguments have no cell. Reads answer false for them and writes raise
    // an error.
    return slot < run->argc ? &run->args[slot] : nullptr;
}

bool ReadArgumentSlot(VMExec* run, const Reference& reference, RValue* out)
{
    KWObjectBase* holder;
    const RValue* cell = ArgumentSlot(run, reference.id, &holder);
    if (!cell) return false;
    // The index of the reference plays no part here; the argument's whole value is assigned.
    RValueAssign(out, cell);
    return true;
}

// Ends the instruction with an error either way. An unset target raises a reference error, which
// goes through the script exception path, while anything else is a VM error.
[[noreturn]] void Unresolved(VMExec* run, const Reference& reference, bool unset)
{
    char message[512];
    std::snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.", Variable_OwnerName(run->self, run->other, reference.scope, reference.id),
                  VarName_GetName(reference.id), reference.id, reference.index);
    if (unset) ThrowReferenceError(message);
    VM_Error(run, "%s", message);
}

bool ReadStackValue(VMExec* run, uint8_t*& sp, const Reference& reference, RValue* out)
{
    RValue target = VM_Pop<RValue>(run, sp);
    // Taken before the target is released, because both the branches and the error below depend on
    // it.
    const uint32_t kind = RValueKind(&target);
    if (kind == ValueKind_Object || kind == ValueKind_Ptr) {
        KWObjectBase* object = static_cast<KWObjectBase*>(target.ptr);
        // The read comes before the release, as the popped target may hold the reference that
        // keeps the object alive. A null object counts as a failed read.
        const bool read = object && Variable_ReadBySlot(object, reference.id, reference.index, out, reference.byReference, reference.grow);
        RValueFree(&target);
        return read;
    }
    if (kind == ValueKind_Undefined || kind == ValueKind_Unset) {
        // With bad references ignored, reading from undefined or unset gives undefined instead of
        // an error.
        if (!VMBadReferencesIgnored) Unresolved(run, reference, kind == ValueKind_Unset);
        *out = VM_Undefined();
        return true;
    }
    // Any remaining kind is converted to a number and used as the scope, as if it had been named
    // in the instruction.
    const int32_t scope = RValueToInt32(&target);
    RValueFree(&target);
    return Variable_ReadOnTargetQuiet(scope, reference.id, reference.index, out, reference.byReference, reference.grow);
}

bool ReadContainer(VMExec* run, uint8_t*& sp, const Reference& reference, RValue* out)
{
    // The container lies above the key, so the order of these two pops is fixed. Both are owned
    // here from now on and have to be released.
    RValue container = VM_Pop<RValue>(run, sp);
    RValue key = VM_Pop<RValue>(run, sp);
    bool read = false;
    if (RValueKind(&container) == ValueKind_Array) {
        // An array key may be a real; the fraction is cut off, so 2.9 reads element 2.
        read = Array_GetValue(out, &container, nullptr, TruncateToInt32(RValueToReal(&key)), false, false);
    } else if (RValueKind(&container) == ValueKind_Object && container.object) {
        RValue name = VM_Undefined();
        ToString(&name, &key);
        Get(container.object, RValueStringText(&name) ? RValueStringText(&name) : "", out);
        // A property that comes back unset is turned into undefined. PushRead raises an error for
        // an unset result, and reading an absent property of an object is no error.
        if (RValueKind(out) == ValueKind_Unset) *out = VM_Undefined();
        RValueFree(&name);
        read = true;
    } else {
        RValueFree(&container);
        RValueFree(&key);
        Unresolved(run, reference, RValueKind(&container) == ValueKind_Unset);
    }
    RValueFree(&container);
    RValueFree(&key);
    return read;
}

// Picks the storage by scope and fills `out`, which the caller has set to unset. False means the
// read failed, and the shared flags then say whether a bad index or a missing instance was the
// cause. Scopes that take their target from the stack also move `sp`, and PushRead has to be given
// the moved pointer.
bool ReadByScope(VMExec* run, uint8_t*& sp, const Reference& reference, RValue* out)
{
    switch (reference.scope) {
    case Scope_Self:
    case Scope_Other: {
        KWObjectBase* object = reference.scope == Scope_Self ? run->self : run->other;
        return object && Variable_ReadBySlot(object, reference.id, reference.index, out, reference.byReference, reference.grow);
    }
    // The flag makes PushRead report a missing instance rather than a general failure.
    case Scope_Noone: VariableInstanceNotFound = true; return false;
    case Scope_Global: return Variable_GlobalRead(reference.id, reference.index, out, reference.byReference, reference.grow);
    case Scope_Builtin: return ReadBuiltin(run, reference, out);
    case Scope_Local: return ReadLocal(run, reference, out);
    case Scope_LocalOrSelf:
        // Only ids from FirstLocalId up are looked for among the locals; lower ids go straight to
        // self. A local that is missing or cannot be read also falls through to self.
        if (KWObjectBase* locals = reference.id >= FirstLocalId ? VM_LocalsOf(run) : nullptr) {
            RValue* cell = locals->FindMember(reference.id);
            if (cell && Array_GetValue(out, cell, locals, reference.index, false, false)) return true;
        }
        return run->self && Variable_ReadBySlot(run->self, reference.id, reference.index, out, reference.byReference, reference.grow);
    case Scope_StackValue: return ReadStackValue(run, sp, reference, out);
    case Scope_Container: return ReadContainer(run, sp, reference, out);
    case Scope_Argument: return ReadArgumentSlot(run, reference, out);
    // Succeeds without touching `out`, which is still unset, so PushRead reports the variable as
    // not set.
    case Scope_None: return true;
    case Scope_ArgumentBuiltin: {
        int32_t index = reference.index;
        // Tested separately from the lookup below, because an id that names no argument is a
        // failure while an argument that was not passed reads as undefined.
        if (!IsArgumentBuiltin(reference.id) || reference.id == ArgumentBuiltinFirstId) return false;
        RValue* argument = ArgumentOf(run, reference.id, index);
        if (!argument) {
            *out = VM_Undefined();
            return true;
        }
        return Array_GetValue(out, argument, nullptr, index, reference.byReference, reference.grow);
    }
    case Scope_Static: {
        KWObjectBase* statics = VM_Statics(run);
        return statics && Variable_ReadBySlot(statics, reference.id, reference.index, out, reference.byReference, reference.grow);
    }
    default:
        if (reference.scope >= 0 || reference.scope == Scope_All || reference.scope == -11 || reference.scope == -12) {
            if (Variable_ReadOnTargetQuiet(reference.scope, reference.id, reference.index, out, reference.byReference, reference.grow)) return true;
            // Only a failure that neither flag explains is reported here. With a flag set, false
            // goes back and PushRead raises the message that fits it.
            if (!ArrayIndexError.set && !VariableInstanceNotFound) {
                VM_Error(run, "Unable to find any instance for object index '%d' name '%s'", reference.scope, Object_GetName(reference.scope));
            }
        }
        return false;
    }
}

// Turns the outcome of a read into a pushed item or an error. On success the reference `out` holds
// passes to the stack, so it is not released here.
uint8_t* PushRead(VMExec* run, uint8_t* sp, const Reference& reference, RValue& out, bool read)
{
    if (read && RValueKind(&out) == ValueKind_Unset) {
        VM_Error(run, "Variable %s.%s(%d, %d) not set before reading it.", Variable_OwnerName(run->self, run->other, reference.scope, reference.id),
                 VarName_GetName(reference.id), reference.id, reference.index);
    }
    if (!read) {
        // VM_Error does not return, so whatever a failed read left in `out` is released before the
        // checks.
        RValueFree(&out);
        // The index error is checked first because it gives the most exact message; the last one
        // is for failures without a flag.
        if (ArrayIndexError.set) {
            VM_Error(run, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", ArrayIndexError.index, ArrayIndexError.length,
                     reference.scope, VarName_GetName(reference.id), reference.id, reference.index);
        }
        if (VariableInstanceNotFound) {
            VM_Error(run, "Unable to find any instance for object index '%d' name '%s'", reference.scope, Object_GetName(reference.scope));
        }
        VM_Error(run, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", reference.scope, VarName_GetName(reference.id), reference.id, reference.index);
    }
    return VM_Push(sp, out);
}

// ---- writes ----

// The value a pop stores, from the item of the second type.
RValue PopStoredValue(VMExec* run, uint8_t*& sp, uint32_t type, bool valueLayout)
{
    RValue value{};
    switch (type) {
    case Type_Double: value = RValue_Real(VM_Pop<double>(run, sp)); break;
    // An int32 is stored as a real, so 5 becomes 5.0. VM_ReadTypedValue keeps the integer kind
    // instead.
    case Type_Int32: value = RValue_Real(VM_Pop<int32_t>(run, sp)); break;
    case Type_Bool: value.real = VM_Pop<int32_t>(run, sp) ? 1.0 : 0.0; value.kind = ValueKind_Bool; break;
    case Type_Variable: value = VM_Pop<RValue>(run, sp); break;
    case Type_String: value.text = VM_Pop<SharedText*>(run, sp); value.kind = ValueKind_String; break;
    case Type_Int64:
        // The value layout keeps the 64-bit integer. The other layout converts it to a double,
        // which is exact only up to 2^53 in size.
        if (valueLayout) {
            value.i64 = VM_Pop<int64_t>(run, sp);
            value.kind = ValueKind_Int64;
        } else {
            value = RValue_Real(static_cast<double>(VM_Pop<int64_t>(run, sp)));
        }
        break;
    // There is no item on the stack for this type: the value is made here and sp stays put.
    case Type_Unset:
        if (!valueLayout) VM_Error(run, "Pop :: Execution Engine");
        RValueSetUnset(&value);
        break;
    default: VM_Error(run, "Pop :: Execution Engine");
    }
    return value;
}

// Holds the stored value until the store is done, releasing it on every way out.
struct StoredValue {
    RValue value{};
    ~StoredValue() { RValueFree(&value); }
};

bool WriteLocal(VMExec* run, const Reference& reference, RValue* value)
{
    RValue* cell = LocalCell(run, reference.id);
    // Without a locals object the write is dropped and still counts as done, so no error follows.
    if (!cell) return true;
    // Names the locals object as the owner for the length of the store, as the cell being changed
    // belongs to it.
    GcOwnerScope owner(run->locals);
    Array_SetValue(cell, value, run->locals, reference.index);
    return true;
}

bool WriteBuiltin(VMExec* run, const Reference& reference, RValue* value)
{
    if (Variable_IsGlobalFlagged(reference.id)) {
        Variable_GlobalWrite(reference.id, reference.index, value);
        return true;
    }
    if (reference.id < ArgumentBuiltinFirstId || reference.id > LastBuiltinId || reference.id >= BuiltinVariables.count) {
        // Without a self this answers false, which VM_DoPop turns into an error.
        return run->self && Variable_WriteBySlot(run->self, reference.id, reference.index, value);
    }
    const BuiltinVariableEntry& entry = BuiltinVariables.entries[reference.id];
    // An entry needs both the settable mark and a setter; the second test also keeps the call
    // below from going through a null pointer.
    if (!entry.settable || !entry.setter) {
        ScriptError("unable to set built in variable %s\n", entry.name);
        return false;
    }
    return entry.setter(static_cast<CInstance*>(run->self), reference.index, value);
}

bool WriteContainer(VMExec* run, uint8_t*& sp, const Reference& reference, RValue* value)
{
    // Same order as in ReadContainer: the container on top, the key below it.
    RValue container = VM_Pop<RValue>(run, sp);
    RValue key = VM_Pop<RValue>(run, sp);
    if (RValueKind(&container) == ValueKind_Array) {
        Array_SetValue(&container, value, nullptr, TruncateToInt32(RValueToReal(&key)));
    } else if (RValueKind(&container) == ValueKind_Object && container.object) {
        RValue name = VM_Undefined();
        // A key that has no string form stores nothing: the error is raised and Put is skipped.
        if (ToString(&name, &key) != ConversionStatus_Done) ScriptError("could not convert array-style access key to a string");
        else Put(container.object, RValueStringText(&name) ? RValueStringText(&name) : "", value, false);
        RValueFree(&name);
    } else {
        char text[64];
        // The key is written into a buffer before it is released, since the error message below
        // still needs it.
        std::snprintf(text, sizeof text, "%g", RValueToReal(&key));
        RValueFree(&container);
        RValueFree(&key);
        // With bad references ignored the store is dropped and counts as done.
        if (VMBadReferencesIgnored) return true;
        VM_Error(run, "Variable %s[%s](%d, %d) cannot be resolved.", VarName_GetName(reference.id), text, reference.id, reference.index);
    }
    RValueFree(&container);
    RValueFree(&key);
    return true;
}

// Stores `value` in the place the reference names. The value stays the caller's, and StoredValue
// in VM_DoPop releases it afterwards. False means the store was refused, and VM_DoPop reports that
// as a possibly read-only variable.
bool WriteByScope(VMExec* run, uint8_t*& sp, const Reference& reference, RValue* value)
{
    switch (reference.scope) {
    case Scope_Self:
    case Scope_Other: {
        KWObjectBase* object = reference.scope == Scope_Self ? run->self : run->other;
        return object && Variable_WriteBySlot(object, reference.id, reference.index, value);
    }
    // None of these can be written to. Reads are more lenient: Scope_All, -11 and -12 are looked
    // up there, and Scope_None succeeds.
    case Scope_All:
    case Scope_Noone:
    case -11:
    case -12:
    case Scope_None: VM_Error(run, "Pop :: Execution Error - Variable references invalid object (%d).%s", reference.scope, VarName_GetName(reference.id));
    case Scope_Global: Variable_GlobalWrite(reference.id, reference.index, value); return true;
    case Scope_Builtin: return WriteBuiltin(run, reference, value);
    case Scope_Local: return WriteLocal(run, reference, value);
    // A write does not look among the locals, unlike the read of the same scope: it goes to a
    // global when the id is flagged as one and otherwise to self.
    case Scope_LocalOrSelf:
        if (Variable_IsGlobalFlagged(reference.id)) {
            Variable_GlobalWrite(reference.id, reference.index, value);
            return true;
        }
        return run->self && Variable_WriteBySlot(run->self, reference.id, reference.index, value);
    case Scope_StackValue: {
        RValue target = VM_Pop<RValue>(run, sp);
        const uint32_t kind = RValueKind(&target);
        bool written = true;
        if (kind == ValueKind_Object || kind == ValueKind_Ptr) {
            // A null object drops the store, and `written` stays true, so no error follows.
            if (target.ptr) written = Variable_WriteBySlot(static_cast<KWObjectBase*>(target.ptr), reference.id, reference.index, value);
        } else if (kind == ValueKind_Number || kind == ValueKind_Int32 || kind == ValueKind_Int64 || kind == ValueKind_Bool || kind == ValueKind_Ref) {
            // Numeric kinds name an instance or object by number, and the store goes to that
            // target.
            written = Variable_SetOnTarget(RValueToInt32(&target), reference.id, reference.index, value);
        } else {
            RValueFree(&target);
            if (!VMBadReferencesIgnored) Unresolved(run, reference, false);
        }
        // The target is let go only after the write, since it may hold the reference that keeps
        // the object alive.
        RValueFree(&target);
        return written;
    }
    case Scope_Container: return WriteContainer(run, sp, reference, value);
    case Scope_Argument: {
        KWObjectBase* holder;
        RValue* cell = ArgumentSlot(run, reference.id, &holder);
        if (!cell) VM_Error(run, "Unable to find any instance for argument scope '%d / %d'", reference.id & 0xFF, (reference.id >> 8) & 0xFF);
        // No holder means the argument belongs to the running code and lies in its argument array,
        // so there is no owning object to name.
        if (!holder) {
            RValueAssign(cell, value);
            return true;
        }
        // An enclosing function's arguments are members of an object, which has to be named as the
        // owner while one of them changes.
        GcOwnerScope owner(holder);
        RValueAssign(cell, value);
        return true;
    }
    case Scope_ArgumentBuiltin: {
        // A copy, because ArgumentOf clears the index when it uses it up as the argument's number.
        int32_t index = reference.index;
        RValue* argument = ArgumentOf(run, reference.id, index);
        if (!argument) return false;
        Array_SetValue(argument, value, nullptr, index);
        return true;
    }
    case Scope_Static: {
        KWObjectBase* statics = VM_Statics(run);
        // Without a statics object the write is dropped and counts as done.
        if (!statics) return true;
        return Variable_WriteBySlot(statics, reference.id, reference.index, value);
    }
    default:
        if (reference.scope >= 0) return Variable_SetOnTarget(reference.scope, reference.id, reference.index, value);
        VM_Error(run, "Pop :: Execution Error - Variable references invalid object (%d).%s", reference.scope, VarName_GetName(reference.id));
    }
}

// The delete form (".~") stores nothing. A local answers a bool item, true when its cell is
// undefined (false without locals), an argument slot answers false, and a container that is an
// object loses the member its key names. An unset container or target cannot be deleted from;
// the other scopes have no delete form and are refused.
uint8_t* DeleteByScope(VMExec* run, uint8_t* sp, const Reference& reference)
{
    switch (reference.scope) {
    case Scope_Local: {
        const KWObjectBase* locals = VM_LocalsOf(run);
        // A local is only looked at, not removed: FindMember adds no cell, and a missing one
        // answers 0.
        const RValue* cell = locals ? locals->FindMember(reference.id) : nullptr;
        return VM_Push(sp, static_cast<int32_t>(cell != nullptr && RValueKind(cell) == ValueKind_Undefined));
    }
    case Scope_Argument: return VM_Push(sp, int32_t{0});
    case Scope_StackValue: {
        RValue target = VM_Pop<RValue>(run, sp);
        // Noted before the release, so the target can be let go before either error leaves the
        // function.
        const bool unset = RValueKind(&target) == ValueKind_Unset;
        RValueFree(&target);
        if (unset) ThrowReferenceError("Cannot find variable to delete");
        VM_Error(run, "Pop :: Execution Engine");
    }
    case Scope_Container: {
        RValue container = VM_Pop<RValue>(run, sp);
        RValue key = VM_Pop<RValue>(run, sp);
        const uint32_t kind = RValueKind(&container);
        if (kind == ValueKind_Object && container.object) {
            RValue name = VM_Undefined();
            if (ToString(&name, &key) != ConversionStatus_Done) {
                ScriptError("could not convert array-style access key to a string");
            } else {
                // DeleteProperty wants a place for its result; the instruction has no use for it,
                // so it is released at once.
                RValue gone = VM_Undefined();
                DeleteProperty(container.object, RValueStringText(&name) ? RValueStringText(&name) : "", &gone, false);
                RValueFree(&gone);
            }
            RValueFree(&name);
        }
        RValueFree(&container);
        RValueFree(&key);
        // The order matters: an unset container is also no object, so the reference error has to
        // come before the general one.
        if (kind == ValueKind_Unset) ThrowReferenceError("Cannot find variable to delete");
        if (kind != ValueKind_Object) VM_Error(run, "Pop :: Execution Engine");
        return sp;
    }
    default: VM_Error(run, "Pop :: Execution Engine");
    }
}

// The rearrangement form (first type e): the top item of the second type's width is saved, the
// `distance` bytes below it move up over it, and the saved item goes below them; a distance of
// one item exchanges the top two. Everything it touches lies within the current level.
uint8_t* Rearrange(uint32_t word, uint8_t* sp, VMExec* run)
{
    const int64_t width = Bytecode_ItemSize(Bytecode_SecondType(word));
    // Both bytes are signed and count 4-byte units. A low byte of 2 is a distance of 8 bytes, and
    // a second byte of 0xFF is a move of -4.
    const int64_t distance = static_cast<int8_t>(word & 0xFF) * 4;
    const int64_t move = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
    // Also refuses a negative distance, which would turn into a huge size in the copies below.
    if (width == 0 || distance < width) VM_Error(run, "Pop :: Execution Error - Instruction malformed");
    VM_NeedItems(run, sp, static_cast<uint64_t>(distance + width));
    uint8_t saved[16];
    std::memcpy(saved, sp, static_cast<size_t>(width));
    // Source and destination overlap whenever the distance is larger than the width. With a width
    // of 4 and a distance of 8, [a][b][c] becomes [b][c][a].
    std::memmove(sp, sp + width, static_cast<size_t>(distance));
    std::memcpy(sp + distance, saved, static_cast<size_t>(width));
    // A positive move drops items, so they must exist in the current level. The check runs after
    // the exchange, on the rearranged stack.
    if (move > 0) VM_NeedItems(run, sp, static_cast<uint64_t>(move));
    return sp + move;
}

}  // namespace

// The statics object of the running code, made at the first request and kept on the code object,
// so later runs of the same code find it again. Null when the run has no code, which callers have
// to test for.
KWObjectBase* VM_Statics(VMExec* run)
{
    if (!run->code) return nullptr;
    if (!run->code->staticStruct) run->code->staticStruct = Statics_Create();
    return run->code->staticStruct;
}

uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    GcOwnerScope level(nullptr);
    Reference reference = Decode(word, sp, operand, run, true);
    RValue out;
    // Unset stands for "nothing was read", which is how PushRead recognises a variable without a
    // value.
    RValueSetUnset(&out);
    // Both flags are shared by all accesses. One left from an earlier instruction would make a
    // failure here report the wrong cause.
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
    const bool read = ReadByScope(run, sp, reference, &out);
    return PushRead(run, sp, reference, out, read);
}

// Pushes a plain local without decoding the whole reference. A missing or unset cell and an array
// go to VM_PushVariable, which handles elements and raises the errors. Nothing has been popped by
// then, so the general form sees the stack as it was.
uint8_t* VM_PushLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    const RValue* cell = FoundLocalCell(run, static_cast<int32_t>(VM_Load<uint32_t>(operand) & VarRef_IdMask));
    if (!cell || RValueKind(cell) == ValueKind_Unset || RValueKind(cell) == ValueKind_Array) return VM_PushVariable(word, sp, operand, run);
    RValue out = *cell;
    // The plain assignment copied the bits alone; this gives the pushed item its own hold on what
    // the cell refers to.
    RValueCopy(&out, cell);
    return VM_Push(sp, out);
}

uint8_t* VM_PushArgumentFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    const int32_t slot = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VarRef_IdMask);
    // Slots not passed go to the general form, which also splits off the level byte. Slot 3 of the
    // function one level up has the id 259, so with 4 arguments it ends up there.
    if (slot >= run->argc) return VM_PushVariable(word, sp, operand, run);
    RValue out = run->args[slot];
    RValueCopy(&out, &run->args[slot]);
    return VM_Push(sp, out);
}

// Reads a whole local by id. The operand's mode bits are masked off and no index or scope is
// popped. The lookup adds no cell, so a missing local and an unset one both leave `out` unset and
// raise the same error.
uint8_t* VM_DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    if (!(word & Bytecode_OperandBit)) VM_Error(run, "DoPushLocal :: Execution Error");
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VarRef_IdMask);
    RValue out;
    RValueSetUnset(&out);
    const KWObjectBase* locals = VM_LocalsOf(run);
    if (const RValue* cell = locals ? locals->FindMember(id) : nullptr) RValueAssign(&out, cell);
    if (RValueKind(&out) == ValueKind_Unset) VM_Error(run, "local variable %s(%d) not set before reading it.", VarName_GetName(id), id);
    return VM_Push(sp, out);
}

uint8_t* VM_DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    if (!(word & Bytecode_OperandBit)) VM_Error(run, "DoPushGlobal :: Execution Error");
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VarRef_IdMask);
    RValue out;
    RValueSetUnset(&out);
    // The result of the call is not looked at: a failed read is noticed because `out` is still
    // unset.
    Variable_GlobalRead(id, ArrayIndex_None, &out, false, false);
    if (RValueKind(&out) == ValueKind_Unset) VM_Error(run, "global variable name '%s' index (%d) not set before reading it.", VarName_GetName(id), id);
    return VM_Push(sp, out);
}

uint8_t* VM_DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    if (!(word & Bytecode_OperandBit)) VM_Error(run, "DoPushBuiltin :: Execution Error");
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VarRef_IdMask);
    // Has to come before the table is indexed below, and before the message that reads the entry's
    // name.
    if (id >= BuiltinVariables.count) VM_Error(run, "DoPushBuiltin :: variable index is out of range %d max is %d", id, BuiltinVariables.count);
    // Instance builtins read an instance; without one their getter would get none.
    if (Variable_IsInstanceBuiltin(id)) VM_Error(run, "DoPushBuiltin :: %s is a variable of an instance", BuiltinVariables.entries[id].name);
    RValue out;
    RValueSetUnset(&out);
    if (BuiltinVariables.entries[id].getter) BuiltinVariables.entries[id].getter(nullptr, ArrayIndex_None, &out);
    return VM_Push(sp, out);
}

// Stores a popped value in a variable. The first type gives the layout: with Type_Int32 the value
// is on top and the reference items lie below it, with Type_Variable it is the other way round.
// Type_Immediate stores nothing and rearranges the stack instead.
uint8_t* VM_DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    const uint32_t layout = Bytecode_FirstType(word);
    if (layout == Type_Immediate) return Rearrange(word, sp, run);
    if (layout != Type_Int32 && layout != Type_Variable) VM_Error(run, "Pop :: Execution Error - Instruction malformed");
    const uint32_t valueType = Bytecode_SecondType(word);
    const bool valueLayout = layout == Type_Variable;
    // Its destructor releases the value on the normal return as well as when a store leaves early.
    StoredValue stored;
    Reference reference;
    if (valueLayout) {
        // The reference items are on top, the value below them.
        reference = Decode(word, sp, operand, run, false);
        // The delete form has no value item, so it has to branch off before one is popped.
        if (valueType == Type_Delete) return DeleteByScope(run, sp, reference);
        if (reference.scope == Scope_StackValue || reference.scope == Scope_Container) {
            // The target's values lie above the value too: take the value from below them.
            const uint64_t extra = reference.scope == Scope_StackValue ? sizeof(RValue) : 2 * sizeof(RValue);
            VM_NeedItems(run, sp, extra);
            uint8_t* at = sp + extra;
            stored.value = PopStoredValue(run, at, valueType, true);
            // How many bytes the stored value took up; 0 for Type_Unset, in which case the move
            // below changes nothing.
            const ptrdiff_t width = at - (sp + extra);
            // Closes the gap the value left by moving the target's items up over it, so that
            // WriteByScope finds them at the top. With an int32 value under a container and its
            // key, both items move up by 4 bytes.
            std::memmove(sp + width, sp, extra);
            sp += width;
        } else {
            stored.value = PopStoredValue(run, sp, valueType, true);
        }
    } else {
        stored.value = PopStoredValue(run, sp, valueType, false);
        reference = Decode(word, sp, operand, run, false);
    }
    if (reference.byReference) stored.value.flags &= ~2u;
    ArrayIndexError.set = false;
    const bool written = WriteByScope(run, sp, reference, &stored.value);
    // Checked before `written`, because several stores, such as the one to a local, answer true
    // even when the index was refused.
    if (ArrayIndexError.set) {
        VM_Error(run, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", ArrayIndexError.index, ArrayIndexError.length, reference.scope,
                 VarName_GetName(reference.id), reference.id, reference.index);
    }
    if (!written) VM_Error(run, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName_GetName(reference.id));
    return sp;
}

uint8_t* VM_PopLocalFast(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    const uint32_t bits = VM_Load<uint32_t>(operand);
    int32_t index = ArrayIndex_None;
    // The index comes off before the scope, in the same order as in Decode.
    if (!(bits & VarRef_NoIndex)) index = VM_Pop<int32_t>(run, sp);
    // The scope item is popped only to clear it away; this form stores into a local whatever it
    // says.
    if (!(bits & VarRef_ImmediateScope)) VM_Pop<int32_t>(run, sp);
    StoredValue stored;
    stored.value = VM_Pop<RValue>(run, sp);
    RValue* cell = LocalCell(run, static_cast<int32_t>(bits & VarRef_IdMask));
    // A plain value over a plain value needs no array, accessor or reference work.
    auto simple = [](const RValue* value) {
        const uint32_t kind = RValueKind(value);
        return !IsReferenceKind(value->kind) && kind != ValueKind_Accessor && kind != ValueKind_Ptr;
    };
    // The old value must be plain too, since it is overwritten below without being released.
    const bool plain = cell && index == ArrayIndex_None && simple(cell) && simple(&stored.value);
    if (plain) {
        *cell = stored.value;
        // The cell owns the value now; resetting the holder keeps its destructor from working on
        // the same value.
        stored.value = VM_Undefined();
    } else if (cell) {
        GcOwnerScope owner(run->locals);
        // Handles elements, arrays and other values that need reference work. Without a cell
        // neither branch runs and the value is simply released.
        Array_SetValue(cell, &stored.value, run->locals, index);
    }
    return sp;
}
