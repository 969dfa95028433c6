// The stack instructions: constant pushes, discarding, duplication and rotation, branches and the
// break operations; and the handler table by opcode.
#include "script/vm/vm_items.h"

#include "core/arrays/array_owner_tokens.h"
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/data_image/game_data.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/kw_object_base.h"
#include "core/runtime/message_pump.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/code.h"
#include "script/code/compiled_values.h"
#include "script/vm/vm_breakpoints.h"

// Carries out the instructions that move items on the VM stack or change the flow of control. Each
// handler takes the instruction word and the stack pointer and gives back the new stack pointer.
// The stack grows towards lower addresses, so the top item lies at sp itself and a push returns a
// smaller address. The opcode table selects the handler; VM_DoPopNull passes break words on to
// Break, whose array operations build nested element accesses step by step. Those steps share
// LastElementContainer, SavedElementContainer and ArrayIndexError, so their order matters.
uint32_t VMBranchCount = 0;

namespace {

// Member id of the marker on a code's statics object. Break_SetStatic adds it and Break_IsStaticOk
// looks for it; only its presence is tested, not its value.
constexpr int32_t StaticInitialisedId = 99999;
constexpr int32_t IndexLimit = 32000;
// Holds LastElementContainer between a save and its restore. There is a single slot, so a second
// save before the restore replaces the first.
RefDynamicArrayOfRValue* SavedElementContainer = nullptr;

// The value an array operation works on: the target of a pointer value, or the value itself.
RValue* Target(RValue* value) { return RValueKind(value) == ValueKind_Ptr ? static_cast<RValue*>(value->ptr) : value; }

// [index][A]: A's slot becomes element `index` of A (or of A's target).
uint8_t* PushArrayFinal(uint8_t* sp, VMExec* run)
{
    const int32_t index = VM_Pop<int32_t>(run, sp);
    VM_NeedItems(run, sp, sizeof(RValue));
    RValue slot = VM_Load<RValue>(sp);
    RValue* value = Target(&slot);
    RValue element = RValue_Real(0);
    // Array_GetValue reports a bad index through this shared flag, so a flag left from an earlier
    // access has to go first.
    ArrayIndexError.set = false;
    // Target gives null for a pointer value without a target. Nothing is read then, and the
    // element stays the real 0 set above.
    const bool read = value && Array_GetValue(&element, value, nullptr, index, false, false);
    if (!read && ArrayIndexError.set) ScriptError("Variable Index [%d] out of range [%d]", index, ArrayIndexError.length);
    // Released only after the read, because the slot may hold a reference to the array being read.
    RValueFree(&slot);
    VM_Store(sp, element);
    return sp;
}

// [index][pointer P][value V]: element `index` of P's target := V.
uint8_t* PopArrayFinal(uint8_t* sp, VMExec* run)
{
    VM_NeedItems(run, sp, 4 + 2 * sizeof(RValue));
    const int32_t index = VM_Load<int32_t>(sp);
    const RValue pointer = VM_Load<RValue>(sp + 4);
    RValue value = VM_Load<RValue>(sp + 4 + sizeof(RValue));
    sp += 4 + 2 * sizeof(RValue);
    if (RValueKind(&pointer) != ValueKind_Ptr || !pointer.ptr) {
        // The value already left the stack, so this early way out has to release it too.
        RValueFree(&value);
        ScriptError("Array setup incorrect");
        return sp;
    }
    ArrayIndexError.set = false;
    Array_SetValue(static_cast<RValue*>(pointer.ptr), &value, nullptr, index);
    // The store ends the nested write whose container PushArrayContainer noted.
    LastElementContainer = nullptr;
    RValueFree(&value);
    if (ArrayIndexError.set) ScriptError("Variable Index [%d] out of range [%d]", index, ArrayIndexError.length);
    return sp;
}

// [index][A]: A's slot becomes a pointer to element `index` of A's array, grown to cover it and
// made an array itself, for the next level of a nested write.
uint8_t* PushArrayContainer(uint8_t* sp, VMExec* run)
{
    const int32_t index = VM_Pop<int32_t>(run, sp);
    VM_NeedItems(run, sp, sizeof(RValue));
    RValue slot = VM_Load<RValue>(sp);
    RValue* value = Target(&slot);
    if (!value || RValueKind(value) != ValueKind_Array) {
        ScriptError("variable is not an array");
        return sp;
    }
    if (index < 0 || !value->array) {
        ScriptError("Variable Index [%d] out of range [%d]", index, value->array ? value->array->length : 0);
        return sp;
    }
    RValue* element = Array_WritableElement(value, index);
    // An element that is no array yet is replaced by an empty one, so the next level has something
    // to index. For a[2][5] = v, index 2 turns element 2 into an array and leaves a pointer to it,
    // through which PopArrayFinal then stores v at 5.
    if (RValueKind(element) != ValueKind_Array) {
        RValueFree(element);
        *element = RValue{.array = Array_Create(), .flags = 0, .kind = ValueKind_Array};
        // Tells the collector that the outer array now refers to the new inner one.
        GcWriteBarrier(value->array, element->array);
    }
    LastElementContainer = value->array;
    VM_Store(sp, RValue{.ptr = element, .flags = ValueFlag_RuntimeReference, .kind = ValueKind_Ptr});
    return sp;
}

uint8_t* PushString(VMExec* run, uint8_t* sp, uint32_t index)
{
    // The index is unsigned, so this one test covers the whole range: with 10 strings, 9 is the
    // last one accepted.
    if (index >= GameData.stringCount) VM_Error(run, "DoPush :: string index %u is past the string table's %u entries", index, GameData.stringCount);
    return VM_Push(sp, VM_NewText(GameData_String(index)));
}

uint8_t* PushFragmentString(VMExec* run, uint8_t* sp, uint32_t index)
{
    // Must come before the size test, which reads through the pointer.
    if (VMFragmentStrings == nullptr) VM_Error(run, "DoPush :: no debugger fragment is running");
    if (index >= VMFragmentStrings->size())
        VM_Error(run, "DoPush :: string index %u is past the fragment's %zu strings", index, VMFragmentStrings->size());
    return VM_Push(sp, VM_NewText((*VMFragmentStrings)[index].c_str()));
}

uint8_t* Break(uint32_t word, uint8_t* sp, VMExec* run)
{
    switch (Bytecode_Immediate(word)) {
    // Only inspects the index, which stays on the stack for the instruction that uses it. Values 0
    // to 31999 pass.
    case Break_CheckIndex: {
        VM_NeedItems(run, sp, 4);
        const int32_t index = VM_Load<int32_t>(sp);
        if (index < 0) VM_Error(run, "Array index must be positive");
        if (index >= IndexLimit) VM_Error(run, "Array index must be < %d", IndexLimit);
        return sp;
    }
    case Break_SetOwner: {
        CurrentArrayOwner = ArrayOwner_Token(VM_Pop<int32_t>(run, sp));
        return sp;
    }
    // The value stays where it is and an int32 1 or 0 goes on top of it: 1 for a null pointer
    // value or undefined.
    case Break_TestNull: {
        VM_NeedItems(run, sp, sizeof(RValue));
        const RValue value = VM_Load<RValue>(sp);
        const bool null = (RValueKind(&value) == ValueKind_Ptr && !value.ptr) || RValueKind(&value) == ValueKind_Undefined;
        return VM_Push(sp, static_cast<int32_t>(null));
    }
    case Break_IsStaticOk: {
        KWObjectBase* statics = VM_Statics(run);
        return VM_Push(sp, static_cast<int32_t>(statics && statics->FindMapMember(StaticInitialisedId) != nullptr));
    }
    case Break_SetStatic:
        if (KWObjectBase* statics = VM_Statics(run)) {
            RValue* marker = statics->GetOrAddMapMember(StaticInitialisedId);
            // The member may exist already, so its old value is released before the marker
            // overwrites it.
            RValueFree(marker);
            *marker = RValue_Real(1);
        }
        return sp;
    case Break_PushArrayFinal: return PushArrayFinal(sp, run);
    case Break_PopArrayFinal: return PopArrayFinal(sp, run);
    case Break_PushArrayContainer: return PushArrayContainer(sp, run);
    case Break_SaveArrayReference: SavedElementContainer = LastElementContainer; return sp;
    case Break_RestoreArrayReference:
        LastElementContainer = SavedElementContainer;
        SavedElementContainer = nullptr;
        return sp;
    case Break_Breakpoint: return VM_Breakpoint(sp, run);
    default:
        // A break word the VM did not write is damaged bytecode.
        VM_Error(run, "Unhandled break instruction %08x", word & 0xFFFF);
    }
}

uint8_t* Duplicate(uint32_t word, uint8_t* sp, VMExec* run, uint32_t width, uint32_t type)
{
    // The field holds one less than the count: 0 duplicates one item and 2 duplicates three. With
    // 4-byte items, 2 means 12 bytes.
    const uint64_t count = (word & 0x7FFF) + 1;
    const uint64_t bytes = count * width;
    VM_NeedItems(run, sp, bytes);
    // The copy's address is worked out from the pointer VM_Reserve returns, not from the one
    // passed in.
    sp = VM_Reserve(run, sp, bytes);
    uint8_t* copy = sp - bytes;
    // Copying the block whole keeps the order of the items. Afterwards both halves name the same
    // strings and references, so the loop below gives the copies their own.
    std::memcpy(copy, sp, bytes);
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* item = copy + i * width;
        if (type == Type_Variable) {
            RValue value = VM_Load<RValue>(item);
            RValue copied = value;
            RValueCopy(&copied, &value);
            VM_Store(item, copied);
        } else if (type == Type_String) {
            const SharedText* text = VM_Load<SharedText*>(item);
            // A null item stays null, while a text without characters is copied as an empty one.
            VM_Store(item, text ? VM_NewText(text->text ? text->text : "") : nullptr);
        }
    }
    return copy;
}

// The top `a` items move below the next `b` items.
uint8_t* Swap(uint32_t word, uint8_t* sp, VMExec* run, uint32_t width)
{
    // Bits 0 to 10 count the items on top and bits 11 to 14 those below them. With a = 1, b = 2
    // and a width of 4, [x][y][z] becomes [y][z][x]: 4 bytes are saved, 8 move to sp, and the
    // saved 4 land at sp + 8.
    const uint64_t a = (word & 0x7FF) * uint64_t{width}, b = ((word >> 11) & 0xF) * uint64_t{width};
    VM_NeedItems(run, sp, a + b);
    if (a == 0 || b == 0) return sp;
    std::vector<uint8_t> top(sp, sp + a);
    // The two ranges overlap when b is larger than a, hence memmove, and hence the copy of the top
    // items taken beforehand.
    std::memmove(sp, sp + a, b);
    std::memcpy(sp + b, top.data(), a);
    return sp;
}

// Decides whether a branch is taken. The conditional forms pop their int32 condition, which is why
// sp is a reference; the unconditional form pops nothing. Messages are pumped before the condition
// is read.
bool Branching(uint32_t word, uint8_t*& sp, VMExec* run)
{
    if (VM_BranchPumps()) PumpMessages();
    switch (Bytecode_Opcode(word)) {
    case Op_BranchTrue: return VM_Pop<int32_t>(run, sp) != 0;
    case Op_BranchFalse: return VM_Pop<int32_t>(run, sp) == 0;
    default: return true;
    }
}

}  // namespace

uint8_t* VM_DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* run)
{
    switch (Bytecode_FirstType(word)) {
    case Type_Double:
    // Both types are 64 bits wide, so the operand's bits are pushed as they are, without
    // conversion.
    case Type_Int64: return VM_Push(sp, VM_Load<uint64_t>(operand));
    case Type_Float:
    case Type_Int32:
    case Type_Bool: return VM_Push(sp, VM_Load<uint32_t>(operand));
    case Type_Variable: return VM_PushVariable(word, sp, operand, run);
    case Type_String: return PushString(run, sp, VM_Load<uint32_t>(operand));
    case Type_FragmentString: return PushFragmentString(run, sp, VM_Load<uint32_t>(operand));
    case Type_Immediate: return VM_Push(sp, static_cast<int32_t>(Bytecode_Immediate(word)));
    default: return sp;
    }
}

uint8_t* VM_DoPushShort(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) { return VM_Push(sp, static_cast<int32_t>(Bytecode_Immediate(word))); }

uint8_t* VM_DoPopNull(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    // Break words share this handler's opcode slot, so they are sorted out before the type field
    // is looked at.
    if (Bytecode_IsBreak(word)) return Break(word, sp, run);
    switch (Bytecode_FirstType(word)) {
    case Type_Variable: {
        RValue value = VM_Pop<RValue>(run, sp);
        // Even a discarded value must exist: an unset one raises a reference error rather than
        // vanishing.
        if (RValueKind(&value) == ValueKind_Unset) ThrowReferenceError("DoPopNull : Could not find variable");
        RValueFree(&value);
        return sp;
    }
    case Type_String:
        if (SharedText* text = VM_Pop<SharedText*>(run, sp)) SharedText_Release(text);
        return sp;
    case Type_Double:
    case Type_Int64: VM_Pop<uint64_t>(run, sp); return sp;
    case Type_Float:
    case Type_Int32:
    case Type_Bool: VM_Pop<uint32_t>(run, sp); return sp;
    default: return sp;
    }
}

uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    // The whole type byte is the type: a second type makes it no type at all.
    const uint32_t type = (word >> 16) & 0xFF;
    // Types above Type_String leave the stack untouched, without an error.
    if (type > Type_String) return sp;
    const uint32_t width = Bytecode_ItemSize(type);
    if (!(word & Dup_SwapBit)) return Duplicate(word, sp, run, width, type);
    if (type != Type_Int32 && type != Type_Variable) {
        ScriptError("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
        return sp;
    }
    return Swap(word, sp, run, width);
}

uint8_t* VM_DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    // The offset counts 4-byte words from the branch instruction itself, not from the one after
    // it: 3 goes 12 bytes forward and -2 goes 8 bytes back.
    if (Branching(word, sp, run)) VM_Jump(run, VM_InstructionPc(run) + 4 * Bytecode_BranchWords(word));
    return sp;
}

// Indexed by opcode, so the order is fixed by the bytecode and moving an entry changes what an
// instruction does. VM_DoBranch fills slots 22 to 24 and tells them apart by the opcode in the
// word.
const VMHandler VMOpcodeHandlers[32] = {
    VM_DoPush,       VM_DoPushLocal, VM_DoPushGlobal, VM_DoPushBuiltin, VM_DoPushShort, VM_DoPop,       VM_DoDup,
    VM_DoConv,       VM_DoBinary,    VM_DoBinary,     VM_DoBinary,      VM_DoBinary,    VM_DoBinary,    VM_DoBinary,
    VM_DoBinary,     VM_DoBinary,    VM_DoBinary,     VM_DoNeg,         VM_DoNot,       VM_DoBinary,    VM_DoBinary,
    VM_DoSet,        VM_DoBranch,    VM_DoBranch,     VM_DoBranch,      VM_DoCall,      VM_DoWithBegin, VM_DoWithNext,
    VM_DoReturn,     VM_DoExit,      VM_DoPopNull,    VM_DoPopNull,
};

// Pops one item of the given type as a value. Floats and doubles become reals, while int32 and
// int64 keep their kinds. For strings and variables the stack's reference passes to the result, so
// the caller has to release it.
RValue VM_ReadTypedValue(VMExec* run, uint8_t*& sp, uint32_t type)
{
    RValue value{};
    switch (type) {
    case Type_Double: value = RValue_Real(VM_Pop<double>(run, sp)); break;
    case Type_Float: value = RValue_Real(VM_Pop<float>(run, sp)); break;
    case Type_Int32: value.i32 = VM_Pop<int32_t>(run, sp); value.kind = ValueKind_Int32; break;
    case Type_Int64: value.i64 = VM_Pop<int64_t>(run, sp); value.kind = ValueKind_Int64; break;
    case Type_Bool: value.real = VM_Pop<int32_t>(run, sp) ? 1.0 : 0.0; value.kind = ValueKind_Bool; break;
    case Type_String: value.text = VM_Pop<SharedText*>(run, sp); value.kind = ValueKind_String; break;
    case Type_Variable: value = VM_Pop<RValue>(run, sp); break;
    default: VM_Error(run, "Execution Error: no value of type %u", type);
    }
    return value;
}
