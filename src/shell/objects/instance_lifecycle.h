// Making instances and changing their object, as instance_create_depth, instance_create_layer,
// instance_change and position_change do it: the room makes the instance, then its pre-create
// event, its creation struct and its create event run. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class KWObjectBase;

// Null, with nothing made, without a room, for an object that does not exist or a layer the room
// does not have. `owner` is the sequence that makes the instance, else null.
CInstance* Command_CreateInstanceAtDepth(int32_t object, float x, float y, int32_t depth, KWObjectBase* owner,
                                         KWObjectBase* initStruct);
CInstance* Command_CreateInstanceOnLayer(int32_t object, float x, float y, int32_t layerId, KWObjectBase* owner,
                                         KWObjectBase* initStruct);
CInstance* Command_CreateInstanceOnNamedLayer(int32_t object, float x, float y, const char* layerName, KWObjectBase* owner,
                                              KWObjectBase* initStruct);
// Copies every member of the struct into the instance's variables; a method bound to the struct
// is bound to the instance, in the instance and in the struct.
void Instance_ApplyVariableStruct(CInstance* instance, KWObjectBase* initStruct);

void Command_ChangeInstance(KWObjectBase* instance, int32_t object, bool performEvents);
// Every active instance whose shape covers the point and whose object differs, in list order.
void Command_PositionChange(float x, float y, int32_t object, bool performEvents);
