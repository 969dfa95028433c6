// How the player works every control and switch of the laboratory: standing with the player's
// box touching the control's and pressing E in the control's draw event; each accepted press
// clicks. Controls and switches also draw just behind what they stand on.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

// The player's box touches or overlaps self's: distance_to_object(obj_tripp) < 1.
bool Control_InReach(KWObjectBase* self, KWObjectBase* other, RValue* scratch);

// E went down this frame; when it did, the click plays.
bool Control_Pressed(KWObjectBase* self, KWObjectBase* other, RValue* scratch);

// obj_run.running of the first run button.
bool Control_ProgramRunning(RValue* scratch);

// depth = object.depth + 1, the first instance's depth.
void Control_DrawBehind(KWObjectBase* self, int32_t object, RValue* scratch);

// sprite_index = sprite; draw_self().
void Control_Show(KWObjectBase* self, KWObjectBase* other, int32_t sprite, RValue* scratch);

class CompiledFrame;

// A tape button's three looks: free to press, while a program runs, otherwise.
struct ControlLooks {
    int32_t active, running, idle;
};

// The draw event of the left and right buttons, lines 1 to 9 of their source: free (in reach, no
// program running) it shows its active look, and a press starts a tape move in `direction`
// unless one is under way.
void Control_DrawTapeButton(CompiledFrame& frame, KWObjectBase* self, KWObjectBase* other, const ControlLooks& looks,
                            int32_t direction);
