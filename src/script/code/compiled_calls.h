// Calls made by compiled game code: builtins by their bound record or their index in the builtin
// table, and method values (or function indices) held in values. All leave the result undefined
// before the callee runs, and restore what they changed on return and on unwinding. Main thread
// only.
#pragma once

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/values/value_copy.h"
#include "script/code/script.h"

#include <array>
#include <cstddef>
#include <cstdint>

class CScriptRef;
class KWObjectBase;

void ReportInvalidFunction(int32_t index);

// Calls builtin number `index` with the argc values at `args`, the caller's own copies, which the
// builtin may change. The result is released and made undefined first, and the builtin is named
// in CurrentBuiltinName while it runs. An index outside the table is reported as an invalid
// function. Inline, because compiled code calls builtins in its innermost loops.
inline void CallBuiltinEntry(const BuiltinFunctionEntry& entry, KWObjectBase* self, KWObjectBase* other,
                             RValue* result, int32_t argc, RValue* args)
{
    RValueRelease(result);
    *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    BuiltinNameScope name(entry.name);
    Builtin_Call(entry, *result, self, other, argc, args);
}

inline void CallBuiltinWithArguments(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t index,
                                     int32_t argc, RValue* args)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(Function_Count())) return ReportInvalidFunction(index);
    CallBuiltinEntry(BuiltinFunctions.entries[index], self, other, result, argc, args);
}

// Binds a builtin record, whose id is its index in the table, to that entry; the game link does it
// once per load, after the lookup by name that gave the id. An id outside the table binds nothing.
void CompiledBuiltin_Bind(LinkRecord* record);

// Whether the record's entry is bound and still in place in the table.
inline bool CompiledBuiltin_IsBound(const LinkRecord& record) { return record.builtinLayout == BuiltinFunctions.layout; }

// Whether the record is bound to an entry that runs `function`: while it is, compiled code may
// answer a call of that builtin inline, as the function would.
inline bool CompiledBuiltin_BoundTo(const LinkRecord& record, BuiltinFn function)
{
    return CompiledBuiltin_IsBound(record) && record.builtin->function == function;
}

// A call by record whose entry is no longer (or was never) bound: by its id, as a call by index.
void CallBuiltinUnbound(KWObjectBase* self, KWObjectBase* other, RValue* result, const LinkRecord& record,
                        int32_t argc, RValue* args);

// A builtin call by record, as compiled code makes it: the values are copied word by word into the
// caller's own array, which the builtin may change, and the bound entry is called directly (the
// same function the table holds, padded by Builtin_Call). A call without arguments still hands the
// builtin an array to point at. Always inline, because game loops call builtins on every pass.
template <typename... Values>
[[gnu::always_inline]] inline RValue* CallCompiledBuiltin(KWObjectBase* self, KWObjectBase* other, RValue* result,
                                                          const LinkRecord& record, const Values&... values)
{
    constexpr int32_t argc = static_cast<int32_t>(sizeof...(Values));
    std::array<RValue, (argc > 0 ? argc : 1)> arguments;
    if constexpr (argc == 0) arguments[0] = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    size_t at = 0;
    (RValueCopyWords(&arguments[at++], &values), ...);
    if (!CompiledBuiltin_IsBound(record)) [[unlikely]] {
        CallBuiltinUnbound(self, other, result, record, argc, arguments.data());
        return result;
    }
    CallBuiltinEntry(*record.builtin, self, other, result, argc, arguments.data());
    return result;
}

// A new unbound method of builtin number n or of script n (100000 + index): the work of the
// `method` builtin for function ids. Null when n names neither.
CScriptRef* MethodOfFunction(int32_t n);

// Copies the argc values argv points to bytewise into one contiguous array and calls builtin
// number `index` with it through CallBuiltinWithArguments.
void CallBuiltinByIndex(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, int32_t index,
                        RValue** argv);

// Calls a method value, or a number naming a builtin or a script (100000 + n). The method's bound
// self, when it has one, is the callee's self.
void CallMethod(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, const RValue* method,
                RValue** argv);
