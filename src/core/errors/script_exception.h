// KWVSLException: the native exception that carries a thrown script value (a runtime-error
// struct or any value a throw statement threw) to the native code that catches it.
#pragma once

#include "core/values/value.h"

class KWVSLException {
public:
    RValue value;
};
