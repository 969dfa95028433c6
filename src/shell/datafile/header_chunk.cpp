/*
 * Decodes the header chunk into LoadedGameHeader, in both loader passes. ReadFields does the
 * common part: it takes the format version first, since the version decides where the room order
 * starts and which fields exist. GEN8_LoadHeader then sets the global switches and calls
 * InitVSLFunctions. GEN8_Load hands the last ids and the room order to the runtime and reads the
 * game speed, relying on NewRuntime as the first pass set it.
 */
#include "shell/datafile/header_chunk.h"

#include "core/consoles/console.h"
#include "core/data_image/data_file_format.h"
#include "core/runtime/startup_settings.h"
#include "rooms/rooms/room.h"
#include "shell/startup/builtin_modules.h"

namespace {

// Offset of the room order's count: the first byte after the fields that V has.
uint32_t RoomOrderOffset(uint8_t version)
{
    if (version <= 7) return 44;
    if (version <= 9) return 100;
    switch (version) {
    case 10: return 104;
    case 11: return 112;
    case 12: return 120;
    case 13: return 124;
    default: return 128;
    }
}

// From V 14 on, five unused u64 words and the f32 game speed follow the room order.
constexpr uint32_t TailSize = 44;
constexpr uint32_t GameSpeedInTail = 40;

// Answers the image offset just past the room order. For format 14 with 3 rooms the count lies at
// data + 128 and the entries start at data + 132, so the end is data + 144 and the game speed is
// at data + 184.
uint32_t RoomOrderEnd(const DataImageReader& reader, GameHeader& header)
{
    const uint32_t order = reader.Chunk().data + RoomOrderOffset(header.formatVersion);
    // The count comes after the fixed fields of its version, so this one check also covers the
    // later fixed-field reads in ReadFields and ReadWindow.
    reader.NeedInChunk(reader.Chunk().data, order + 4 - reader.Chunk().data, "header fields");
    const uint32_t count = reader.Count(order, 4, "room order count");
    header.roomOrder.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) header.roomOrder[i] = reader.U32(order + 4 + 4 * i, "room order entry");
    return order + 4 + 4 * count;
}

void ReadWindow(const DataImageReader& reader, GameHeader& header)
{
    const uint32_t data = reader.Chunk().data;
    header.windowWidth = reader.U32(data + 60, "window width");
    header.windowHeight = reader.U32(data + 64, "window height");
    header.windowFlags = reader.U32(data + 68, "window flags");
    if (Startup.inAWindow) header.windowFlags &= ~WindowFlag_Fullscreen;
    // The flag can only switch steamPlatform on; without it the earlier setting stays.
    if (header.windowFlags & WindowFlag_Steam) Startup.steamPlatform = true;
}

// Every field but the game speed; answers where the room order ends.
uint32_t ReadFields(const DataImageReader& reader)
{
    GameHeader& header = LoadedGameHeader;
    // Starting from a fresh header keeps values of an earlier pass from surviving; fields the
    // version lacks stay at their defaults.
    header = GameHeader{};
    const uint32_t data = reader.Chunk().data;
    header.debuggingDisabled = reader.Read<uint8_t>(data, "debugging-disabled byte") != 0;
    header.formatVersion = reader.Read<uint8_t>(data + 1, "format version");
    const uint8_t version = header.formatVersion;
    const uint32_t orderEnd = RoomOrderEnd(reader, header);
    if (const char* name = reader.OptionalText(data + 8, "configuration name")) header.configurationName = name;
    header.lastInstanceId = reader.U32(data + 12, "last instance id");
    header.lastTileId = reader.U32(data + 16, "last tile id");
    for (uint32_t i = 0; i < 5; ++i) header.gameIdWords[i] = reader.U32(data + 20 + 4 * i, "game id");
    if (const char* name = reader.OptionalText(data + 40, "project name")) header.projectName = name;
    header.runtimeGeneration = reader.U32(data + 44, "runtime generation");
    if (version >= 8) ReadWindow(reader, header);
    if (version >= 10) {
        if (const char* name = reader.OptionalText(data + 100, "display name")) header.displayName = name;
    }
    if (version >= 12) header.optionFlags = reader.Read<uint64_t>(data + 112, "option flags");
    // Only the room for the tail is checked here, so a cut-off file already fails in the first
    // pass, though the speed is read in the second.
    if (version >= 14) reader.NeedInChunk(orderEnd, TailSize, "game speed");
    return orderEnd;
}

}  // namespace

void GEN8_LoadHeader(DataImageReader& reader)
{
    DebugConsolePrintf("Get Header Information\n");
    ReadFields(reader);
    DataFileFormat15 = LoadedGameHeader.formatVersion >= 15;
    DebugConsolePrintf("InitVSLFunctions\n");
    NewRuntime = LoadedGameHeader.runtimeGeneration >= 2;
    InitVSLFunctions();
}

void GEN8_Load(DataImageReader& reader)
{
    const uint32_t orderEnd = ReadFields(reader);
    Instance_SetLastId(int32_t(LoadedGameHeader.lastInstanceId));
    Tile_SetLastId(int32_t(LoadedGameHeader.lastTileId));
    Room_LoadOrder(LoadedGameHeader.roomOrder.data(), uint32_t(LoadedGameHeader.roomOrder.size()));
    if (LoadedGameHeader.formatVersion >= 14 && NewRuntime) {
        LoadedGameHeader.gameSpeed = reader.Read<float>(orderEnd + GameSpeedInTail, "game speed");
    }
}
