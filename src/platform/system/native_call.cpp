/*
 * Builds a libffi description of the call on the stack: each argument becomes a double or a
 * pointer type with the address of its copied value, and the result is read back through the
 * member its type selects.
 */
#include "platform/system/native_call.h"

#include <ffi.h>

namespace {

constexpr int32_t MaxArguments = 16;

ffi_type* FfiType(NativeType type) { return type == NativeType_Text ? &ffi_type_pointer : &ffi_type_double; }

}  // namespace

bool NativeCall(void* function, int32_t count, const NativeType* types, const NativeValue* arguments,
                NativeType resultType, NativeValue* result)
{
    // Checked before the fixed arrays are filled: 16 arguments fit, 17 would write past their end.
    if (count < 0 || count > MaxArguments) return false;
    ffi_type* argumentTypes[MaxArguments];
    void* argumentAddresses[MaxArguments];
    NativeValue values[MaxArguments];
    for (int32_t i = 0; i < count; ++i) {
        values[i] = arguments[i];
        argumentTypes[i] = FfiType(types[i]);
        // libffi wants the address of each value, so text passes the address of the pointer, not
        // of its characters.
        argumentAddresses[i] = types[i] == NativeType_Text ? static_cast<void*>(&values[i].text) : &values[i].real;
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), FfiType(resultType), argumentTypes) != FFI_OK)
        return false;
    // libffi widens results smaller than a register into an ffi_arg; doubles and pointers fit.
    union {
        ffi_arg word;
        double real;
        const char* text;
    } returned{};
    ffi_call(&cif, reinterpret_cast<void (*)()>(function), &returned, argumentAddresses);
    if (resultType == NativeType_Text)
        result->text = returned.text;
    else
        result->real = returned.real;
    return true;
}
