// Pixels between surfaces and buffers: 4 bytes a pixel (0xAABBGGRR), rows top first.
#pragma once

#include "core/streams/buffer.h"

// Appends the whole surface at the cursor, row by row; rows that do not fit are dropped.
void Buffer_GetSurface(IBuffer* buffer, int32_t surface);
// The surface's pixels from the offset; nothing when the buffer is too short.
void Buffer_SetSurface(const IBuffer* buffer, int32_t surface, int32_t offset);
