/*
 * Defines the storage behind the two chunk variables the header declares.
 */
#include "sequences/playback/sequence_chunks.h"

DataChunk SequenceChunk;
DataChunk AnimationCurveChunk;
