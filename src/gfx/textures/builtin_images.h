// The images built into the program, numbered as the runner numbers them: 0 opaque white, 1 to
// 14 the particle shapes, 15 the debug overlay font's page, 16 a copy of the disk shape. Each is
// a "RAW " image made at start-up, except the font page, which is the built-in debug font's PNG;
// an image not made yet is empty. Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;

constexpr int32_t kBuiltinImageCount = 17;

// Makes every built-in image; a second call leaves them as they are.
void GR_RegisterEmbeddedImages();
// A texture of a built-in image; null for an index outside the table or an empty image.
D3DTexture* GR_LoadEmbeddedTexture(int32_t index);
