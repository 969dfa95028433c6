// The fast loop: one jump per instruction through a table of labels, with the instruction number
// and the stack pointer in locals. The forms of vm_instructions.h run here while their items are
// plain numbers and need no room; everything else goes to the table's handler, with the position
// written back first, since handlers, errors and exceptions read it from the run. The type check
// has followed every instruction a run can reach, so the items a form takes are on the stack.
#include "script/vm/vm_items.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/runtime/message_pump.h"
#include "core/text/number_truncation.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "script/variables/variable_targets.h"
#include "script/vm/vm_call_frames.h"
#include "script/vm/vm_instructions.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// The running level's variable slots, read from its locals object (or its cells on the slot stack
// while it has none) each time the loop resumes after something that may change the level or its
// locals, a message pump included: the debugger's view makes the locals object, which moves the
// slots. Every local of the fast forms is then found without reading the locals object. The
// instructions name a local by its slot, its id less the buffer's first slot local; the locals of
// an object whose slots start elsewhere (given to the run from outside) are found as cells met.
struct LocalSlots {
    RValue* cells = nullptr;
    uint32_t count = 0;
};

[[gnu::always_inline]] inline LocalSlots SlotsOf(const VMExec* run)
{
    if (const KWObjectBase* locals = run->locals) {
        if (locals->variableBase != run->buffer->firstSlotLocal) [[unlikely]] return {};
        return {locals->variableSlots, locals->variableCount};
    }
    if (!run->slotCells) return {};
    return {run->slotCells, static_cast<uint32_t>(run->buffer->localSlotCount)};
}

// The cell of the local in `slot`: its variable slot, set or not, or a cell the run has met since
// its locals last changed; null otherwise.
[[gnu::always_inline]] inline RValue* SlotCell(const VMExec* run, const LocalSlots& slots, int32_t slot)
{
    if (static_cast<uint32_t>(slot) < slots.count) [[likely]] {
        // A slot is never null: the callers' null tests then vanish on this path.
        RValue* cell = &slots.cells[slot];
        if (!cell) __builtin_unreachable();
        return cell;
    }
    const int32_t id = slot + run->buffer->firstSlotLocal;
    const VMExec::LocalCell& cached = run->localCells[static_cast<uint32_t>(id) % VMExec::LocalCellCount];
    return cached.epoch == run->localsEpoch && cached.id == id ? cached.cell : nullptr;
}

// A value item's parts, read apart: a whole-width read of a value just written in parts would
// wait for the writes to reach the cache.
[[gnu::always_inline]] inline uint32_t KindAt(const uint8_t* at) { return VM_Load<uint32_t>(at + 12) & ValueKindMask; }

// A value item read by its parts.
[[gnu::always_inline]] inline RValue ValueAt(const uint8_t* at)
{
    return RValue{.i64 = VM_Load<int64_t>(at), .flags = VM_Load<uint32_t>(at + 8), .kind = VM_Load<uint32_t>(at + 12)};
}

// A value copied by its two halves, as a number argument was just pushed: a whole-width read
// would wait for the two writes to reach the cache.
[[gnu::always_inline]] inline void CopyByHalves(RValue* to, const RValue* from)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(from);
    uint8_t* target = reinterpret_cast<uint8_t*>(to);
    VM_Store(target, VM_Load<uint64_t>(source));
    VM_Store(target + 8, VM_Load<uint64_t>(source + 8));
}

// The number an operand item holds: a double, or a value of the number kind.
[[gnu::always_inline]] inline bool NumberAt(const uint8_t* at, uint32_t width, double& number)
{
    number = VM_Load<double>(at);
    return width == 8 || KindAt(at) == ValueKind_Number;
}

// The cell of a local or the slot of an argument that holds a plain number, with the number;
// null otherwise.
[[gnu::always_inline]] inline RValue* NumberSource(const VMExec* run, const LocalSlots& slots, uint8_t source, int32_t id, double& number)
{
    RValue* value;
    if (source == VMSource_Local) {
        value = SlotCell(run, slots, id);
        if (!value) return nullptr;
    } else {
        if (id >= run->argc) return nullptr;
        value = &run->args[id];
    }
    number = value->real;
    return RValueKind(value) == ValueKind_Number ? value : nullptr;
}

// A set of kinds tested with one test of the kind's bit, the way IsReferenceKind reads the kind
// word: Unset is 31 there.
[[gnu::always_inline]] constexpr uint32_t KindBit(uint32_t kindWord) { return 1u << (kindWord & 31); }
constexpr uint32_t ReferenceKinds = KindBit(ValueKind_String) | KindBit(ValueKind_Array) | KindBit(ValueKind_Object);
// What the general write of a local must release or route: references, pointers and accessors.
constexpr uint32_t HeldKinds = ReferenceKinds | KindBit(ValueKind_Ptr) | KindBit(ValueKind_Accessor);
[[gnu::always_inline]] inline bool KindIsNoneOf(uint32_t kindWord, uint32_t kinds) { return ((kinds >> (kindWord & 31)) & 1) == 0; }

// Whether a local's cell, or a value written into one, holds nothing the general write must
// release or route (an unset cell holds nothing).
[[gnu::always_inline]] inline bool HoldsNothing(uint32_t kindWord) { return KindIsNoneOf(kindWord, HeldKinds); }

// Whether a copy may take a local's or an element's value: set, and without references.
[[gnu::always_inline]] inline bool Copyable(uint32_t kindWord) { return KindIsNoneOf(kindWord, ReferenceKinds | KindBit(ValueKind_Unset)); }

// A local or an argument that is set and holds none of `kinds`; null otherwise. An unset
// argument, which a copy could take, is left to the general path with the rest.
[[gnu::always_inline]] inline const RValue* SourceOf(const VMExec* run, const LocalSlots& slots, uint8_t source, int32_t id, uint32_t kinds)
{
    const RValue* value = source == VMSource_Local ? SlotCell(run, slots, id) : id < run->argc ? &run->args[id] : nullptr;
    return value && KindIsNoneOf(value->kind, kinds | KindBit(ValueKind_Unset)) ? value : nullptr;
}

// A local's cell that takes a plain number without releasing anything.
[[gnu::always_inline]] inline RValue* PlainLocal(const VMExec* run, const LocalSlots& slots, int32_t id)
{
    RValue* cell = SlotCell(run, slots, id);
    return cell && HoldsNothing(cell->kind) ? cell : nullptr;
}

// The cell a run with two sources writes, and the number its first source holds; null where
// either is not plain. A run that writes back into its first source finds that local once.
[[gnu::always_inline]] inline RValue* WrittenLocal(const VMExec* run, const LocalSlots& slots, const VMInstruction* in, double& left)
{
    if (in->writesFirst) return NumberSource(run, slots, VMSource_Local, in->id, left);
    RValue* cell = PlainLocal(run, slots, in->id3);
    return cell && NumberSource(run, slots, in->source, in->id, left) ? cell : nullptr;
}

// Asks for the cache line some elements past `element` ahead of the loop that walks up the array
// reaching it: the fill and the sum of a large array otherwise wait for each line in turn. The
// address is only a hint, never read, so past the storage's end it is harmless.
[[gnu::always_inline]] inline void FetchAhead(const RValue* element, bool forWriting)
{
    constexpr uintptr_t Ahead = 32 * sizeof(RValue);
    const void* line = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(element) + Ahead);
    if (forWriting) __builtin_prefetch(line, 1);
    else __builtin_prefetch(line, 0);
}

// An element of a local array within its length, with the array; null otherwise.
[[gnu::always_inline]] inline const RValue* ElementOf(const VMExec* run, const LocalSlots& slots, int32_t arrayId, int32_t index, RefDynamicArrayOfRValue*& array)
{
    const RValue* cell = SlotCell(run, slots, arrayId);
    if (!cell || RValueKind(cell) != ValueKind_Array || !cell->array || index < 0 || index >= cell->array->length) return nullptr;
    array = cell->array;
    FetchAhead(&array->elements[index], false);
    return &array->elements[index];
}

// What the general read of an element leaves behind besides the value.
[[gnu::always_inline]] inline void NoteElementRead(RefDynamicArrayOfRValue* array)
{
    array->ClaimOwner();
    LastElementContainer = nullptr;
    VariableInstanceNotFound = false;
    ArrayIndexError.set = false;
}

// An element of a local array that the loop may read in place, with what the general read leaves
// behind besides the value; null where the general read must run.
[[gnu::always_inline]] inline const RValue* PlainElement(const VMExec* run, const LocalSlots& slots, int32_t arrayId, int32_t index)
{
    RefDynamicArrayOfRValue* array;
    const RValue* element = ElementOf(run, slots, arrayId, index, array);
    if (!element || !Copyable(element->kind)) return nullptr;
    NoteElementRead(array);
    return element;
}

// The numbers a run's two sources hold, and the second's cell; where both are one local, it is
// read once. Null where either is not a plain number.
[[gnu::always_inline]] inline RValue* SourceNumbers(const VMExec* run, const LocalSlots& slots, const VMInstruction* in, double& left, double& right)
{
    RValue* first = NumberSource(run, slots, in->source, in->id, left);
    if (!first) return nullptr;
    if (!in->secondIsFirst) return NumberSource(run, slots, in->source2, in->id2, right);
    right = left;
    return first;
}

// Writes the value item at `value` into an element of a local array in place; false, with nothing
// changed, where the general write would copy the array first, move its storage or release an
// element that holds something.
[[gnu::always_inline]] inline bool WriteElement(const VMExec* run, const LocalSlots& slots, int32_t arrayId, int32_t index, const RValue& value)
{
    RValue* cell = SlotCell(run, slots, arrayId);
    const uint32_t kind = RValueKind(&value);
    if (!cell || RValueKind(cell) != ValueKind_Array || !cell->array || IsReferenceKind(kind) || kind == ValueKind_Ptr) return false;
    RefDynamicArrayOfRValue* array = cell->array;
    const bool inPlace = !ArrayCopyOnWrite || array->OwnedBy(CurrentArrayOwner) || array->referenceCount == 1;
    if (!inPlace || (array->arrayFlags & ArrayFlag_Immutable) || index < 0 || index >= array->capacity) return false;
    if (index < array->length && IsReferenceKind(array->elements[index].kind)) return false;
    if (index >= array->length) {
        // A gap before the element reads as 0, as the general write leaves it; the element itself
        // is written below.
        if (index > array->length) std::memset(static_cast<void*>(array->elements + array->length), 0, static_cast<size_t>(index - array->length) * sizeof(RValue));
        array->length = index + 1;
    }
    array->ClaimOwner();
    FetchAhead(&array->elements[index], true);
    array->elements[index] = value;
    return true;
}

[[gnu::always_inline]] inline double DoubleArithmetic(uint8_t opcode, double left, double right)
{
    switch (opcode) {
    case Op_Add: return left + right;
    case Op_Sub: return left - right;
    case Op_Mul: return left * right;
    default: return left / right;
    }
}

// The order of two numbers under the epsilon, as the bit of a set of orders it stands for (see
// VMInstruction::holds): 0 below, 1 equal, 2 above; -1 for a NaN difference, which the handler
// answers.
[[gnu::always_inline]] inline int OrderOf(double left, double right)
{
    const double difference = left - right;
    if (difference < -MathEpsilon) return 0;
    if (difference > MathEpsilon) return 2;
    if (difference == difference) return 1;
    return -1;
}

// Whether an order is one of a set.
[[gnu::always_inline]] inline bool OneOf(int order, uint8_t orders) { return (orders >> order) & 1; }

// Whether neither of the next two branches lets the window's messages through (see
// VM_BranchPumps); both are counted when so, and neither when not.
[[gnu::always_inline]] inline bool TwoBranchesPass()
{
    const uint32_t count = VMBranchCount;
    if ((count & 0xFFE) == 0xFFE) return false;
    VMBranchCount = count + 2;
    return true;
}

// The callee's first instruction, `entry`, as the call remembers it while that holds: the
// callee's first step then waits for one read of the call rather than for the reads that find
// the callee, which only check the memory beside it.
[[gnu::always_inline]] inline const VMInstruction* RememberedEntry(const VMInstruction* call, const VMInstruction* entry)
{
    const VMInstruction* const remembered = call->calleeEntry;
    // The memory is compared through a copy the compiler cannot see into: knowing the two equal,
    // it would otherwise go on from `entry` and wait for it after all.
    const VMInstruction* compared = remembered;
    asm("" : "+r"(compared));
    if (compared == entry) [[likely]] return remembered;
    call->calleeEntry = entry;
    return entry;
}

[[gnu::always_inline]] inline void PushNumber(uint8_t*& sp, double number)
{
    sp -= sizeof(RValue);
    VM_Store(sp, RValue_Real(number));
}

}  // namespace

// GCC would give handlers with like endings one shared ending, which each of them then reaches
// with a jump and register moves: the calls' compare-and-branch paid three instructions a test.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-crossjumping")]]
#endif
uint8_t* VM_RunInstructions(VMExec* run, uint8_t* sp)
{
    // In the order of VMForm.
    static constexpr void* Labels[] = {
        &&Handler,    &&End,         &&PushWord,   &&PushWide,   &&PushImmediate,
        &&PushLocal,  &&PushArgument, &&PopLocal,  &&Arith,      &&Compare,
        &&Branch,     &&BranchTrue,  &&BranchFalse, &&IntToValue, &&PopValue,
        &&ReturnValue, &&ValueToInt, &&CallScript, &&PushLocalElement, &&PopLocalElement,
        &&SourceConstArithmetic, &&SourceConstAdd, &&SourceConstCompareBranch, &&SourcesCompareBranch,
        &&LocalConstArithmeticToLocal, &&ArithmeticToLocal, &&SourcesConstArithmeticToLocal, &&AddScaledToLocal,
        &&PushElementAtSource, &&PopElementAtSource, &&ElementArithmeticToLocal, &&ArithmeticToElement, &&LoopStep,
        &&ReturnSource, &&ArithmeticReturn, &&SourceToLocal, &&SourceToLocalCompareBranch,
    };
    static_assert(std::size(Labels) == VMForm_Count);
    const VMInstruction* code = run->instructions;
    const uint8_t* floor = run->stackBase + VMPushMargin;
    const VMInstruction* in = code + run->dispatchIndex;
    LocalSlots slots = SlotsOf(run);
    bool taken;
    int order;  // of two numbers compared
    double left, right;
    RValue* stepped;  // the local a loop's step steps
    // Where a loop's step goes when its test goes on. The run that handed the step its local and
    // that the step leads back to keeps its own position here: the next iteration's position is
    // then not read from the instructions just run, which would make every iteration wait for
    // two reads of the one before.
    const VMInstruction* back;
    RValue returned;

#define VM_DISPATCH() goto* Labels[in->form]
#define VM_INDEX() static_cast<int32_t>(in - code)
// Back from whatever may have changed the level, its code, its locals or the stack block.
#define VM_RESUME()                               \
    do {                                          \
        code = run->instructions;                 \
        floor = run->stackBase + VMPushMargin;    \
        in = code + run->dispatchIndex;           \
        slots = SlotsOf(run);                     \
        VM_DISPATCH();                            \
    } while (0)
#define VM_NEED_ROOM() \
    if (sp < floor) goto Handler
#define VM_BRANCH(condition, after)                                 \
    do {                                                            \
        if (VM_BranchPumps()) {                                     \
            run->dispatchIndex = static_cast<int32_t>((after) - code); \
            VM_ShowArguments(run);                                  \
            PumpMessages();                                         \
            slots = SlotsOf(run);                                   \
        }                                                           \
        in = (condition) ? code + in->target : (after);             \
        VM_DISPATCH();                                              \
    } while (0)
// The end of a fused run of `length` instructions: the instruction after it, or the branch it
// ends with. The next position is counted on from the run's own rather than read from it: the
// loop's next step then waits for no read of the step before.
#define VM_NEXT_RUN(length)                             \
    do {                                                \
        if (in->jumps) VM_BRANCH(true, code + in->next); \
        in += (length);                                 \
        VM_DISPATCH();                                  \
    } while (0)
// The end of a fused run that read the local `cell` as its second source: the loop's step after
// it takes the cell from here.
#define VM_NEXT_RUN_HANDING_ON(cell, length)                             \
    do {                                                                 \
        if (in->stepsNext) [[likely]] {                                  \
            stepped = (cell);                                            \
            back = in->loopsBack ? in : code + code[in->next].testNext;  \
            in = code + in->next;                                        \
            goto Step;                                                   \
        }                                                                \
        VM_NEXT_RUN(length);                                             \
    } while (0)

// A return with `value`: a level without locals whose arguments hold nothing is left here, the
// caller's slots staying none, as the level's were; any other goes on at Return. Each return form
// leaves with a jump of its own into its caller, which is then predicted form by form. Nothing
// on this way reports the position.
#define VM_RETURN(value)                                                                                         \
    do {                                                                                                         \
        returned = (value);                                                                                      \
        uint8_t* const frame = run->frame;                                                                       \
        if (VM_Load<uint32_t>(frame + offsetof(VMCallFrame, tag)) != (VMFrameTag | VMFrameNoLocalsFlag)) goto Return; \
        uint8_t* const argumentsEnd = VM_ArgumentsEnd(run);                                                     \
        if (!VM_ArgumentsHoldNothing(reinterpret_cast<uint8_t*>(run->args), argumentsEnd)) goto Return;          \
        const int32_t back = VM_Load<int32_t>(frame + offsetof(VMCallFrame, callerIndex));                       \
        sp = VM_Push(VM_LeaveLevelWithoutLocals(run, frame, argumentsEnd), returned);                            \
        code = run->instructions;                                                                                \
        in = code + back;                                                                                        \
        VM_DISPATCH();                                                                                           \
    } while (0)

    VM_DISPATCH();

Handler: {
    const int32_t n = VM_INDEX();
    run->dispatchIndex = n + 1;
    VM_ShowArguments(run);
    sp = VM_Reserve(run, sp, 0);
    sp = run->buffer->handlers[n](in->word, sp, run->buffer->bytes + run->buffer->instructionOffsets[n] + 4, run);
    VM_RESUME();
}

Single:
    goto* Labels[in->single];

End:
    run->dispatchIndex = VM_INDEX();
    VM_ShowArguments(run);
    if (run->callDepth == 0) return sp;
    sp = VM_EndOfCode(run, sp);
    VM_RESUME();

PushWord:
    VM_NEED_ROOM();
    sp = VM_Push(sp, in->operand);
    ++in;
    VM_DISPATCH();

PushWide:
    VM_NEED_ROOM();
    sp = VM_Push(sp, in->constant);
    ++in;
    VM_DISPATCH();

PushImmediate:
    VM_NEED_ROOM();
    sp = VM_Push(sp, static_cast<int32_t>(Bytecode_Immediate(in->word)));
    ++in;
    VM_DISPATCH();

PushLocal: {
    VM_NEED_ROOM();
    const RValue* cell = SlotCell(run, slots, in->id);
    if (!cell || !Copyable(cell->kind)) goto Handler;
    sp = VM_Push(sp, *cell);
    ++in;
    VM_DISPATCH();
}

PushArgument: {
    VM_NEED_ROOM();
    if (in->id >= run->argc) goto Handler;
    const RValue* value = &run->args[in->id];
    if (IsReferenceKind(value->kind)) goto Handler;
    sp = VM_Push(sp, *value);
    ++in;
    VM_DISPATCH();
}

PopLocal: {
    RValue* cell = PlainLocal(run, slots, in->id);
    if (!cell || !HoldsNothing(KindAt(sp))) goto Handler;
    *cell = ValueAt(sp);
    sp += sizeof(RValue);
    ++in;
    VM_DISPATCH();
}

Arith: {
    if (!NumberAt(sp, in->rightWidth, right) || !NumberAt(sp + in->rightWidth, in->leftWidth, left)) goto Handler;
    const double result = DoubleArithmetic(in->opcode, left, right);
    sp += in->rightWidth + in->leftWidth;
    if (in->rightWidth == 16 || in->leftWidth == 16) PushNumber(sp, result);
    else sp = VM_Push(sp, result);
    ++in;
    VM_DISPATCH();
}

Compare:
    if (!NumberAt(sp, in->rightWidth, right) || !NumberAt(sp + in->rightWidth, in->leftWidth, left)) goto Handler;
    order = OrderOf(left, right);
    if (order < 0) goto Handler;
    sp += in->rightWidth + in->leftWidth;
    sp = VM_Push(sp, static_cast<int32_t>(OneOf(order, in->holds)));
    ++in;
    VM_DISPATCH();

Branch:
    VM_BRANCH(true, in + 1);

BranchTrue:
    taken = VM_Load<int32_t>(sp) != 0;
    sp += 4;
    VM_BRANCH(taken, in + 1);

BranchFalse:
    taken = VM_Load<int32_t>(sp) == 0;
    sp += 4;
    VM_BRANCH(taken, in + 1);

IntToValue: {
    const int32_t number = VM_Load<int32_t>(sp);
    sp += 4;
    PushNumber(sp, number);
    ++in;
    VM_DISPATCH();
}

PopValue: {
    const uint32_t kind = KindAt(sp);
    if (IsReferenceKind(kind) || kind == ValueKind_Unset || kind == ValueKind_Ptr) goto Handler;
    sp += sizeof(RValue);
    ++in;
    VM_DISPATCH();
}

ReturnValue:
    VM_RETURN(ValueAt(sp));

// The value in `returned` goes to the caller, in place of a level's arguments, when VM_RETURN
// did not leave the level; the position names the `ret` for whatever the level's end reports.
// The run's own level, whose record alone carries the top flag, ends in the handler, which runs
// the first instruction of a fused return as well as a return alone.
Return: {
    // The caller goes on at the position its frame keeps, read before the level is left rather
    // than back from the run record just written; leaving moves no stack block, so `floor` holds.
    uint8_t* const frame = run->frame;
    const int32_t back = VM_Load<int32_t>(frame + offsetof(VMCallFrame, callerIndex));
    const uint32_t tag = VM_Load<uint32_t>(frame + offsetof(VMCallFrame, tag));
    // A level that kept its locals in slot cells alone is left as one without locals, its cells
    // given back; its caller had no locals object either, so the caller's slots are its cells.
    if (tag == (VMFrameTag | VMFrameSlotCellsFlag)) [[likely]] {
        uint8_t* const argumentsEnd = VM_ArgumentsEnd(run);
        if (VM_ArgumentsHoldNothing(reinterpret_cast<uint8_t*>(run->args), argumentsEnd)) {
            // Read from the frame before leaving, not back from the run after its writes.
            RValue* const callerCells = VM_Load<RValue*>(frame + offsetof(VMCallFrame, slotCells));
            sp = VM_Push(VM_LeaveLevelWithSlotCells(run, frame, argumentsEnd), returned);
            code = run->instructions;
            in = code + back;
            slots = callerCells ? LocalSlots{callerCells, static_cast<uint32_t>(run->buffer->localSlotCount)} : LocalSlots{};
            VM_DISPATCH();
        }
    }
    if (tag & VMFrameTopFlag) goto Handler;
    run->dispatchIndex = in->next;
    VM_ShowArguments(run);
    sp = VM_Push(VM_LeaveLevel(run, false), returned);
    code = run->instructions;
    in = code + back;
    slots = SlotsOf(run);
    VM_DISPATCH();
}

ReturnSource: {
    const RValue* value = SourceOf(run, slots, in->source, in->id, ReferenceKinds);
    if (!value) goto Single;
    VM_RETURN(*value);
}

ArithmeticReturn:
    if (!NumberAt(sp, 16, right) || !NumberAt(sp + 16, 16, left)) goto Single;
    VM_RETURN(RValue_Real(DoubleArithmetic(in->opcode, left, right)));

SourceToLocal: {
    // A value that holds nothing has no references either: one test of its kind answers both
    // and whether it is set.
    RValue* cell = PlainLocal(run, slots, in->id2);
    if (!cell) goto Single;
    const RValue* value = SourceOf(run, slots, in->source, in->id, HeldKinds);
    if (!value) goto Single;
    CopyByHalves(cell, value);
    VM_NEXT_RUN(2);
}

// The test takes the number as it is copied: the local is not found again.
SourceToLocalCompareBranch: {
    RValue* cell = PlainLocal(run, slots, in->id2);
    double number;
    const RValue* value = cell ? NumberSource(run, slots, in->source, in->id, number) : nullptr;
    if (!value) goto Single;
    order = OrderOf(number, in->constant);
    if (order < 0) goto Single;
    CopyByHalves(cell, value);
    VM_BRANCH(OneOf(order, in->branchOrders), code + in->next);
}

ValueToInt:
    if (KindAt(sp) != ValueKind_Number) goto Handler;
    left = VM_Load<double>(sp);
    sp += sizeof(RValue) - 4;
    VM_Store(sp, TruncateToInt32(left));
    ++in;
    VM_DISPATCH();

// A ready callee given all its arguments, with room for its frame, is entered here and runs on
// from its entry; any other call takes the general path. The type check saw the arguments pushed.
CallScript: {
    const int32_t argc = static_cast<int32_t>(in->word & 0xFFFF);
    CScript* script = Script_Get(static_cast<int32_t>(in->operand) - FunctionId_ScriptBase);
    CCode* callee = script ? script->code : nullptr;
    if (callee && argc >= callee->argumentCount && sp >= floor + sizeof(VMCallFrame)) {
        if (VM_EntersWithoutLocals(run, callee)) {
            // The callee's slots are none, as the caller's were.
            sp -= sizeof(VMCallFrame);
            VM_EnterLevelWithoutLocals(run, callee, in->next, argc, sp);
            code = run->instructions;
            in = RememberedEntry(in, code + callee->readyEntry);
            VM_DISPATCH();
        }
        if (VM_IsReady(callee)) {
            // A level that took slot cells has no locals object yet: its slots are known here, their
            // count read before the frame's writes, which the compiler cannot tell from the buffer's.
            const uint32_t slotCount = static_cast<uint32_t>(callee->code->localSlotCount);
            sp -= sizeof(VMCallFrame);
            RValue* cells = VM_EnterLevel(run, callee, in->next, argc, sp, nullptr);
            code = run->instructions;
            in = code + callee->readyEntry;
            slots = cells ? LocalSlots{cells, slotCount} : SlotsOf(run);
            VM_DISPATCH();
        }
    }
    run->dispatchIndex = in->next;
    VM_ShowArguments(run);
    sp = VM_CallScript(script, argc, VM_Reserve(run, sp, 0), run, nullptr);
    VM_RESUME();
}

PushLocalElement: {
    VM_NEED_ROOM();
    const RValue* element = PlainElement(run, slots, in->id, VM_Load<int32_t>(sp));
    if (!element) goto Handler;
    sp = VM_Push(sp + 4, *element);
    ++in;
    VM_DISPATCH();
}

PopLocalElement:
    if (!WriteElement(run, slots, in->id, VM_Load<int32_t>(sp), ValueAt(sp + 4))) goto Handler;
    sp += 4 + sizeof(RValue);
    ++in;
    VM_DISPATCH();

SourceConstArithmetic:
    VM_NEED_ROOM();
    if (!NumberSource(run, slots, in->source, in->id, left)) goto Single;
    PushNumber(sp, DoubleArithmetic(in->opcode, left, in->constant));
    VM_NEXT_RUN(3);

// A difference comes as the sum with the constant's negative: no operator is chosen here.
SourceConstAdd:
    VM_NEED_ROOM();
    if (!NumberSource(run, slots, in->source, in->id, left)) goto Single;
    PushNumber(sp, left + in->constant);
    VM_NEXT_RUN(3);

SourceConstCompareBranch: {
    if (!NumberSource(run, slots, in->source, in->id, left)) goto Single;
    order = OrderOf(left, in->constant);
    if (order < 0) goto Single;
    VM_BRANCH(OneOf(order, in->branchOrders), in + 4);
}

SourcesCompareBranch: {
    if (!NumberSource(run, slots, in->source, in->id, left) || !NumberSource(run, slots, in->source2, in->id2, right)) goto Single;
    order = OrderOf(left, right);
    if (order < 0) goto Single;
    VM_BRANCH(OneOf(order, in->branchOrders), in + 4);
}

LocalConstArithmeticToLocal: {
    RValue* cell = PlainLocal(run, slots, in->id2);
    if (!cell || !NumberSource(run, slots, VMSource_Local, in->id, left)) goto Single;
    *cell = RValue_Real(DoubleArithmetic(in->opcode, left, in->constant));
    VM_NEXT_RUN(4);
}

ArithmeticToLocal: {
    RValue* cell = PlainLocal(run, slots, in->id2);
    if (!cell || !NumberAt(sp, 16, right) || !NumberAt(sp + 16, 16, left)) goto Single;
    *cell = RValue_Real(DoubleArithmetic(in->opcode, left, right));
    sp += 2 * sizeof(RValue);
    VM_NEXT_RUN(2);
}

SourcesConstArithmeticToLocal: {
    RValue* cell = WrittenLocal(run, slots, in, left);
    RValue* second = cell ? NumberSource(run, slots, in->source2, in->id2, right) : nullptr;
    if (!second) goto Single;
    *cell = RValue_Real(DoubleArithmetic(in->opcode2, left, DoubleArithmetic(in->opcode, right, in->constant)));
    VM_NEXT_RUN_HANDING_ON(second, 6);
}

// An accumulator: the operators are known, so neither is chosen at run time.
AddScaledToLocal: {
    RValue* cell = NumberSource(run, slots, VMSource_Local, in->id, left);
    RValue* second = cell ? NumberSource(run, slots, in->source2, in->id2, right) : nullptr;
    if (!second) goto Single;
    *cell = RValue_Real(left + right * in->constant);
    VM_NEXT_RUN_HANDING_ON(second, 6);
}

PushElementAtSource: {
    VM_NEED_ROOM();
    if (!NumberSource(run, slots, in->source, in->id, left)) goto Single;
    const RValue* element = PlainElement(run, slots, in->array, TruncateToInt32(left));
    if (!element) goto Single;
    sp = VM_Push(sp, *element);
    VM_NEXT_RUN(3);
}

PopElementAtSource:
    if (!NumberSource(run, slots, in->source, in->id, left) || !WriteElement(run, slots, in->array, TruncateToInt32(left), ValueAt(sp))) goto Single;
    sp += sizeof(RValue);
    VM_NEXT_RUN(3);

// The step writes a number into the local it reads; the test reads it back from there, so it
// takes the number as written, and both branches are counted at once. A pump due at either
// branch, a NaN and a second source that is not a plain number leave the test to its own form,
// after the branch back. A run before the step that read the local hands on its cell, which holds
// a plain number: the run checked it, or wrote one into it.
LoopStep:
    stepped = SlotCell(run, slots, in->id);
    if (!stepped || RValueKind(stepped) != ValueKind_Number) goto Single;
    back = code + in->testNext;
Step: {
    left = stepped->real + in->constant;
    *stepped = RValue_Real(left);
    const VMInstruction* test = code + in->target;
    if (test->form == VMForm_SourceConstCompareBranch) right = test->constant;
    else if (!NumberSource(run, slots, test->source2, test->id2, right)) VM_BRANCH(true, test);
    order = OrderOf(left, right);
    if (order < 0 || !TwoBranchesPass()) VM_BRANCH(true, test);
    in = OneOf(order, test->branchOrders) ? code + in->testTarget : back;
    VM_DISPATCH();
}

ElementArithmeticToLocal: {
    RValue* cell = WrittenLocal(run, slots, in, left);
    RValue* second = cell ? NumberSource(run, slots, in->source2, in->id2, right) : nullptr;
    if (!second) goto Single;
    RefDynamicArrayOfRValue* array;
    const RValue* element = ElementOf(run, slots, in->array, TruncateToInt32(right), array);
    if (!element || RValueKind(element) != ValueKind_Number) goto Single;
    NoteElementRead(array);
    *cell = RValue_Real(DoubleArithmetic(in->opcode, left, element->real));
    VM_NEXT_RUN_HANDING_ON(second, 6);
}

ArithmeticToElement: {
    RValue* second = SourceNumbers(run, slots, in, left, right);
    if (!second || !WriteElement(run, slots, in->array, TruncateToInt32(right), RValue_Real(DoubleArithmetic(in->opcode, left, in->constant)))) goto Single;
    VM_NEXT_RUN_HANDING_ON(second, 6);
}

#undef VM_RETURN
#undef VM_NEXT_RUN_HANDING_ON
#undef VM_NEXT_RUN
#undef VM_BRANCH
#undef VM_NEED_ROOM
#undef VM_RESUME
#undef VM_INDEX
#undef VM_DISPATCH
}
