/*
 * Empty definitions of the three sequence passes; calling them changes nothing.
 */
#include "sequences/playback/sequence_frame.h"

void Sequences_RoomEvent(int32_t, int32_t) {}
void Sequences_UpdateRoom(CRoom*) {}
void Sequences_PostFrameEvents() {}
