/*
 * Defines three DataChunk globals that live for the whole program.
 */
#include "gfx/textures/graphics_chunks.h"

DataChunk EmbeddedImageChunk;
DataChunk TexturePageChunk;
DataChunk ShaderChunk;
