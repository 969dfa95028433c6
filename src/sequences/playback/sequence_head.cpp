// The head of a sequence record: name, loop mode, playback, length and origin. Sprites that name
// a sequence read it for their origin; the tracks that follow are the sequence reader's.
#include "core/data_image/data_image_reader.h"
#include "sequences/playback/sequence_manager.h"

void CSequence::LoadHead(const DataImageReader& reader, uint32_t record)
{
    reader.NeedInChunk(record, HeadSize, "sequence");
    SetName(reader.OptionalText(record, "sequence name"));
    loopMode = reader.I32(record + 4, "loop mode");
    playbackSpeed = reader.Read<float>(record + 8, "sequence playback speed");
    playbackSpeedType = reader.I32(record + 12, "sequence playback speed type");
    length = reader.Read<float>(record + 16, "sequence length");
    originX = float(reader.I32(record + 20, "sequence origin x"));
    originY = float(reader.I32(record + 24, "sequence origin y"));
    fromData = true;
}
