// Whole-file reads: by a path the runner chose (the data file, "options.ini", the debug side
// file) and from an already opened file (the sandbox's openers). Only regular files are read, and
// the open never blocks, so a folder or a FIFO fails at once.
#pragma once

#include "platform/system/file_system.h"

#include <cstdint>

// The file's bytes in a new memory-manager block of size + 1 bytes whose last byte is 0, or null
// when it does not open, is not a regular file, cannot be read whole or holds more than `maxBytes`.
uint8_t* File_ReadWhole(const char* path, uint64_t maxBytes, uint64_t* size);
// The same for an open file, which it closes.
uint8_t* File_ReadOpened(FileHandle file, uint64_t maxBytes, uint64_t* size);
