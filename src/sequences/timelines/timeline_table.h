// The game's timelines: a table of slots whose indices are the timeline ids, each holding a
// timeline with its name or nothing. The loader fills it from the timeline chunk; at run time
// timelines are added at the end and a deleted one leaves its slot empty, so an id never names a
// second timeline and an instance running a later timeline keeps running it. A timeline read from
// the game data keeps its name in the data image; one made at run time owns its name. Main thread
// only.
#pragma once

#include "sequences/timelines/timeline.h"

#include <cstdint>

// Empties the table: before the load, and when the game data goes (TimeLine_FreeAll).
void TimeLine_Init();
void TimeLine_FreeAll();

// The timeline in the slot; null for an id outside the table or an empty slot.
CTimeLine* TimeLine_Get(int32_t index);
// The slot count, empty slots included, and the number of slots holding a timeline.
int32_t TimeLine_GetCount();
int32_t TimeLine_CountExisting();

// A new empty timeline in a new last slot, named "__newtimeline<id>"; answers its id.
int32_t TimeLine_Create();
// Deletes the timeline and its name, leaving the slot empty; the other timelines keep their ids.
// False when the id names no timeline.
bool TimeLine_Delete(int32_t index);

// Adds a slot read from the game data: the timeline, or null for an empty slot, and its name,
// which stays in the image (null for none).
void TimeLine_AddLoaded(CTimeLine* timeline, const char* name);
