#include "shell/datafile/game_data_passes.h"

#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_group.h"
#include "audio/engine/sound_asset.h"
#include "script/code/event_code.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "script/extensions/extension.h"
#include "core/memory/memory_manager.h"
#include "script/vm/dispatch_table.h"
#include "core/gc/garbage_collector.h"
#include "script/vm/vm_run.h"
#include "io/dialogs/dialogs.h"
#include "draw/text/font_table.h"
#include "gfx/state/shaders.h"
#include "motion/paths/path_table.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room.h"
#include "shell/datafile/chunk_dispatch.h"
#include "shell/startup/languages.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/tags/tag_manager.h"
#include "stdlib/dates/date_builtins.h"

#include <cstdio>

namespace {

constexpr uint32_t FormHeaderSize = 8;
constexpr uint32_t ChunkHeaderSize = 8;

void CheckForm(const DataImageReader& form)
{
    const uint32_t size = form.Size();
    if (size < FormHeaderSize) form.Fail(0, "header", "the file has %u bytes, fewer than the FORM header's 8", size);
    if (LittleEndian_Read<uint32_t>(form.Image()) != ChunkTag("FORM")) {
        form.Fail(0, "tag", "is \"%s\", not \"FORM\"", ChunkTagText(LittleEndian_Read<uint32_t>(form.Image())).c_str());
    }
    // The message sets the bytes the file holds after the FORM header beside the size the header
    // declares for them, so a file cut short or grown shows two different figures.
    const uint32_t formSize = LittleEndian_Read<uint32_t>(form.Image() + 4);
    const uint32_t present = size - FormHeaderSize;
    if (formSize != present) {
        char message[128];
        std::snprintf(message, sizeof message, "Error attempting to load wad file with unexpected size %u szFORM %u",
                      present, formSize);
        throw DataFileError{message};
    }
}

void RefuseRepeatedTag(const std::vector<DataChunk>& chunks, const DataImageReader& reader)
{
    for (const DataChunk& earlier : chunks) {
        if (earlier.tag == reader.Chunk().tag) {
            reader.Fail(reader.Chunk().header, "tag", "appears a second time (first at 0x%x)", earlier.header);
        }
    }
}

}  // namespace

std::vector<DataChunk> GameData_WalkChunks(uint8_t* image, uint32_t size)
{
    const DataImageReader form(image, size, DataChunk{ChunkTag("FORM"), 0, 0, size});
    CheckForm(form);
    std::vector<DataChunk> chunks;
    for (uint32_t at = FormHeaderSize; at < size;) {
        if (size - at < ChunkHeaderSize) {
            form.Fail(at, "chunk header", "%u bytes are left, fewer than a chunk header's 8", size - at);
        }
        const DataChunk chunk{LittleEndian_Read<uint32_t>(image + at), at, at + ChunkHeaderSize,
                              LittleEndian_Read<uint32_t>(image + at + 4)};
        const DataImageReader reader(image, size, chunk);
        if (chunk.length > size - chunk.data) {
            reader.Fail(at + 4, "length", "%u exceeds the file (0x%x bytes left)", chunk.length, size - chunk.data);
        }
        if (chunk.length > 0) {
            RefuseRepeatedTag(chunks, reader);
            chunks.push_back(chunk);
        }
        at = chunk.End();
    }
    return chunks;
}

void GameData_Free()
{
    // Sounds, room, background and sprite records, names, entries, masks and tile words are read
    // in place: they go first.
    Audio_FreeSounds();
    AudioGroups_Free();
    Room_ResetTables();
    Background_FreeAll();
    Path_FreeAll();
    TagManager_Reset();
    Sprite_Init();
    Font_InitTable();  // fonts point at their texture-page entries in the image
    Shader_FreeAll();
    EventCode_FreeCodeObjects();
    DispatchTable_Clear();  // keyed by addresses in the image, which a later image may reuse
    MemoryManager_Free(GameData.image);
    GameData = GameDataState{};
    ScriptErrors.throwing = false;
    ChunkDispatch_ForgetKeptChunks(LoadPass::Header);
    ChunkDispatch_ForgetKeptChunks(LoadPass::Process);
    GameHeader_Reset();
    Languages_Reset();
    Date_ResetTimezone();
    // debug_event's switches last one game: an "-exit" restart starts the next one clean.
    VMBadReferencesIgnored = false;
    Dialogs_BreakOnError = false;
    GcSetThreadFrees(true);
    Extension_Free();
}
