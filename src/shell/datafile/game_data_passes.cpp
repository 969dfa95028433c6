// The two passes over the game data image: the header pass, which needs nothing but the image,
// and the process pass, which hands every chunk to its reader.
#include "audio/engine/audio_chunks.h"
#include "script/code/game_link.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "draw/views/camera_manager.h"
#include "draw/particles/particle_draw.h"
#include "draw/text/font_chunk.h"
#include "draw/text/font_table.h"
#include "draw/text/sdf_shader.h"
#include "gfx/textures/embedded_images.h"
#include "gfx/textures/texture_groups.h"
#include "motion/paths/path_table.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room.h"
#include "sequences/timelines/timeline_table.h"
#include "sequences/curves/acrv_chunk.h"
#include "sequences/playback/sequence_chunks.h"
#include "shell/datafile/chunk_dispatch.h"
#include "shell/datafile/game_data_passes.h"
#include "shell/datafile/game_link_binding.h"
#include "shell/startup/options.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/tags/tag_manager.h"

#include <algorithm>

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

// A file that carries bytecode runs its own code; the program's compiled game (its link) serves
// only a file without any, as the real game's file is. Decided before any reader takes a code index.
void ChooseCode(uint8_t* image, uint32_t size)
{
    if (GameData.hasCode) {
        const DataImageReader reader(image, size, GameData.code);
        if (reader.Count(GameData.code.data, 4, "count") > 0) {
            CurrentGameLink = nullptr;
            return;
        }
    }
    GameLink_Load();
}

void RunHeaderPass(uint8_t* image, uint32_t size)
{
    const std::vector<DataChunk> chunks = GameData_WalkChunks(image, size);
    NoteCode(chunks);
    ChooseCode(image, size);
    for (const DataChunk& chunk : chunks) {
        DataImageReader reader(image, size, chunk);
        ChunkDispatch_Run(LoadPass::Header, reader);
    }
}

struct VariableCounts {
    int32_t global;
    int32_t instance;
};

// With a compiled game, its counts (each when at least 1) size the variable-name tables in place
// of the counts from the variable chunk; the game's own variable names become the global ones.
VariableCounts BindGameLinkCounts()
{
    VariableCounts counts{GameData.variableGlobalCount, GameData.variableInstanceCount};
    if (CurrentGameLink == nullptr) return counts;
    if (CurrentGameLink->ownVariableCount >= 1) counts.global = CurrentGameLink->ownVariableCount;
    if (CurrentGameLink->instanceSlotCount >= 1) counts.instance = CurrentGameLink->instanceSlotCount;
    VarName_InitTables(counts.global, counts.instance);
    GameLink_BindGlobals(CurrentGameLink->ownVariableCount);
    return counts;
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

// After the walk, whatever the file order, and before any reader of sequences makes curves of
// its own: the file's curve i must be slot i.
void ReadAnimationCurves(uint8_t* image, uint32_t size)
{
    if (AnimationCurveChunk.tag == 0) return;
    DataImageReader reader(image, size, AnimationCurveChunk);
    ACRV_Load(reader);
}

// After the curves, whose slots are the file's ids, and after the walk, so that the tracks' ids
// follow one fixed order.
void ReadSequences(uint8_t* image, uint32_t size)
{
    Sequence_ForgetPendingFunctions();
    if (SequenceChunk.tag == 0) return;
    DataImageReader reader(image, size, SequenceChunk);
    Sequence_LoadChunk(reader);
}

bool RunProcessPass(uint8_t* image, uint32_t size)
{
    DebugConsolePrintf("initialise everything! %p, %u\n", static_cast<void*>(image), size);
    ChunkDispatch_ForgetKeptChunks(LoadPass::Process);
    EmbeddedImage_Clear();
    TextureGroup_Clear();
    Background_FreeAll();
    Path_FreeAll();
    Sprite_Init();
    Font_InitTable();
    Room_ResetTables();
    TimeLine_Init();
    TagManager_Reset();
    if (NewRuntime) Camera_CreateDefault();
    Options_SetDefaults();
    const VariableCounts counts = BindGameLinkCounts();
    // What the game data makes lives as long as the game: it joins the oldest generation.
    GcSetNewObjectGeneration(GcOldestGeneration);
    GlobalObject_Create(uint32_t(std::max({counts.global, counts.instance, 0})));
    bool known = true;
    for (const DataChunk& chunk : GameData_WalkChunks(image, size)) known = ProcessChunk(image, size, chunk) && known;
    ReadAnimationCurves(image, size);
    Sprite_ReadSequences(image, size);
    ReadSequences(image, size);
    Rooms_AddStoredSequenceLayers();
    GcSetNewObjectGeneration(0);
    Sprite_CheckFrameEntries(image, size);
    Font_CheckTextureEntries(image, size);
    Font_FindSdfShader();
    Audio_ReadChunks(image, size, Options.audioOn);
    GcStartThread();
    EmbeddedImage_FindFallback();
    Particles_FindShapeImages();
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
        RunHeaderPass(image, size);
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
        loaded = RunProcessPass(image, size);
    } catch (const DataFileError& error) {
        Report(error);
    }
    GameData.rewrittenCode.clear();
    GameData.rewrittenCode.shrink_to_fit();
    return loaded;
}
