// Games with texture pages, made by the data-file builder and run through the loader's two
// passes, for the texture tests.
#pragma once

#include "datafile/png.h"
#include "datafile/writer.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/texture_table.h"
#include "shell/datafile/game_data_passes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A page of width x height pixels, each `colour` (0xAABBGGRR).
inline datafile::TexturePage SolidPage(uint16_t width, uint16_t height, uint32_t colour)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) std::memcpy(&rgba[i], &colour, 4);
    return datafile::TexturePageFromPixels(width, height, rgba);
}

// Loads the game as the runner does; false (with the console text in the failure) when it fails.
inline bool LoadTextureGame(const datafile::Game& game)
{
    std::vector<uint8_t> bytes = datafile::WriteDataFile(game);
    auto* image = static_cast<uint8_t*>(MM_Alloc(bytes.size(), false));
    std::memcpy(image, bytes.data(), bytes.size());
    testing::internal::CaptureStdout();
    bool loaded = GameData_LoadHeader(image, uint32_t(bytes.size())) && LoadGameData();
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded) << console;
    return loaded;
}
