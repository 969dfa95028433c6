// The extension packages of the data file and their functions, addressed by function id
// (id + 500000 among callables). Until the extension chunk is read there are no extension
// functions, so every lookup answers -1.
#pragma once

#include <cstdint>

// The id of the first extension function of that name, in package, file and function order, or -1.
int32_t Extension_FindFunctionId(const char* name);
