/*
 * Gives the sprite and asset-tag chunk records their namespace-scope definitions.
 */
#include "sprites/sprite_chunks.h"

DataChunk SpriteChunk;
DataChunk AssetTagChunk;
