/*
 * Defines the one shared instance of each audio data chunk.
 */
#include "audio/audio_chunks.h"

DataChunk SoundChunk;
DataChunk AudioDataChunk;
DataChunk AudioGroupChunk;
