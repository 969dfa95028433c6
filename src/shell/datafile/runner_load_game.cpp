#include "shell/datafile/runner_load_game.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/errors/message_box.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/startup_settings.h"
#include "io/files/ini_file.h"
#include "io/files/whole_file.h"
#include "script/code/debug_info.h"
#include "script/code/debug_side_file.h"
#include "shell/datafile/game_data_passes.h"
#include "shell/startup/game_file_chooser.h"
#include "shell/startup/options.h"
#include "shell/variables/game_variables.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Offsets in the image are 32-bit, so a larger file cannot be a game data file.
constexpr uint64_t MaxImageSize = UINT32_MAX;
// "options.ini" is a few lines of text; anything larger is not one.
constexpr uint64_t MaxOptionsSize = 1 << 24;
constexpr uint32_t FormTag = 0x4D524F46;         // "FORM"
constexpr uint32_t FormTagSwapped = 0x464F524D;  // "FORM" read in the other byte order

bool ChooseFile()
{
    if (Startup.gameDataFilePath) return true;
    if (Startup.headless) return false;
    Startup.gameDataFilePath = GameFileChooser();
    return Startup.gameDataFilePath.has_value();
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

void ApplyOptionsFile(const std::string& optionsPath)
{
    uint64_t size;
    uint8_t* text = File_ReadWhole(optionsPath.c_str(), MaxOptionsSize, &size);
    if (text == nullptr) return;
    DebugConsolePrintf("INIFile %s Exists, loading....\n", optionsPath.c_str());
    IniFile ini;
    ini.ParseString(reinterpret_cast<const char*>(text), size_t(size));
    MemoryManager_Free(text);
    OptionsIni_Apply(ini);
}

// "options.ini" replaces everything from the path's last '/' (else its last '\').
void ReadOptionsFile(const std::string& path, const std::filesystem::path& programFolder)
{
    DebugConsolePrintf("KWN Game launching. Game file: %s\n", path.c_str());
    size_t separator = path.rfind('/');
    if (separator == std::string::npos) separator = path.rfind('\\');
    if (separator == std::string::npos) return;
    const std::string folder = path.substr(0, separator);
    if (!SameFolder(folder.empty() ? "/" : folder, programFolder)) return;
    const std::string optionsPath = folder + "/options.ini";
    DebugConsolePrintf("Checking if INIFile exists at %s\n", optionsPath.c_str());
    ApplyOptionsFile(optionsPath);
}

bool ReadImage(const std::string& path)
{
    DebugConsolePrintf("Reading File %s\n", path.c_str());
    uint64_t size;
    uint8_t* image = File_ReadWhole(path.c_str(), MaxImageSize, &size);
    if (image == nullptr) {
        DebugConsolePrintf("FAILED to load File %s\n", path.c_str());
        return false;
    }
    DebugConsolePrintf("Loaded File %s(%d)\n", path.c_str(), int(size));
    if (size >= 4) {
        const uint32_t tag = LittleEndian_Read<uint32_t>(image);
        if (tag == FormTag || tag == FormTagSwapped) DebugConsolePrintf("IFF wad found\n");
    }
    GameData_Free();
    GameData.image = image;
    GameData.size = uint32_t(size);
    return true;
}

// The debug side file: "-kwdebugpath" names it, else it sits beside the game with the extension
// ".kwdebug". A missing one is no error; a damaged one leaves the game without debug information.
void ReadDebugSideFile(const std::string& gamePath)
{
    DebugSideFile_Free();
    DebugInfo_ClearLineTables();
    std::string path = Startup.debugSideFilePath;
    if (path.empty()) {
        std::filesystem::path beside(gamePath);
        beside.replace_extension(".kwdebug");
        path = beside.string();
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    uint64_t size = 0;
    uint8_t* bytes = File_ReadWhole(path.c_str(), MaxImageSize, &size);
    if (bytes == nullptr) {
        DebugConsolePrintf("Debug side file %s could not be read\n", path.c_str());
        return;
    }
    std::vector<uint8_t> copy(bytes, bytes + size);
    MemoryManager_Free(bytes);
    DebugSideFile_Load(std::move(copy));
}

// The name of a game file that could not be read, with what was wrong when the file exists.
std::string WhyUnread(const std::string& path)
{
    if (path.empty()) return "the name is empty";
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::not_found) return path;
    if (type == std::filesystem::file_type::directory) return path + " is a directory";
    return path + " cannot be read";
}

}  // namespace

bool RunnerLoadGame(const std::filesystem::path& programFolder)
{
    DebugConsolePrintf("RunnerLoadGame: %s\n", Startup.gameDataFilePath.value_or("").c_str());
    if (!ChooseFile()) return false;
    const std::string path = *Startup.gameDataFilePath;
    DebugConsolePrintf("RunnerLoadGame() - %s\n", path.c_str());
    Variable_SetWorkingDirectory(path.c_str());
    ReadOptionsFile(path, programFolder);
    if (ReadImage(path)) {
        ReadDebugSideFile(path);
        return true;
    }
    ShowMessageUTF8(("Unable to find game!!: " + WhyUnread(path)).c_str());
    return false;
}
