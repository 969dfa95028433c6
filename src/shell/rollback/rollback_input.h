// Rollback input: the inputs a game declares, packed each tick into a few bytes for the session
// core, and every player's input of the simulated frame read back as a struct with "pressed" and
// "released" from the previous frame's bytes (which the saved state keeps). A definition list
// wider than RollbackInputMaxBits is refused, since the core holds 30 bytes per player. The
// definitions outlive a session; the buffers live from the game's start to the reset. Main thread.
#pragma once

#include "core/values/value.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t RollbackInputMaxBits = 240;

struct RollbackInputDefinition {
    std::string label;
    int32_t code = 0;
};

// The bits a definition of this key code packs into.
int32_t RollbackInput_Width(int32_t code);
// Writes the low `width` bits of `value`, most significant first, at bit `position` on.
void RollbackInput_PutBits(uint8_t* bytes, int32_t position, int32_t width, uint32_t value);
uint32_t RollbackInput_GetBits(const uint8_t* bytes, int32_t position, int32_t width);

// The builtins' operations: both report through ScriptError after their change is made.
void DefineRollbackInput(RValue* definition);
void DefineMockInput(int32_t player, RValue* definition);
// The default keys, only when no definition exists.
void InstallDefaultInputs();

const std::vector<RollbackInputDefinition>& RollbackInput_Definitions();
int32_t RollbackInput_Size();
// Zero-filled buffers for this many players; freed (with the mock inputs) by the reset.
void RollbackInput_SetUp(int32_t players);
void RollbackInput_Free();
int32_t RollbackInput_Players();

// The local devices packed by the definitions; RollbackInput_Size() bytes.
const uint8_t* PackLocalInput();
// The all-players buffer the core fills, and the last frame's copy the saved state keeps.
std::vector<uint8_t>& RollbackInput_Synchronized();
std::vector<uint8_t>& RollbackInput_LastFrame();
void RollInputHistory();

// out := the player's input of the simulated frame as a new struct.
void RollbackGetInput(RValue* out, int32_t player, bool mockEnabled);
