// The parts a layer owns besides its elements: its effect description, the values it holds for
// scripts (begin and end scripts, effect) with the collector proxy that makes them reachable, and
// the placeholder instance that layer scripts run on. Main thread only.
#include "rooms/layers/layer.h"

#include "core/builtins/builtin_arguments.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/values/value_copy.h"
#include "draw/frame/script_ref_check.h"
#include "rooms/layers/layer_draw.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"

#include <cstring>

namespace {

void FreeParam(LayerEffectParam& param)
{
    MemoryManager_Free(param.name);
    if (param.kind == 4) {
        char** texts = static_cast<char**>(param.values);
        for (int32_t i = 0; i < param.count; ++i) MemoryManager_Free(texts[i]);
    }
    MemoryManager_Free(param.values);
}

int32_t ValueBytes(int32_t kind)
{
    switch (kind) {
    case 1:
    case 2: return 4;
    case 3: return 1;
    case 4: return int32_t(sizeof(char*));
    default: return 0;
    }
}

LayerEffectParam CloneParam(const LayerEffectParam& source)
{
    LayerEffectParam copy{MemoryManager_StrDup(source.name), source.kind, source.count, nullptr};
    const uint64_t bytes = uint64_t(ValueBytes(source.kind)) * uint64_t(source.count > 0 ? source.count : 0);
    if (bytes == 0) return copy;
    copy.values = MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
    if (source.kind == 4) {
        for (int32_t i = 0; i < source.count; ++i)
            static_cast<char**>(copy.values)[i] = MemoryManager_StrDup(static_cast<char**>(source.values)[i]);
    } else {
        std::memcpy(copy.values, source.values, bytes);
    }
    return copy;
}

void EnsureProxy(RoomLayer* layer, const RValue* value)
{
    if (RValueKind(value) == ValueKind_Object && layer->proxy == nullptr) layer->proxy = new Layer_GCProxy(layer);
}

// The store of a value into a layer, with the layer's proxy as the write-barrier owner.
void StoreValue(RoomLayer* layer, RValue* slot, const RValue* value)
{
    EnsureProxy(layer, value);
    GcOwnerPush(layer->proxy);
    RValueAssign(slot, value);
    GcOwnerPop(1);
}

bool HasScript(const RValue* value)
{
    if (RValueKind(value) == ValueKind_Object) return value->object != nullptr && value->object->IsMethod();
    return ArgInt32(value, 0) >= 0;
}

}  // namespace

LayerEffectInfo* LayerEffectInfo::Clone() const
{
    LayerEffectInfo* copy = new LayerEffectInfo{MemoryManager_StrDup(type), paramCount, nullptr, affectsSingleLayerOnly};
    if (paramCount > 0) {
        copy->params = new LayerEffectParam[size_t(paramCount)];
        for (int32_t i = 0; i < paramCount; ++i) copy->params[i] = CloneParam(params[i]);
    }
    return copy;
}

void LayerEffectInfo_Free(LayerEffectInfo* info)
{
    if (info == nullptr) return;
    for (int32_t i = 0; i < info->paramCount; ++i) FreeParam(info->params[i]);
    delete[] info->params;
    MemoryManager_Free(info->type);
    delete info;
}

Layer_GCProxy::Layer_GCProxy(RoomLayer* owner) : layer(owner)
{
    objectKind = ObjectKind_Container;
    GcRegisterObject(this);
    GcAddRoot(this);
}

Layer_GCProxy::~Layer_GCProxy() = default;

bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    if (layer != nullptr) {
        GcMarkValue(&layer->beginScript);
        GcMarkValue(&layer->endScript);
        GcMarkValue(&layer->effect);
    }
    return true;
}

void Layer_GCProxy::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void Layer_GCProxy::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}

void Layer_GCProxy::Detach()
{
    layer = nullptr;
    GcRemoveRoot(this);
}

void LayerSetEffect(RoomLayer* layer, const RValue* value)
{
    if (layer != nullptr) StoreValue(layer, &layer->effect, value);
}

void LayerSetScriptBegin(RoomLayer* layer, const RValue* value)
{
    if (layer == nullptr) return;
    ValidateScriptRef(value, "layer_script_begin");
    StoreValue(layer, &layer->beginScript, value);
}

void LayerSetScriptEnd(RoomLayer* layer, const RValue* value)
{
    if (layer == nullptr) return;
    ValidateScriptRef(value, "layer_script_end");
    StoreValue(layer, &layer->endScript, value);
}

bool LayerHasScriptBegin(const RoomLayer* layer) { return layer != nullptr && HasScript(&layer->beginScript); }
bool LayerHasScriptEnd(const RoomLayer* layer) { return layer != nullptr && HasScript(&layer->endScript); }

void LayerScriptInstance_Make()
{
    if (LayerScriptInstance == nullptr) LayerScriptInstance = new CInstance(0, 0, 0, Run_PlaceholderObjectIndex, false);
}

// Every instance belongs to the collector from its construction on, so dropping the placeholder
// forgets it and the collector frees it once no step roots it any more. It never joined its
// object's lists, yet points at the object, which may be gone by then: the link is cut now.
void LayerScriptInstance_Drop()
{
    if (LayerScriptInstance != nullptr) LayerScriptInstance->Unlink();
    LayerScriptInstance = nullptr;
}

// The layer's own parts: its name unless it lies in the game data, its effect description, its
// values and the link to its proxy, and every element still listed.
void LayerRecycle(RoomLayer* layer)
{
    if (layer == nullptr || LayerDrawWalk_Defer(layer)) return;
    if (layer->name != nullptr && !IsInGameData(layer->name)) MemoryManager_Free(const_cast<char*>(layer->name));
    LayerEffectInfo_Free(layer->effectInfo);
    if (layer->proxy != nullptr) layer->proxy->Detach();
    RValueFree(&layer->beginScript);
    RValueFree(&layer->endScript);
    RValueFree(&layer->effect);
    while (LayerElement* element = layer->elements.first) {
        layer->elements.first = element->next;
        LayerElement_Recycle(element);
    }
    LayerPool_ReturnLayer(layer);
}
