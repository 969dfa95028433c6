// How the game's compiled code reaches the runtime, one route per kind of statement: the frame of
// every function, and the writes of variables of self. Each game function lists its source lines
// above it; frame.SetLine takes those numbers, so an error report names the real line.
//
// C++ leaves the order in which a call's arguments are evaluated unspecified. A read that fills a
// scratch and returns it therefore must not sit beside another argument that reads the same
// scratch: in `Equal(Var(self, var_hp, a), CallB(self, other, b, fn_floor, *a))` the compiler may
// copy `*a` for floor before Var fills it, and floor then sees what `a` held before (the hearts drew
// a half heart at full health that way). So inside an expression, read with the forms that return
// a value of their own (VarValue, ObjVarValue, RoomVarValue, CallValue, ElementValue): no two
// arguments then share a scratch. The scratch forms (Var, ObjVar, RoomVar, CallB, Element) stay
// for a statement of their own, or for one argument that both fills and reads its scratch, as in
// `*Var(self, var_x, a)`; a scratch written by one argument is never read by another.
#pragma once

#include "core/arrays/array_value.h"
#include "script/code/compiled_calls.h"
#include "script/code/compiled_values.h"
#include "core/builtins/builtin_variable_table.h"
#include "script/code/script.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "script/instances/instance.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/values/value_compare.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "script/variables/variable_targets.h"
#include "script/variables/with_iterator.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

// A value read for one expression: it owns what it holds and releases it when the full expression
// that made it ends, so a builtin may borrow it for the call it is an argument of.
class Value : public RValue {
public:
    Value() : RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined} {}
    Value(Value&& from) noexcept : RValue(from) { from.kind = ValueKind_Undefined; }
    ~Value() { RValueFree(this); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    Value& operator=(Value&&) = delete;
};

// Reads self's variable (an element of it with an index) into `out`, which is released first.
inline RValue* Var(KWObjectBase* self, const LinkRecord& record, RValue* out, int32_t index = ArrayIndex_None)
{
    RValueFree(out);
    Variable_ReadBySlot(self, record.id, index, out, false, false);
    return out;
}

// Reads a variable of the first instance of an object (an element of it with an index) into
// `out`, which is released first; a missing instance or variable is reported.
inline RValue* ObjVar(int32_t object, const LinkRecord& record, RValue* out, int32_t index = ArrayIndex_None)
{
    RValueFree(out);
    RValueSetUnset(out);
    GetObjectVariable(object, record.id, index, out);
    return out;
}

// ObjVar for a read used on the spot, within one argument (converted to a number, compared): a
// set declared variable holding no reference is read where it lies, with no copy; any other is
// read into `scratch` as ObjVar reads it. The pointer is good until the variable is next written.
inline const RValue* ObjVarInPlace(int32_t object, const LinkRecord& record, RValue* scratch)
{
    if (const RValue* cell = ObjectVariableCell(object, record)) return cell;
    return ObjVar(object, record, scratch);
}

// room, room_width and room_height: the builtin's getter, straight.
inline RValue* RoomVar(KWObjectBase* self, const LinkRecord& record, RValue* out)
{
    RValueFree(out);
    Variable_GetBuiltinDirect(static_cast<CInstance*>(self), record.id, ArrayIndex_None, out);
    return out;
}

inline Value VarValue(KWObjectBase* self, const LinkRecord& record, int32_t index = ArrayIndex_None)
{
    Value value;
    Var(self, record, &value, index);
    return value;
}

inline Value ObjVarValue(int32_t object, const LinkRecord& record, int32_t index = ArrayIndex_None)
{
    Value value;
    ObjVar(object, record, &value, index);
    return value;
}

inline Value RoomVarValue(KWObjectBase* self, const LinkRecord& record)
{
    Value value;
    RoomVar(self, record, &value);
    return value;
}

// A literal (a number or a truth value) stored straight into self's variable.
inline void SetVar(KWObjectBase* self, const LinkRecord& record, RValue literal)
{
    RValue* slot = self->GetOrAddMapMember(record.id);
    RValueFree(slot);
    *slot = literal;
}

// Any other value: the old one released, the new one shared, with self as the collector's owner.
inline void SetVarValue(KWObjectBase* self, const LinkRecord& record, const RValue* value)
{
    GcOwnerScope owner(self);
    RValueAssign(self->GetOrAddMapMember(record.id), value);
}

// self.variable[i][j]... = value: each index walks one array deeper, making or growing the arrays
// on the way, with self as the collector's owner of every array made, so every nested write of the
// game takes this one route.
inline void SetVarElement(KWObjectBase* self, const LinkRecord& record, std::initializer_list<int32_t> indices,
                          const RValue* value)
{
    GcOwnerScope owner(self);
    RValue* cell = self->GetOrAddMapMember(record.id);
    for (int32_t index : indices) cell = Array_WritableElement(cell, index);
    RValueAssign(cell, value);
}

// array[index] read into `out`, which is released first; the index is converted to int32. An
// index outside the array, or a value that is no array, is reported.
inline RValue* Element(RValue* array, const RValue* index, RValue* out)
{
    RValueFree(out);
    RValueSetUnset(out);
    const int32_t at = RValueToInt32(index);
    if (RValueKind(array) != ValueKind_Array || array->array == nullptr) {
        ScriptError("trying to index variable that is not an array");
        return out;
    }
    ArrayIndexError.set = false;
    if (!Array_GetValue(out, array, nullptr, at, false, false)) {
        ScriptError("index out of bounds request %d maximum size is %d", at, ArrayIndexError.length);
    }
    return out;
}

inline Value ElementValue(RValue* array, const RValue* index)
{
    Value value;
    Element(array, index, &value);
    return value;
}

inline constexpr RValue Bool(bool truth) { return RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool}; }

// A constant string of the game: made once during static initialisation and never freed, so the
// borrowed text outlives every copy.
inline RValue ConstString(const char* text)
{
    RValue value{};
    RValueInitConstString(&value, text);
    return value;
}

// The div operator: each operand truncated toward zero, then an integer division.
inline RValue Div(const RValue* left, const RValue* right)
{
    const int64_t divisor = RValueToInt64(right);
    if (divisor == 0) {
        ScriptError("Divide by zero");
        return RValue_Real(0);
    }
    return RValue_Real(static_cast<double>(RValueToInt64(left) / divisor));
}

// A script function's result and a stub's start as undefined.
inline void SetUndefined(RValue* result)
{
    RValueFree(result);
    *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
}

// What a global-script stub does for each script of its file: the variable named after the script
// holds a method of it, bound to self.
inline void DefineScript(KWObjectBase* self, const LinkRecord& record, CompiledFn script)
{
    RValue method{};
    MakeMethod(&method, script, self);
    SetVarValue(self, record, &method);
    RValueFree(&method);
}

// A builtin call by record: the arguments are the caller's values, lent for the call; the result
// is released and made undefined before the call. The values are copied word by word: most were
// just written that way by a variable read, and a whole-value load of them would wait for those
// stores. The record's entry was bound when the game loaded, so the builtin is called directly.
template <typename... Values>
[[gnu::always_inline]] inline RValue* CallB(KWObjectBase* self, KWObjectBase* other, RValue* result, const LinkRecord& record, const Values&... values)
{
    return CallCompiledBuiltin(self, other, result, record, values...);
}

// A builtin call by record whose result is a value of its own.
template <typename... Values>
[[gnu::always_inline]] inline Value CallValue(KWObjectBase* self, KWObjectBase* other, const LinkRecord& record, const Values&... values)
{
    Value result;
    CallB(self, other, &result, record, values...);
    return result;
}

// The comparisons of game code, with the global epsilon: < and <= hold only for values that have
// an order, so the negation of either also holds for values that have none.
inline int Cmp(const RValue* left, const RValue* right) { return RValue_Compare(left, right, MathEpsilon, true); }

// What the inline tests below pass on: values that are not both plain numbers, or two whose
// difference is NaN, which Cmp's own inline test passes on to the general rules as well. Called
// straight, so a loop's test holds its one subtraction and compare and nothing of Cmp's. It takes
// copies: a loop counter compared is then never addressed by a call, and stays in registers.
[[gnu::cold, gnu::noinline]] inline int CmpRest(RValue left, RValue right)
{
    return RValue_CompareAny(&left, &right, MathEpsilon, true);
}

// Two plain numbers are answered from their difference alone, as Cmp would answer them (the
// epsilon is always above 0): game loops compare numbers on every pass. A NaN difference passes
// neither test and takes CmpRest.
inline bool BothPlainNumbers(const RValue* left, const RValue* right)
{
    return ((left->kind | right->kind) & ValueKindMask) == ValueKind_Number;
}

// Unequal numbers, the more common answer, take one test.
inline bool Equal(const RValue* left, const RValue* right)
{
    if (BothPlainNumbers(left, right)) {
        const double distance = std::fabs(left->real - right->real);
        if (distance > MathEpsilon) return false;
        if (distance <= MathEpsilon) return true;
    }
    return CmpRest(*left, *right) == 0;
}

// left - right < -epsilon, asked the other way round: a difference negates exactly, and the
// epsilon then needs no negation on every pass.
inline bool Less(const RValue* left, const RValue* right)
{
    if (BothPlainNumbers(left, right)) {
        const double difference = right->real - left->real;
        if (difference > MathEpsilon) return true;
        if (difference <= MathEpsilon) return false;
    }
    return CmpRest(*left, *right) == -1;
}

inline bool Greater(const RValue* left, const RValue* right)
{
    if (BothPlainNumbers(left, right)) {
        const double difference = left->real - right->real;
        if (difference > MathEpsilon) return true;
        if (difference <= MathEpsilon) return false;
    }
    return CmpRest(*left, *right) == 1;
}

inline bool LessOrEqual(const RValue* left, const RValue* right)
{
    if (BothPlainNumbers(left, right)) {
        const double difference = left->real - right->real;
        if (difference <= MathEpsilon) return true;
        if (difference > MathEpsilon) return false;
    }
    const int order = CmpRest(*left, *right);
    return order == 0 || order == -1;
}

// The same comparisons where either side is a value of its own (a VarValue or CallValue).
inline const RValue* Operand(const RValue* value) { return value; }
inline const RValue* Operand(const RValue& value) { return &value; }

template <typename Left, typename Right>
concept OneSideAValue = !(std::is_pointer_v<Left> && std::is_pointer_v<Right>);

template <typename Left, typename Right>
    requires OneSideAValue<Left, Right>
inline bool Equal(const Left& left, const Right& right) { return Equal(Operand(left), Operand(right)); }

template <typename Left, typename Right>
    requires OneSideAValue<Left, Right>
inline bool Less(const Left& left, const Right& right) { return Less(Operand(left), Operand(right)); }

template <typename Left, typename Right>
    requires OneSideAValue<Left, Right>
inline bool Greater(const Left& left, const Right& right) { return Greater(Operand(left), Operand(right)); }

template <typename Left, typename Right>
    requires OneSideAValue<Left, Right>
inline bool LessOrEqual(const Left& left, const Right& right) { return LessOrEqual(Operand(left), Operand(right)); }

// The with-statement over every active instance of an object: the body runs once with each as
// self, and self and other come back on every way out of the statement, unwinding included.
//   for (With with(self, other, object); with.Visiting(); with.Next()) { body }
class With {
public:
    With(KWObjectBase*& self, KWObjectBase*& other, int32_t object) : self_(self), other_(other)
    {
        visiting_ = WithIterator_BeginObject(&iterator_, &self, &other, object) > 0;
    }
    // Over any target a value names: an instance reference or id (as instance_create_layer
    // answers), an object, all, self or other.
    With(KWObjectBase*& self, KWObjectBase*& other, const RValue* target) : self_(self), other_(other)
    {
        visiting_ = WithIterator_Begin(&iterator_, &self, &other, target) > 0;
    }
    ~With() { WithIterator_End(&iterator_, &self_, &other_); }
    With(const With&) = delete;
    With& operator=(const With&) = delete;

    bool Visiting() const { return visiting_; }
    void Next() { visiting_ = WithIterator_Next(&iterator_, &self_); }

private:
    WithIterator iterator_;
    KWObjectBase*& self_;
    KWObjectBase*& other_;
    bool visiting_ = false;
};

// A whole-number literal stored as a 64-bit integer (the player's weapon flag); Equal compares it
// with a real through the three-way comparison.
inline constexpr RValue Int64(int64_t number) { return RValue{.i64 = number, .flags = 0, .kind = ValueKind_Int64}; }

// global.variable read into `out` (released first): the global object's member by the record's id.
// A global that was never set reads as unset.
inline RValue* GlobalVar(const LinkRecord& record, RValue* out) { return Var(GlobalObject, record, out); }

// global.variable = value, with the global object as the collector's owner.
inline void SetGlobalValue(const LinkRecord& record, const RValue* value) { SetVarValue(GlobalObject, record, value); }
