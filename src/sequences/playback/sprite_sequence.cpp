/*
 * Builds the sequence held in a sprite's data in two steps: SpriteSequence_Read creates it, loads
 * its head and hands out the origin, then SpriteSequence_ReadRecord fills that same object; both
 * skip the record's first four bytes.
 */
#include "sprites/table/sprite_sequence.h"

#include "core/data_image/data_image_reader.h"
#include "sequences/playback/sequence_manager.h"

void SpriteSequence_Read(const DataImageReader& reader, uint32_t at, CSequence*& sequence, float& originX,
    float& originY)
{
    reader.NeedInChunk(at, 4 + CSequence::HeadSize, "sequence");
    sequence = new CSequence();
    sequence->LoadHead(reader, at + 4);
    originX = sequence->originX;
    originY = sequence->originY;
}

void SpriteSequence_ReadRecord(const DataImageReader& reader, uint32_t at, CSequence* sequence)
{
    sequence->LoadFromRecord(reader, at + 4);
}

void SpriteSequence_Release(CSequence* sequence) { sequence->Unroot(); }
