// What the resource module's builtins share in checking their arguments and answering objects.
// Main thread only.
#pragma once

#include "core/errors/script_error.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

#include <cstdint>

// False, after the module's "<name>() - wrong number of arguments", for any other count.
inline bool CountIs(int argc, int32_t expected, const char* builtin)
{
    if (argc == expected) return true;
    ScriptError("%s() - wrong number of arguments", builtin);
    return false;
}

// For the builtins that report a count other than one and still go on with their first argument
// when they were given any: whether they go on.
inline bool CountOneOrGoOn(int argc, const char* message)
{
    if (argc != 1) ScriptError("%s", message);
    return argc >= 1;
}

inline RValue ObjectValue(KWObjectBase* object) { return RValue{.object = object, .flags = 0, .kind = ValueKind_Object}; }
