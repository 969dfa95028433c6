// A fixture for the loader's tests: a private folder that stands for the program's folder, the
// game data file written into it from a builder description (or raw bytes), the whole load
// (RunnerLoadGame, the header pass, the process pass) with its console text, and the process-wide
// state the loader touches put back to its start-up values around each test.
#pragma once

#include "datafile/validator.h"
#include "datafile/writer.h"

#include "core/builtin_function_table.h"
#include "core/game_link.h"
#include "core/little_endian.h"
#include "core/variable_names.h"
#include "platform/clock.h"
#include "shell/command_line.h"
#include "shell/game_data.h"
#include "shell/object_table.h"
#include "shell/options.h"
#include "shell/runner_load_game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The builder's names, except Options and Languages, which would hide the loader's globals.
using datafile::ChunkLocation;
using datafile::ExtensionPackage;
using datafile::Game;
using datafile::MinimalGame;
using datafile::Room;
using datafile::Script;
using datafile::TexturePage;
using datafile::Variables;
using datafile::WriteDataFile;
using enum datafile::OptionFlag;
using enum datafile::WindowFlag;

using Image = std::vector<uint8_t>;

inline void PutU32(Image& image, uint32_t at, uint32_t value) { LittleEndian_Write(image.data() + at, value); }
inline uint32_t GetU32(const Image& image, uint32_t at) { return LittleEndian_Read<uint32_t>(image.data() + at); }
inline void FixFormSize(Image& image) { PutU32(image, 4, uint32_t(image.size() - 8)); }

// Appends a chunk {tag, length, data} and mends the FORM size.
inline void AppendChunk(Image& image, const char* tag, const Image& data)
{
    image.insert(image.end(), tag, tag + 4);
    const uint32_t length = uint32_t(data.size());
    image.insert(image.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
    image.insert(image.end(), data.begin(), data.end());
    FixFormSize(image);
}

inline datafile::ChunkLocation ChunkOf(const Image& image, const char* tag)
{
    std::optional<datafile::ChunkLocation> chunk = datafile::FindChunk(image, tag);
    if (!chunk) throw std::runtime_error(std::string("no chunk ") + tag);
    return *chunk;
}

// Offset i of the list {count; offsets} at `list`.
inline uint32_t ItemOf(const Image& image, uint32_t list, uint32_t i) { return GetU32(image, list + 4 + 4 * i); }

struct LoadResult {
    bool found = false;   // RunnerLoadGame
    bool header = false;  // GameData_LoadHeader
    bool loaded = false;  // LoadGameData
    std::string output;

    bool Succeeded() const { return found && header && loaded; }
};

class LoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorove_loader_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ResetProcessState();
    }

    void TearDown() override
    {
        ResetProcessState();
        std::filesystem::remove_all(folder);
    }

    static void ResetProcessState()
    {
        GameData_Free();
        Object_FreeAll();
        Startup = StartupSettings{};
        Options = RunnerOptions{};
        Orientation = OrientationSettings{};
        SleepMargin.store(10);
        GameLink_SetFill(nullptr);
        CurrentGameLink = nullptr;
        Function_FreeTable();
        VarName_InitTables(0, 0);
        VarName_InitOldTable(0);
    }

    std::string PathOf(const char* name) const { return (folder / name).string(); }

    void WriteFile(const char* name, const std::string& bytes) const
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    void WriteFile(const char* name, const Image& bytes) const
    {
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    // Writes the image as data.win and runs the whole load on it; each step runs only when the
    // previous one succeeded.
    LoadResult Load(const Image& image)
    {
        WriteFile("data.win", image);
        Startup.gameDataFilePath = PathOf("data.win");
        return LoadNamed();
    }
    LoadResult Load(const datafile::Game& game) { return Load(datafile::WriteDataFile(game)); }

    // Loads whatever Startup names, with `folder` as the program's folder.
    LoadResult LoadNamed()
    {
        LoadResult result;
        testing::internal::CaptureStdout();
        result.found = RunnerLoadGame(folder);
        if (result.found) result.header = GameData_LoadHeader(GameData.image, GameData.size);
        if (result.header) result.loaded = LoadGameData();
        result.output = testing::internal::GetCapturedStdout();
        return result;
    }

    std::filesystem::path folder;
};
