// Whole-file reads by path, for the loader's data file, "options.ini" and debug side file. The
// file sandbox's bundle and save-area resolution will sit in front of these.
#pragma once

#include <cstdint>

// The file's bytes in a new memory-manager block of size + 1 bytes whose last byte is 0, or null
// when it does not open, cannot be read whole or holds more than `maxBytes`.
uint8_t* File_ReadWhole(const char* path, uint64_t maxBytes, uint64_t* size);
