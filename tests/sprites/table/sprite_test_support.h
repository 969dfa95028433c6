// Sprite fixtures: a game of builder-made sprites read through the real TPAG and SPRT readers
// into the sprite table, with the errors a bad file raises; and sprites made by hand from RGBA
// frames for the mask and collision tests.
#pragma once

#include "datafile/game.h"
#include "datafile/png.h"
#include "datafile/writer.h"

#include "core/data_image/game_data.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_page_chunk.h"
#include "shell/datafile/game_data_passes.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/table/sprite_table.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class SpriteTest : public testing::Test {
protected:
    void TearDown() override
    {
        Sprite_FreeAll();
        GameData_Free();
        NewRuntime = false;
    }

    // Two 4 x 4 entries side by side on one 8 x 4 page, and the sprites.
    static datafile::Game GameWith(std::vector<std::optional<datafile::Sprite>> sprites, uint32_t generation = 2)
    {
        datafile::Game game = datafile::MinimalGame();
        game.header.runtimeGeneration = generation;
        game.texturePageEntries = {{.sourceWidth = 4, .sourceHeight = 4, .targetWidth = 4, .targetHeight = 4},
            {.sourceX = 4, .sourceWidth = 4, .sourceHeight = 4, .targetWidth = 4, .targetHeight = 4}};
        game.texturePages = {datafile::TexturePageFromPixels(8, 4, std::vector<uint8_t>(8 * 4 * 4, 0xFF))};
        game.sprites = std::move(sprites);
        return game;
    }

    // Reads TPAG and SPRT of the image into the sprite table, as the loader's pass does.
    void Load(const Image& image, uint32_t generation = 2)
    {
        GameData_Free();
        NewRuntime = generation >= 2;
        GameData.image = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
        std::memcpy(GameData.image, image.data(), image.size());
        GameData.size = uint32_t(image.size());
        image_ = image;
        Sprite_Init();
        DataImageReader tpag(GameData.image, GameData.size, ReaderChunkOf(image, "TPAG"));
        TexturePageEntry_LoadChunk(tpag);
        DataImageReader sprt(GameData.image, GameData.size, ReaderChunkOf(image, "SPRT"));
        Sprite_LoadChunk(sprt);
        Sprite_ReadSequences(GameData.image, GameData.size);
        Sprite_CheckFrameEntries(GameData.image, GameData.size);
    }

    void Load(const datafile::Game& game) { Load(datafile::WriteDataFile(game), game.header.runtimeGeneration); }

    // The load's error message, or "".
    std::string LoadError(const Image& image)
    {
        try {
            Load(image);
        } catch (const DataFileError& error) {
            return error.message;
        }
        return "";
    }

    // The offset of sprite record `index` in the loaded image.
    uint32_t RecordOf(uint32_t index) const { return ItemOf(image_, ReaderChunkOf(image_, "SPRT").data, index); }

    Image image_;
};

// A frame of width x height pixels whose alpha is 255 where `opaque` says so (row by row).
inline CBitmap32* FrameFrom(int32_t width, int32_t height, const std::vector<bool>& opaque)
{
    auto* bitmap = new CBitmap32();
    bitmap->InitFilled(width, height, 0);
    int32_t bytes = 0;
    uint32_t* pixels = bitmap->GetPixelData(&bytes);
    for (size_t i = 0; i < opaque.size(); ++i) pixels[i] = opaque[i] ? 0xFF0000FFu : 0x000000FFu;
    return bitmap;
}

// A table sprite of width x height that owns the given frames, made as a runtime sprite would be.
inline CSprite* SpriteWithFrames(int32_t width, int32_t height, std::vector<CBitmap32*> frames)
{
    CSprite* sprite = Sprite_GetByIndex(Sprite_CreateEmpty());
    sprite->width = width;
    sprite->height = height;
    sprite->frameCount = sprite->bitmapCount = int32_t(frames.size());
    sprite->bitmaps = new CBitmap32*[frames.size()];
    for (size_t i = 0; i < frames.size(); ++i) sprite->bitmaps[i] = frames[i];
    sprite->ComputeRadius();
    return sprite;
}
