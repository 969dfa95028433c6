// Backgrounds: the image assets of the BGND chunk, drawn by legacy background slots and legacy
// tiles and serving tilemap layers as tilesets. The background table owns every CBackground and
// a copy of each name; the BGND reader fills it, graphics start makes the textures of backgrounds
// that carry a bitmap, and shutdown frees it. Main thread only.
// Invariant: an entry or frame table read from the game data lies wholly inside the image.
#pragma once

#include <cstdint>

class CBitmap32;
class DataImageReader;
struct TexturePageEntry;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Fills the background from the BGND record at `record`; a bad record fails the load.
    void LoadFromRecord(const DataImageReader& reader, uint32_t record);
    void CreateTexture();
    void BuildTextureEntry();
    void Free();
    void FreeTexture();

    // Null without an entry: the background then draws its whole texture, `textureId`.
    TexturePageEntry* GetTextureEntry() const { return entry; }
    int32_t GetHeight() const { return height; }

    // Angle in degrees; colours top-left, top-right, bottom-right, bottom-left.
    bool DrawGeneral(float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                     float yscale, float angle, const uint32_t colours[4], float alpha) const;
    bool DrawPart(float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    // The area bounds the tiling of a background without an entry.
    bool DrawTiled(float x, float y, float xscale, float yscale, bool tileX, bool tileY, float areaLeft, float areaTop,
                   float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t textureId = -1;
    CBitmap32* bitmap = nullptr;
    TexturePageEntry* entry = nullptr;
    bool ownsEntry = false;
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
void Background_InitTextures();
void Background_Shutdown();

CBackground* Background_GetByIndex(int32_t index);
bool Background_IndexValid(int32_t index);
const char* Background_GetName(int32_t index);  // "<undefined>" for an empty slot
int32_t Background_Find(const char* name);      // exact, case-sensitive; -1 when none
