// The names of the game's objects, for messages. Until the object definitions are built no index
// names an object. Main thread only.
#pragma once

#include <cstdint>

// The object's name, or "<undefined>" for an index without an object.
const char* Object_GetName(int32_t index);
