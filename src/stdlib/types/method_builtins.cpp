/*
 * Makes methods, takes them apart, calls them and tells what an object is. A function is named
 * either by a method object or by an index; NamesBuiltin separates table entries from scripts,
 * which are reached by id through the MethodTarget functions. A builtin that returns early without
 * an answer leaves the result as it was on entry, and one that replaces the result frees the old
 * value first.
 */
#include "stdlib/types/method_builtins.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/global_object.h"
#include "core/objects/instance_id.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/calls/script_callback.h"
#include "stdlib/types/method_targets.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t FunctionIndexFlag = 1 << 24;

// The cast rests on IsMethod, so callers get either a usable method or null and need no kind test
// of their own.
const CScriptRef* AsMethod(const RValue* value)
{
    if (RValueKind(value) != ValueKind_Object || value->object == nullptr || !value->object->IsMethod()) return nullptr;
    return static_cast<const CScriptRef*>(value->object);
}

bool NamesBuiltin(int32_t index) { return index >= 0 && index < Function_Count(); }

// The script a function argument names by index, or -1: never a builtin, an index with the
// flag bit, or -1 itself.
int32_t ScriptOfIndexArgument(int32_t index)
{
    // Small negative numbers are refused by the flag test too, since -2 has bit 24 set in two's
    // complement.
    if (index == -1 || NamesBuiltin(index) || (index & FunctionIndexFlag)) return -1;
    return MethodTarget_ScriptOfIndex(index);
}

// The object method binds: undefined none, an object itself, any other value the first instance
// of the id. False after the report of an id without instance.
bool BoundSelfOf(const RValue* value, KWObjectBase* self, KWObjectBase* other, KWObjectBase** bound)
{
    *bound = nullptr;
    if (RValueKind(value) == ValueKind_Undefined) return true;
    if (RValueKind(value) == ValueKind_Object) {
        *bound = value->object;
        // An object value with a null pointer passes as no binding.
        return true;
    }
    const int32_t id = ArgInt32(value, 0);
    *bound = MethodTarget_FindInstance(self, other, id);
    // The id -16 without an instance binds nothing and is not reported.
    if (*bound != nullptr || id == -16) return true;
    ScriptError("Unable to find instance for id %d", id);
    return false;
}

void F_Method(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    KWObjectBase* bound;
    if (!BoundSelfOf(&args[0], self, other, &bound)) return;
    int32_t script = -1;
    if (RValueKind(&args[1]) == ValueKind_Object) {
        // The script is taken out of the given method and wrapped in a new one below, so the given
        // method keeps its own binding. An object that is no method leaves script at -1, and the
        // result stays unchanged.
        if (const CScriptRef* method = AsMethod(&args[1])) script = MethodTarget_ScriptOfMethod(method);
    } else {
        const int32_t index = ArgInt32(args, 1);
        if (NamesBuiltin(index)) {
            const BuiltinFunctionEntry& entry = BuiltinFunctions.entries[index];
            CScriptRef* method = JS_CreateNativeFunction(entry.function, entry.argumentCount);
            if (bound != nullptr) {
                method->boundSelf = RValue{.object = bound, .flags = 0, .kind = ValueKind_Object};
                // The binding was stored by plain assignment, so the collector is told of the new
                // reference from the method to the object.
                GcWriteBarrier(method, bound);
            }
            RValueFree(&result);
            result = RValue{.object = method, .flags = 0, .kind = ValueKind_Object};
            return;
        }
        script = ScriptOfIndexArgument(index);
    }
    if (script < 0) return;
    // MethodTarget_MakeScriptMethod expects a result that holds nothing, so the old value has to
    // go first.
    RValueFree(&result);
    MethodTarget_MakeScriptMethod(&result, script, bound);
}

// A builtin's index is found from the end of the table, as a function registered under two
// names answers its later one.
void F_MethodGetIndex(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // This check comes before the cast; a value that cannot be called leaves the result alone.
    if (!JS_IsCallable(&args[0])) return;
    const CScriptRef* method = static_cast<const CScriptRef*>(args[0].object);
    int32_t index = -1;
    // A native function pointer marks a builtin. If it stands at 5 and 9 in the table the answer
    // is 9, and if it is not in the table, -1.
    if (method->nativeFunction != nullptr) {
        for (int32_t i = Function_Count(); i-- > 0 && index < 0;)
            if (BuiltinFunctions.entries[i].function == method->nativeFunction) index = i;
    } else {
        index = MethodTarget_ScriptOfMethod(method);
    }
    RValueFree(&result);
    result = RValue_Real(index);
}

void F_MethodGetSelf(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CScriptRef* method = AsMethod(&args[0]);
    if (method == nullptr || RValueKind(&method->boundSelf) != ValueKind_Object || method->boundSelf.object == nullptr)
        return;
    const KWObjectBase* self = method->boundSelf.object;
    // An instance is answered by its id number; any other bound object is answered as the object
    // itself.
    if (self->objectKind == ObjectKind_Instance) {
        RValueFree(&result);
        result = RValue_Real(Instance_IdOf(self));
        return;
    }
    RValueAssign(&result, &method->boundSelf);
}

// Element i of the range lies at start + i * step. The step is 1 or -1, and count is never
// negative, so it can size a vector.
struct ElementRange {
    int64_t start;
    int64_t count;
    int64_t step;
};

// The range of method_call, computed in 64 bits and kept inside the array: a negative offset
// counts from the end, a negative count runs backwards.
ElementRange CallRange(int64_t length, int64_t offset, int64_t count)
{
    // An empty array has no last element, which the backward case below starts from.
    if (length <= 0) return {0, 0, 1};
    if (offset < 0) offset += length;
    // With length 5, offset -2 becomes 3, while -9 becomes -4 and is clamped to 0.
    offset = std::clamp<int64_t>(offset, 0, length);
    // With length 5, offset -1 and count -3, the start is 4 and the elements are 4, 3 and 2. An
    // offset at or past the end starts at the last element. In 64 bits the negation cannot
    // overflow for a count that came from 32 bits.
    if (count < 0) {
        const int64_t start = std::min(offset, length - 1);
        return {start, std::min(-count, start + 1), -1};
    }
    // With length 5, offset 3 and count 10, two elements remain, 3 and 4; offset 5 leaves none.
    return {offset, std::min(count, length - offset), 1};
}

// The callee gets copies of the selected elements, so one that resizes the array cannot leave its
// own arguments dangling.
void F_MethodCall(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    if (argc < 2) return;
    if (args[1].kind != ValueKind_Array) return ScriptError("method_call : argument 1 must be an array");
    const RefDynamicArrayOfRValue* array = args[1].array;
    // An array value without storage counts as empty, so the elements are not touched.
    const int64_t length = array != nullptr ? array->length : 0;
    const int64_t offset = argc > 2 ? ArgInt32(args, 2) : 0;
    // The default is the full length even with an offset given; CallRange cuts it to what remains.
    const int64_t count = argc > 3 ? ArgInt32(args, 3) : length;
    const ElementRange range = CallRange(length, offset, count);
    std::vector<RValue> copies(static_cast<size_t>(range.count), RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined});
    for (int64_t i = 0; i < range.count; ++i) RValueAssign(&copies[size_t(i)], &array->elements[range.start + i * range.step]);
    // The addresses are taken once the vector has its final size, as growing it would move the
    // copies.
    std::vector<RValue*> pointers;
    for (RValue& copy : copies) pointers.push_back(&copy);
    const RValue method = args[0];
    // The destructor frees the copies when the function is left, also if the call throws. It is
    // declared after the vector and so runs while the values still exist.
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& value : values) RValueFree(&value);
        }
    } release{copies};
    ScriptCallback_Call(self, other, &result, static_cast<int32_t>(range.count), &method, pointers.data());
}

// The returned pointer is a literal or points into the object's own class name; nothing is copied.
// "vsl_Script_Vec" gives "Vec", and a name that starts with "___struct___" gives just "struct",
// whatever follows.
const char* StructName(const KWObjectBase* object)
{
    const char* name = object->className;
    if (name == nullptr) return object == GlobalObject ? "global" : "<unknown>";
    if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
    if (std::strncmp(name, "vsl_Script_", 11) == 0) return name + 11;
    return name;
}

void F_InstanceOf(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 1) return ScriptError("too many arguments to instanceof");
    // A value that is no object is not an error and leaves the result alone.
    if (RValueKind(&args[0]) != ValueKind_Object || args[0].object == nullptr) return;
    const KWObjectBase* object = args[0].object;
    switch (object->objectKind) {
    case ObjectKind_Instance: return RValueSetString(&result, "instance");
    case ObjectKind_ScriptProperty: return RValueSetString(&result, "accessor");
    case ObjectKind_Method: return RValueSetString(&result, "function");
    case ObjectKind_WeakRef: return RValueSetString(&result, "weakref");
    case ObjectKind_Struct: return RValueSetString(&result, StructName(object));
    default: return;
    }
}

// The name a constructor argument stands for; null when it names nothing.
const char* ConstructorName(const RValue* args)
{
    if (RValueKind(&args[1]) == ValueKind_Object) {
        const CScriptRef* method = AsMethod(&args[1]);
        // A method that holds no script gives id -1, for which the name is null.
        return method != nullptr ? MethodTarget_ScriptName(MethodTarget_ScriptOfMethod(method)) : nullptr;
    }
    const int32_t index = ArgInt32(args, 1);
    if (NamesBuiltin(index)) return BuiltinFunctions.entries[index].name;
    return MethodTarget_ScriptName(ScriptOfIndexArgument(index));
}

// A struct matches through its prototypes, never itself; other objects by what they are.
bool IsInstanceOf(const KWObjectBase* object, const char* name)
{
    switch (object->objectKind) {
    case ObjectKind_Struct:
        // The class names are compared in full, without taking off the prefixes that StructName
        // removes.
        for (const KWObjectBase* prototype = object->prototype; prototype != nullptr; prototype = prototype->prototype)
            if (prototype->className != nullptr && std::strcmp(prototype->className, name) == 0) return true;
        return false;
    case ObjectKind_Instance: return std::strcmp(MethodTarget_InstanceObjectName(object), name) == 0;
    case ObjectKind_ScriptProperty: return std::strcmp(name, "accessor") == 0;
    case ObjectKind_Method: return std::strcmp(name, "function") == 0;
    case ObjectKind_WeakRef: return std::strcmp(name, "weakref") == 0;
    default: return false;
    }
}

void F_IsInstanceOf(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueFree(&result);
    // False is in place before the tests, so each early return answers false.
    result = RValue{.real = 0, .flags = 0, .kind = ValueKind_Bool};
    const char* name = ConstructorName(args);
    if (name == nullptr || RValueKind(&args[0]) != ValueKind_Object || args[0].object == nullptr) return;
    result.real = IsInstanceOf(args[0].object, name) ? 1 : 0;
}

}  // namespace

void Method_RegisterCallBuiltins()
{
    // The functions that ignore argc are registered through WithArguments; method_call is
    // registered directly because it reads argc to choose its defaults.
    Builtin_Register("method", WithArguments<2, F_Method>, 2);
    Builtin_Register("method_get_index", WithArguments<1, F_MethodGetIndex>, 1);
    Builtin_Register("method_get_self", WithArguments<1, F_MethodGetSelf>, 1);
    Builtin_Register("method_call", F_MethodCall, -1);
}

void Method_RegisterInstanceOf()
{
    // F_InstanceOf checks argc itself, so it is registered without the wrapper.
    Builtin_Register("instanceof", F_InstanceOf, 1);
    Builtin_Register("is_instanceof", WithArguments<2, F_IsInstanceOf>, 2);
}
