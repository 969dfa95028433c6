// The title screen starts its music once.
#include "game/rooms/room_code.h"

#include "game/link/records.h"
#include "game/statements.h"

// 1 audio_play_sound(15, 1, false);
RValue* vsl_Room_rm_title_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Room_rm_title_Create", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    // The last argument turns looping off, unlike the intro's call, so the music ends by itself if
    // nothing stops it before.
    CallB(self, other, locals[0], fn_audio_play_sound, RValue_Real(15), RValue_Real(1), Bool(false));
    return result;
}
