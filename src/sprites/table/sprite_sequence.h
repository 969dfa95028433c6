// A sprite's own sequence: the sprite holds it, the sequences, which lie above the sprites, make,
// read and release it (sequences/playback/sprite_sequence.cpp). Main thread only.
#pragma once

#include <cstdint>

class CSequence;
class DataImageReader;

// Makes the sequence into `sequence` before reading its head at `at` (behind one word), so a
// sprite whose read is refused still releases it; the origin is the head's.
void SpriteSequence_Read(const DataImageReader& reader, uint32_t at, CSequence*& sequence, float& originX,
    float& originY);
// Reads the whole record behind the word at `at` into the sequence the head read made: its
// tracks, keys and events. Run after the walk over the chunks, once the curves are read.
void SpriteSequence_ReadRecord(const DataImageReader& reader, uint32_t at, CSequence* sequence);
// Drops the sprite's hold; the collector frees the sequence once nothing else holds it.
void SpriteSequence_Release(CSequence* sequence);
