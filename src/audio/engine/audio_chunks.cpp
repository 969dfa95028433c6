#include "audio/engine/audio_chunks.h"

DataChunk SoundChunk;
DataChunk AudioDataChunk;
DataChunk AudioGroupChunk;
