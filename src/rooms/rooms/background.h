// Backgrounds: the image assets of the BGND chunk, drawn by legacy background slots and legacy
// tiles and serving tilemap layers as tilesets. The background table owns every CBackground and
// a copy of each name; the BGND reader fills it and shutdown frees it. Main thread only.
// Invariant: an entry or frame table read from the game data lies wholly inside the image.
#pragma once

#include <cstdint>

class DataImageReader;
struct TexturePageEntry;

class CBackground {
public:
    // Fills the background from the BGND record at `record`; a bad record fails the load.
    void LoadFromRecord(const DataImageReader& reader, uint32_t record);

    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    TexturePageEntry* entry = nullptr;  // in the image; null without one
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t horizontalSeparator = 0;
    int32_t verticalSeparator = 0;
    int32_t tileColumns = 0;
    int32_t frameCount = 0;
    int32_t tileCount = 0;
    int64_t frameLength = 0;  // microseconds per animation frame
    const int32_t* frameTable = nullptr;  // tile count x frame count tile indices, in the image
};

void Background_FreeAll();
// Puts the background (replacing and deleting an earlier one) and a copy of its name in slot `index`.
void Background_SetSlot(int32_t index, CBackground* background, const char* name);
// The BGND chunk's reader (the loader's second pass).
void Background_LoadChunk(DataImageReader& reader);
// Shutdown's name for Background_FreeAll.
void Background_Shutdown();

CBackground* Background_GetByIndex(int32_t index);
bool Background_IndexValid(int32_t index);
const char* Background_GetName(int32_t index);  // "<undefined>" for an empty slot
int32_t Background_Find(const char* name);      // exact, case-sensitive; -1 when none
