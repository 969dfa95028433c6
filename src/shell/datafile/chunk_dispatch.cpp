/*
 * Routes a data chunk by its tag through one of two fixed tables, one for each loader pass. A
 * matching row may call a reader, copy the chunk's descriptor into an owner's slot, or do neither,
 * which marks the tag as known but needing no work. The header table serves a walk over the whole
 * file before the process table is used, so what it reads is ready whatever the chunk order. Kept
 * slots outlive the walk and are emptied by a separate call.
 */
#include "shell/datafile/chunk_dispatch.h"

#include "audio/engine/audio_chunks.h"
#include "core/consoles/console.h"
#include "draw/effects/effect_descriptions.h"
#include "draw/text/font_chunk.h"
#include "gfx/state/shaders.h"
#include "gfx/textures/embedded_images.h"
#include "gfx/textures/texture_page_chunk.h"
#include "gfx/textures/texture_groups.h"
#include "motion/paths/path_chunk.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room.h"
#include "script/code/script.h"
#include "script/extensions/extension_chunk.h"
#include "sequences/playback/sequence_chunks.h"
#include "sequences/timelines/timeline_chunk.h"
#include "shell/datafile/game_data_chunks.h"
#include "shell/datafile/header_chunk.h"
#include "shell/objects/object_chunk.h"
#include "shell/startup/languages.h"
#include "shell/startup/options.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/tags/tag_manager.h"

#include <span>

namespace {

// A chunk goes to its reader, or is kept in its owner's slot, or (with neither) is skipped.
struct ChunkHandler {
    uint32_t tag;
    void (*load)(DataImageReader& reader);
    // Receives a copy of the descriptor, not of the chunk's bytes, so it is of use only while the
    // image stays loaded.
    DataChunk* keep;
};

void NineSlice(DataImageReader&) { ErrorConsolePrintf("Nine-slice resource type not handled yet\n"); }

void Scripts(DataImageReader& reader)
{
    Script_Init();
    Script_Load(reader);
}

// Row order does not set reading order: chunks are read as they lie in the file, and rows are only
// looked up by tag.
const ChunkHandler HeaderPass[] = {
    {ChunkTag("STRG"), STRG_Load, nullptr},
    {ChunkTag("CODE"), CODE_LoadHeader, nullptr},
    {ChunkTag("VARI"), VARI_Load, nullptr},
    {ChunkTag("EXTN"), EXTN_Load, nullptr},
    {ChunkTag("GEN7"), GEN8_LoadHeader, nullptr},
    {ChunkTag("GEN8"), GEN8_LoadHeader, nullptr},
    {ChunkTag("GENL"), GEN8_LoadHeader, nullptr},
};

// SEQN and ACRV are only kept because the caller reads them after the walk, curves first. Rows
// with two nulls matter too: a tag without a row is reported as unknown and makes the whole load
// return false.
const ChunkHandler ProcessPass[] = {
    {ChunkTag("GEN8"), GEN8_Load, nullptr},
    {ChunkTag("GLOB"), GLOB_Load, nullptr},
    {ChunkTag("FUNC"), FUNC_Load, nullptr},
    {ChunkTag("BGND"), Background_LoadChunk, nullptr},
    {ChunkTag("SOND"), nullptr, &SoundChunk},
    {ChunkTag("CODE"), CODE_Load, nullptr},
    {ChunkTag("NINE"), NineSlice, nullptr},
    {ChunkTag("TPAG"), TexturePageEntry_LoadChunk, nullptr},
    {ChunkTag("LANG"), LANG_Load, nullptr},
    // Read in the first pass, or unused.
    {ChunkTag("STRG"), nullptr, nullptr},
    {ChunkTag("VARI"), nullptr, nullptr},
    {ChunkTag("DAFL"), nullptr, nullptr},
    {ChunkTag("EXTN"), nullptr, nullptr},
    {ChunkTag("HELP"), nullptr, nullptr},
    {ChunkTag("RASP"), nullptr, nullptr},
    {ChunkTag("PSPS"), nullptr, nullptr},
    {ChunkTag("STAT"), nullptr, nullptr},
    {ChunkTag("PATH"), Path_LoadChunk, nullptr},
    {ChunkTag("EMBI"), EmbeddedImage_LoadChunk, nullptr},
    {ChunkTag("ROOM"), Room_LoadChunk, nullptr},
    {ChunkTag("VLEN"), VLEN_Load, nullptr},
    {ChunkTag("TGIN"), TextureGroup_LoadChunk, nullptr},
    {ChunkTag("TMLN"), TimeLine_LoadChunk, nullptr},
    {ChunkTag("SEQN"), nullptr, &SequenceChunk},
    {ChunkTag("OPTN"), OPTN_Load, nullptr},
    {ChunkTag("AUDO"), nullptr, &AudioDataChunk},
    {ChunkTag("AGRP"), nullptr, &AudioGroupChunk},
    {ChunkTag("SHDR"), Shader_LoadChunk, nullptr},
    {ChunkTag("TXTR"), TexturePage_LoadChunk, nullptr},
    {ChunkTag("FEDS"), FX_LoadChunk, nullptr},
    {ChunkTag("TAGS"), Tags_LoadChunk, nullptr},
    {ChunkTag("FEAT"), FEAT_Load, nullptr},
    {ChunkTag("OBJT"), Object_Load, nullptr},
    {ChunkTag("FONT"), Font_LoadChunk, &FontChunk},
    {ChunkTag("SCPT"), Scripts, nullptr},
    {ChunkTag("SPRT"), Sprite_LoadChunk, nullptr},
    {ChunkTag("ACRV"), nullptr, &AnimationCurveChunk},
};

std::span<const ChunkHandler> Handlers(LoadPass pass)
{
    if (pass == LoadPass::Header) return HeaderPass;
    return ProcessPass;
}

}  // namespace

bool ChunkDispatch_Run(LoadPass pass, DataImageReader& reader)
{
    for (const ChunkHandler& handler : Handlers(pass)) {
        if (handler.tag != reader.Chunk().tag) continue;
        if (handler.load != nullptr) handler.load(reader);
        // Kept after the reader returns, so a FONT chunk whose reader throws leaves its slot as it
        // was.
        if (handler.keep != nullptr) *handler.keep = reader.Chunk();
        return true;
    }
    // TXTR, for example, has no header row and still yields true in that pass.
    return pass == LoadPass::Header;
}

// Tag 0 in a slot tells the caller that the file had no such chunk, so old descriptors must go
// before another image is processed. For the header pass this changes nothing, as none of its rows
// keeps a chunk.
void ChunkDispatch_ForgetKeptChunks(LoadPass pass)
{
    for (const ChunkHandler& handler : Handlers(pass)) {
        if (handler.keep != nullptr) *handler.keep = DataChunk{};
    }
}
