#include "sprites/table/sprite_chunks.h"

DataChunk SpriteChunk;
DataChunk AssetTagChunk;
