// The road past the gate lies outside too, without fog of war: the player arrives at its right end
// and reads the sign across the road whole.
#include "game/rooms/room_code.h"

#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

// 1 with (obj_shroud)
// 2     fog_on = false;
RValue* vsl_Room_rm_escape_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Room_rm_escape_Create", self);
    frame.SetLine(1);
    for (With with(self, other, ObjectIndex_Shroud); with.Visiting(); with.Next()) {
        frame.SetLine(2);
        SetVar(self, var_fog_on, Bool(false));
    }
    return result;
}
