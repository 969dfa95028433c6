/*
 * Checks bytecode without running it, by following its paths from a start offset and tracking
 * which kinds of item lie on the stack. Run keeps a work list: Step takes one instruction, Apply
 * works out its effect and successors, and Reach records the stack for a new successor or compares
 * it with the one known. A wrong item, a jump to something that is no instruction, or paths that
 * disagree end the check with an error text. Otherwise Commit writes the stack shapes into the
 * dispatch table, where BytecodeVerifier_CatchFits looks them up.
 */
#include "script/vm/bytecode_verifier.h"

#include "core/builtins/builtin_function_table.h"
#include "core/collections/little_endian.h"
#include "script/code/bytecode_words.h"
#include "script/vm/dispatch_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

// An item on the checked stack; int32 items pushed as constants keep their value, and so do the
// values converted from them, for the with target and the try hook's targets.
struct Slot {
    uint8_t item = 0;
    // Tells whether value means anything. When paths bring different constants this is cleared and
    // the old value stays behind, so test it before reading value.
    bool known = false;
    int32_t value = 0;
    bool operator==(const Slot&) const = default;
};
using Stack = std::vector<Slot>;

// Several types share one stack item, so an item pushed as a bool can be taken as an int32, while
// a double and an int32 do not match. Zero says that the type has no item, and callers test for
// it.
uint8_t ItemOf(uint32_t type)
{
    switch (type) {
    case Type_Double:
    case Type_Int64: return StackItem_Wide;
    case Type_Float:
    case Type_Int32:
    case Type_Bool:
    case Type_Immediate: return StackItem_Word;
    case Type_String:
    case Type_FragmentString: return StackItem_Text;
    case Type_Variable: return StackItem_Value;
    default: return 0;
    }
}

// The types an operator, a return or a stored value can take an operand of.
uint8_t OperandItem(uint32_t type) { return type <= Type_String ? ItemOf(type) : 0; }

// Supplies the phrases for the error texts, as in "takes a string where a value lies".
const char* NameOf(uint8_t item)
{
    switch (item) {
    case StackItem_Word: return "an int32";
    case StackItem_Wide: return "a double or int64";
    case StackItem_Text: return "a string";
    case StackItem_Value: return "a value";
    case StackItem_With: return "a with-block record";
    default: return "nothing";
    }
}

// Where an instruction leads, and with which stack.
struct Successor {
    int32_t offset;
    Stack stack;
};

// One object checks the code reachable from one start. Findings stay in its members until Commit,
// so a failed check leaves the entry shapes, floors and handlers of the table as they were.
class Verifier {
public:
    Verifier(DispatchTable& table, const uint8_t* bytes) : table_(table), bytes_(bytes), tryHook_(Builtin_FindIndex("@@try_hook@@")) {}

    std::string Run(int32_t start)
    {
        // indexOfOffset has one entry per word and one more for the end, so 4 entries mean 12
        // bytes of code. A start at or past the end has nothing to check and counts as passed.
        if (start >= static_cast<int32_t>(table_.indexOfOffset.size() - 1) * 4) return {};
        Reach(start, {});
        while (error_.empty() && !work_.empty()) {
            const int32_t n = work_.back();
            work_.pop_back();
            Step(n);
        }
        // Runs once the work list is empty, because until then a later path can still contradict
        // or weaken a recorded stack.
        if (error_.empty()) Commit();
        return error_;
    }

private:
    // ---- the stack of the instruction being checked ----

    bool Fail(const char* format, const char* a = "", const char* b = "")
    {
        // The first error is kept, since later ones may merely follow from it. The result is false
        // on both ways out, so that callers can write return Fail(...).
        if (!error_.empty()) return false;
        char text[200];
        std::snprintf(text, sizeof text, "the instruction at %d ", offset_);
        error_ = text;
        std::snprintf(text, sizeof text, format, a, b);
        error_ += text;
        return false;
    }

    bool Take(uint8_t item, Slot* taken = nullptr)
    {
        // After an error nothing more is taken, so a caller that ignores the result cannot replace
        // the first message.
        if (!error_.empty()) return false;
        if (stack_.empty()) return Fail("takes %s from an empty stack", NameOf(item));
        if (stack_.back().item != item) return Fail("takes %s where %s lies", NameOf(item), NameOf(stack_.back().item));
        if (taken) *taken = stack_.back();
        stack_.pop_back();
        // Keeps the lowest depth the instruction reached, even if it pushes again afterwards.
        // Commit derives the floor from it.
        low_ = std::min(low_, stack_.size());
        return true;
    }

    // Fills taken in the order of popping, so its first entry is the value that lay on top.
    bool TakeValues(int32_t count, std::vector<Slot>* taken = nullptr)
    {
        for (int32_t i = 0; i < count; ++i) {
            Slot slot;
            if (!Take(StackItem_Value, &slot)) return false;
            if (taken) taken->push_back(slot);
        }
        return true;
    }

    void Put(uint8_t item, std::optional<int32_t> value = std::nullopt)
    {
        stack_.push_back(Slot{item, value.has_value(), value.value_or(0)});
    }

    // ---- the paths ----

    int32_t NumberAt(int32_t offset) const { return table_.indexOfOffset[static_cast<size_t>(offset / 4)]; }

    // A path reaching `offset` with `stack`: recorded when new, compared when not.
    void Reach(int32_t offset, Stack stack)
    {
        const int32_t words = static_cast<int32_t>(table_.indexOfOffset.size());
        // Range and alignment are tested before NumberAt indexes the table. A negative number
        // there marks a word that starts no instruction.
        if (offset < 0 || offset % 4 != 0 || offset / 4 >= words || NumberAt(offset) < 0) {
            Fail("leads to an offset that starts no instruction");
            return;
        }
        const int32_t n = NumberAt(offset);
        if (n >= static_cast<int32_t>(table_.entryShape.size())) return;  // the end of the code
        const int32_t verified = table_.entryShape[static_cast<size_t>(n)];
        // An earlier check on this table has verified the instruction. It is not walked again, so
        // the arriving stack must have the recorded shape; constants take no part in that
        // comparison.
        if (verified >= 0) {
            if (ShapeOf(stack) != verified) Mismatch(offset);
            return;
        }
        // The first arrival sets the stack that later arrivals are measured against.
        auto [state, added] = states_.try_emplace(n, stack);
        if (added) {
            work_.push_back(n);
            return;
        }
        Stack& known = state->second;
        if (known.size() != stack.size()) return Mismatch(offset);
        bool widened = false;
        for (size_t i = 0; i < stack.size(); ++i) {
            if (known[i].item != stack[i].item) return Mismatch(offset);
            // Paths may bring the same kind of item with different constants, say 8 and 12. That
            // is no error, but the value can no longer be relied on.
            if (known[i].known && !(known[i] == stack[i])) {
                known[i].known = false;
                widened = true;
            }
        }
        // What follows was checked with the constant, so the instruction is stepped again without
        // it. An item goes from known to unknown and not back, which bounds the repeats.
        if (widened) work_.push_back(n);
    }

    // Builds its own text because the conflict lies where the paths meet, while Fail would name
    // the instruction being stepped.
    void Mismatch(int32_t offset)
    {
        if (!error_.empty()) return;
        char text[160];
        std::snprintf(text, sizeof text, "the paths meeting at %d bring different stacks", offset);
        error_ = text;
    }

    // Pushes the items from bottom to top onto the empty shape. Reach compares stacks by the
    // resulting number, which leaves their constants out.
    int32_t ShapeOf(const Stack& stack)
    {
        int32_t shape = StackShapes::Empty;
        for (const Slot& slot : stack) shape = table_.shapes.Push(shape, slot.item);
        return shape;
    }

    void Commit()
    {
        for (const auto& [n, stack] : states_) {
            int32_t shape = ShapeOf(stack);
            table_.entryShape[static_cast<size_t>(n)] = shape;
            while (table_.shapes.Count(shape) > static_cast<int32_t>(floors_[n])) shape = table_.shapes.Parent(shape);
            // The floor is the part of the entry stack that the instruction leaves untouched. With
            // three items on entry and two taken, the low mark is 1, so going up two parents gives
            // the shape of the bottom item alone.
            table_.floorShape[static_cast<size_t>(n)] = shape;
        }
        // The handler is exchanged only after the whole check has passed. An instruction listed
        // twice after a repeated step just gets the same handler again.
        for (int32_t n : overValue_) table_.handlers[static_cast<size_t>(n)] = VM_DoWithBeginOverValue;
    }

    // ---- the instructions ----

    void Step(int32_t n)
    {
        offset_ = table_.offsets[static_cast<size_t>(n)];
        const uint32_t word = LittleEndian_Read<uint32_t>(bytes_ + offset_);
        const uint8_t* operand = bytes_ + offset_ + 4;
        const int32_t next = offset_ + 4 + static_cast<int32_t>(Bytecode_OperandSize(word));
        // Branches count words from the branch itself and not from the instruction after it: at 40
        // with -3 words the target is 28.
        const int32_t target = offset_ + 4 * Bytecode_BranchWords(word);
        // A copy, because Reach still needs the recorded stack for comparison when another path
        // arrives.
        stack_ = states_[n];
        low_ = stack_.size();
        std::vector<Successor> successors;
        Apply(n, word, operand, next, target, successors);
        floors_[n] = low_;
        for (Successor& successor : successors) {
            // Apply may have added successors after a failed take; once an error is set none of
            // them is followed.
            if (!error_.empty()) return;
            Reach(successor.offset, std::move(successor.stack));
        }
    }

    // Changes stack_ as the instruction would and collects where it leads. When a helper answers
    // false, the path does not go on to the next instruction; the code is rejected only if an
    // error was recorded as well.
    void Apply(int32_t n, uint32_t word, const uint8_t* operand, int32_t next, int32_t target, std::vector<Successor>& successors)
    {
        const uint32_t opcode = Bytecode_Opcode(word);
        const uint32_t first = Bytecode_FirstType(word), second = Bytecode_SecondType(word);
        bool continues = true;
        switch (opcode) {
        case Op_Push: continues = Push(word, operand); break;
        case Op_PushLocal:
        case Op_PushGlobal:
        case Op_PushBuiltin: Put(StackItem_Value); break;
        case Op_PushShort: Put(StackItem_Word, Bytecode_Immediate(word)); break;
        case Op_Pop: continues = Pop(word, operand); break;
        case Op_Dup: Dup(word); break;
        case Op_Conv: continues = Conv(word); break;
        case Op_Neg:
        case Op_Not: continues = Unary(word); break;
        case Op_Set: continues = Compare(word); break;
        case Op_Branch: continues = false; successors.push_back({target, stack_}); break;
        case Op_BranchTrue:
        case Op_BranchFalse:
            Take(StackItem_Word);
            // The condition has been taken by now, so the jump and the fall-through both carry the
            // stack without it.
            successors.push_back({target, stack_});
            break;
        case Op_Call: continues = Call(word, operand, successors); break;
        case Op_PushEnv:
            if (word & PushEnv_StructBit) {
                Take(StackItem_Value);
            } else {
                Slot scope;
                Take(StackItem_Word, &scope);
                // The scope lies on top of the value it refers to, and a constant scope is what
                // reveals that a value lies there. The instruction is noted so that Commit can
                // switch its handler.
                if (scope.known && scope.value == Scope_StackValue) {
                    Take(StackItem_Value);
                    overValue_.push_back(n);
                }
            }
            Put(StackItem_With);
            // The body and the target both start with the with-block record on the stack.
            successors.push_back({target, stack_});
            break;
        case Op_PopEnv:
            // The jump is added while the record is still on the stack, and falling through
            // happens after it is taken, so these two lines must keep their order. The exit form
            // has no jump.
            if (((word >> 16) & 0xFF) != PopEnv_ExitTypeByte) successors.push_back({target, stack_});
            Take(StackItem_With);
            break;
        case Op_Return:
            // A type without an operand item takes nothing, and the path ends either way.
            if (const uint8_t item = OperandItem(first)) Take(item);
            continues = false;
            break;
        case Op_Exit: continues = false; break;
        case Op_PopNull:
        case Op_Break:
            // Both opcodes share this case, and the whole word tells them apart. Without the break
            // form, one item of the first type is dropped.
            if (Bytecode_IsBreak(word)) continues = Break(word);
            else if (const uint8_t item = first < Type_FragmentString ? ItemOf(first) : 0) Take(item);
            break;
        default: continues = Binary(opcode, word, first, second); break;
        }
        if (continues) successors.push_back({next, stack_});
    }

    // The index and scope items of a variable reference, and the values scopes -9 and -10 name
    // (a scope taken from the stack may not name any: the VM refuses those two there).
    bool TakeReference(uint32_t word, const uint8_t* operand, bool forPush, bool* fromStack)
    {
        *fromStack = false;
        if (word & Bytecode_OperandBit) {
            const uint32_t bits = LittleEndian_Read<uint32_t>(operand);
            const bool noIndex = bits & VarRef_NoIndex;
            // A push in reference mode takes an int32 even when the operand says there is no
            // index, while the same bits on a store take none.
            const bool grow = forPush && noIndex && (bits & VarRef_ReferenceMode);
            if ((!noIndex || grow) && !Take(StackItem_Word)) return false;
            *fromStack = !(bits & VarRef_ImmediateScope);
            // The scope lies below the index, so it is taken second.
            if (*fromStack && !Take(StackItem_Word)) return false;
        }
        return true;
    }

    bool TakeScopeValues(uint32_t word)
    {
        // Covers scopes named in the instruction word. Callers skip this when TakeReference has
        // taken the scope from the stack.
        switch (Bytecode_Immediate(word)) {
        case Scope_StackValue: return TakeValues(1);
        case Scope_Container: return TakeValues(2);
        default: return true;
        }
    }

    bool Push(uint32_t word, const uint8_t* operand)
    {
        const uint32_t type = Bytecode_FirstType(word);
        if (type == Type_Variable) {
            bool fromStack = false;
            if (!TakeReference(word, operand, true, &fromStack)) return false;
            if (!fromStack && !TakeScopeValues(word)) return false;
            Put(StackItem_Value);
            return true;
        }
        if (type == Type_Immediate) {
            Put(StackItem_Word, Bytecode_Immediate(word));
            return true;
        }
        const uint8_t item = ItemOf(type);
        // A type without a stack item pushes nothing, and the path goes on.
        if (!item) return true;
        if (!(word & Bytecode_OperandBit)) return Fail("pushes a constant without its operand");
        // An int32 keeps its number so that a later with or try hook call can use it; for other
        // types just the kind of item is recorded.
        if (type == Type_Int32) Put(item, LittleEndian_Read<int32_t>(operand));
        else Put(item);
        return true;
    }

    // The value a store takes, by the second type; the unset form takes none.
    bool TakeStored(uint32_t type, bool valueLayout)
    {
        if (valueLayout && type == Type_Unset) return true;
        // Float is not accepted as a stored type, although OperandItem has an item for it.
        const uint8_t item = type == Type_Float ? 0 : OperandItem(type);
        if (!item) return false;  // "Pop :: Execution Engine"
        return Take(item);
    }

    bool Pop(uint32_t word, const uint8_t* operand)
    {
        const uint32_t layout = Bytecode_FirstType(word), type = Bytecode_SecondType(word);
        // The immediate form stores nothing and moves items within the stack instead.
        if (layout == Type_Immediate) return Rearrange(word);
        if (layout != Type_Int32 && layout != Type_Variable) return false;
        bool fromStack = false;
        // The layouts differ in order. Here the stored value lies above the index and scope and is
        // taken first; in the variable layout it lies beneath them and is taken last.
        if (layout == Type_Int32) {
            return TakeStored(type, false) && TakeReference(word, operand, false, &fromStack) && (fromStack || TakeScopeValues(word));
        }
        if (!TakeReference(word, operand, false, &fromStack)) return false;
        // The delete form takes no stored value. Locals and arguments get an int32 pushed and a
        // container gives up its two values, and these paths go on; the other scopes end the path.
        if (type == Type_Delete) {
            if (fromStack) return Fail("deletes through a scope taken from the stack");
            switch (Bytecode_Immediate(word)) {
            case Scope_Local:
            case Scope_Argument: Put(StackItem_Word); return true;
            case Scope_Container: return TakeValues(2);
            case Scope_StackValue: TakeValues(1); return false;
            default: return false;
            }
        }
        return (fromStack || TakeScopeValues(word)) && TakeStored(type, true);
    }

    // Items whose widths add up to exactly `bytes`, taken from the top; false when none do.
    bool TakeBytes(int64_t bytes, Stack* taken)
    {
        // Whole items are taken until the count is used up. An item that overshoots leaves bytes
        // negative and an emptied stack leaves it positive, and both answer false. A count of 0
        // takes nothing and succeeds.
        while (bytes > 0 && !stack_.empty()) {
            bytes -= StackItem_Width(stack_.back().item);
            // Inserted at the front, so that taken keeps the order from bottom to top.
            taken->insert(taken->begin(), stack_.back());
            stack_.pop_back();
            low_ = std::min(low_, stack_.size());
        }
        return bytes == 0;
    }

    bool Rearrange(uint32_t word)
    {
        // Distance and move are signed counts of four-byte words in the two low bytes, so 0x0404
        // means 16 bytes each. With A, B and X of 16 bytes each, X sinks below B to give A, X, B,
        // and the move then drops B, leaving A, X.
        const int64_t width = Bytecode_ItemSize(Bytecode_SecondType(word));
        const int64_t distance = static_cast<int8_t>(word & 0xFF) * 4;
        const int64_t move = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
        // A distance shorter than the item itself, negative ones included, ends the path without
        // an error.
        if (width == 0 || distance < width) return false;
        Stack top, below, dropped;
        if (!TakeBytes(width, &top) || top.size() != 1) return Fail("moves an item of %s bytes that is not one item", std::to_string(width).c_str());
        if (!TakeBytes(distance, &below)) return Fail("moves an item below %s bytes that are not whole items", std::to_string(distance).c_str());
        stack_.push_back(top.front());
        stack_.insert(stack_.end(), below.begin(), below.end());
        if (move < 0) return Fail("moves the stack pointer below its items");
        if (!TakeBytes(move, &dropped)) return Fail("drops %s bytes that are not whole items", std::to_string(move).c_str());
        return true;
    }

    void Dup(uint32_t word)
    {
        const uint32_t type = (word >> 16) & 0xFF;
        if (type > Type_String) return;
        const uint8_t item = ItemOf(type);
        if (word & Dup_SwapBit) {
            if (type != Type_Int32 && type != Type_Variable) return;
            // The low 11 bits give a and the next 4 give b. With 0x1001, a is 1 and b is 2, so x,
            // y, z becomes z, x, y. All the moved items must be of the one kind named by the type.
            const size_t a = word & 0x7FF, b = (word >> 11) & 0xF;
            if (a == 0 || b == 0) return;
            Stack moved;
            for (size_t i = 0; i < a + b; ++i) {
                Slot slot;
                if (!Take(item, &slot)) return;
                moved.insert(moved.begin(), slot);
            }
            // The top a items go below the next b.
            Stack rotated(moved.end() - static_cast<ptrdiff_t>(a), moved.end());
            rotated.insert(rotated.end(), moved.begin(), moved.end() - static_cast<ptrdiff_t>(a));
            stack_.insert(stack_.end(), rotated.begin(), rotated.end());
            return;
        }
        // The field holds one less than the number of items: 0 doubles the top item, and 1 turns
        // x, y into x, y, x, y. Whole slots are copied, so known constants stay known in both
        // places.
        const size_t count = (word & 0x7FFF) + 1;
        Stack copied;
        for (size_t i = 0; i < count; ++i) {
            Slot slot;
            if (!Take(item, &slot)) return;
            copied.insert(copied.begin(), slot);
        }
        stack_.insert(stack_.end(), copied.begin(), copied.end());
        stack_.insert(stack_.end(), copied.begin(), copied.end());
    }

    bool Conv(uint32_t word)
    {
        // The flag forms are handled before the second type is looked at. Converting to bool turns
        // a value into a word, while converting to a number leaves a value.
        if (word & (Conv_ToBoolBit | Conv_ToNumberBit)) {
            if (Bytecode_FirstType(word) != Type_Variable) return false;
            if (!Take(StackItem_Value)) return false;
            Put(word & Conv_ToBoolBit ? uint8_t{StackItem_Word} : uint8_t{StackItem_Value});
            return true;
        }
        const uint32_t from = Bytecode_FirstType(word), to = Bytecode_SecondType(word);
        const uint8_t source = OperandItem(from), destination = OperandItem(to);
        Slot taken;
        if (!source || !Take(source, &taken)) return false;
        if (!destination || (from == Type_Variable && to == Type_Variable)) return false;
        // A constant survives the conversion from int32 to a variable or an int32. Without this
        // the try hook's targets would be unknown by the time the call takes them as values.
        const bool keepsNumber = taken.known && from == Type_Int32 && (to == Type_Variable || to == Type_Int32);
        Put(destination, keepsNumber ? std::optional<int32_t>(taken.value) : std::nullopt);
        return true;
    }

    bool Unary(uint32_t word)
    {
        const uint32_t mode = Bytecode_Mode(word), type = Bytecode_FirstType(word);
        const uint8_t item = OperandItem(type);
        if (!item) return false;
        if (!Take(item)) return false;
        // Modes 1 and 2 give a value, except for Not in mode 1, which gives a word. In the other
        // modes the kind of item stays, but a string becomes a value.
        if (mode == 1 || mode == 2) Put(Bytecode_Opcode(word) == Op_Not && mode == 1 ? StackItem_Word : StackItem_Value);
        else Put(item == StackItem_Text ? uint8_t{StackItem_Value} : item);
        return true;
    }

    bool Compare(uint32_t word)
    {
        const uint8_t right = OperandItem(Bytecode_FirstType(word)), left = OperandItem(Bytecode_SecondType(word));
        // The first type belongs to the right operand, which lies on top and is taken first. Mode
        // 0 and types without an operand item end the path without an error.
        if (Bytecode_Mode(word) == 0 || !right || !Take(right) || !left || !Take(left)) return false;
        Put(StackItem_Word);
        return true;
    }

    bool Binary(uint32_t opcode, uint32_t word, uint32_t right, uint32_t left)
    {
        const uint8_t rightItem = OperandItem(right), leftItem = OperandItem(left);
        if (!rightItem || !Take(rightItem) || !leftItem || !Take(leftItem)) return false;
        // One variable operand, or an operator that is rule based in this mode, makes the result a
        // value. Otherwise the pair of types decides, and a pair without a typed result ends the
        // path. Note that the typed rule expects the left type first.
        const bool asValue = right == Type_Variable || left == Type_Variable || VM_IsRuleBased(opcode, Bytecode_Mode(word));
        const uint8_t result = asValue ? uint8_t{StackItem_Value} : BytecodeVerifier_TypedResult(opcode, left, right);
        if (!result) return false;
        Put(result);
        return true;
    }

    bool Call(uint32_t word, const uint8_t* operand, std::vector<Successor>& successors)
    {
        const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
        switch (Bytecode_FirstType(word)) {
        case Type_Int32: {
            if (!(word & Bytecode_OperandBit)) return false;
            std::vector<Slot> arguments;
            if (!TakeValues(argc, &arguments)) return false;
            // Done before the result is put, because handlers start from the stack as it stands
            // once both arguments are gone. Testing tryHook_ for a negative value keeps such an
            // operand from matching when the hook was not found.
            if (LittleEndian_Read<int32_t>(operand) == tryHook_ && tryHook_ >= 0 && argc == 2) Catches(arguments, successors);
            break;
        }
        case Type_Variable:
            // This form takes two values besides its arguments: with an argc of 3 it takes 5.
            if (!TakeValues(argc + 2)) return false;
            break;
        default: return false;
        }
        Put(StackItem_Value);
        return true;
    }

    // A try block's handlers start with the thrown value on the stack the hook's call stood on.
    void Catches(const std::vector<Slot>& targets, std::vector<Successor>& successors)
    {
        Stack handler = stack_;
        handler.push_back(Slot{StackItem_Value});
        for (const Slot& target : targets) {
            // A target that is not a constant cannot be followed from here, and -1 is passed over
            // without an error.
            if (!target.known || target.value == -1) continue;
            if (target.value < 0 || target.value % 4 != 0 || target.value / 4 >= static_cast<int32_t>(table_.indexOfOffset.size())
                || NumberAt(target.value) < 0) {
                continue;  // the VM refuses such a target when a throw reaches it
            }
            successors.push_back({target.value, handler});
        }
    }

    bool Break(uint32_t word)
    {
        Slot index;
        switch (Bytecode_Immediate(word)) {
        case Break_CheckIndex:
            if (!Take(StackItem_Word, &index)) return false;
            // The very slot that was taken goes back, so a constant index stays known; putting a
            // fresh item would forget it.
            stack_.push_back(index);
            return true;
        case Break_SetOwner: return Take(StackItem_Word);
        case Break_TestNull:
            // The value is checked and put back, with an int32 added on top of it.
            if (!Take(StackItem_Value)) return false;
            Put(StackItem_Value);
            Put(StackItem_Word);
            return true;
        case Break_IsStaticOk: Put(StackItem_Word); return true;
        case Break_SetStatic:
        case Break_SaveArrayReference:
        case Break_RestoreArrayReference: return true;
        case Break_PushArrayFinal:
        case Break_PushArrayContainer:
            if (!Take(StackItem_Word) || !Take(StackItem_Value)) return false;
            Put(StackItem_Value);
            return true;
        case Break_PopArrayFinal: return Take(StackItem_Word) && TakeValues(2);
        default: return false;  // "Unhandled break instruction"
        }
    }

    DispatchTable& table_;
    const uint8_t* bytes_;
    const int32_t tryHook_;
    // The entry stack of each instruction reached in this run, by instruction number. Instructions
    // verified by earlier checks are not in here.
    std::map<int32_t, Stack> states_;
    // How many of its entry items each instruction left untouched, written after each step and
    // read by Commit.
    std::map<int32_t, size_t> floors_;
    std::vector<int32_t> work_;
    std::vector<int32_t> overValue_;
    std::string error_;
    Stack stack_;
    // The smallest size stack_ has had during the current step; Step starts it at the full size.
    size_t low_ = 0;
    int32_t offset_ = 0;
};

// Finer than the stack items, because typed results depend on it: Double and Long share the wide
// item, and Int and Bool share the word.
enum class OperandKind { None, Double, Int, Long, Bool, Text };

OperandKind OperandOf(uint32_t opcode, uint32_t type)
{
    switch (type) {
    case Type_Double:
    case Type_Float: return OperandKind::Double;
    case Type_Int32: return OperandKind::Int;
    case Type_Int64: return OperandKind::Long;
    case Type_Bool: return OperandKind::Bool;
    // Add and multiply see a string as text. The other operators count it as a double, so a string
    // minus an int32 gives a wide result.
    case Type_String: return opcode == Op_Add || opcode == Op_Mul ? OperandKind::Text : OperandKind::Double;
    default: return OperandKind::None;
    }
}

// A bool is not a number here, so pairs with a bool reach the operator's own rules in
// BytecodeVerifier_TypedResult.
bool IsNumber(OperandKind operand) { return operand == OperandKind::Double || operand == OperandKind::Int || operand == OperandKind::Long; }

uint8_t ItemOf(OperandKind operand)
{
    switch (operand) {
    case OperandKind::Double:
    case OperandKind::Long: return StackItem_Wide;
    case OperandKind::Int:
    case OperandKind::Bool: return StackItem_Word;
    case OperandKind::Text: return StackItem_Text;
    default: return 0;
    }
}

}  // namespace

// An empty string means that the code passed. Calls with different starts can share one table:
// instructions verified before are compared by shape and not walked again.
std::string BytecodeVerifier_Check(DispatchTable& table, const uint8_t* bytes, int32_t start)
{
    return Verifier(table, bytes).Run(start);
}

// Decides whether a throw at instruction number at can continue at the byte offset target. The
// handler's stack below the thrown value must be a prefix of the floor, since the throwing
// instruction may already have taken what lay above it. If the floor holds two values and the
// handler expects one plus the thrown value, it fits. The target indexes the table directly, so it
// has to lie within the code.
bool BytecodeVerifier_CatchFits(const DispatchTable& table, int32_t at, int32_t target, uint64_t depth)
{
    if (at < 0 || at >= static_cast<int32_t>(table.entryShape.size())) return false;
    const int32_t n = table.indexOfOffset[static_cast<size_t>(target / 4)];
    if (n < 0 || n >= static_cast<int32_t>(table.entryShape.size())) return false;
    const int32_t handler = table.entryShape[static_cast<size_t>(n)];
    const int32_t floor = table.floorShape[static_cast<size_t>(at)];
    // Negative shapes belong to instructions that have not been verified. The depth is in bytes
    // and must count the thrown value too, as the handler's shape includes it.
    if (handler < 0 || floor < 0 || table.shapes.Top(handler) != StackItem_Value || table.shapes.Bytes(handler) != depth) return false;
    return table.shapes.IsPrefix(table.shapes.Parent(handler), floor);
}

uint8_t BytecodeVerifier_TypedResult(uint32_t opcode, uint32_t leftType, uint32_t rightType)
{
    const OperandKind left = OperandOf(opcode, leftType), right = OperandOf(opcode, rightType);
    if (IsNumber(left) && IsNumber(right)) {
        if (left == OperandKind::Double || right == OperandKind::Double) return StackItem_Wide;
        // Two int32 operands stay a word; with no double involved, an int64 on either side widens
        // the result.
        return left == OperandKind::Int && right == OperandKind::Int ? StackItem_Word : StackItem_Wide;
    }
    switch (opcode) {
    case Op_Add:
        if (right != OperandKind::Text) return 0;
        // With a string on the right, a string on the left gives a string and a number gives its
        // own item, so int32 plus string is a word. A string on the right is required.
        return left == OperandKind::Text ? StackItem_Text : IsNumber(left) ? ItemOf(left) : 0;
    // The string has to be on the right, with a double or an int32 on the left; an int64 there has
    // no typed result.
    case Op_Mul: return right == OperandKind::Text && (left == OperandKind::Double || left == OperandKind::Int) ? StackItem_Text : 0;
    case Op_And:
    case Op_Or:
    case Op_Xor:
        if (left == OperandKind::Bool && right == OperandKind::Bool) return StackItem_Word;
        // A string counts as a double for these operators, so a bool paired with a string gives a
        // wide item here too. Xor accepts neither pairing.
        if (opcode != Op_Xor && ((left == OperandKind::Bool && right == OperandKind::Double) || (left == OperandKind::Double && right == OperandKind::Bool))) return StackItem_Wide;
        return 0;
    default: return 0;
    }
}
