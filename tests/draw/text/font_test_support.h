// Font fixtures: games whose FONT chunk the builder wrote from fonts made glyph by glyph, read back
// through the real TPAG and FONT readers into the font table.
#pragma once

#include "datafile/game.h"
#include "datafile/png.h"
#include "datafile/writer.h"

#include "core/data_image/game_data.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "draw/text/font_chunk.h"
#include "draw/text/font_table.h"
#include "gfx/textures/texture_page_chunk.h"
#include "shell/datafile/game_data_passes.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A font of A (7 wide, advance 8) and V (with the pair 65, -2) on a 32 x 16 page.
inline datafile::Font HandMadeFont()
{
    return datafile::Font{.name = "fnt_hand", .displayName = "Hand", .size = -12.0f, .firstChar = 65, .charset = 1,
        .antialias = 2, .lastChar = 86, .texturePageEntry = 0, .ascenderOffset = 3, .ascender = 9,
        .glyphs = {{.character = 65, .x = 2, .y = 2, .w = 7, .h = 10, .shift = 8, .offset = 1},
            {.character = 86, .x = 11, .y = 2, .w = 7, .h = 12, .shift = 8, .kerning = {{65, -2}}}}};
}

inline datafile::Game GameWithFonts(std::vector<std::optional<datafile::Font>> fonts, uint8_t formatVersion = 17)
{
    datafile::Game game = datafile::MinimalGame();
    game.header.formatVersion = formatVersion;
    game.texturePageEntries = {{.sourceWidth = 32, .sourceHeight = 16, .targetWidth = 32, .targetHeight = 16}};
    game.texturePages = {datafile::TexturePageFromPixels(32, 16, std::vector<uint8_t>(32 * 16 * 4, 0xFF))};
    game.fonts = std::move(fonts);
    return game;
}

// Reads TPAG and FONT of a data file into the game data and the font table, as the loader's pass
// does; the caller frees both (Font_InitTable, GameData_Free).
inline void LoadFontGame(const Image& image, uint8_t formatVersion = 17)
{
    GameData_Free();
    GameData.image = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
    std::memcpy(GameData.image, image.data(), image.size());
    GameData.size = uint32_t(image.size());
    LoadedGameHeader.formatVersion = formatVersion;
    Font_InitTable();
    DataImageReader tpag(GameData.image, GameData.size, ReaderChunkOf(image, "TPAG"));
    TexturePageEntry_LoadChunk(tpag);
    FontChunk = ReaderChunkOf(image, "FONT");
    DataImageReader font(GameData.image, GameData.size, FontChunk);
    Font_LoadChunk(font);
    Font_CheckTextureEntries(GameData.image, GameData.size);
}

inline void LoadFontGame(const datafile::Game& game)
{
    LoadFontGame(datafile::WriteDataFile(game), game.header.formatVersion);
}

class FontTest : public testing::Test {
protected:
    void TearDown() override
    {
        Font_InitTable();
        GameData_Free();
    }

    void Load(const Image& image, uint8_t formatVersion = 17) { LoadFontGame(image, formatVersion); }
    void Load(const datafile::Game& game) { LoadFontGame(game); }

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
};
