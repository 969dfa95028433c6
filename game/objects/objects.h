// The objects' events the game has written so far, each named as the game link lists it.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

RValue* vsl_Object_obj_dialog_system_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_dialog_system_Alarm_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_dialog_system_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_shroud_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_shroud_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_shroud_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_shroud_Step_1(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_shroud_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Alarm_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Step_2(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Other_4(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Alarm_1(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_health_bottle_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_health_bottle_Collision_obj_tripp(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Other_7(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_tripp_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
