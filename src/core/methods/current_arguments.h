// The arguments of the script call that runs now, as the VM's calls set them; compiled scripts
// keep their own (ScriptArgs). Outside VM code there are none. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

struct CurrentArgumentArray {
    RValue* values = nullptr;
    int32_t count = 0;
};

extern CurrentArgumentArray CurrentArguments;
