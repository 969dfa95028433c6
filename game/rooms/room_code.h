// The code the game adds to its rooms: each room's creation code, run with a temporary struct as
// self once the room's instances are made, and the code of rm_lab's placed instances, run with the
// instance as self and other.
#pragma once

#include "core/values/value.h"

#include <cstdint>

// Declares functions that share one signature, so each can be called in the same way: result is
// the slot handed back as the return value, and the definitions leave argc and args unused. The
// room functions also need other, for runtime calls or for visiting instances, while the instance
// functions write to self alone. For one placed instance, a PreCreate function runs ahead of the
// object's Create event and a Create function after it. The room's own function follows them, so
// it can overwrite what they set.
class KWObjectBase;

RValue* vsl_Room_rm_title_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Room_rm_intro_1_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Depends on the obj_cutscene1 instances being there already: run earlier, it would find none and
// dialog_seq would not be set.
RValue* vsl_Room_rm_lab_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Room_rm_outside_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Room_rm_escape_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);

// The number in the name runs through both kinds, 0 to 22 without a gap or repeat. It is not the
// light or switch number: rm_lab_0 sets light_number to 2.
RValue* vsl_RoomCC_rm_lab_0_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_1_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_2_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_3_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_4_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_5_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_6_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_7_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_8_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_9_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_10_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_11_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_12_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_13_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_14_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_15_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_16_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// A PreCreate function among Create ones: the kind depends on what the instance sets, not on its
// place in the numbering. A switch_number has to be there before the Create event reads it.
RValue* vsl_RoomCC_rm_lab_17_PreCreate(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_18_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_19_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_20_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_21_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_RoomCC_rm_lab_22_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
