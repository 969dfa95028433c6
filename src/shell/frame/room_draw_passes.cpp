/*
 * Draws the current room through the callbacks that RoomDrawPasses_Install hands to the room draw.
 * DrawView clears, runs the begin pass, draws the room's content and runs the end pass; the
 * content comes from the layers if the room has any, else from backgrounds, tiles, instances and
 * particles ordered by depth. InstancePass serves the draw subtypes that only run events, and
 * reports whether it cleared the target. Scripts run in the middle of these walks and can change
 * the lists, so the walks read the next link before running them. ViewCull, CurrentEvent and
 * SkeletonDrawInstance are shared with the code called from here; the last two are put back after
 * each use.
 */
#include "shell/frame/room_draw_passes.h"

#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/method_call.h"
#include "core/runtime/profiler.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "draw/effects/effect_instances.h"
#include "draw/frame/room_draw.h"
#include "draw/frame/room_draw_host.h"
#include "draw/particles/particle_draw.h"
#include "draw/shapes/primitives.h"
#include "draw/views/camera.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/game_window.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/shaders.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_draw.h"
#include "rooms/layers/sequence_element_view.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room.h"
#include "script/code/script_run.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "sequences/playback/sequence_draw.h"
#include "shell/events/event_context.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/tick.h"
#include "shell/objects/object_lists.h"
#include "shell/startup/run_state.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

constexpr uint32_t DrawableMask = InstanceFlag_Destroyed | InstanceFlag_Deactivated | InstanceFlag_Visible |
                                  InstanceFlag_ManagedDestroyPending;
constexpr uint32_t TakenBySequence = InstanceFlag_SequenceControlled | InstanceFlag_DrawnBySequence;
constexpr float LegacyBackgroundDepth = 12000.0f;
constexpr float LegacyForegroundDepth = -12000.0f;
constexpr float LegacyEndDepth = -13000.0f;
// Keeps room content in front of the legacy backgrounds: an instance at depth 15000 is drawn at
// 11000, still below the 12000 of the backgrounds.
constexpr float LegacyDepthCap = 11000.0f;

// One comparison tests four flags: the visible bit must be set and the destroyed, deactivated and
// pending-destroy bits must all be clear.
bool Drawable(const CInstance* instance) { return (instance->flags & DrawableMask) == InstanceFlag_Visible; }

bool HasDrawEvent(const CInstance* instance, int32_t subtype)
{
    return instance->objectDefinition != nullptr && instance->objectDefinition->HasEvent(EventType_Draw, subtype);
}

// Makes the instance the drawing instance while its draw event runs, and puts back the one before.
void PerformDrawEvent(CInstance* instance, int32_t subtype)
{
    CInstance* previous = SkeletonDrawInstance;
    SkeletonDrawInstance = instance;
    PerformEventSafe(instance, instance, EventType_Draw, subtype);
    SkeletonDrawInstance = previous;
}

// Whether an instance's object has the draw event proper. Instances of one object mostly follow
// each other in a walk, so the event map is asked once per run of them, not per instance.
class DrawEventLookup {
public:
    bool Has(const CInstance* instance)
    {
        // The cache starts as a null object with no event, so an instance without a definition
        // gets false at once. For objects A, A, B, A the event map is asked three times. Each walk
        // makes its own lookup, so an answer is not kept beyond it.
        if (instance->objectDefinition != object_) {
            object_ = instance->objectDefinition;
            has_ = object_ != nullptr && object_->HasEvent(EventType_Draw, DrawEvent_Draw);
        }
        return has_;
    }

private:
    const CObjectDef* object_ = nullptr;
    bool has_ = false;
};

// The draw event proper, or the sprite when the object has none.
void DrawInstance(CInstance* instance, DrawEventLookup& lookup)
{
    // Both flags must be set for the sequence to take over the drawing; an instance with just one
    // of them is still drawn here.
    if ((instance->flags & TakenBySequence) == TakenBySequence) return;
    if (lookup.Has(instance)) PerformDrawEvent(instance, DrawEvent_Draw);
    else DrawInstanceSprite(instance);
}

// The event the layer's scripts run as: event_object the layer id, the pass's type and subtype.
class LayerEventScope {
public:
    // Saves the whole event context, not just the three fields it sets, and the destructor puts it
    // back on every way out, a thrown exception included.
    LayerEventScope(int32_t layerId, int32_t subtype) : saved_(CurrentEvent)
    {
        CurrentEvent.object = layerId;
        CurrentEvent.type = EventType_Draw;
        CurrentEvent.subtype = subtype;
    }
    ~LayerEventScope() { CurrentEvent = saved_; }
    LayerEventScope(const LayerEventScope&) = delete;
    LayerEventScope& operator=(const LayerEventScope&) = delete;

private:
    EventContext saved_;
};

void RunScriptValue(const RoomLayer& layer, const RValue& script)
{
    RValue result = RValue_Real(0);
    // A method value is called with CameraCallbackSelf as self and needs no runner. Anything else
    // is read as a script index, where -1 means the layer has no script.
    if (script.kind == ValueKind_Object) {
        CallMethodIfCallable(CameraCallbackSelf, &result, &script, 0, nullptr);
        RValueRelease(&result);
        return;
    }
    const int32_t index = RValueToInt32(&script);
    if (index == -1) return;
    LayerScriptInstance_Make();
    CInstance* runner = LayerScriptInstance;
    if (runner == nullptr) return;
    // The runner belongs to the layer only for this call. All layers share the one instance, so
    // the flag and the layer id are taken off again afterwards.
    runner->flags |= InstanceFlag_OnLayer;
    runner->layer = layer.id;
    Script_Run(index, runner, runner, 0, &result, nullptr);
    runner->flags &= ~InstanceFlag_OnLayer;
    runner->layer = -1;
    RValueRelease(&result);
}

// A script error in a layer script is reported as one in an event is; the pass goes on.
void Layer_RunScript(const RoomLayer& layer, const RValue& script, int32_t subtype)
{
    // The scope stands outside the try block, so it ends after the handler: an error is reported
    // while the layer's event context is still in place.
    const LayerEventScope scope(layer.id, subtype);
    const ScriptStateAtTry state;
    try {
        RunScriptValue(layer, script);
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
}

void Layer_SetShader(int32_t shader)
{
    // With -1 the shader already set stays in force. Layer_ResetShader makes the same test, so a
    // layer without a shader does not switch off one set elsewhere.
    if (shader != -1) Shader_SetByHandle(shader);
}

void Layer_ResetShader(int32_t shader)
{
    if (shader != -1) Shader_SetByHandle(-1);
}

void Layer_CallEffectMethod(const RoomLayer& layer, const char* method, int32_t subtype)
{
    // The filter host's method gets the layer id as its one argument. A layer whose effect is not
    // applied, or has no host, is passed over.
    if (!layer.effectApplied) return;
    KWObjectBase* host = FX_GetFilterHost(&layer.effect);
    if (host == nullptr) return;
    const LayerEventScope scope(layer.id, subtype);
    RValue layerId = RValue_Real(layer.id);
    FX_CallMethod(host, method, 1, &layerId);
}

void BeginLayer(const RoomLayer& layer, int32_t subtype)
{
    // EndLayer undoes these steps in reverse order, so both layer scripts run with the layer's
    // shader set and between the two effect methods. Every BeginLayer needs its EndLayer, or the
    // shader stays set for the next layer.
    Layer_CallEffectMethod(layer, "layer_begin", subtype);
    Layer_SetShader(layer.shader);
    Layer_RunScript(layer, layer.beginScript, subtype);
}

void EndLayer(const RoomLayer& layer, int32_t subtype)
{
    Layer_RunScript(layer, layer.endScript, subtype);
    Layer_ResetShader(layer.shader);
    Layer_CallEffectMethod(layer, "layer_end", subtype);
}

// Clears the target in the window colour before the first instance of a clearing pass draws.
struct PassClear {
    bool asked;
    bool done = false;

    void BeforeDraw()
    {
        // Clears at most once per pass, and not at all when no instance draws. InstancePass
        // returns done, which tells its caller whether the target was cleared.
        if (!asked || done) return;
        GR_Draw_Clear(ColourWithAlpha(GR_Window_GetColour(), 0xFF));
        done = true;
    }
};

void InstancePassWithoutLayers(CRoom& room, int32_t subtype, PassClear& clear)
{
    for (CInstance* instance = room.activeInstances.last; instance != nullptr;) {
        // Read before the event runs, as the event may take this instance out of the list or move
        // it to another depth.
        CInstance* next = instance->depthPrevious;
        if (Drawable(instance) && HasDrawEvent(instance, subtype)) {
            clear.BeforeDraw();
            PerformDrawEvent(instance, subtype);
        }
        instance = next;
    }
}

// Only the leading run of instance elements: the other passes draw nothing else of a layer. The
// next element is taken before a script can unlink the current one.
void InstancePassOverLayer(const RoomLayer& layer, int32_t subtype, PassClear& clear)
{
    for (LayerElement *element = layer.elements.first, *next = nullptr;
         element != nullptr && element->kind == LayerElement_Instance; element = next) {
        next = element->next;
        if (LayerDrawWalk_Removed(element)) continue;
        CInstance* instance = static_cast<LayerInstanceElement*>(element)->instance;
        if (instance == nullptr) continue;
        // A deactivated instance ends the walk of this layer and is not just skipped: with A,
        // deactivated B and C in a row, only A is considered. DrawLayer does the same.
        if (instance->flags & InstanceFlag_Deactivated) break;
        if (Drawable(instance) && HasDrawEvent(instance, subtype)) {
            clear.BeforeDraw();
            PerformDrawEvent(instance, subtype);
        }
    }
}

enum class Users { None, One, Many };

// Whether one instance of one object is all that has the event: then only its layer need run.
Users EventUsers(int32_t subtype, CInstance*& single)
{
    // One object with one live instance gives One and sets single. One object with three
    // instances, its first alive, gives Many, as do two objects as soon as one of them has a live
    // first instance. If no listed object has one, the result is None.
    const std::span<const int32_t> objects = ObjectLists_Get(EventType_Draw, subtype);
    single = nullptr;
    bool any = false;
    for (const int32_t index : objects) {
        const CObjectDef* object = ObjectHash_Find(index);
        CInstance* first = object != nullptr && object->instances.head != nullptr ? object->instances.head->payload : nullptr;
        if (first == nullptr || (first->flags & (InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending))) continue;
        any = true;
        if (objects.size() == 1 && object->instances.count == 1) single = first;
        else if (single == nullptr) return Users::Many;
    }
    if (!any) return Users::None;
    return single != nullptr ? Users::One : Users::Many;
}

// The pass over the one layer of the only instance that has the event.
void InstancePassOverOne(CRoom& room, CInstance* instance, int32_t subtype, PassClear& clear)
{
    const RoomLayer* layer = LayerFindById(&room, instance->layer);
    // A hidden or unknown layer runs neither its scripts nor the event, as in the full walk.
    if (layer == nullptr || !layer->visible) return;
    BeginLayer(*layer, subtype);
    // Tested after BeginLayer, so a change the begin script makes to the instance still counts.
    // The layer's scripts run even if the instance then turns out not to be drawable.
    if (!(instance->flags & InstanceFlag_Deactivated) && Drawable(instance) && HasDrawEvent(instance, subtype)) {
        SetDrawDepth(float(layer->depth));
        clear.BeforeDraw();
        PerformDrawEvent(instance, subtype);
    }
    EndLayer(*layer, subtype);
}

bool InstancePass(const ViewCullRect& rect, int32_t subtype, bool clearAsked)
{
    // Set before any event runs, so that code called from the pass culls against this view.
    ViewCull = rect;
    PassClear clear{clearAsked};
    CRoom* room = CurrentRoom;
    if (room == nullptr) return false;
    if (room->layers.first == nullptr) {
        InstancePassWithoutLayers(*room, subtype, clear);
        return clear.done;
    }
    // Lives until the function returns and so spans the LayerDrawWalk_Removed tests made for
    // layers here and for elements in InstancePassOverLayer.
    const LayerDrawWalk walk;
    // Until a layer script needs its instance, a pass with one user visits only that user's layer.
    if (LayerScriptInstance == nullptr) {
        CInstance* single = nullptr;
        // None skips the layer scripts along with the events. Running a layer script by index
        // creates LayerScriptInstance, and while that exists this shortcut is not taken, so the
        // scripts of each visible layer get their turn.
        switch (EventUsers(subtype, single)) {
        case Users::None: return false;
        case Users::One: InstancePassOverOne(*room, single, subtype, clear); return clear.done;
        case Users::Many: break;
        }
    }
    // From the tail to the head, so the first layer in the list is drawn last.
    for (RoomLayer *layer = room->layers.last, *previous = nullptr; layer != nullptr; layer = previous) {
        previous = layer->previous;
        if (!layer->visible || LayerDrawWalk_Removed(layer)) continue;
        BeginLayer(*layer, subtype);
        SetDrawDepth(LayerDrawDepth(*layer));
        InstancePassOverLayer(*layer, subtype, clear);
        EndLayer(*layer, subtype);
    }
    return clear.done;
}

void DrawElement(const ViewCullRect& rect, const CRoom& room, const RoomLayer& layer, LayerElement* element)
{
    // Instances do not come here, since DrawLayer handles them itself; a kind without a case draws
    // nothing. The cast in each case relies on kind matching the element's real type.
    switch (element->kind) {
    case LayerElement_Background:
        DrawBackgroundElement(rect, layer, *static_cast<LayerBackgroundElement*>(element), room.width, room.height);
        break;
    case LayerElement_OldTileBlock:
        DrawOldTileBlocks(rect, layer, *static_cast<LayerOldTileBlockElement*>(element));
        break;
    case LayerElement_Sprite:
        DrawSpriteElement(layer, *static_cast<LayerSpriteElement*>(element));
        break;
    case LayerElement_Tilemap:
        DrawTilemapElement(rect, &layer, *static_cast<LayerTilemapElement*>(element), 0, 0, 0);
        break;
    case LayerElement_Tile:
        DrawTileElement(rect, layer, *static_cast<LayerTileElement*>(element));
        break;
    case LayerElement_ParticleSystem:
        ParticleSystem_DrawAuto(static_cast<LayerParticleSystemElement*>(element)->systemId);
        break;
    case LayerElement_Sequence: {
        SequenceElementView view = SequenceElement_View(static_cast<LayerSequenceElement*>(element), &layer);
        SequenceDraw_Element(view);
        break;
    }
    default: break;
    }
}

void DrawLayer(const ViewCullRect& rect, const CRoom& room, const RoomLayer& layer)
{
    // Set before BeginLayer, so whatever the begin script draws is already at the layer's depth.
    SetDrawDepth(LayerDrawDepth(layer));
    BeginLayer(layer, DrawEvent_Draw);
    DrawEventLookup lookup;
    for (LayerElement *element = layer.elements.first, *next = nullptr; element != nullptr; element = next) {
        next = element->next;
        if (LayerDrawWalk_Removed(element)) continue;
        // Elements of all kinds are drawn in list order, so a sprite between two instances is
        // drawn between them. Unlike InstancePassOverLayer, this walk does not stop at the first
        // element of another kind.
        if (element->kind != LayerElement_Instance) {
            DrawElement(rect, room, layer, element);
            continue;
        }
        CInstance* instance = static_cast<LayerInstanceElement*>(element)->instance;
        if (instance == nullptr) continue;
        if (instance->flags & InstanceFlag_Deactivated) break;
        if (Drawable(instance)) DrawInstance(instance, lookup);
    }
    EndLayer(layer, DrawEvent_Draw);
}

void DrawLayers(const ViewCullRect& rect, const CRoom& room)
{
    const LayerDrawWalk walk;
    for (RoomLayer *layer = room.layers.last, *previous = nullptr; layer != nullptr; layer = previous) {
        previous = layer->previous;
        if (layer->visible && !LayerDrawWalk_Removed(layer)) DrawLayer(rect, room, *layer);
    }
    // Submits the vertices still batched from the layers before DrawView goes on to the end pass.
    VertexBuilder_Flush();
}

void DrawLegacyBackgrounds(const ViewCullRect& rect, const CRoom& room, bool foreground)
{
    // Called twice per view, with foreground false before the room's content and true after it.
    // The view's edges are turned into a size for DrawTiled: left 100 and right 740 give a width
    // of 640.
    for (const RoomBackgroundSlot* slot : room.backgrounds) {
        if (slot == nullptr || !slot->visible || slot->foreground != foreground) continue;
        const CBackground* background = Background_GetByIndex(slot->index);
        if (background == nullptr) continue;
        background->DrawTiled(slot->x, slot->y, slot->xscale, slot->yscale, slot->tileHorizontally,
            slot->tileVertically, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, slot->blend,
            slot->alpha);
    }
}

// Tiles, instances and particle-system depths interleaved, deepest first; at equal depth an
// instance goes before particles and particles before a tile. The active list is ascending, so it
// is walked from its tail. With `setDepth` each item draws at its own depth, capped.
void DrawByDepth(const ViewCullRect& rect, const CRoom& room, bool setDepth)
{
    constexpr float NoParticles = -1e8f;
    const auto atDepth = [&](float depth) {
        if (setDepth) SetDrawDepth(std::min(depth, LegacyDepthCap));
    };
    // Tiles are taken from index 0 upwards and only the next one's depth is compared, so the array
    // must already be sorted deepest first. SortLegacyTiles does that.
    int32_t tile = 0;
    const int32_t tileCount = room.tiles != nullptr ? room.tileCount : 0;
    CInstance* instance = room.activeInstances.last;
    DrawEventLookup lookup;
    float particles = ParticleSystems_MaxDepth();
    // Each round uses up one item from one of the three lists. With an instance and particles at
    // 50 and a tile at 80, the tile goes first, then the instance, then the particles. An
    // exhausted list counts as minus infinity and so loses to any real depth.
    for (;;) {
        while (instance != nullptr && !Drawable(instance)) instance = instance->depthPrevious;
        const bool haveTile = tile < tileCount, haveParticles = particles > NoParticles;
        if (instance == nullptr && !haveTile && !haveParticles) break;
        const float tileDepth = haveTile ? room.tiles[tile].depth : -INFINITY;
        const float particleDepth = haveParticles ? particles : -INFINITY;
        if (instance != nullptr && instance->depth >= tileDepth && instance->depth >= particleDepth) {
            CInstance* next = instance->depthPrevious;
            atDepth(instance->depth);
            DrawInstance(instance, lookup);
            instance = next;
        } else if (haveParticles && particleDepth >= tileDepth) {
            atDepth(particleDepth);
            ParticleSystems_DrawAtDepth(particleDepth);
            // The next depth has to be lower than the one just drawn, or the same systems would be
            // drawn again and the loop would not end.
            particles = ParticleSystems_NextDepthBelow(particleDepth);
        } else {
            // The index moves on before the visibility test; otherwise a hidden tile would be met
            // again in every round.
            const RoomTile& current = room.tiles[tile++];
            if (!current.visible) continue;
            atDepth(current.depth);
            DrawLegacyTile(rect, current, 0, 0);
        }
    }
}

void DrawLegacyRoom(const ViewCullRect& rect, const CRoom& room)
{
    SetDrawDepth(LegacyBackgroundDepth);
    DrawLegacyBackgrounds(rect, room, false);
    // With tiles, or with no active instances, each item sets its own depth. With instances and
    // particles but no tiles the order is the same, but no depth is set per item, so drawing
    // starts from the 12000 set above. With instances alone a plain walk is enough.
    if (room.tileCount > 0 || room.activeInstances.first == nullptr) {
        DrawByDepth(rect, room, true);
    } else if (ParticleSystems_MaxDepth() > -1e9f) {
        DrawByDepth(rect, room, false);
    } else {
        DrawEventLookup lookup;
        for (CInstance* instance = room.activeInstances.last; instance != nullptr;) {
            CInstance* next = instance->depthPrevious;
            if (Drawable(instance)) DrawInstance(instance, lookup);
            instance = next;
        }
    }
    SetDrawDepth(LegacyForegroundDepth);
    DrawLegacyBackgrounds(rect, room, true);
    // The instance pass without layers sets no depth of its own, so the end events in DrawView
    // start from this one, in front of the foregrounds.
    SetDrawDepth(LegacyEndDepth);
}

bool Followable(const CInstance* instance) { return (instance->flags & InstanceFlags_Inactive) == 0; }

// Above 99999 an instance id, else the first live instance of an object; -1 follows nothing.
CInstance* FollowedInstance(int32_t target)
{
    if (target < 0) return nullptr;
    // Id 100000 names an instance and 99999 an object. An instance that is inactive gives null; no
    // other instance of its object is followed in its place.
    if (target > 99999) {
        CInstance* instance = Instance_FindById(target);
        return instance != nullptr && Followable(instance) ? instance : nullptr;
    }
    CObjectDef* object = ObjectHash_Find(target);
    if (object == nullptr) return nullptr;
    for (auto* node = object->instances.head; node != nullptr; node = node->next) {
        if (node->payload != nullptr && Followable(node->payload)) return node->payload;
    }
    return nullptr;
}

RoomDrawFacts Facts()
{
    const CRoom* room = CurrentRoom;
    if (room == nullptr) return {};
    return {.exists = true, .width = room->width, .height = room->height, .viewsEnabled = room->viewsEnabled,
        .clearViewBackgrounds = room->clearViewBackgrounds, .clearDisplay = room->clearDisplay,
        .hasLayers = room->layers.first != nullptr, .views = room->views};
}

void SortLegacyTiles()
{
    if (CurrentRoom != nullptr) CurrentRoom->SortTiles();
}

void DrawView(const ViewCullRect& rect)
{
    CRoom* room = CurrentRoom;
    if (room == nullptr) return;
    const ProfileScope section(ProfileKind_Section, ProfileSection_DrawTheRoom);
    ViewCull = rect;
    // Either flag clears depth and stencil, but the colour is cleared only with showColour. The
    // flush comes first so that vertices batched earlier are drawn before the clear and not on top
    // of it.
    if (room->clearDisplay || room->showColour) {
        VertexBuilder_Flush();
        GR_Clear(ColourWithAlpha(room->colour, 0xFF), 1.0f, 0,
            (room->showColour ? uint32_t(ClearFlag_Colour) : 0u) | ClearFlag_DepthStencil);
    }
    InstancePass(rect, DrawEvent_Begin, false);
    // Set again because the begin events have run since and may have left another rectangle.
    ViewCull = rect;
    if (room->layers.first != nullptr) DrawLayers(rect, *room);
    else DrawLegacyRoom(rect, *room);
    InstancePass(rect, DrawEvent_End, false);
}

bool TargetPosition(int32_t target, float& x, float& y)
{
    CInstance* instance = FollowedInstance(target);
    // x and y are written only when the result is true; on false the caller's values stay as they
    // were.
    if (instance == nullptr) return false;
    if (instance->flags & InstanceFlag_BoundingBoxDirty) instance->ComputeBoundingBox(true);
    x = instance->x;
    y = instance->y;
    return true;
}

bool RunCameraScript(int32_t cameraId, const RValue& script)
{
    const bool method = script.kind == ValueKind_Object;
    // False means there is no script to run. Once past this test the result is true, even if the
    // script raises an error.
    if (!method && RValueToInt32(&script) == -1) return false;
    const int32_t savedObject = CurrentEvent.object;
    CurrentEvent.object = cameraId;
    const ScriptStateAtTry state;
    try {
        RValue result = RValue_Real(0);
        // A method is called whatever CameraCallbackSelf is, but a script index runs only if that
        // instance exists.
        if (method) CallMethodIfCallable(CameraCallbackSelf, &result, &script, 0, nullptr);
        else if (CameraCallbackSelf != nullptr) Script_Run(RValueToInt32(&script), CameraCallbackSelf, CameraCallbackSelf, 0, &result, nullptr);
        RValueRelease(&result);
    } catch (KWVSLException& exception) {
        state.Restore();
        // Put back before the error is handled, so the handler sees the former event object and
        // not the camera id.
        CurrentEvent.object = savedObject;
        HandleUncaughtException(&exception.value);
    }
    CurrentEvent.object = savedObject;
    return true;
}

int32_t CursorSprite() { return RunVariables.cursorSprite; }

// The frame counter serves as the image index and is not wrapped to the sprite's image count here.
int32_t CursorImageIndex() { return FrameCounter; }

}  // namespace

void DrawInstanceSprite(CInstance* instance)
{
    CSprite* sprite = Sprite_GetByIndex(instance->spriteIndex);
    if (sprite == nullptr) return;
    // A skeletal sprite poses the instance's own skeleton, whose events reach the instance.
    CInstance* previous = SkeletonDrawInstance;
    SkeletonDrawInstance = instance;
    // Instances flagged for simple drawing take the sprite's separate simple path; both paths need
    // SkeletonDrawInstance set first.
    if (instance->flags & InstanceFlag_SimpleDraw) sprite->DrawInstanceSimple(instance);
    else sprite->DrawInstance(instance);
    SkeletonDrawInstance = previous;
}

void RoomDrawPasses_Install()
{
    // The callbacks are matched to the host's fields by position. CursorSprite and
    // CursorImageIndex have the same signature, so swapping them would still compile.
    RoomDraw_SetHost({Facts, SortLegacyTiles, DrawView, InstancePass, TargetPosition, RunCameraScript, CursorSprite,
        CursorImageIndex});
}
