// The two passes over the game data image: the header pass, which needs nothing but the image,
// and the process pass, which hands every chunk to its reader.
#include "core/console.h"
#include "core/game_link.h"
#include "core/script_error.h"
#include "core/variable_names.h"
#include "gfx/embedded_images.h"
#include "rooms/background.h"
#include "rooms/room.h"
#include "shell/chunk_dispatch.h"
#include "shell/game_data.h"
#include "shell/game_link_binding.h"
#include "shell/options.h"

namespace {

constexpr double BytesPerMegabyte = 1048576.0;

// The code chunk is known before any chunk is read, so that variables read before it in file
// order can still have their occurrences checked against it.
void NoteCode(const std::vector<DataChunk>& chunks)
{
    for (const DataChunk& chunk : chunks) {
        if (chunk.tag == ChunkTag("CODE")) {
            GameData.code = chunk;
            GameData.hasCode = true;
        }
    }
}

void HeaderPass(uint8_t* image, uint32_t size)
{
    const std::vector<DataChunk> chunks = GameData_WalkChunks(image, size);
    NoteCode(chunks);
    for (const DataChunk& chunk : chunks) {
        DataImageReader reader(image, size, chunk);
        ChunkDispatch_Run(LoadPass::Header, reader);
    }
}

// With a compiled game, its counts (each when at least 1) size the variable-name tables in place
// of the counts from the variable chunk; the game's own variable names become the global ones.
void BindGameLinkCounts()
{
    if (CurrentGameLink == nullptr) return;
    int32_t globalCount = GameData.variableGlobalCount;
    int32_t instanceCount = GameData.variableInstanceCount;
    if (CurrentGameLink->ownVariableCount >= 1) globalCount = CurrentGameLink->ownVariableCount;
    if (CurrentGameLink->instanceSlotCount >= 1) instanceCount = CurrentGameLink->instanceSlotCount;
    VarName_InitTables(globalCount, instanceCount);
    GameLink_BindGlobals(CurrentGameLink->ownVariableCount);
}

// Prints a fault on the error console; true when the walk should go on.
bool ProcessChunk(uint8_t* image, uint32_t size, const DataChunk& chunk)
{
    const std::string tag = ChunkTagText(chunk.tag);
    DebugConsolePrintf("Process Chunk: %s   %u  (%4.2fMB)\n", tag.c_str(), chunk.length, chunk.length / BytesPerMegabyte);
    DataImageReader reader(image, size, chunk);
    if (ChunkDispatch_Run(LoadPass::Process, reader)) return true;
    ErrorConsolePrintf("unknown Chunk %s:%d\n", tag.c_str(), int32_t(chunk.tag));
    return false;
}

bool ProcessPass(uint8_t* image, uint32_t size)
{
    DebugConsolePrintf("initialise everything! %p, %u\n", static_cast<void*>(image), size);
    ChunkDispatch_ForgetKeptChunks(LoadPass::Process);
    EmbeddedImage_Clear();
    Background_FreeAll();
    Room_ResetTables();
    Options_SetDefaults();
    BindGameLinkCounts();
    bool known = true;
    for (const DataChunk& chunk : GameData_WalkChunks(image, size)) known = ProcessChunk(image, size, chunk) && known;
    EmbeddedImage_FindFallback();
    GameLink_BindRecords();
    return known;
}

void Report(const DataFileError& error) { ErrorConsolePrintf("%s\n", error.message.c_str()); }

}  // namespace

bool GameData_LoadHeader(uint8_t* image, uint32_t size)
{
    if (image != GameData.image) GameData_Free();
    GameData.image = image;
    GameData.size = size;
    // The header pass makes the variable-name tables, which the error struct needs.
    ScriptErrors.throwing = true;
    try {
        HeaderPass(image, size);
    } catch (const DataFileError& error) {
        Report(error);
        return false;
    }
    return true;
}

bool LoadGameData()
{
    DebugConsolePrintf("LoadGameData()\n");
    return ProcessChunks(GameData.image, GameData.size);
}

bool ProcessChunks(uint8_t* image, uint32_t size)
{
    bool loaded = false;
    try {
        loaded = ProcessPass(image, size);
    } catch (const DataFileError& error) {
        Report(error);
    }
    GameData.rewrittenCode.clear();
    GameData.rewrittenCode.shrink_to_fit();
    return loaded;
}
