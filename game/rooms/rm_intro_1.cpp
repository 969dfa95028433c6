// The opening cutscene's music loops until a later room stops every sound.
#include "game/rooms/room_code.h"

#include "game/link/records.h"
#include "game/statements.h"

// 1 audio_play_sound(14, 0, true);
RValue* vsl_Room_rm_intro_1_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Room_rm_intro_1_Create", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    CallB(self, other, locals[0], fn_audio_play_sound, RValue_Real(14), RValue_Real(0), Bool(true));
    return result;
}
