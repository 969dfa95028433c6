// The effects manager's walks over the rooms' layers (declared in draw/effects/effects_manager.h):
// attaching effects to layers at game start, stepping and calling the effects of a room's effect
// layers, and taking them off at game end. An effect shared by a room definition and its run-time
// copy is stepped once a frame, as its instance remembers the frame it was last stepped in.
#include "draw/effects/effect_instances.h"
#include "draw/effects/effects_manager.h"
#include "draw/effects/layer_effect_values.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool Initialised = false;

bool NamesAnEffect(const char* name)
{
    return name && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

// The room's effect layers that still exist; the ids are copied, so a method may change the list.
template <typename Visit>
void ForEachEffectLayer(CRoom* room, Visit visit)
{
    const std::vector<int32_t> ids = room->effectLayers;
    for (int32_t id : ids)
        if (RoomLayer* layer = LayerFindById(room, id)) visit(layer);
}

void Attach(CRoom* room, RoomLayer* layer, EffectInstance* instance)
{
    RValue value = RValue_Real(0);
    value.object = instance;
    value.kind = ValueKind_Object;
    LayerSetEffect(layer, &value);
    room->AddEffectLayerId(layer->id);
}

void FX_SetUpLayerEffect(CRoom* room, RoomLayer* layer)
{
    if (const LayerEffectInfo* info = layer->effectInfo) {
        EffectInstance* instance = FX_CreateEffectInstance(info->type);
        if (!instance) return;
        Attach(room, layer, instance);
        for (int32_t i = 0; i < info->paramCount; ++i) {
            const LayerEffectParam& param = info->params[i];
            FX_SetParameterFromData(instance, param.name, param.kind, param.count, param.values);
        }
        const int32_t single = info->affectsSingleLayerOnly ? 1 : 0;
        FX_SetParameterFromData(instance, "vlAffectsSingleLayerOnly", EffectParameter_Int, 1, &single);
        return;
    }
    if (!NamesAnEffect(layer->name) || RValueKind(&layer->effect) != ValueKind_Undefined) return;
    const std::string name = std::string("_") + layer->name;
    if (EffectInstance* instance = FX_CreateEffectInstance(name.c_str())) Attach(room, layer, instance);
}

void TakeEffectsOff(CRoom* room)
{
    if (!room) return;
    const RValue undefined{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    ForEachEffectLayer(room, [&](RoomLayer* layer) { LayerSetEffect(layer, &undefined); });
    room->ClearEffectLayerIds();
}

}  // namespace

void FX_Init()
{
    if (Initialised) return;
    FX_SetConstructorSelf(new CInstance(0, 0, 0, Run_PlaceholderObjectIndex, false));
    for (int32_t index = 0; index < Room_Count(); ++index) {
        CRoom* room = Room_GetByIndex(index);
        if (!room) continue;
        for (RoomLayer* layer = room->layers.first; layer; layer = layer->next)
            if (layer->effectInfo || NamesAnEffect(layer->name)) FX_SetUpLayerEffect(room, layer);
    }
    Initialised = true;
}

void FX_Step(CRoom* room)
{
    if (!room) return;
    const int32_t frame = FX_FrameCount();
    ForEachEffectLayer(room, [frame](RoomLayer* layer) {
        layer->effectApplied = layer->effectRequested;
        EffectInstance* instance = FX_GetEffectInstance(&layer->effect);
        if (!layer->visible || !layer->effectApplied || !instance || instance->lastSteppedFrame == frame) return;
        FX_CallMethod(instance->host, "step", 0, nullptr);
        instance->lastSteppedFrame = frame;
    });
    FX_StepTempSurfaces();
}

void FX_EndGame()
{
    for (int32_t index = 0; index < Room_Count(); ++index) {
        TakeEffectsOff(Room_GetByIndex(index));
        TakeEffectsOff(Room_GetRuntime(index));
    }
    // The runner's instance outside every object list goes to the collector, maybe after the objects.
    if (auto* self = static_cast<CInstance*>(FX_ConstructorSelf())) self->Unlink();
    FX_SetConstructorSelf(nullptr);
    FX_FreeTempSurfaces();
    Initialised = false;
}

void FX_CallMethodOnLayers(const char* method, CRoom* room, bool visibleOnly)
{
    CRoom* target = room ? room : CurrentRoom;
    if (!target) return;
    ForEachEffectLayer(target, [&](RoomLayer* layer) {
        EffectInstance* instance = FX_GetEffectInstance(&layer->effect);
        if (instance && (!visibleOnly || layer->visible)) FX_CallMethod(instance->host, method, 0, nullptr);
    });
}
