// The twelve ready-made particle effects of effect_create_above and effect_create_below: two
// persistent systems of their own, one in front of everything and one behind, and a fixed set of
// types whose settings are set again at every call, scaled to the game's frame rate. Main thread
// only.
#pragma once

#include <cstdint>

// The effects read the running game's frame rates and room size through GameFacts_Get
// (core/runtime/game_facts.h).

// Kinds 0..11; size 0 small, 2 large, any other medium.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// The particles of both effect systems removed; the systems stay.
void Effects_ClearAll();
// The factor the recipes' speeds are scaled by, as they are tuned for 30 steps a second.
float Effect_SpeedFactor();
// The type or system table was emptied: the next call makes the effects' types and systems again.
void Effects_Forget();
void Effects_RegisterBuiltins();
