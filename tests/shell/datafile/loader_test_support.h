// A fixture for the loader's tests: a private folder that stands for the program's folder, the
// game data file written into it from a builder description (or raw bytes), the whole load
// (RunnerLoadGame, the header pass, the process pass) with its console text, and the process-wide
// state the loader touches put back to its start-up values around each test.
#pragma once

#include "datafile/writer.h"

#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/textures/texture_table.h"
#include "io/sandbox/sandbox_folders.h"
#include "platform/system/clock.h"
#include "script/code/game_link.h"
#include "script/code/script.h"
#include "script/instances/object_table.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/playback/sequence_chunks.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/datafile/game_data_passes.h"
#include "shell/datafile/runner_load_game.h"
#include "shell/startup/options.h"
#include "shell/startup/run_state.h"

#include "data_file_image.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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

// A code block of these instruction words, little-endian.
inline std::vector<uint8_t> Bytecode(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> block;
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i) block.push_back(uint8_t(word >> (8 * i)));
    }
    return block;
}

inline constexpr uint32_t WithOperand = (1u << 30) | (5u << 16);  // a 4-byte operand follows
inline constexpr uint32_t PlainInstruction = 0x0A000000;
inline constexpr uint32_t KindBits = 0xA0000000;  // a variable operand's bits above the chain's delta

// A builtin for the function table that does nothing.
inline void AnyBuiltin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

struct LoadResult {
    bool found = false;   // RunnerLoadGame
    bool header = false;  // GameData_LoadHeader
    bool loaded = false;  // LoadGameData
    std::string output;

    bool Succeeded() const { return found && header && loaded; }
};

class LoaderTest : public testing::Test {
protected:
    void SetUp() override { ResetProcessState(); }
    void TearDown() override { ResetProcessState(); }

    static void ResetProcessState()
    {
        // As shutdown does: the script table and the loaded timelines name into the image, and a
        // later test that reads them (the debugger's game data reply) would read freed bytes.
        Script_Free();
        TimeLine_FreeAll();
        GameData_Free();
        Sequence_ForgetPendingFunctions();
        CSequenceManager::Clear();
        CAnimCurveManager::FreeAll();
        GR_Texture_FreeAll();
        Object_FreeAll();
        Startup = StartupSettings{};
        DebugOverlay_Flags = 0;
        Options = RunnerOptions{};
        Orientation = OrientationSettings{};
        SleepMargin.store(10);
        GameLink_SetFill(nullptr);
        CurrentGameLink = nullptr;
        // A load makes the global struct once per process; each test's load starts without one.
        GlobalObject_Release();
        // A failed preparation's error report leaves the game aborting.
        PendingRoomCode = -1;
        Function_FreeTable();
        // A load gives new ids to names no builtin variable holds; a test that registered the
        // builtins may have left them.
        Variable_FreeBuiltins();
        Run_InitState();
        VarName_InitTables(0, 0);
        VarName_InitOldTable(0);
        // Shutdown forgets the game's save folder; the next load names its own.
        SaveFolder_Reset();
    }

    std::string PathOf(const char* name) const { return (folder / name).string(); }

    void WriteFile(const char* name, const std::string& bytes) const
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    void WriteFile(const char* name, const Image& bytes) const { WriteImageFile(folder / name, bytes); }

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

    const TempFolder folder{"loader"};
};
