// Outside the laboratory nothing from inside keeps sounding, and there is no fog of war.
#include "game/rooms/room_code.h"

#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

// 1 audio_stop_all();
// 2 with (obj_shroud)
// 3     fog_on = false;
RValue* vsl_Room_rm_outside_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Room_rm_outside_Create", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    CallB(self, other, locals[0], fn_audio_stop_all);
    frame.SetLine(2);
    for (With with(self, other, ObjectIndex_Shroud); with.Visiting(); with.Next()) {
        frame.SetLine(3);
        SetVar(self, var_fog_on, Bool(false));
    }
    return result;
}
