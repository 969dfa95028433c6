// The native signature of compiled scripts and methods, which objects keep as getters, setters
// and method bodies.
#pragma once

#include <cstdint>

class KWObjectBase;
struct RValue;

using CompiledFn = RValue* (*)(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
