#include "sequences/playback/sequence_chunks.h"

DataChunk TimelineChunk;
DataChunk SequenceChunk;
DataChunk AnimationCurveChunk;
