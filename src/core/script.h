// The game's scripts, addressed by index or by function id (index + 100000). Until the script
// table is built from the data file there are no scripts, so every lookup answers -1.
#pragma once

#include <cstdint>

// The highest index whose stored name equals the text exactly, or -1.
int32_t Script_FindIndexByFullName(const char* name);
