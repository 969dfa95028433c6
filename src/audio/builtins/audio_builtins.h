// The sound module: its 104 builtins, registered in the module's order as "Sound.." runs. Each
// unpacks its arguments, calls one engine operation and stores its result; with "-noaudio" every
// builtin returns at once, its result left undefined, except audio_system_is_available,
// audio_sound_is_playable, audio_stop_recording and MCI_command.
#pragma once

#include "core/values/value.h"

class KWObjectBase;

void Audio_RegisterBuiltins();

// The play builtins, for the registration; each refuses fewer than its minimum arguments.
void F_AudioPlaySound(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_AudioPlaySoundOn(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_AudioPlaySoundAt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_AudioPlaySoundExt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
