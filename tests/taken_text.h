// Tests take texts the runtime hands out from the memory manager: the copy to compare, with the
// block freed ("<null>" for no text).
#pragma once

#include "core/memory/memory_manager.h"

#include <string>

inline std::string Take(char* text)
{
    std::string copy = text ? text : "<null>";
    MemoryManager_Free(text);
    return copy;
}
