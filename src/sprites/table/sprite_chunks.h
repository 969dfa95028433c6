// The sprite chunk (SPRT). It is read by Sprite_LoadChunk when the loader's second pass reaches
// it; the frames' texture-page entries are checked against the TPAG list once the whole image is
// read, since TPAG may come later, and the sprites' own sequences are read whole after the walk.
// Main thread only.
#pragma once

#include "core/data_image/data_image_reader.h"

// Empties the sprite table and forgets the last SPRT; the loader runs it before the chunk pass.
void Sprite_Init();
// Fills the sprite table from SPRT, one sprite per non-zero slot; a bad record fails the load.
void Sprite_LoadChunk(DataImageReader& reader);
// Called by the record reader for each frame entry: `fieldAt` is where the offset was read.
void Sprite_NoteFrameEntry(int32_t sprite, uint32_t fieldAt, uint32_t entry);
// Called by the record reader for a sprite's own sequence record (behind a word at `at`).
void Sprite_NoteSequence(int32_t sprite, uint32_t at);
// Reads the noted sequences whole, after the walk over the chunks and the curves (their embedded
// curves take table slots after the file's) and before SEQN (track ids follow this order); a bad
// record fails the load with the reader's message.
void Sprite_ReadSequences(uint8_t* image, uint32_t size);
// Every noted entry must be one of the TPAG list's entries, the only ones whose page the texture
// reader rewrote into a texture id; a fault fails the load with the reader's message.
void Sprite_CheckFrameEntries(uint8_t* image, uint32_t size);
