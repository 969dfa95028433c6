// Linux has no roaming profile, so the header's roaming-folder bit picks the same folder.
#include "io/sandbox/sandbox_folders.h"

#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/file_system.h"

#include <filesystem>

namespace {

std::string cachedPrefix;

// A project name holding separators, control characters or only dots would place the saves
// elsewhere or hide them; an empty one would make every nameless game share one folder.
std::string FolderName(const char* projectName)
{
    std::string name = projectName;
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    if (name.empty() || name == "." || name == "..")
        name = std::filesystem::path(Startup.gameDataFilePath.value_or("game")).stem().string();
    if (name.empty() || name == "." || name == "..") name = "game";
    return name;
}

}  // namespace

const std::string& GetSavePrePend()
{
    if (!cachedPrefix.empty()) return cachedPrefix;
    const char* projectName = LoadedGameHeader.projectName != nullptr ? LoadedGameHeader.projectName : "";
    cachedPrefix = FileSystem_UserDataFolder() + "/" + FolderName(projectName) + "/";
    DebugConsolePrintf("SavePrePend = %s\n", cachedPrefix.c_str());
    return cachedPrefix;
}

std::string GetGameFileFolder()
{
    if (!Startup.gameDataFilePath || Startup.gameDataFilePath->empty()) return "";
    const std::string& path = *Startup.gameDataFilePath;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? FileSystem_WorkingFolder() + "/" : path.substr(0, slash + 1);
}

void SaveFolder_Reset() { cachedPrefix.clear(); }
