// Calls into native code under a signature known only at run time: each argument a double or a
// text pointer, the result a double or a text pointer, in the platform's C calling convention.
// The native function table of the extensions calls through here; the call itself keeps no state.
#pragma once

#include <cstdint>

enum NativeType { NativeType_Double, NativeType_Text };

union NativeValue {
    double real;
    const char* text;
};

// Calls `function` with `count` arguments (at most 16) typed by `types`; false when the platform
// cannot form the call, leaving `result` untouched.
bool NativeCall(void* function, int32_t count, const NativeType* types, const NativeValue* arguments,
                NativeType resultType, NativeValue* result);
