// Storing 8-bit RGBA pixels (bytes R, G, B, A, rows top first, no padding) as image files in the
// save area.
#pragma once

#include <cstdint>

// Encodes the pixels as an 8-bit RGBA PNG and stores it under the script name in the save area,
// creating missing folders. The file is replaced only by a complete image: on any failure an
// existing file stays as it was. True when the file was stored.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
