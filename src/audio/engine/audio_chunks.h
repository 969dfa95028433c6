// The sounds, the audio data and the audio group names of the game data image. The loader's second
// pass keeps the three chunks as they lie and reads them once its walk is done, so their order in
// the file does not matter; the groups are read only while audio is on. Emptied at the start of
// every second pass and when the image is freed, so a kept chunk always belongs to the image being
// loaded. Main thread only.
#pragma once

#include "core/data_image/data_image_reader.h"

extern DataChunk SoundChunk;  // SOND
extern DataChunk AudioDataChunk;  // AUDO
extern DataChunk AudioGroupChunk;  // AGRP

// Reads the kept chunks: the group names (when audio is on), the sound records, then the audio
// data of group 0. Throws DataFileError for a bad chunk.
void Audio_ReadChunks(uint8_t* image, uint32_t size, bool audioOn);

// The sound table and its names from SOND.
bool Audio_Load(DataImageReader& reader);
// Binds the sounds of `group` to their entries in an AUDO chunk.
bool Audio_WAVs(DataImageReader& reader, int group);
// The audio groups, named, from AGRP.
bool AudioGroup_Load(DataImageReader& reader);

