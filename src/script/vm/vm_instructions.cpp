/*
 * Turns a block's bytecode into the array of records that the fast loop steps through. One pass
 * decodes the instructions singly, and the local ids are then shifted to count from the lowest,
 * because the later passes copy them. Fuse then rewrites the first record of a recognised run,
 * FoldBranch lets such a run absorb an unconditional branch behind it and may make it a loop step,
 * and HandOnToStep links a loop body to that step. The passes share one array: they change `form`
 * but leave `single` alone, and positions stay instruction numbers, so branch targets hold
 * throughout.
 */
#include "script/vm/vm_instructions.h"

#include "core/collections/little_endian.h"
#include "script/code/bytecode_words.h"

#include <algorithm>
#include <climits>

namespace {

// An element read with its index on the stack and the scope in the word.
bool IsPlainElementRead(uint32_t reference)
{
    // Comparing all the bits outside the id means that a reference with any further flag set fails
    // the test and does not get the element form.
    return (reference & ~VarRef_IdMask) == VarRef_ImmediateScope;
}

// Modes 1-6: <, <=, ==, !=, >=, >.
uint8_t HoldsByOrder(uint32_t mode)
{
    // Indexed by mode, with bits 0, 1 and 2 for less, equal and greater: mode 2 (<=) gives 0b011,
    // mode 4 (!=) gives 0b101. Slot 0 is a filler, and the caller must have checked that the mode
    // is 1 to 6.
    static constexpr uint8_t answers[] = {0, 0b001, 0b011, 0b010, 0b101, 0b110, 0b100};
    return answers[mode];
}

bool IsNumberType(uint32_t type) { return type == Type_Double || type == Type_Variable; }

// `operand` points just past the instruction word, and `offset` is the instruction's own byte
// offset, from which a branch counts its jump. The form follows the handler chosen for the
// instruction as well as its opcode and types.
VMInstruction Single(uint32_t word, const uint8_t* operand, VMHandler handler, int32_t offset, const std::vector<int32_t>& indexOfOffset)
{
    VMInstruction in;
    in.word = word;
    const uint32_t opcode = Bytecode_Opcode(word), first = Bytecode_FirstType(word), second = Bytecode_SecondType(word);
    // Only the bytes the word's type gives it are the operand's; the table build checked them.
    const uint32_t operandSize = Bytecode_OperandSize(word);
    const bool hasOperand = operandSize > 0;
    // An 8-byte operand passes this test too, so `operand` and `id` then hold bits of a constant.
    // Read `id` as a local or argument slot only where the form says so, as NamesLocal and
    // IsSource do.
    if (operandSize >= 4) in.operand = LittleEndian_Read<uint32_t>(operand);
    // An int64 constant lands here as well, its bits stored in a double. IsDoubleConstant
    // therefore checks the type before a constant may enter fused arithmetic.
    if (operandSize == 8) in.constant = LittleEndian_Read<double>(operand);
    in.id = static_cast<int32_t>(in.operand & VarRef_IdMask);
    in.opcode = static_cast<uint8_t>(opcode);
    in.mode = static_cast<uint8_t>(Bytecode_Mode(word));
    in.rightWidth = static_cast<uint8_t>(Bytecode_ItemSize(first));
    in.leftWidth = static_cast<uint8_t>(Bytecode_ItemSize(second));
    const bool numbers = IsNumberType(first) && IsNumberType(second);
    // The order of this chain matters. Specialised handlers are matched first, because the later
    // comparison with VMOpcodeHandlers sends any other substituted handler, and any break, to
    // VMForm_Handler. The tests below that point can then judge by opcode and types alone. For a
    // popped local, VarRef_NoIndex tells a plain local from an array element.
    if (handler == VM_PushLocalFast) in.form = VMForm_PushLocal;
    else if (handler == VM_PushArgumentFast) in.form = VMForm_PushArgument;
    else if (handler == VM_PopLocalFast && (in.operand & VarRef_NoIndex) && (in.operand & VarRef_ImmediateScope)) in.form = VMForm_PopLocal;
    else if (handler == VM_PopLocalFast && (in.operand & VarRef_ImmediateScope) && !(in.operand & VarRef_NoIndex)) in.form = VMForm_PopLocalElement;
    else if (handler == VM_ConvIntToVariable) in.form = VMForm_IntToValue;
    else if (handler == VM_CallScriptFast) in.form = VMForm_CallScript;
    else if (handler != VMOpcodeHandlers[opcode] || Bytecode_IsBreak(word)) in.form = VMForm_Handler;
    else if (opcode == Op_Push && hasOperand && (first == Type_Int32 || first == Type_Float || first == Type_Bool)) in.form = VMForm_PushWord;
    else if (opcode == Op_Push && hasOperand && (first == Type_Double || first == Type_Int64)) in.form = VMForm_PushWide;
    else if (opcode == Op_PushShort || (opcode == Op_Push && first == Type_Immediate)) in.form = VMForm_PushImmediate;
    else if (opcode >= Op_Mul && opcode <= Op_Sub && opcode != Op_Rem && opcode != Op_Mod && in.mode == 0 && numbers) in.form = VMForm_Arithmetic;
    else if (opcode == Op_Set && in.mode >= 1 && in.mode <= 6 && numbers) {
        in.form = VMForm_Compare;
        in.holds = HoldsByOrder(in.mode);
    }
    else if (opcode == Op_PopNull && first == Type_Variable) in.form = VMForm_PopValue;
    else if (opcode == Op_Return && first == Type_Variable) in.form = VMForm_ReturnValue;
    else if (opcode == Op_Push && first == Type_Variable && hasOperand && Bytecode_Immediate(word) == Scope_Local && IsPlainElementRead(in.operand)) in.form = VMForm_PushLocalElement;
    else if (opcode == Op_Conv && in.mode == 0 && first == Type_Variable && second == Type_Int32) in.form = VMForm_ValueToInt;
    else if (opcode == Op_Branch || opcode == Op_BranchTrue || opcode == Op_BranchFalse) {
        in.form = opcode == Op_Branch ? VMForm_Branch : opcode == Op_BranchTrue ? VMForm_BranchTrue : VMForm_BranchFalse;
        // The jump is in words from the branch itself, while `offset` is in bytes: a branch at
        // offset 40 with -3 words gives (40 - 12) / 4 = 7, and indexOfOffset[7] is the target's
        // instruction number.
        in.target = indexOfOffset[static_cast<size_t>((offset + 4 * Bytecode_BranchWords(word)) / 4)];
    }
    // Kept for good: fusing replaces `form`, and both the later passes and the loop's fallback
    // need to know what the instruction is by itself.
    in.single = in.form;
    return in;
}

bool IsSource(const VMInstruction& in) { return in.single == VMForm_PushLocal || in.single == VMForm_PushArgument; }
bool IsDoubleConstant(const VMInstruction& in) { return in.single == VMForm_PushWide && Bytecode_FirstType(in.word) == Type_Double; }
// The first type is the right operand, the one on top of the stack, so this is a 16-byte value on
// the left with an 8-byte double on the right, as after `push x; push.d K`.
bool OverValueAndDouble(const VMInstruction& in) { return in.rightWidth == 8 && in.leftWidth == 16; }
bool IsConditional(const VMInstruction& in) { return in.single == VMForm_BranchTrue || in.single == VMForm_BranchFalse; }

// `fused` and `source` may be the same record. That works because the kind is read from `single`,
// which is not written here, and the id is assigned to itself.
void TakeSource(VMInstruction& fused, const VMInstruction& source)
{
    fused.source = source.single == VMForm_PushLocal ? VMSource_Local : VMSource_Argument;
    fused.id = source.id;
}

void TakeSecondSource(VMInstruction& fused, const VMInstruction& source)
{
    fused.source2 = source.single == VMForm_PushLocal ? VMSource_Local : VMSource_Argument;
    fused.id2 = source.id;
}

// Replaces the opcode, mode and widths of the run's first instruction with those of the operator.
// `word`, `operand` and `single` still describe the first instruction.
void TakeOperator(VMInstruction& fused, const VMInstruction& op)
{
    fused.opcode = op.opcode;
    fused.mode = op.mode;
    fused.holds = op.holds;
    fused.rightWidth = op.rightWidth;
    fused.leftWidth = op.leftWidth;
}

// After the operator: the orders at which the test branches are those at which its comparison
// holds, or those at which it does not.
void TakeBranch(VMInstruction& fused, const VMInstruction& branch)
{
    // Reads `holds`, so TakeOperator must have run before. For `<`, holds is 0b001: a branch on
    // true keeps 0b001, while a branch on false takes ~0b001 & 0b111 = 0b110, that is equal or
    // greater.
    fused.branchOrders = branch.single == VMForm_BranchTrue ? fused.holds : ~fused.holds & 0b111;
    fused.target = branch.target;
}

// The longest run starting at `n` that a fused form covers; the first instruction keeps its own
// form when none does.
void Fuse(std::vector<VMInstruction>& all, size_t n)
{
    // A reference into the vector, which must not be resized while it is in use. The tests below
    // return at the first match, so a run that begins like a shorter one has to be tested before
    // it.
    VMInstruction& first = all[n];
    auto at = [&](size_t k) -> const VMInstruction& { return all[n + k]; };
    // Counts the real instructions from `n` on, `n` included. With 7 instructions plus the end
    // slot and n = 1, left is 8 - 1 - 1 = 6, so at(5) is the last one that may be read.
    const size_t left = all.size() - 1 - n;  // the end slot fuses with nothing
    auto done = [&](VMForm form, size_t length) {
        first.form = form;
        first.next = static_cast<int32_t>(n + length);
    };
    // Computes source op2 (source2 op K) into a local: `push a; push b; push.d 2; mul; add; pop a`
    // is a = a + b * 2.
    if (left >= 6 && IsSource(first) && IsSource(at(1)) && IsDoubleConstant(at(2)) && at(3).single == VMForm_Arithmetic && OverValueAndDouble(at(3)) &&
        at(4).single == VMForm_Arithmetic && at(4).rightWidth == 16 && at(4).leftWidth == 16 && at(5).single == VMForm_PopLocal) {
        const VMInstruction second = at(1);
        TakeSource(first, first);
        first.source2 = second.single == VMForm_PushLocal ? VMSource_Local : VMSource_Argument;
        first.id2 = second.id;
        first.constant = at(2).constant;
        TakeOperator(first, at(3));
        first.opcode2 = at(4).opcode;
        first.id3 = at(5).id;
        // The kind must be compared along with the id, since an argument and a local can have the
        // same number.
        first.writesFirst = first.source == VMSource_Local && first.id == first.id3;
        const bool addsScaled = first.writesFirst && first.opcode == Op_Mul && first.opcode2 == Op_Add;
        return done(addsScaled ? VMForm_AddScaledToLocal : VMForm_SourcesConstArithmeticToLocal, 6);
    }
    // Computes source op array[source2] into a local. The second source is pushed last before the
    // conversion, so it is the index.
    if (left >= 6 && IsSource(first) && IsSource(at(1)) && at(2).single == VMForm_ValueToInt && at(3).single == VMForm_PushLocalElement &&
        at(4).single == VMForm_Arithmetic && at(4).rightWidth == 16 && at(4).leftWidth == 16 && at(5).single == VMForm_PopLocal) {
        TakeSecondSource(first, at(1));
        TakeSource(first, first);
        first.array = at(3).id;
        TakeOperator(first, at(4));
        first.id3 = at(5).id;
        first.writesFirst = first.source == VMSource_Local && first.id == first.id3;
        return done(VMForm_ElementArithmeticToLocal, 6);
    }
    // Stores source op K into array[source2]. The first three instructions also match the
    // source-and-constant form further down, which would win if it were tested earlier.
    if (left >= 6 && IsSource(first) && IsDoubleConstant(at(1)) && at(2).single == VMForm_Arithmetic && OverValueAndDouble(at(2)) && IsSource(at(3)) &&
        at(4).single == VMForm_ValueToInt && at(5).single == VMForm_PopLocalElement) {
        TakeSecondSource(first, at(3));
        TakeSource(first, first);
        first.constant = at(1).constant;
        TakeOperator(first, at(2));
        first.array = at(5).id;
        // True for a[i] = i * 2, where the value and the index come from the same slot.
        first.secondIsFirst = first.source == first.source2 && first.id == first.id2;
        return done(VMForm_ArithmeticToElement, 6);
    }
    // When popping, the value to store was pushed before the run and lies beneath the index, so
    // the run covers the index and the store but not the value.
    if (left >= 3 && IsSource(first) && at(1).single == VMForm_ValueToInt && (at(2).single == VMForm_PushLocalElement || at(2).single == VMForm_PopLocalElement)) {
        TakeSource(first, first);
        first.array = at(2).id;
        return done(at(2).single == VMForm_PushLocalElement ? VMForm_PushElementAtSource : VMForm_PopElementAtSource, 3);
    }
    if (left >= 2 && IsSource(first) && at(1).single == VMForm_ReturnValue) {
        TakeSource(first, first);
        return done(VMForm_ReturnSource, 2);
    }
    if (left >= 2 && first.single == VMForm_Arithmetic && first.rightWidth == 16 && first.leftWidth == 16 && at(1).single == VMForm_ReturnValue) {
        // The first instruction is the operator itself, so its opcode and widths are already in
        // place.
        return done(VMForm_ArithmeticReturn, 2);
    }
    if (left >= 4 && IsSource(first) && IsDoubleConstant(at(1)) && at(2).single == VMForm_Compare && OverValueAndDouble(at(2)) && IsConditional(at(3))) {
        TakeSource(first, first);
        first.constant = at(1).constant;
        TakeOperator(first, at(2));
        TakeBranch(first, at(3));
        return done(VMForm_SourceConstCompareBranch, 4);
    }
    if (left >= 4 && IsSource(first) && IsSource(at(1)) && at(2).single == VMForm_Compare && at(2).rightWidth == 16 && at(2).leftWidth == 16 && IsConditional(at(3))) {
        const VMInstruction second = at(1);
        TakeSource(first, first);
        first.source2 = second.single == VMForm_PushLocal ? VMSource_Local : VMSource_Argument;
        first.id2 = second.id;
        TakeOperator(first, at(2));
        TakeBranch(first, at(3));
        return done(VMForm_SourcesCompareBranch, 4);
    }
    // Takes a local where its neighbours also accept an argument. FoldBranch relies on this when
    // it compares `id` with `id2` without looking at the kind of source.
    if (left >= 4 && first.single == VMForm_PushLocal && IsDoubleConstant(at(1)) && at(2).single == VMForm_Arithmetic && OverValueAndDouble(at(2)) && at(3).single == VMForm_PopLocal) {
        TakeSource(first, first);
        first.constant = at(1).constant;
        TakeOperator(first, at(2));
        first.id2 = at(3).id;
        return done(VMForm_LocalConstArithmeticToLocal, 4);
    }
    if (left >= 3 && IsSource(first) && IsDoubleConstant(at(1)) && at(2).single == VMForm_Arithmetic && OverValueAndDouble(at(2))) {
        TakeSource(first, first);
        first.constant = at(1).constant;
        TakeOperator(first, at(2));
        // x - K is x + -K to the last bit: the sum then needs no operator chosen at run time.
        const bool adds = first.opcode == Op_Add || first.opcode == Op_Sub;
        // The opcode stays Op_Sub; it is the form that says the constant is to be added. For x - 3
        // the record holds -3.
        if (first.opcode == Op_Sub) first.constant = -first.constant;
        return done(adds ? VMForm_SourceConstAdd : VMForm_SourceConstArithmetic, 3);
    }
    // Requires the local read back to be the one just written, so the test can use the copied
    // value. It must come before the two-instruction copy below, which has the same beginning.
    if (left >= 6 && IsSource(first) && at(1).single == VMForm_PopLocal && at(2).single == VMForm_PushLocal && at(2).id == at(1).id && IsDoubleConstant(at(3)) &&
        at(4).single == VMForm_Compare && OverValueAndDouble(at(4)) && IsConditional(at(5))) {
        TakeSource(first, first);
        first.id2 = at(1).id;
        first.constant = at(3).constant;
        TakeOperator(first, at(4));
        TakeBranch(first, at(5));
        return done(VMForm_SourceToLocalCompareBranch, 6);
    }
    if (left >= 2 && IsSource(first) && at(1).single == VMForm_PopLocal) {
        TakeSource(first, first);
        first.id2 = at(1).id;
        return done(VMForm_SourceToLocal, 2);
    }
    if (left >= 2 && first.single == VMForm_Arithmetic && first.rightWidth == 16 && first.leftWidth == 16 && at(1).single == VMForm_PopLocal) {
        first.id2 = at(1).id;
        return done(VMForm_ArithmeticToLocal, 2);
    }
}

// Looks at `form`, not `single`, so it gives an answer only once Fuse has covered the array.
bool IsCompareBranch(const VMInstruction& in) { return in.form == VMForm_SourceConstCompareBranch || in.form == VMForm_SourcesCompareBranch; }

// A run without a branch of its own that leads into `b` ends by taking it; a local's step of
// itself that branches to the test of that local also runs the test.
void FoldBranch(std::vector<VMInstruction>& all, size_t n)
{
    VMInstruction& first = all[n];
    const bool branches = IsCompareBranch(first) || first.form == VMForm_SourceToLocalCompareBranch || first.form == VMForm_ReturnSource ||
                          first.form == VMForm_ArithmeticReturn;
    // Leaves alone unfused instructions, runs that already end in a branch or a return, and runs
    // not followed by a plain branch. A run that reaches the end of the block finds the end slot
    // here, which is no branch.
    if (first.form == first.single || branches || all[static_cast<size_t>(first.next)].single != VMForm_Branch) return;
    first.jumps = true;
    first.target = all[static_cast<size_t>(first.next)].target;
    // Steps over the absorbed branch; the run itself continues at `target`.
    first.next += 1;
    const VMInstruction& test = all[static_cast<size_t>(first.target)];
    const bool stepsItself = first.id == first.id2;
    const bool adds = first.opcode == Op_Add || first.opcode == Op_Sub;
    // The test's first source must be the stepped local. For `i = i + 1` branching back to `i <
    // n`, that is i on both sides.
    if (first.form == VMForm_LocalConstArithmeticToLocal && stepsItself && adds && IsCompareBranch(test) && test.source == VMSource_Local && test.id == first.id2) {
        first.form = VMForm_LoopStep;
        // x - K is x + -K to the last bit: the step then adds without choosing an operator.
        if (first.opcode == Op_Sub) first.constant = -first.constant;
        // Safe to copy at any point in this pass, because compare-and-branch runs return early
        // above and keep their `target` and `next`.
        first.testTarget = test.target;
        first.testNext = test.next;
    }
}

// A run of the loop's body that reads, as its second source, the local that the step right after
// it steps hands that local's cell on to the step, which then need not find it again.
void HandOnToStep(std::vector<VMInstruction>& all, size_t n)
{
    VMInstruction& first = all[n];
    const bool readsSecond = first.form == VMForm_SourcesConstArithmeticToLocal || first.form == VMForm_AddScaledToLocal ||
                             first.form == VMForm_ElementArithmeticToLocal || first.form == VMForm_ArithmeticToElement;
    // A run that jumps does not continue at `next`, and an argument with the step's number is not
    // the stepped local, so both are turned away.
    if (!readsSecond || first.jumps || first.source2 != VMSource_Local) return;
    const VMInstruction& step = all[static_cast<size_t>(first.next)];
    first.stepsNext = step.form == VMForm_LoopStep && step.id == first.id2;
    // True when the body is this single run. With a test at 10 to 13, the body at 14 to 19 and the
    // step at 20, the step's testNext is 14, the body's own number.
    first.loopsBack = first.stepsNext && step.testNext == static_cast<int32_t>(n);
}

bool NamesLocal(const VMInstruction& in)
{
    // In other forms `id` is an argument slot or leftover operand bits, which must neither widen
    // the range nor be shifted.
    return in.single == VMForm_PushLocal || in.single == VMForm_PopLocal || in.single == VMForm_PushLocalElement || in.single == VMForm_PopLocalElement;
}

VMLocalRange LocalRange(const std::vector<VMInstruction>& instructions)
{
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (const VMInstruction& in : instructions) {
        if (!NamesLocal(in)) continue;
        low = std::min(low, in.id);
        high = std::max(high, in.id);
    }
    // With no local named, low is still above high. The 64-bit difference cannot overflow for ids
    // far apart. The empty range has first = 0, so the shift in the decoder then leaves ids as
    // they are.
    if (low > high || int64_t{high} - low >= VMLocalSlotLimit) return {};
    // Both ends count: ids 5, 7 and 9 give first 5 and count 5.
    return {low, high - low + 1};
}

}  // namespace

std::vector<VMInstruction> VMInstructions_Decode(const uint8_t* bytes, const std::vector<int32_t>& offsets, const std::vector<int32_t>& indexOfOffset,
                                                 const std::vector<VMHandler>& handlers, VMLocalRange& locals)
{
    // `handlers` has one entry more than there are instructions, for the end slot, and must not be
    // empty, as back() below needs an element.
    std::vector<VMInstruction> all(handlers.size());
    for (size_t n = 0; n + 1 < handlers.size(); ++n) {
        const uint8_t* at = bytes + offsets[n];
        all[n] = Single(LittleEndian_Read<uint32_t>(at), at + 4, handlers[n], offsets[n], indexOfOffset);
        all[n].next = static_cast<int32_t>(n + 1);
    }
    all.back().form = all.back().single = VMForm_End;
    locals = LocalRange(all);
    // Before the runs are joined, which copy the locals as they find them.
    for (VMInstruction& in : all) {
        // With a range starting at 5, local 7 becomes 2. `operand` keeps the id as it was in the
        // bytecode.
        if (NamesLocal(in)) in.id -= locals.first;
    }
    // Going upwards, a run reads later records that are still as decoded. Starts inside another
    // run are fused too, so a branch into the middle may still meet a fused form.
    for (size_t n = 0; n + 1 < all.size(); ++n) Fuse(all, n);
    // Needs the whole array fused, since a loop's step looks at a test that may lie before or
    // after it.
    for (size_t n = 0; n + 1 < all.size(); ++n) FoldBranch(all, n);
    // Comes last because the loop steps it looks for, which lie after the body, are made by the
    // pass above.
    for (size_t n = 0; n + 1 < all.size(); ++n) HandOnToStep(all, n);
    return all;
}
