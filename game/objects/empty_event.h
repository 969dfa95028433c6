// The one function behind every event the game registers with an empty body.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

// Has no effect and pushes no frame.
inline RValue* EmptyEvent(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }
