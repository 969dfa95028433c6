#include "gfx/textures/graphics_chunks.h"

DataChunk EmbeddedImageChunk;
DataChunk TextureGroupChunk;
DataChunk TexturePageChunk;
DataChunk ShaderChunk;
