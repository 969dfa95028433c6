/*
 * Fills the sprite table from the chunk and puts off the work that needs data read later. While
 * Sprite_LoadChunk runs, records can queue frame entries and sequences in the two lists here.
 * Sprite_ReadSequences and Sprite_CheckFrameEntries later drain those lists, each with a new
 * reader built on the remembered chunk, so both must run after the load.
 */
#include "sprites/table/sprite_chunks.h"

#include "core/data_image/game_data.h"
#include "sprites/table/sprite_sequence.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct NotedEntry {
    int32_t sprite;
    uint32_t fieldAt;
    uint32_t entry;
};

struct NotedSequence {
    int32_t sprite;
    uint32_t at;
};

// Kept past the load because the later passes get just the image and its size.
DataChunk SpriteChunk;
std::vector<NotedEntry> NotedEntries;
std::vector<NotedSequence> NotedSequences;

}  // namespace

void Sprite_Init()
{
    Sprite_FreeAll();
    SpriteChunk = DataChunk{};
    NotedEntries.clear();
    NotedSequences.clear();
}

void Sprite_LoadChunk(DataImageReader& reader)
{
    SpriteChunk = reader.Chunk();
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data, 4, "count");
    Sprite_Resize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("sprite", i);
        // The offsets follow the 4-byte count, so the word of slot 2 is at data + 12.
        const uint32_t record = reader.U32(data + 4 + 4 * i, "offset");
        // An empty slot still uses up its index, so the sprites after it keep theirs.
        if (record == 0) continue;
        auto* sprite = new CSprite();
        try {
            sprite->LoadFromRecord(reader, record, i);
        } catch (...) {
            // The table does not hold the sprite until Sprite_SetSlot, so a failed read must
            // delete it here.
            delete sprite;
            throw;
        }
        Sprite_SetSlot(int32_t(i), sprite, reader.Text(record, "name"));
    }
}

void Sprite_NoteSequence(int32_t sprite, uint32_t at) { NotedSequences.push_back({sprite, at}); }

void Sprite_ReadSequences(uint8_t* image, uint32_t size)
{
    if (NotedSequences.empty()) return;
    DataImageReader reader(image, size, SpriteChunk);
    for (const NotedSequence& noted : NotedSequences) {
        CSprite* sprite = Sprite_GetByIndex(noted.sprite);
        if (sprite == nullptr || sprite->sequence == nullptr) continue;
        reader.SetRecord("sprite", uint32_t(noted.sprite));
        SpriteSequence_ReadRecord(reader, noted.at, sprite->sequence);
    }
    reader.SetRecord(nullptr, 0);
    NotedSequences.clear();
}

void Sprite_NoteFrameEntry(int32_t sprite, uint32_t fieldAt, uint32_t entry) { NotedEntries.push_back({sprite, fieldAt, entry}); }

void Sprite_CheckFrameEntries(uint8_t* image, uint32_t size)
{
    // The binary search needs sorted entries; sorting a copy leaves the shared list in its own
    // order.
    std::vector<uint32_t> known = GameData.texturePageEntries;
    std::sort(known.begin(), known.end());
    DataImageReader reader(image, size, SpriteChunk);
    for (const NotedEntry& noted : NotedEntries) {
        if (std::binary_search(known.begin(), known.end(), noted.entry)) continue;
        reader.SetRecord("sprite", uint32_t(noted.sprite));
        reader.Fail(noted.fieldAt, "frame", "0x%x is not an entry of TPAG", noted.entry);
    }
    NotedEntries.clear();
}
