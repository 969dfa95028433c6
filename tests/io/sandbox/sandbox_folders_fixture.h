// Each file test gets its own folders under a temporary directory: the user's data folder
// (XDG_DATA_HOME), the game's folder holding the data file, and the working folder, which the
// test enters. The game's project name is "Proj", so the save area is <data>/Proj/.
#pragma once

#include "core/data_image/game_header.h"
#include "core/runtime/startup_settings.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_folders.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class SandboxFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& folder : {data, game, work}) std::filesystem::create_directory(folder);
        const char* previous = std::getenv("XDG_DATA_HOME");
        if (previous != nullptr) savedXdg = previous;
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        savedWorking = std::filesystem::current_path();
        std::filesystem::current_path(work);
        Startup.gameDataFilePath = (game / "data.win").string();
        LoadedGameHeader.projectName = "Proj";
        LoadedGameHeader.optionFlags = 0;
        SaveFolder_Reset();
        FileWhitelist_ClearAll();
    }

    void TearDown() override
    {
        FileWhitelist_ClearAll();
        SaveFolder_Reset();
        GameHeader_Reset();
        Startup.gameDataFilePath.reset();
        std::filesystem::current_path(savedWorking);
        if (savedXdg.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    const TempFolder root{"files"};
    const std::filesystem::path data = root / "data";
    const std::filesystem::path game = root / "game";
    const std::filesystem::path work = root / "work";
    const std::filesystem::path saveArea = data / "Proj";
    std::filesystem::path savedWorking;
    std::string savedXdg;
};
