// The bitmap items of vector payloads below format version 8: their embedded image (JPEG, with or
// without the payload's shared tables, JPEG with a zlib alpha plane, PNG, GIF, colour-mapped or
// direct pixels) decoded into a texture of the item. A bad image leaves the item without one.
#pragma once

#include "sprites/vectors/vector_data.h"

#include <cstdint>

// The bytes of one bitmap item; they live as long as the payload being read.
struct VectorBitmapSource {
    const uint8_t* image;
    uint32_t imageLength;
    const uint8_t* alpha;
    uint32_t alphaLength;
    const uint8_t* colourTable;
    uint32_t colourTableLength;
    const uint8_t* jpegTables;  // null when the payload has none
    uint32_t jpegTablesLength;
};

// Sets the item's texture id, width and height from its kind, width and height and the bytes.
void VectorBitmap_Decode(VectorItem& item, const VectorBitmapSource& source);
