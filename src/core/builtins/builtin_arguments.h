// The argument getters through which every builtin reads its arguments: each accepts its own set
// of kinds and reports any other through ScriptError with a message naming the builtin
// (CurrentBuiltinName) and the argument; when the report returns, the getter gives its stated
// error result. Getters never change the argument. Main thread only.
#pragma once

#include "core/text/number_truncation.h"
#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;
class RefDynamicArrayOfRValue;

// The name of the builtin being run, set around every builtin call by the compiled-code and VM
// calls of builtins; null outside them (messages then print an empty name).
extern const char* CurrentBuiltinName;

// Names the builtin for as long as it runs, however it ends.
class BuiltinNameScope {
public:
    explicit BuiltinNameScope(const char* name) : saved_(CurrentBuiltinName) { CurrentBuiltinName = name; }
    ~BuiltinNameScope() { CurrentBuiltinName = saved_; }
    BuiltinNameScope(const BuiltinNameScope&) = delete;
    BuiltinNameScope& operator=(const BuiltinNameScope&) = delete;

private:
    const char* saved_;
};

// Every kind; ArgReal answers a plain number inline and passes the rest here.
double ArgRealAny(const RValue* args, int32_t i);
// Inline, because most arguments are plain numbers and builtins run in game code's loops.
inline double ArgReal(const RValue* args, int32_t i)
{
    return RValueKind(&args[i]) == ValueKind_Number ? args[i].real : ArgRealAny(args, i);
}
// As ArgReal, also for a text starting with '-' and a digit; narrowed to single precision.
float ArgFloat(const RValue* args, int32_t i);
// Every kind; ArgInt32 truncates a plain number inline and passes the rest here.
int32_t ArgInt32Any(const RValue* args, int32_t i);
// A number keeps the low 32 bits of its 64-bit truncation (4294967295.0 gives -1).
inline int32_t ArgInt32(const RValue* args, int32_t i)
{
    if (RValueKind(&args[i]) == ValueKind_Number)
        return static_cast<int32_t>(static_cast<uint32_t>(TruncateToInt64(args[i].real)));
    return ArgInt32Any(args, i);
}
// A negative number is truncated to 32 bits, any other to 64 bits and cut to 32.
uint32_t ArgUInt32(const RValue* args, int32_t i);
int64_t ArgInt64(const RValue* args, int32_t i);
// A number, pointer or integer as 64 bits; -1 on error (a bool is refused).
int64_t ArgNumberOrPointer(const RValue* args, int32_t i);
void* ArgPointer(const RValue* args, int32_t i);
bool ArgBool(const RValue* args, int32_t i);
// The text of a string, else the value's text in the per-frame scratch pool; "" on error.
const char* ArgString(const RValue* args, int32_t i);
// A struct that is not an instance; null on error.
KWObjectBase* ArgStruct(const RValue* args, int32_t i);
// The variable a reference the runtime made points at, else the argument itself; a pointer that
// a script number became is no reference.
RValue* ArgReferencedValue(RValue* args, int32_t i);
// The array object of the argument or of the variable it refers to; with `mustBeMutable`,
// refused when immutable. Messages print i itself.
RefDynamicArrayOfRValue* ArgArray(const RValue* args, int32_t i, bool mustBeMutable);
// The argument itself when it is a method or a function index; null otherwise, reported when
// `report` is set (printing i itself).
const RValue* ArgMethod(const RValue* args, int32_t i, bool report);
