// Animated GIFs recorded by scripts: a table of open GIFs, each a giflib sequential writer whose
// output goes to a grow buffer of its own. Every frame is encoded into that buffer when it is
// added (the loop block, the delay and the pixels), so a long recording keeps no frames in
// memory; the buffer is handed over only when the GIF is finished. Frames use the fixed palette
// (3 bits of red and green, 2 of blue) or a palette NeuQuant learns for the frame.
// Main thread only.
#pragma once

#include <cstdint>

// The largest screen side the format's 16-bit fields hold, and the most pixels a frame may have.
constexpr int32_t kGifMaxSide = 65535;
constexpr int64_t kGifMaxPixels = int64_t(1) << 26;

// The fixed-palette index of a colour word (red in the low byte, then green, then blue).
uint8_t Gif_FixedIndex(uint32_t colour);

// A new GIF in the first empty slot; its id, or -1 for a refused size or when giflib fails.
int32_t Gif_Open(int32_t width, int32_t height, uint32_t background);
bool Gif_Exists(int32_t id);
// Encodes a frame of the GIF's size showing the surface's pixel words (rows top first) from
// (x, y); pixels outside the surface show the background index (fixed palette) or black (learned).
void Gif_AddFrame(int32_t id, const uint32_t* pixels, int32_t surfaceWidth, int32_t surfaceHeight, int32_t delay,
                  int64_t x, int64_t y, bool learned);
// Writes the trailer and empties the slot; the buffer holding the GIF, now the caller's, or -1
// for an unknown id.
int32_t Gif_Finish(int32_t id);
// At game end: every open GIF and its buffer.
void Gif_FreeAll();
