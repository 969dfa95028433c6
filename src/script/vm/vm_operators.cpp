// The computing instructions: the binary and unary operators, conversions and comparisons, each
// in a typed family working on native items and a rule-based family working on values.
#include "script/vm/vm_items.h"

#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/memory/memory_manager.h"
#include "core/methods/property_model.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_compare.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/wrapping_arithmetic.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What an operand is once a variable has been resolved by its kind.
enum class Kind { Double, Int, Long, Bool, Text, Pointer, Undefined };

// One popped operand or one result in native form. Kind says which field counts; the others keep
// their defaults. A Text operand owns one reference to its record, which whoever consumes the
// operand must release or pass on.
struct Operand {
    Kind kind = Kind::Double;
    double d = 0;
    int64_t l = 0;  // Int, Long and Bool; Pointer as its address
    SharedText* text = nullptr;
};

// Concatenate and Repeat refuse a length that reaches this, so the longest text is one byte
// shorter and still fits an int32_t together with its terminator.
constexpr int32_t MaxTextBytes = INT32_MAX;

// The names stand in opcode order starting at Op_Mul, so the opcode must lie between Op_Mul and
// Op_Set. A lower one would wrap around as unsigned and index far outside the array.
const char* OperatorName(uint32_t opcode)
{
    static const char* const names[] = {"DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub", "DoAnd", "DoOr", "DoXor", "DoNeg", "DoNot", "DoShl", "DoShr", "DoSet"};
    return names[opcode - Op_Mul];
}

// Gives a readable C string even for a missing record or a record without text, so that strcmp,
// memcpy and std::string can take the result unchecked.
const char* TextOf(const SharedText* text) { return text && text->text ? text->text : ""; }

void ReleaseText(SharedText* text)
{
    if (text) SharedText_Release(text);
}

// The number a text spells for the operators that do not take texts.
double ParseText(VMExec* run, uint32_t opcode, SharedText* text, int side)
{
    // Takes over the caller's reference to the text: it is released on success as well as before
    // an error is raised.
    double number = 0;
    const bool read = TextToNumber(text ? text->text : nullptr, &number);
    if (!read) {
        // The message quotes the text after its record is released, so it needs a copy of its own.
        std::string copy = TextOf(text);
        ReleaseText(text);
        ScriptError("unable to convert string \"%s\" to float", copy.c_str());
        if (side == 1 && (opcode == Op_Div || opcode == Op_Rem)) VM_Error(run, "%s :1: Execution Engine - Cannot operate on string type", OperatorName(opcode));
        VM_Error(run, "%s :: Execution Engine - Cannot operate on string type", OperatorName(opcode));
    }
    ReleaseText(text);
    return number;
}

// Raises a complaint about a variable's kind in the wording its operator uses: multiplication
// gives the bare problem, Op_Shl and Op_Not leave out the side, and the rest read like "DoSub :1:
// undefined value". Side 1 is the right operand, which is on top of the stack, and side 2 the left
// one.
[[noreturn]] void VariableError(VMExec* run, uint32_t opcode, int side, const char* problem)
{
    if (opcode == Op_Mul) VM_Error(run, "%s", problem);
    if (opcode == Op_Shl || opcode == Op_Not) VM_Error(run, "%s :: %s", OperatorName(opcode), problem);
    VM_Error(run, "%s :%d: %s", OperatorName(opcode), side, problem);
}

// These operators receive a string as it is; for all others the string is parsed into a Double
// before they see it.
bool TakesText(uint32_t opcode) { return opcode == Op_Add || opcode == Op_Mul || opcode == Op_Set; }

// Turns a popped value into an Operand and takes over whatever the value holds. A string's
// reference moves into the operand or is spent by ParseText; the pointer, object and array
// branches free the value here, before returning or raising. Mode matters only to comparisons,
// which let arrays through for some modes.
Operand Resolve(VMExec* run, uint32_t opcode, int side, RValue value, uint32_t mode)
{
    Operand operand;
    switch (RValueKind(&value)) {
    case ValueKind_Number: operand.d = value.real; return operand;
    // A bool held in a variable becomes a Double, not Kind::Bool. Kind::Bool therefore comes only
    // from a Type_Bool item, and the special Bool cases further down do not apply to variables.
    case ValueKind_Bool: operand.d = value.real; return operand;
    case ValueKind_Int32: operand.kind = Kind::Int; operand.l = value.i32; return operand;
    case ValueKind_Int64: operand.kind = Kind::Long; operand.l = value.i64; return operand;
    case ValueKind_String:
        if (TakesText(opcode)) {
            operand.kind = Kind::Text;
            operand.text = value.text;
            return operand;
        }
        operand.d = ParseText(run, opcode, value.text, side);
        return operand;
    case ValueKind_Ref:
        // A reference can only be compared, by its 32-bit number; under any other operator it ends
        // as a malformed variable below.
        if (opcode != Op_Set) break;
        operand.kind = Kind::Int;
        operand.l = value.i32;
        return operand;
    case ValueKind_Ptr:
    case ValueKind_Object:
        if (opcode != Op_Set) {
            const bool pointer = RValueKind(&value) == ValueKind_Ptr;
            RValueFree(&value);
            if (opcode == Op_Mul && !pointer) VM_Error(run, "Variable is malformed");
            VariableError(run, opcode, side, pointer ? "illegal pointer use" : "Malformed variable");
        }
        operand.kind = Kind::Pointer;
        // The address is kept as a bare number for CompareTyped and is never followed, so the
        // value can be freed before the comparison takes place.
        operand.l = static_cast<int64_t>(reinterpret_cast<uintptr_t>(value.ptr));
        RValueFree(&value);
        return operand;
    case ValueKind_Array:
        // Arrays can be tested only for identity, by address: 3 is "==" and 4 is "!=" in
        // ModeHolds. Ordering two arrays is an error.
        if (opcode == Op_Set && (mode == 3 || mode == 4)) {
            operand.kind = Kind::Pointer;
            operand.l = static_cast<int64_t>(reinterpret_cast<uintptr_t>(value.ptr));
            RValueFree(&value);
            return operand;
        }
        RValueFree(&value);
        if (opcode == Op_Set) VM_Error(run, "illegal array use");
        // VariableError does not return, so control cannot run on into the undefined case.
        VariableError(run, opcode, side, opcode == Op_Mul && side == 2 ? "Variable is malformed" : "illegal array use");
    case ValueKind_Undefined:
        if (opcode == Op_Set) {
            operand.kind = Kind::Undefined;
            return operand;
        }
        VariableError(run, opcode, side, "undefined value");
    default: break;
    }
    // Reached by kinds without a case above, an unset value among them, and by a reference outside
    // a comparison.
    RValueFree(&value);
    if (opcode == Op_Mul) VM_Error(run, "Variable is malformed");
    VariableError(run, opcode, side, "Malformed variable");
}

// Pops one operand of the given type.
Operand PopOperand(VMExec* run, uint8_t*& sp, uint32_t type, uint32_t opcode, int side, uint32_t mode)
{
    Operand operand;
    switch (type) {
    // Each type is popped at its own item width and then widened: a float to double, and 32-bit
    // integers and bools with their sign into the 64-bit field. Later code can therefore read l
    // for Int and Long alike.
    case Type_Double: operand.d = VM_Pop<double>(run, sp); break;
    case Type_Float: operand.d = VM_Pop<float>(run, sp); break;
    case Type_Int32: operand.kind = Kind::Int; operand.l = VM_Pop<int32_t>(run, sp); break;
    case Type_Int64: operand.kind = Kind::Long; operand.l = VM_Pop<int64_t>(run, sp); break;
    case Type_Bool: operand.kind = Kind::Bool; operand.l = VM_Pop<int32_t>(run, sp); break;
    case Type_String: {
        SharedText* text = VM_Pop<SharedText*>(run, sp);
        // The popped pointer carries a reference. It either moves into the operand or is released
        // inside ParseText, which leaves a Double.
        if (TakesText(opcode)) {
            operand.kind = Kind::Text;
            operand.text = text;
        } else {
            operand.d = ParseText(run, opcode, text, side);
        }
        break;
    }
    case Type_Variable: return Resolve(run, opcode, side, VM_Pop<RValue>(run, sp), mode);
    default: VM_Error(run, "%s :: Execution Error", OperatorName(opcode));
    }
    return operand;
}

// Clearing the pointer makes a second call harmless. VM_DoSet relies on that, because CompareTyped
// has already released the texts in some of its branches.
void ReleaseOperand(Operand& operand)
{
    if (operand.kind == Kind::Text) ReleaseText(operand.text);
    operand.text = nullptr;
}

// Writes the result: a value when the instruction involves v, else an item of its own width.
uint8_t* PushResult(uint8_t* sp, const Operand& result, bool asValue)
{
    // The value starts zeroed, so the bytes an int32 result does not cover hold nothing left over
    // from earlier use.
    if (asValue) {
        RValue value{};
        switch (result.kind) {
        case Kind::Double: value = RValue_Real(result.d); break;
        case Kind::Int: value.i32 = static_cast<int32_t>(result.l); value.kind = ValueKind_Int32; break;
        case Kind::Long: value.i64 = result.l; value.kind = ValueKind_Int64; break;
        case Kind::Bool: value.real = result.l ? 1.0 : 0.0; value.kind = ValueKind_Bool; break;
        case Kind::Text: value.text = result.text; value.kind = ValueKind_String; break;
        default: value = VM_Undefined(); break;
        }
        return VM_Push(sp, value);
    }
    // Widths follow the result's kind, not the operands' types: two float items were widened when
    // popped, so their sum goes back as an 8-byte double. Bool shares the 4-byte integer item.
    switch (result.kind) {
    case Kind::Double: return VM_Push(sp, result.d);
    case Kind::Int:
    case Kind::Bool: return VM_Push(sp, static_cast<int32_t>(result.l));
    case Kind::Long: return VM_Push(sp, result.l);
    case Kind::Text: return VM_Push(sp, result.text);
    default: return sp;
    }
}

Operand Double(double d) { return Operand{.kind = Kind::Double, .d = d}; }
Operand Int(int32_t i) { return Operand{.kind = Kind::Int, .l = i}; }
Operand Long(int64_t l) { return Operand{.kind = Kind::Long, .l = l}; }
Operand Bool(bool b) { return Operand{.kind = Kind::Bool, .l = b ? 1 : 0}; }
Operand Text(SharedText* text) { return Operand{.kind = Kind::Text, .text = text}; }

// Bool is left out on purpose of the pairing: PairOf answers Other for it, so arithmetic on a bool
// item ends in ExecutionError, and only Bitwise gives bools a meaning of their own.
bool IsNumeric(Kind kind) { return kind == Kind::Double || kind == Kind::Int || kind == Kind::Long; }
// An int64 beyond 2^53 may lose its low bits here, which is what happens when a Long meets a
// Double.
double AsDouble(const Operand& operand) { return operand.kind == Kind::Double ? operand.d : static_cast<double>(operand.l); }

enum class Pair { Num, Int, Long, Other };

// Chooses the type an operator computes in. One Double makes the pair Num, two Ints stay in 32
// bits, and Int with Long goes to 64 bits: Int 2 + Long 3 is Long 5, while Int 2 + Double 3 is
// Double 5.
Pair PairOf(const Operand& left, const Operand& right)
{
    if (!IsNumeric(left.kind) || !IsNumeric(right.kind)) return Pair::Other;
    if (left.kind == Kind::Double || right.kind == Kind::Double) return Pair::Num;
    if (left.kind == Kind::Int && right.kind == Kind::Int) return Pair::Int;
    return Pair::Long;
}

// Written once, straight into the new record's text: a string grown by appends copies its
// whole length at every step.
SharedText* Concatenate(VMExec* run, SharedText* left, SharedText* right)
{
    // Both may point into the operands' records, so neither operand can be released before the
    // copying is done.
    const char* first = TextOf(left);
    const char* second = TextOf(right);
    const size_t firstLength = left ? SharedText_TextLength(left) : 0;
    const size_t secondLength = right ? SharedText_TextLength(right) : 0;
    if (firstLength + secondLength >= static_cast<size_t>(MaxTextBytes)) {
        ReleaseText(left);
        ReleaseText(right);
        VM_Error(run, "DoAdd :: the joined string is too long");
    }
    char* joined = static_cast<char*>(MM_Alloc(firstLength + secondLength + 1, false));
    if (joined) {
        std::memcpy(joined, first, firstLength);
        // The extra byte is the second text's terminator, which also ends the joined text. For an
        // empty right side it is the only byte copied.
        std::memcpy(joined + firstLength, second, secondLength + 1);
    }
    ReleaseText(left);
    ReleaseText(right);
    RValue value{};
    // The new block is handed to the value rather than copied, and the record returned below
    // carries the only reference taken here, for PushResult to put on the stack.
    if (joined) RValueSetStringOwned(&value, joined, firstLength + secondLength);
    else RValueInitString(&value, "");  // the failed allocation was reported
    return value.text;
}

// The text repeated `count` times; refused at 2^31-1 bytes or more, as text repetition is.
SharedText* Repeat(VMExec* run, SharedText* text, double countNumber)
{
    // The count loses its fraction first, so 2.9 * "ab" repeats twice and gives "abab", and 0.9 *
    // "ab" gives an empty text.
    const int32_t count = TruncateToInt32(countNumber);
    const std::string part = TextOf(text);
    ReleaseText(text);
    if (count <= 0 || part.empty()) return VM_NewText("");
    // The product is formed in 64 bits, since two lengths that fit 32 bits can multiply past them:
    // 65536 copies of 65536 bytes are 2^32, which would look like 0.
    if (static_cast<uint64_t>(count) * part.size() >= static_cast<uint64_t>(MaxTextBytes)) {
        VM_Error(run, "DoMul :: the repeated string would be %" PRIu64 " bytes long", static_cast<uint64_t>(count) * part.size());
    }
    std::string repeated;
    repeated.reserve(part.size() * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) repeated += part;
    return VM_NewText(repeated.c_str());
}

// Spends the caller's reference: the text is gone once its number has been read.
int64_t TextToLong(SharedText* text)
{
    bool failed = false;
    const int64_t number = RValue_ToInt64Strict(text ? text->text : nullptr, true, &failed);
    ReleaseText(text);
    return number;
}

// The end of the line for a pair of kinds an operator has no rule for. Texts are released first
// because VM_Error does not come back.
[[noreturn]] void ExecutionError(VMExec* run, uint32_t opcode, Operand& left, Operand& right)
{
    ReleaseOperand(left);
    ReleaseOperand(right);
    if (opcode == Op_Sub) VM_Error(run, "DoSub:: Execution Error");
    VM_Error(run, "%s :: Execution Error", OperatorName(opcode));
}

// Addition depends on the order of its operands. Two texts are joined, and a text on the right of
// a number is converted to a number, but a text on the left of a number is an execution error.
Operand Add(VMExec* run, Operand& left, Operand& right)
{
    switch (PairOf(left, right)) {
    case Pair::Num: return Double(AsDouble(left) + AsDouble(right));
    case Pair::Int: return Int(WrapAdd32(static_cast<int32_t>(left.l), static_cast<int32_t>(right.l)));
    case Pair::Long: return Long(WrapAdd64(left.l, right.l));
    case Pair::Other: break;
    }
    if (left.kind == Kind::Text && right.kind == Kind::Text) return Text(Concatenate(run, left.text, right.text));
    if (right.kind == Kind::Text && left.kind == Kind::Double) {
        bool failed = false;
        const double number = RValue_ToFloatStrict(TextOf(right.text), true, &failed);
        ReleaseText(right.text);
        // The text's number is cut to a whole 32-bit one before adding while the left side keeps
        // its fraction: 1.5 + "2.7" gives 3.5.
        return Double(left.d + TruncateToInt32(number));
    }
    if (right.kind == Kind::Text && left.kind == Kind::Int) return Int(WrapAdd32(static_cast<int32_t>(left.l), static_cast<int32_t>(TextToLong(right.text))));
    if (right.kind == Kind::Text && left.kind == Kind::Long) return Long(WrapAdd64(left.l, TextToLong(right.text)));
    ExecutionError(run, Op_Add, left, right);
}

Operand Arithmetic(VMExec* run, uint32_t opcode, Operand& left, Operand& right)
{
    const Pair pair = PairOf(left, right);
    // Meaningful only for an Int pair; for a Double the field is just its default 0, so every use
    // below stands behind a check of the pair.
    const int32_t li = static_cast<int32_t>(left.l), ri = static_cast<int32_t>(right.l);
    switch (opcode) {
    case Op_Add: return Add(run, left, right);
    case Op_Sub:
        if (pair == Pair::Num) return Double(AsDouble(left) - AsDouble(right));
        if (pair == Pair::Int) return Int(WrapSub32(li, ri));
        if (pair == Pair::Long) return Long(WrapSub64(left.l, right.l));
        break;
    case Op_Mul:
        if (pair == Pair::Num) return Double(AsDouble(left) * AsDouble(right));
        if (pair == Pair::Int) return Int(WrapMul32(li, ri));
        if (pair == Pair::Long) return Long(WrapMul64(left.l, right.l));
        // Only number * text repeats; with the text on the left the operator falls through to the
        // execution error. The reference to the text passes to Repeat.
        if (right.kind == Kind::Text && (left.kind == Kind::Double || left.kind == Kind::Int)) return Text(Repeat(run, right.text, AsDouble(left)));
        break;
    case Op_Div:
        // Returned before the zero check, so a zero divisor in a Num pair follows floating-point
        // rules: 1.0 / 0 is infinity. Only integer pairs raise the error.
        if (pair == Pair::Num) return Double(AsDouble(left) / AsDouble(right));
        if (pair != Pair::Other && right.l == 0) VM_Error(run, "DoDiv :: Divide by zero");
        if (pair == Pair::Int) return Int(WrapDiv32(li, ri));
        if (pair == Pair::Long) return Long(WrapDiv64(left.l, right.l));
        break;
    case Op_Rem: {
        if (pair == Pair::Other) break;
        // Op_Rem yields the whole quotient, not what is left over, and Doubles are truncated
        // before dividing: 7.9 by 2.5 becomes 7 by 2 and gives 3.0. A divisor of 0.5 truncates to
        // 0, so the check has to look at the truncated number.
        const int64_t divisor = right.kind == Kind::Double ? TruncateToInt64(right.d) : right.l;
        if (divisor == 0) VM_Error(run, "DoRem :: Divide by zero");
        if (pair == Pair::Num) return Double(static_cast<double>(WrapDiv64(left.kind == Kind::Double ? TruncateToInt64(left.d) : left.l, divisor)));
        if (pair == Pair::Int) return Int(WrapDiv32(li, ri));
        return Long(WrapDiv64(left.l, right.l));
    }
    case Op_Mod:
        if (pair == Pair::Other) break;
        // A Double divisor closer to zero than 1e-10 counts as zero, and an integer only when it
        // is exactly zero. fmod keeps the sign of the left side, so -7.0 by 3.0 gives -1.0.
        if (right.kind == Kind::Double ? std::fabs(right.d) < 1e-10 : right.l == 0) VM_Error(run, "DoMod :: Divide by zero");
        if (pair == Pair::Num) return Double(std::fmod(AsDouble(left), AsDouble(right)));
        if (pair == Pair::Int) return Int(WrapMod32(li, ri));
        return Long(WrapMod64(left.l, right.l));
    default: break;
    }
    ExecutionError(run, opcode, left, right);
}

int64_t Bits(const Operand& operand) { return operand.kind == Kind::Double ? TruncateToInt64(operand.d) : operand.l; }

// Doubles are truncated to 64-bit integers, combined and turned back, so 6.9 & 3.0 is 2.0. Two
// bool items combine as truth values and give a bool; a text was already parsed when popped and
// arrives as a Double.
Operand Bitwise(VMExec* run, uint32_t opcode, Operand& left, Operand& right)
{
    auto apply = [opcode](int64_t a, int64_t b) { return opcode == Op_And ? (a & b) : opcode == Op_Or ? (a | b) : (a ^ b); };
    switch (PairOf(left, right)) {
    case Pair::Num: return Double(static_cast<double>(apply(Bits(left), Bits(right))));
    case Pair::Int: return Int(static_cast<int32_t>(apply(left.l, right.l)));
    case Pair::Long: return Long(apply(left.l, right.l));
    case Pair::Other: break;
    }
    if (left.kind == Kind::Bool && right.kind == Kind::Bool) {
        const bool a = left.l != 0, b = right.l != 0;
        return Bool(opcode == Op_And ? (a && b) : opcode == Op_Or ? (a || b) : (a != b));
    }
    const bool boolWithDouble = (left.kind == Kind::Bool && right.kind == Kind::Double) || (left.kind == Kind::Double && right.kind == Kind::Bool);
    // A bool item may meet a Double under "&" and "|" but not "^", which ends in the error below.
    // For example true | 4.7 works on 1 and 4 and gives 5.0.
    if (boolWithDouble && opcode != Op_Xor) {
        const int64_t a = left.kind == Kind::Bool ? (opcode == Op_Or ? (left.l == 1 ? 1 : 0) : left.l) : Bits(left);
        const int64_t b = right.kind == Kind::Bool ? (opcode == Op_Or ? (right.l == 1 ? 1 : 0) : right.l) : Bits(right);
        return Double(static_cast<double>(apply(a, b)));
    }
    ExecutionError(run, opcode, left, right);
}

Operand Shift(VMExec* run, uint32_t word, Operand& left, Operand& right)
{
    const uint32_t opcode = Bytecode_Opcode(word);
    const bool logical = opcode == Op_Shr && (word & Shr_LogicalBit);
    const Pair pair = PairOf(left, right);
    if (pair == Pair::Other) ExecutionError(run, opcode, left, right);
    const int64_t count = Bits(right);
    // The left operand alone decides the width of the shift, while the pair decides the kind of
    // the result: Int 1 shifted left by Long 33 is computed in 32 bits and then returned as a
    // Long.
    if (left.kind == Kind::Int) {
        const int32_t value = static_cast<int32_t>(left.l);
        // The count wraps at the width of the value instead of shifting everything out: 33 & 31 is
        // 1, so 1 << 33 gives 2. The 64-bit branch does the same with 63.
        const uint32_t by = static_cast<uint32_t>(count) & 31;
        int32_t shifted = opcode == Op_Shl ? static_cast<int32_t>(static_cast<uint32_t>(value) << by) : value >> by;
        if (logical) shifted &= INT32_MAX;
        return pair == Pair::Num ? Double(shifted) : pair == Pair::Int ? Int(shifted) : Long(shifted);
    }
    const int64_t value = Bits(left);
    const uint32_t by = static_cast<uint32_t>(count) & 63;
    int64_t shifted = opcode == Op_Shl ? static_cast<int64_t>(static_cast<uint64_t>(value) << by) : value >> by;
    if (logical) shifted &= INT64_MAX;
    if (pair == Pair::Num) return Double(opcode == Op_Shr ? static_cast<double>(static_cast<uint64_t>(shifted)) : static_cast<double>(shifted));
    return Long(shifted);
}

// ---- the rule-based family ----


// Releases both operands however the operator ends.
struct OperandPair {
    // Filled right first, as the values come off the stack. The pair is passed by reference
    // because a copy's destructor would free both values once more.
    RValue left{}, right{};
    ~OperandPair()
    {
        RValueFree(&left);
        RValueFree(&right);
    }
};

bool IsUnset(const RValue& value) { return RValueKind(&value) == ValueKind_Unset; }

// Only an unset value, that of a variable that was not found, is refused; undefined passes and is
// left to the conversions. The left side is checked first, so its message wins when both are
// missing.
void NeedBoth(const OperandPair& pair, const char* before, const char* after)
{
    if (IsUnset(pair.left)) ThrowReferenceError(before);
    if (IsUnset(pair.right)) ThrowReferenceError(after);
}

// Runs one conversion and reads its answer from out.real, so the function passed in must leave a
// floating-point number there. A failed conversion is reported with the operator's own text.
double Converted(int32_t (*convert)(RValue*, const RValue*), const RValue& value, const char* failure)
{
    RValue out = RValue_Real(0);
    if (convert(&out, &value) != ConversionStatus_Done) ScriptError("%s", failure);
    const double number = out.real;
    RValueFree(&out);
    return number;
}

// Gives ToNumber the two-argument shape Converted expects, with its third argument fixed to false.
int32_t ToNumberPlain(RValue* out, const RValue* value) { return ToNumber(out, value, false); }

// An operator's four messages: before and after are for operands that are unset, left and right
// for operands that do not convert to a number.
struct RuleTexts {
    const char* before;
    const char* after;
    const char* left;
    const char* right;
};

RuleTexts RuleTextsOf(uint32_t opcode, uint32_t mode, bool logical)
{
    switch (opcode) {
    case Op_Add:
        return mode == 1 ? RuleTexts{"could not find variable before '+' operator", "could not find variable after '+' operator",
                                     "Could not convert left-hand-side of add operator to a number", "Could not convert right-hand-side of add operator to a number"}
                         : RuleTexts{"could not find variable before '+'", "could not find variable after '+'",
                                     "Could not convert left-hand-side of add operator to a number # 2", "Could not convert right-hand-side of add operator to a number # 2"};
    case Op_Sub: return {"could not find variable before '-'", "could not find variable after '-'", "Could not convert left-hand-side of subtraction operator to a number", "Could not convert right-hand-side of subtraction operator to a number"};
    case Op_Mul: return {"could not find lhs variable on multiply", "could not find lhs variable on multiply", "Could not convert left-hand-side of '*' operator to a number", "Could not convert right-hand-side of '*' operator to a number"};
    case Op_Div: return {"could not find lhs variable on div", "could not find lhs variable on div", "Could not convert left-hand-side of '*' operator to a number", "Could not convert right-hand-side of '*' operator to a number"};
    case Op_Mod: return {"could not find lhs variable on mod", "could not find lhs variable on mod", "Could not convert left-hand-side of '%' operator to a number", "Could not convert right-hand-side of '%' operator to a number"};
    case Op_And: return {"could not find variable before '&'", "could not find variable after '&'", "DoAdd - could not convert lhs expr to a number", "DoAdd - could not convert rhs expr to a number"};
    case Op_Or: return {"could not find variable before '|'", "could not find variable after '|'", "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    case Op_Xor: return {"could not find variable before '^'", "could not find variable after '^'", "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
    case Op_Shl: return {"could not find variable before '<<'", "could not find variable after '<<'", "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    default:
        return logical ? RuleTexts{"could not find variable before '>>'", "could not find variable after '>>'", "DoOr - could not convert lhs expr to a number #1", "DoOr - could not convert rhs expr to a number #1"}
                       : RuleTexts{"could not find variable before '>>'", "could not find variable after '>>'", "DoOr - could not convert lhs expr to a number #2", "DoOr - could not convert rhs expr to a number #2"};
    }
}

// Script-style "+": both sides become primitives first, the left before the right, and only then
// is it decided whether to join or to add. A string on either side is enough to join, so "1" + 2
// gives "12", while 1 + 2 gives 3.
RValue AddRule1(const OperandPair& pair)
{
    RValue left{}, right{};
    RValueSetUnset(&left);
    RValueSetUnset(&right);
    if (ToPrimitive(&left, &pair.left, PrimitiveHint_None) != ConversionStatus_Done) ScriptError("Could not convert left-hand-side of add operator to a primitive");
    if (ToPrimitive(&right, &pair.right, PrimitiveHint_None) != ConversionStatus_Done) ScriptError("Could not convert right-hand-side of add operator to a primitive");
    RValue result = RValue_Real(0);
    if (RValueKind(&left) == ValueKind_String || RValueKind(&right) == ValueKind_String) {
        RValue leftText = VM_Undefined(), rightText = VM_Undefined();
        ToString(&leftText, &left);
        ToString(&rightText, &right);
        // Copied out of leftText before it is freed; a string without text counts as empty.
        std::string joined = RValueStringText(&leftText) ? RValueStringText(&leftText) : "";
        joined += RValueStringText(&rightText) ? RValueStringText(&rightText) : "";
        RValueFree(&leftText);
        RValueFree(&rightText);
        RValueInitString(&result, joined.c_str());
    } else {
        result.real = Converted(ToNumberPlain, left, "Could not convert left-hand-side of add operator to a number")
            + Converted(ToNumberPlain, right, "Could not convert right-hand-side of add operator to a number");
    }
    RValueFree(&left);
    RValueFree(&right);
    return result;
}

// Runs one rule-based binary operator and pushes its result as a full value, whatever types the
// operands had. Every outcome is a floating-point number, apart from the string that AddRule1 can
// produce.
uint8_t* RuleBinary(uint32_t word, uint8_t* sp, VMExec* run)
{
    const uint32_t opcode = Bytecode_Opcode(word), mode = Bytecode_Mode(word);
    const bool logical = word & Shr_LogicalBit;
    OperandPair pair;
    // The right operand was pushed last, so it comes off first, and the word's first type
    // describes it. The pair owns each value as soon as it is read.
    pair.right = VM_ReadTypedValue(run, sp, Bytecode_FirstType(word));
    pair.left = VM_ReadTypedValue(run, sp, Bytecode_SecondType(word));
    const RuleTexts texts = RuleTextsOf(opcode, mode, logical);
    NeedBoth(pair, texts.before, texts.after);
    RValue result = RValue_Real(0);
    // Only mode 1 can join strings. Mode 2 goes to the next branch and converts both sides to
    // numbers.
    if (opcode == Op_Add && mode == 1) {
        result = AddRule1(pair);
    } else if (opcode == Op_Add || opcode == Op_Sub || opcode == Op_Mul || opcode == Op_Div || opcode == Op_Mod) {
        // The left side converts completely before the right, so its error comes first. Division
        // has no zero check here: 1 / 0 gives infinity instead of the typed family's error.
        const double l = Converted(ToNumberPlain, pair.left, texts.left), r = Converted(ToNumberPlain, pair.right, texts.right);
        result.real = opcode == Op_Add ? l + r : opcode == Op_Sub ? l - r : opcode == Op_Mul ? l * r : opcode == Op_Div ? l / r : std::fmod(l, r);
    } else {
        const bool unsignedLeft = opcode == Op_Shr && logical;
        // Only the logical right shift reads its left side as unsigned: -8 becomes 4294967288, and
        // shifted right by 1 that is 2147483644, where the arithmetic shift gives -4.
        const double l = Converted(unsignedLeft ? ToUint32 : ToInt32, pair.left, texts.left);
        const double r = Converted(opcode == Op_Shl || opcode == Op_Shr ? ToUint32 : ToInt32, pair.right, texts.right);
        // ToUint32 can answer up to 4294967295, which does not fit an int32_t, so the number goes
        // through 64 bits and keeps its low 32. A count of 4294967295 becomes -1 and masks to 31.
        const int32_t a = static_cast<int32_t>(static_cast<int64_t>(l)), b = static_cast<int32_t>(static_cast<int64_t>(r));
        const uint32_t by = static_cast<uint32_t>(b) & 31;
        switch (opcode) {
        case Op_And: result.real = a & b; break;
        case Op_Or: result.real = a | b; break;
        case Op_Xor: result.real = a ^ b; break;
        case Op_Shl: result.real = static_cast<int32_t>(static_cast<uint32_t>(a) << by); break;
        default: result.real = unsignedLeft ? static_cast<double>(static_cast<uint32_t>(l) >> by) : static_cast<double>(a >> by); break;
        }
    }
    return VM_Push(sp, result);
}

}  // namespace

// Decides which family an instruction belongs to, from the mode in its word. Mode 0 is typed for
// every operator. Op_Add has two rule-based modes, Op_Rem has none, and the operators under
// default take any nonzero mode as rule-based.
bool VM_IsRuleBased(uint32_t opcode, uint32_t mode)
{
    switch (opcode) {
    case Op_Add: return mode == 1 || mode == 2;
    case Op_Sub:
    case Op_Mul:
    case Op_Div:
    case Op_Mod: return mode == 1;
    case Op_Rem: return false;
    default: return mode != 0;
    }
}

namespace {

// ---- comparisons ----

int Sign(double difference, double epsilon)
{
    // A difference of exactly epsilon still counts as equal. NaN fails both tests and would come
    // out as equal too, so callers must deal with it beforehand.
    if (difference < -epsilon) return -1;
    if (difference > epsilon) return 1;
    return 0;
}

// Maps a typed comparison's mode to a test on the order: 1 to 6 are <, <=, ==, !=, >= and >. An
// order of 0 therefore satisfies 2, 3 and 5.
bool ModeHolds(uint32_t mode, int order)
{
    switch (mode) {
    case 1: return order < 0;
    case 2: return order <= 0;
    case 3: return order == 0;
    case 4: return order != 0;
    case 5: return order >= 0;
    default: return order > 0;
    }
}

// Compares instead of subtracting, since the difference of two distant 64-bit numbers can
// overflow.
int Order(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// The typed comparison; `comparable` false makes every mode false but "!=".
bool CompareTyped(VMExec* run, uint32_t mode, Operand& left, Operand& right)
{
    const double epsilon = MathEpsilon;
    auto integerLike = [](Kind kind) { return kind == Kind::Int || kind == Kind::Long || kind == Kind::Bool; };
    auto numberLike = [](Kind kind) { return kind == Kind::Double || kind == Kind::Int || kind == Kind::Long; };
    // Integers and bool items are compared exactly, without epsilon, so large int64 values that
    // differ by 1 stay different.
    if (integerLike(left.kind) && integerLike(right.kind)) return ModeHolds(mode, Order(left.l, right.l));
    if ((left.kind == Kind::Double && right.kind == Kind::Bool) || (left.kind == Kind::Bool && right.kind == Kind::Double)) {
        // The difference loses its fraction before it is judged, so 1.9 and true, with a
        // difference of 0.9, count as equal, while 2.0 and true do not.
        const double difference = AsDouble(left) - AsDouble(right);
        return ModeHolds(mode, Order(TruncateToInt64(difference), 0));
    }
    if (numberLike(left.kind) && numberLike(right.kind)) {
        const double l = AsDouble(left), r = AsDouble(right);
        double difference = l - r;
        // Two infinities of the same sign subtract to NaN and are made equal here; opposite ones
        // give an infinite difference and never reach this. Two NaNs get a difference just past
        // epsilon so that they do not count as equal.
        if (std::isnan(difference)) {
            if (std::isinf(l) && std::isinf(r)) difference = 0;
            else if (std::isnan(l) && std::isnan(r)) difference = 2 * epsilon;
            else return false;
        }
        return ModeHolds(mode, Sign(difference, epsilon));
    }
    if (left.kind == Kind::Text && right.kind == Kind::Text) {
        // Texts are ordered by their bytes, so "B" comes before "a" and "10" before "9".
        const int order = std::strcmp(TextOf(left.text), TextOf(right.text));
        ReleaseOperand(left);
        ReleaseOperand(right);
        return ModeHolds(mode, order < 0 ? -1 : order > 0 ? 1 : 0);
    }
    if (left.kind == Kind::Text || right.kind == Kind::Text) {
        Operand& text = left.kind == Kind::Text ? left : right;
        Operand& other = left.kind == Kind::Text ? right : left;
        // A text against a pointer or undefined has no order, so only "!=" holds.
        if (!numberLike(other.kind) && other.kind != Kind::Bool) {
            ReleaseOperand(text);
            return mode == 4;
        }
        bool failed = false;
        // The text's reference goes once the number is read from it: the operand no longer holds it.
        SharedText* held = text.text;
        // The text takes on the kind of the other side, bool against bool and number against
        // number. It is then no longer a Text, so the call below goes one level deep at most.
        if (other.kind == Kind::Bool) {
            text = Operand{.kind = Kind::Bool, .l = RValue_ToBoolStrict(TextOf(held), true, &failed) ? 1 : 0};
        } else {
            text = Double(RValue_ToFloatStrict(TextOf(held), true, &failed));
        }
        ReleaseText(held);
        return CompareTyped(run, mode, left, right);
    }
    if (left.kind == Kind::Pointer && right.kind == Kind::Pointer) {
        // Addresses are compared as unsigned, so one with the top bit set does not sort below the
        // others.
        const uint64_t a = static_cast<uint64_t>(left.l), b = static_cast<uint64_t>(right.l);
        return ModeHolds(mode, a < b ? -1 : a > b ? 1 : 0);
    }
    // Two undefined operands are equal, so "==", "<=" and ">=" hold for them.
    if (left.kind == Kind::Undefined && right.kind == Kind::Undefined) return ModeHolds(mode, 0);
    // Kinds with no common ground, such as a pointer and a number, are simply different.
    return mode == 4;
}

// LessThan answers all four orderings: 7 is left < right, 8 is left > right asked as right < left,
// 9 is left <= right as the denial of 8, and 10 is left >= right as the denial of 7. The flag is
// false wherever the operands are swapped. An undefined answer, as NaN gives, must make all four
// false, so the denials cannot just negate the result.
bool CompareRule(uint32_t mode, const OperandPair& pair)
{
    RValue out = VM_Undefined();
    bool answer = false;
    switch (mode) {
    case 7: LessThan(&out, &pair.left, &pair.right, true); answer = RValueKind(&out) != ValueKind_Undefined && out.real != 0; break;
    case 8: LessThan(&out, &pair.right, &pair.left, false); answer = RValueKind(&out) != ValueKind_Undefined && out.real != 0; break;
    case 9: LessThan(&out, &pair.right, &pair.left, false); answer = RValueKind(&out) != ValueKind_Undefined && out.real == 0; break;
    case 10: LessThan(&out, &pair.left, &pair.right, true); answer = RValueKind(&out) != ValueKind_Undefined && out.real == 0; break;
    case 12: AbstractEquals(&out, &pair.left, &pair.right); answer = out.real != 0; break;
    case 13: AbstractEquals(&out, &pair.left, &pair.right); answer = out.real == 0; break;
    case 14: answer = StrictEquals(&pair.left, &pair.right); break;
    default: answer = !StrictEquals(&pair.left, &pair.right); break;
    }
    RValueFree(&out);
    return answer;
}

// Tells whether the object on the right has a property named by the left side, converted to a
// string. Only a result that stays unset means absent: a property that exists and holds undefined
// still answers true.
bool InOperator(const OperandPair& pair)
{
    if (RValueKind(&pair.right) != ValueKind_Object) {
        ScriptError("right-hand side of in operator must be an object");
        return false;
    }
    RValue name = VM_Undefined();
    if (ToString(&name, &pair.left) != ConversionStatus_Done) ScriptError("could not convert left-hand side of in operator to a string");
    RValue found;
    RValueSetUnset(&found);
    GetProperty(pair.right.object, RValueStringText(&name) ? RValueStringText(&name) : "", &found);
    const bool answer = !IsUnset(found);
    RValueFree(&found);
    RValueFree(&name);
    return answer;
}

}  // namespace

SharedText* VM_NewText(const char* text)
{
    if (!text) return nullptr;
    RValue value;
    RValueInitString(&value, text);
    // The value is not freed, because its reference to the new record is what the caller receives.
    return value.text;
}

namespace {

// The common case of the typed family: doubles and number values under + - * /. Anything else
// takes the general path.
bool NumberOperand(const uint8_t* at, uint32_t type, double* number)
{
    if (type == Type_Double) {
        *number = VM_Load<double>(at);
        return true;
    }
    // Any type but double is read as a whole value, so callers must first rule out everything
    // except Type_Double and Type_Variable. The number is meaningful only when the function
    // returns true.
    const RValue value = VM_Load<RValue>(at);
    *number = value.real;
    return (value.kind & ValueKindMask) == ValueKind_Number;
}

// Tries the quick way and returns false with the stack pointer unchanged whenever it does not
// apply, so that VM_DoBinary can start over on the same items.
bool NumberArithmetic(uint32_t word, uint8_t*& sp, VMExec* run)
{
    const uint32_t opcode = Bytecode_Opcode(word), rightType = Bytecode_FirstType(word), leftType = Bytecode_SecondType(word);
    // The range from Op_Mul to Op_Sub also covers Op_Rem and Op_Mod, which need truncation or a
    // zero check and are left to Arithmetic.
    if (Bytecode_Mode(word) != 0 || opcode < Op_Mul || opcode > Op_Sub || opcode == Op_Rem || opcode == Op_Mod) return false;
    if ((rightType != Type_Double && rightType != Type_Variable) || (leftType != Type_Double && leftType != Type_Variable)) return false;
    const uint32_t rightWidth = Bytecode_ItemSize(rightType), leftWidth = Bytecode_ItemSize(leftType);
    // Too few items is not reported here: the general path meets the same shortage when it pops
    // and raises the error.
    if (VM_Available(run, sp) < rightWidth + leftWidth) return false;
    double right, left;
    // Both operands are looked at in place and dropped only once both are known to be numbers.
    // Numbers own nothing, so moving the pointer past them is enough.
    if (!NumberOperand(sp, rightType, &right) || !NumberOperand(sp + rightWidth, leftType, &left)) return false;
    const double result = opcode == Op_Add ? left + right : opcode == Op_Sub ? left - right : opcode == Op_Mul ? left * right : left / right;
    sp += rightWidth + leftWidth;
    if (rightType == Type_Variable || leftType == Type_Variable) sp = VM_Push(sp, RValue_Real(result));
    else sp = VM_Push(sp, result);
    return true;
}

// Typed comparisons of doubles and number values, under the comparison epsilon.
bool NumberComparison(uint32_t word, uint8_t*& sp, VMExec* run)
{
    const uint32_t mode = Bytecode_Mode(word), rightType = Bytecode_FirstType(word), leftType = Bytecode_SecondType(word);
    // Modes 1 to 6 are the typed comparisons that ModeHolds knows.
    if (mode < 1 || mode > 6) return false;
    if ((rightType != Type_Double && rightType != Type_Variable) || (leftType != Type_Double && leftType != Type_Variable)) return false;
    const uint32_t rightWidth = Bytecode_ItemSize(rightType), leftWidth = Bytecode_ItemSize(leftType);
    if (VM_Available(run, sp) < rightWidth + leftWidth) return false;
    double right, left;
    if (!NumberOperand(sp, rightType, &right) || !NumberOperand(sp + rightWidth, leftType, &left)) return false;
    const double difference = left - right;
    // Two equal infinities or a real NaN arrive here; CompareTyped tells them apart, and the
    // operands are still on the stack for it.
    if (std::isnan(difference)) return false;
    sp += rightWidth + leftWidth;
    sp = VM_Push(sp, static_cast<int32_t>(ModeHolds(mode, Sign(difference, MathEpsilon))));
    return true;
}

}  // namespace

// Runs a binary instruction in up to three steps: the quick path for plain numbers, then the
// rule-based family if the mode asks for it, and otherwise the typed family on native operands.
// The quick path accepts only mode 0, so it cannot take an instruction away from the rules.
uint8_t* VM_DoBinary(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    if (NumberArithmetic(word, sp, run)) return sp;
    const uint32_t opcode = Bytecode_Opcode(word);
    if (VM_IsRuleBased(opcode, Bytecode_Mode(word))) return RuleBinary(word, sp, run);
    const uint32_t rightType = Bytecode_FirstType(word), leftType = Bytecode_SecondType(word);
    // The right operand is on top and has the word's first type. Popping in the other order would
    // swap the sides of "-", "/" and the shifts.
    Operand right = PopOperand(run, sp, rightType, opcode, 1, 0);
    Operand left = PopOperand(run, sp, leftType, opcode, 2, 0);
    Operand result;
    switch (opcode) {
    case Op_And:
    case Op_Or:
    case Op_Xor: result = Bitwise(run, opcode, left, right); break;
    case Op_Shl:
    case Op_Shr: result = Shift(run, word, left, right); break;
    default: result = Arithmetic(run, opcode, left, right); break;
    }
    // One variable operand is enough to make the result a value: a double item plus a variable
    // gives a value, two double items give a double item.
    return PushResult(sp, result, rightType == Type_Variable || leftType == Type_Variable);
}

// Compares two operands and pushes the answer as a 32-bit 0 or 1 in every mode. Modes 1 to 6 are
// typed, 7 and up follow the script rules, with 11 being the "in" operator, and 0 is an error.
uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    const uint32_t mode = Bytecode_Mode(word);
    if (mode >= 7) {
        OperandPair pair;
        pair.right = VM_ReadTypedValue(run, sp, Bytecode_FirstType(word));
        pair.left = VM_ReadTypedValue(run, sp, Bytecode_SecondType(word));
        if (mode <= 10) NeedBoth(pair, "could not find lhs variable on assignment", "could not find lhs variable on assignment");
        else if (mode == 11) NeedBoth(pair, "could not find variable before 'in'", "could not find variable after 'in'");
        else if (mode <= 13) NeedBoth(pair, "could not find variable before comparison", "could not find variable after comparison");
        else NeedBoth(pair, mode == 14 ? "could not find variable before '==='" : "could not find variable before '!=='", mode == 14 ? "could not find variable after '==='" : "could not find variable after '!=='");
        return VM_Push(sp, static_cast<int32_t>(mode == 11 ? InOperator(pair) : CompareRule(mode, pair)));
    }
    if (mode == 0) VM_Error(run, "DoSet :: Execution Error");
    if (NumberComparison(word, sp, run)) return sp;
    // Mode goes along because Resolve lets an array through only for "==" and "!=".
    Operand right = PopOperand(run, sp, Bytecode_FirstType(word), Op_Set, 1, mode);
    Operand left = PopOperand(run, sp, Bytecode_SecondType(word), Op_Set, 2, mode);
    const bool answer = CompareTyped(run, mode, left, right);
    ReleaseOperand(left);
    ReleaseOperand(right);
    return VM_Push(sp, static_cast<int32_t>(answer));
}

// Mode 1 is the script's unary minus and mode 2 its unary plus, which only converts to a number;
// both push a value. The typed form mostly rewrites the item where it lies, so the stack pointer
// stays put.
uint8_t* VM_DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    const uint32_t mode = Bytecode_Mode(word), type = Bytecode_FirstType(word);
    if (mode == 1 || mode == 2) {
        // Only the right half is used. The pair is there so that the value is released even if the
        // conversion raises an error.
        OperandPair pair;
        pair.right = VM_ReadTypedValue(run, sp, type);
        if (IsUnset(pair.right)) ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
        const double number = Converted(ToNumberPlain, pair.right, "Unary - could not convert expr to a number");
        return VM_Push(sp, RValue_Real(mode == 1 ? -number : number));
    }
    if (type == Type_Variable) {
        VM_NeedItems(run, sp, sizeof(RValue));
        RValue value = VM_Load<RValue>(sp);
        switch (RValueKind(&value)) {
        case ValueKind_Number:
        case ValueKind_Bool: value.real = -value.real; break;
        // Subtracting from zero with wrapping has an answer for the lowest int32 as well: it has
        // no positive counterpart and stays as it is.
        case ValueKind_Int32: value.i32 = WrapSub32(0, value.i32); break;
        case ValueKind_Int64: value.i64 = WrapSub64(0, value.i64); break;
        // ParseText spends the string's reference, so the cell can be overwritten with the number
        // without freeing the old value.
        case ValueKind_String: value = RValue_Real(-ParseText(run, Op_Neg, value.text, 1)); break;
        case ValueKind_Array: VM_Error(run, "DoNeg :1: illegal array use");
        case ValueKind_Ptr: VM_Error(run, "DoNeg :1: illegal pointer use");
        case ValueKind_Undefined: VM_Error(run, "DoNeg :1: undefined value");
        default: VM_Error(run, "DoNeg :1: Malformed variable");
        }
        VM_Store(sp, value);
        return sp;
    }
    switch (type) {
    case Type_Double: VM_NeedItems(run, sp, 8); VM_Store(sp, -VM_Load<double>(sp)); return sp;
    case Type_Float: VM_NeedItems(run, sp, 4); VM_Store(sp, -VM_Load<float>(sp)); return sp;
    case Type_Int32:
    case Type_Bool: VM_NeedItems(run, sp, 4); VM_Store(sp, WrapSub32(0, VM_Load<int32_t>(sp))); return sp;
    case Type_Int64: VM_NeedItems(run, sp, 8); VM_Store(sp, WrapSub64(0, VM_Load<int64_t>(sp))); return sp;
    // A string item is narrower than the value that replaces it, so it is popped and the result
    // pushed rather than stored in place.
    case Type_String: {
        const double number = ParseText(run, Op_Neg, VM_Pop<SharedText*>(run, sp), 1);
        return VM_Push(sp, RValue_Real(-number));
    }
    default: VM_Error(run, "DoNeg :: Execution Error");
    }
}

// Mode 1 is logical not and pushes a 32-bit 0 or 1; mode 2 is bitwise not and pushes a number
// value, so 5 gives -6. The typed form is bitwise too, except for a bool item.
uint8_t* VM_DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* run)
{
    const uint32_t mode = Bytecode_Mode(word), type = Bytecode_FirstType(word);
    if (mode == 1 || mode == 2) {
        OperandPair pair;
        pair.right = VM_ReadTypedValue(run, sp, type);
        if (IsUnset(pair.right)) ThrowReferenceError(mode == 1 ? "could not find lhs variable in logical not" : "could not find lhs variable in binary not");
        if (mode == 1) return VM_Push(sp, static_cast<int32_t>(!ToBoolean(&pair.right)));
        const double number = Converted(ToInt32, pair.right, "Unary ~ could not convert expr to a number");
        return VM_Push(sp, RValue_Real(~static_cast<int32_t>(number)));
    }
    if (type == Type_Variable) {
        VM_NeedItems(run, sp, sizeof(RValue));
        RValue value = VM_Load<RValue>(sp);
        switch (RValueKind(&value)) {
        case ValueKind_Number:
        // A number loses its fraction before its bits are flipped: 5.7 becomes 5 and gives -6.0.
        case ValueKind_Bool: value.real = static_cast<double>(~TruncateToInt64(value.real)); break;
        case ValueKind_Int32: value.i32 = ~value.i32; break;
        case ValueKind_Int64: value.i64 = ~value.i64; break;
        case ValueKind_String: value = RValue_Real(static_cast<double>(~TruncateToInt64(ParseText(run, Op_Not, value.text, 1)))); break;
        case ValueKind_Array: VM_Error(run, "DoNot :: illegal array use");
        default: VM_Error(run, "DoNot :: Malformed variable");
        }
        VM_Store(sp, value);
        return sp;
    }
    switch (type) {
    case Type_Double: VM_NeedItems(run, sp, 8); VM_Store(sp, static_cast<double>(~TruncateToInt64(VM_Load<double>(sp)))); return sp;
    // A float is truncated to 32 bits where a double is given 64, and each result keeps the width
    // of its item.
    case Type_Float: VM_NeedItems(run, sp, 4); VM_Store(sp, static_cast<float>(~TruncateToInt32(VM_Load<float>(sp)))); return sp;
    case Type_Int32: VM_NeedItems(run, sp, 4); VM_Store(sp, ~VM_Load<int32_t>(sp)); return sp;
    case Type_Int64: VM_NeedItems(run, sp, 8); VM_Store(sp, ~VM_Load<int64_t>(sp)); return sp;
    // A bool item is negated as a truth value, so 1 becomes 0; an int32 item holding 1 becomes -2
    // instead.
    case Type_Bool: VM_NeedItems(run, sp, 4); VM_Store(sp, static_cast<int32_t>(VM_Load<int32_t>(sp) == 0)); return sp;
    case Type_String: {
        const double number = ParseText(run, Op_Not, VM_Pop<SharedText*>(run, sp), 1);
        return VM_Push(sp, RValue_Real(static_cast<double>(~TruncateToInt64(number))));
    }
    default: VM_Error(run, "DoNot :: Execution Error");
    }
}
