// The room's side of its layers: copying a room's layers into another room, starting and stopping
// their run-time parts at room start and end, freeing them, the per-step layer animation, and the
// room's lists of running sequence elements and effect layers. Main thread only.
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "draw/effects/layer_effect_values.h"
#include "rooms/layers/layer_lists.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room_internal.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_value.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The entry equal to `id` gives its place to the last entry.
void RemoveId(std::vector<int32_t>& ids, int32_t id)
{
    // Removes the first match and does not keep the order: taking 4 from 4, 7, 9 leaves 9, 7. An
    // id that is absent changes nothing.
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return;
    *found = ids.back();
    ids.pop_back();
}

void CopyTileBlocks(const LayerOldTileBlockElement* source, LayerOldTileBlockElement* copy)
{
    copy->tileRecords = RoomRecordList_Copy(source->tileRecords, 0);
    copy->tileCount = source->tileCount;
    for (const TileBlock* block = source->firstBlock; block != nullptr; block = block->next) {
        TileBlock* twin = LayerPool_TakeTileBlock();
        // Copies the whole fixed array whatever its fill; the count set next tells how many
        // entries are in use.
        std::memcpy(twin->tiles, block->tiles, sizeof(block->tiles));
        twin->count = block->count;
        TileBlocks_Append(copy, twin);
    }
    // A copy that received no blocks is not marked ready, even if it has tile records.
    copy->runtimeReady = copy->firstBlock != nullptr;
}

void CopyTilemap(const LayerTilemapElement* source, LayerTilemapElement* copy)
{
    copy->tileset = source->tileset;
    copy->x = source->x;
    copy->y = source->y;
    copy->width = source->width;
    copy->height = source->height;
    copy->animationFrame = source->animationFrame;
    // Negative sizes become 0 before the cast, which would otherwise turn -1 into a huge number.
    // The product is taken in 64 bits because 70000 by 70000 cells already exceeds 32.
    const uint64_t cells = uint64_t(source->width > 0 ? source->width : 0) * uint64_t(source->height > 0 ? source->height : 0);
    if (source->cells == nullptr || cells == 0) return;
    copy->cells = static_cast<uint32_t*>(MemoryManager_Alloc(cells * sizeof(uint32_t), __FILE__, __LINE__, false));
    std::memcpy(copy->cells, source->cells, cells * sizeof(uint32_t));
}

void CopySprite(const LayerSpriteElement* source, LayerSpriteElement* copy)
{
    copy->sprite = source->sprite;
    // The sequence head of the copy starts at the source's image index, not at the source's own
    // head position.
    copy->imageIndex = copy->sequenceHeadPosition = source->imageIndex;
    copy->imageSpeed = source->imageSpeed;
    copy->speedType = source->speedType;
    copy->xscale = source->xscale;
    copy->yscale = source->yscale;
    copy->angle = source->angle;
    copy->blend = source->blend;
    copy->alpha = source->alpha;
    copy->x = source->x;
    copy->y = source->y;
}

void CopySequence(const LayerSequenceElement* source, LayerSequenceElement* copy)
{
    copy->sequence = source->sequence;
    // The copy names the same sequence instance as its source; no new one is made here.
    copy->sequenceInstanceId = source->sequenceInstanceId;
    copy->speedScale = source->speedScale;
    copy->speedType = source->speedType;
    copy->xscale = source->xscale;
    copy->yscale = source->yscale;
    copy->angle = source->angle;
    copy->blend = source->blend;
    copy->alpha = source->alpha;
    copy->x = source->x;
    copy->y = source->y;
    copy->headPosition = source->headPosition;
}

void CopyTile(const LayerTileElement* source, LayerTileElement* copy)
{
    copy->visible = source->visible;
    copy->background = source->background;
    copy->x = source->x;
    copy->y = source->y;
    copy->width = source->width;
    copy->height = source->height;
    copy->xscale = source->xscale;
    copy->yscale = source->yscale;
    copy->angle = source->angle;
    copy->blend = source->blend;
    copy->alpha = source->alpha;
    copy->sourceX = source->sourceX;
    copy->sourceY = source->sourceY;
}

LayerElement* CopyElement(const LayerElement* source)
{
    // Taking an element of the source's kind is what makes the casts below valid, as each case
    // casts both elements to the same type.
    LayerElement* copy = LayerPool_TakeElement(source->kind);
    if (copy == nullptr) return nullptr;
    copy->id = source->id;
    copy->name = source->name;
    switch (source->kind) {
    case LayerElement_Background:
        // Each copy owns a background of its own, because AnimateBackground advances the image
        // index inside it and a shared one would move for both rooms.
        if (const LayerBackground* background = static_cast<const LayerBackgroundElement*>(source)->background)
            static_cast<LayerBackgroundElement*>(copy)->background = new LayerBackground(*background);
        break;
    case LayerElement_Instance:
        AsInstance(copy)->instanceId = static_cast<const LayerInstanceElement*>(source)->instanceId;
        break;
    case LayerElement_OldTileBlock:
        CopyTileBlocks(static_cast<const LayerOldTileBlockElement*>(source), static_cast<LayerOldTileBlockElement*>(copy));
        break;
    case LayerElement_Sprite:
        CopySprite(static_cast<const LayerSpriteElement*>(source), static_cast<LayerSpriteElement*>(copy));
        break;
    case LayerElement_Tilemap:
        CopyTilemap(static_cast<const LayerTilemapElement*>(source), static_cast<LayerTilemapElement*>(copy));
        break;
    case LayerElement_ParticleSystem:
        // Copies the id alone, so both elements refer to one particle system.
        static_cast<LayerParticleSystemElement*>(copy)->systemId =
            static_cast<const LayerParticleSystemElement*>(source)->systemId;
        break;
    case LayerElement_Tile: CopyTile(static_cast<const LayerTileElement*>(source), static_cast<LayerTileElement*>(copy)); break;
    case LayerElement_Sequence:
        CopySequence(static_cast<const LayerSequenceElement*>(source), static_cast<LayerSequenceElement*>(copy));
        break;
    // Other kinds carry over just their id and name.
    default: break;
    }
    return copy;
}

RoomLayer* CopyLayer(CRoom* room, const RoomLayer* source)
{
    RoomLayer* layer = LayerPool_TakeLayer();
    layer->id = source->id;
    layer->depth = source->depth;
    layer->x = source->x;
    layer->y = source->y;
    layer->hspeed = source->hspeed;
    layer->vspeed = source->vspeed;
    layer->visible = source->visible;
    LayerSetScriptBegin(layer, &source->beginScript);
    LayerSetScriptEnd(layer, &source->endScript);
    layer->effectApplied = source->effectApplied;
    layer->effectRequested = source->effectRequested;
    LayerSetEffect(layer, &source->effect);
    layer->shader = source->shader;
    // Reads the copy's own effect, so it has to follow LayerSetEffect; a layer with an effect
    // instance is then listed with the room.
    if (FX_GetEffectInstance(&layer->effect)) room->AddEffectLayerId(layer->id);
    if (source->effectInfo != nullptr) layer->effectInfo = source->effectInfo->Clone();
    // Layer scripts need the shared script instance, so the first layer copied with a begin or end
    // script brings it about; StopLayers drops it.
    if (LayerHasScriptBegin(layer) || LayerHasScriptEnd(layer)) LayerScriptInstance_Make();
    // A name inside the game data is shared by pointer, while any other is duplicated so that the
    // two layers do not depend on one allocation.
    layer->name = source->name == nullptr || IsInGameData(source->name) ? source->name : MemoryManager_StrDup(source->name);
    for (const LayerElement* element = source->elements.first; element != nullptr; element = element->next)
        LayerInsertElement(room, layer, CopyElement(element), false);
    return layer;
}

// Wraps an image index once into 0..frames.
float WrapOnce(float index, int32_t frames)
{
    // With 8 frames, 9.5 becomes 1.5 and -0.5 becomes 7.5, but 17 becomes 9: a step longer than
    // the whole animation stays out of range until later calls.
    if (index >= float(frames)) return index - float(frames);
    if (index < 0) return index + float(frames);
    return index;
}

void AnimateBackground(LayerBackground* background, double fps)
{
    // Speed type 1 is in frames per step; any other is per second, so a speed of 30 at 60 fps adds
    // 0.5. At 0 fps such a background stands still.
    if (background->speedType == 1) {
        background->imageIndex += background->imageSpeed;
    } else if (fps != 0) {
        background->imageIndex += float(background->imageSpeed / fps);
    }
    background->imageIndex = WrapOnce(background->imageIndex, Sprite_GetFrameCount(background->sprite));
}

// A sprite with a sequence of its own plays it: the head moves at the sprite's speed, its
// sprite-frames track gives the image index, and the message keys it crosses are queued.
void AnimateSpriteSequence(LayerSpriteElement* element, const CSprite* sprite, double fps)
{
    const CSequence* sequence = sprite->sequence;
    // A nonzero speed type means frames per step, so nothing is divided by the frame rate.
    // Otherwise a speed of 15 at 60 fps, with direction 1 and image speed 2, moves the head by
    // 0.5.
    const double perFrame = sprite->playbackSpeedType != 0 ? 1.0 : fps;
    if (perFrame == 0) return;
    // Kept from before the move, because the message events are looked for between the old and the
    // new head position.
    const float previous = element->sequenceHeadPosition;
    element->sequenceHeadPosition +=
        float(sprite->playbackSpeed / perFrame * element->headDirection * element->imageSpeed);
    bool finished = false, wrapped = false;
    Sequence_ApplyLoopMode(sequence, element->sequenceHeadPosition, element->headDirection, finished, wrapped);
    int32_t frame = 0;
    // When the sequence gives no frame at the head, the element keeps its last image index.
    if (Sequence_SpriteFrameAt(sequence, element->sequenceHeadPosition, frame)) element->imageIndex = float(frame);
    Sequence_QueueMessageEvents(sequence, element->id, fps, sequence->playbackSpeed, element->headDirection, previous,
        element->sequenceHeadPosition);
}

void AnimateSprite(LayerSpriteElement* element, double fps)
{
    const CSprite* sprite = Sprite_GetByIndex(element->sprite);
    // Tested before the frame rate, since a sequence played per step advances even at 0 fps.
    if (sprite != nullptr && sprite->sequence != nullptr) return AnimateSpriteSequence(element, sprite, fps);
    if (sprite == nullptr || fps == 0) return;
    const double perFrame = sprite->playbackSpeedType != 0 ? 1.0 : fps;
    element->imageIndex += float(sprite->playbackSpeed / perFrame * element->imageSpeed);
    element->imageIndex = WrapOnce(element->imageIndex, Sprite_GetFrameCount(element->sprite));
}

void AnimateTilemap(LayerTilemapElement* element, double fps)
{
    const CBackground* tileset = Background_GetByIndex(element->tileset);
    if (tileset == nullptr || tileset->frameCount <= 0 || tileset->frameLength <= 0 || fps == 0) return;
    // The frame length counts in microseconds: 100000 is ten frames a second, so at 60 fps each
    // step adds about 0.167. The remainder keeps the result below the frame count however long the
    // step.
    const float advanced = float(double(element->animationFrame) + 1000000.0 / double(tileset->frameLength) / fps);
    element->animationFrame = std::fmod(advanced, float(tileset->frameCount));
}

void AnimateElements(RoomLayer* layer, double fps)
{
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        switch (element->kind) {
        case LayerElement_Background:
            if (LayerBackground* background = static_cast<LayerBackgroundElement*>(element)->background)
                AnimateBackground(background, fps);
            break;
        case LayerElement_Sprite: AnimateSprite(static_cast<LayerSpriteElement*>(element), fps); break;
        case LayerElement_Tilemap: AnimateTilemap(static_cast<LayerTilemapElement*>(element), fps); break;
        case LayerElement_Instance:
            // Ends the walk of the whole layer, not just this element. It relies on inactive
            // instances standing at the tail, where StartLayers puts them, since an animated
            // element behind one would not advance.
            if (Element_IsInactiveInstance(element)) return;
            break;
        default: break;
        }
    }
}

}  // namespace

void CRoom::CopyLayers(const CRoom* source)
{
    if (source == nullptr) return;
    // Frees this room's own layers before reading the source's, so the source must be another
    // room; a null source has returned already and leaves the layers as they were.
    FreeLayers();
    for (const RoomLayer* layer = source->layers.first; layer != nullptr; layer = layer->next) {
        Room_LinkLayer(this, CopyLayer(this, layer));
    }
}

void CRoom::StartLayers()
{
    if (!NewRuntime) return;
    for (RoomLayer* layer = layers.first; layer != nullptr; layer = layer->next)
        for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
            LayerElementStart(this, layer, element);
    // Runs after the elements are started and before the reordering, so that instances given a
    // layer here are also sorted in the pass below.
    for (CInstance* instance : InstanceIdMap_Instances()) LayerAssignInstance(this, instance);
    for (RoomLayer* layer = layers.first; layer != nullptr; layer = layer->next) {
        LayerElement* element = layer->elements.first;
        // The count is fixed beforehand because moved elements reappear at the tail and would
        // otherwise be met again. Inactive A followed by B and C becomes B, C, A after three
        // steps.
        for (int32_t left = layer->elements.count; left > 0 && element != nullptr; --left) {
            // Taken before the move, which changes the element's own links.
            LayerElement* next = element->next;
            if (Element_IsInactiveInstance(element)) {
                List_Remove(layer->elements, element);
                List_PushBack(layer->elements, element);
            }
            element = next;
        }
    }
}

void CRoom::StopLayers()
{
    for (RoomLayer* layer = layers.first; layer != nullptr; layer = layer->next)
        for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
            LayerElementStop(this, element);
    // Dropped last, after every element of every layer has been stopped.
    LayerScriptInstance_Drop();
}

// Elements go back to their pools with their layers, and by no other road: the maps only forget
// them.
void CRoom::FreeLayers()
{
    while (RoomLayer* layer = layers.first) {
        // Unlinking moves the head on, which is what ends the loop, and it comes before the layer
        // is recycled.
        Room_UnlinkLayer(this, layer);
        LayerRecycle(layer);
    }
    layerMap.Free();
    instanceElementMap.Free();
    elementMap.Free();
    // The cached element has gone back to its pool with its layer, so the pointer must not outlive
    // it.
    elementCache = nullptr;
    // Swapping with an empty vector gives the storage back, where clear() would keep the capacity.
    std::vector<int32_t>().swap(sequenceElements);
    std::vector<int32_t>().swap(effectLayers);
}

void CRoom::UpdateLayers(double framesPerSecond)
{
    for (RoomLayer* layer = layers.first; layer != nullptr; layer = layer->next) {
        // Layer speeds are in pixels per step and are not scaled by the frame rate, unlike the
        // animations below.
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        AnimateElements(layer, framesPerSecond);
    }
}

// Does not look for duplicates: an id added twice needs two removals.
void CRoom::AddSequenceElementId(int32_t id) { sequenceElements.push_back(id); }

void CRoom::RemoveSequenceElementId(int32_t id) { RemoveId(sequenceElements, id); }

void CRoom::AddEffectLayerId(int32_t id)
{
    // Adding a listed id again changes nothing, so one removal is enough however often it was
    // added.
    if (std::find(effectLayers.begin(), effectLayers.end(), id) == effectLayers.end()) effectLayers.push_back(id);
}

void CRoom::RemoveEffectLayerId(int32_t id) { RemoveId(effectLayers, id); }

void CRoom::ClearEffectLayerIds() { effectLayers.clear(); }
