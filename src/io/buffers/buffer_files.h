// Buffers to and from files through the file sandbox: raw bytes, no header. Saves write the used
// range into the save area; loads read from the save area first, then the game's folder.
#pragma once

#include "core/streams/buffer.h"

// The used range (offset, size) into the named file; a buffer with nothing used writes an empty file.
bool Buffer_SaveToFile(const IBuffer* buffer, const char* name, int32_t offset, int32_t size);
// size bytes of the file from sourceOffset (size < 0: the rest) into the buffer at the destination
// offset with the buffer's growth and wrap rules. "http://" and "https://" names are refused.
bool Buffer_LoadFromFile(IBuffer* buffer, const char* name, int32_t sourceOffset, int32_t size,
                         int32_t destinationOffset);
