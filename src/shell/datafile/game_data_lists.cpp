// The chunks the loader keeps as plain lists: the string table (STRG), the global-initialisation
// and end-of-game code ids (GLOB, VLEN) and the feature texts (FEAT).
#include "core/consoles/console.h"
#include "core/data_image/game_data.h"
#include "shell/datafile/game_data_chunks.h"

#include <cstdio>

namespace {

// {u32 count, count i32 code ids}
std::vector<int32_t> CodeIdList(const DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data, 4, "count");
    std::vector<int32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i) ids[i] = reader.I32(data + 4 + 4 * i, "code id");
    return ids;
}

}  // namespace

// Each entry points at its text's length word; the text follows it. 0 means no string.
void STRG_Load(DataImageReader& reader)
{
    DebugConsolePrintf("ID_STRG\n");
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        char field[32];
        std::snprintf(field, sizeof field, "entry %u", i);
        const uint32_t entry = reader.U32(data + 4 + 4 * i, field);
        if (entry == 0) continue;
        reader.NeedInChunk(entry, 4, field);
        reader.TextAt(entry + 4, data + 4 + 4 * i, field);
    }
    GameData.strings = reader.Chunk();
    GameData.stringCount = count;
}

void GLOB_Load(DataImageReader& reader) { GameData.globalInitCodes = CodeIdList(reader); }

void VLEN_Load(DataImageReader& reader) { GameData.gameEndCodes = CodeIdList(reader); }

void FEAT_Load(DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data, 4, "count");
    GameData.features.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("feature", i);
        GameData.features[i] = reader.Text(data + 4 + 4 * i, "text");
    }
}
