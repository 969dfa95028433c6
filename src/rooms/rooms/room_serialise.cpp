// The room block of saved games: the room's settings, background slots, views, run-time tiles,
// layers and instances. Reading fills a fresh room that nothing live uses: no instance of it
// enters the id map, an object's lists, a layer or the collision tree here (the load's commit
// does that for the room it makes current), so a damaged block is dropped without a trace.
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer_record.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_serialise.h"
#include "rooms/rooms/room_internal.h"
#include "rooms/rooms/saved_game.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"

#include <algorithm>

namespace {

constexpr int64_t kTileBytes = 14 * 4;
// An instance record's fixed fields: id, flags, object, sprite, six image floats, blend, mask,
// eighteen motion floats, persistence, twelve alarms, the path flag, layer and member count.
constexpr int64_t kInstanceBytes = 46 * 4;
// A layer block without elements: its fields, an empty name and four zero counts.
constexpr int64_t kLayerBytes = 12 * 4 + 1 + 4 * 4;

// A saved text is never missing; an empty one comes back as none.
char* TextOrNone(char* text)
{
    if (text != nullptr && text[0] == '\0') {
        MemoryManager_Free(text);
        return nullptr;
    }
    return text;
}

void WriteBackgroundSlot(BufferRecordWriter& out, const RoomBackgroundSlot& slot)
{
    out.Flag(slot.visible);
    out.Flag(slot.foreground);
    out.Int(slot.index);
    out.Float(slot.x);
    out.Float(slot.y);
    out.Flag(slot.tileHorizontally);
    out.Flag(slot.tileVertically);
    out.Float(slot.hspeed);
    out.Float(slot.vspeed);
    out.Float(slot.xscale);
    out.Float(slot.yscale);
    out.Int(int32_t(slot.blend));
    out.Float(slot.alpha);
}

void ReadBackgroundSlot(BufferRecordReader& in, RoomBackgroundSlot& slot)
{
    slot.visible = in.Flag();
    slot.foreground = in.Flag();
    slot.index = in.Int();
    slot.x = in.Float();
    slot.y = in.Float();
    slot.tileHorizontally = in.Flag();
    slot.tileVertically = in.Flag();
    slot.hspeed = in.Float();
    slot.vspeed = in.Float();
    slot.xscale = in.Float();
    slot.yscale = in.Float();
    slot.blend = uint32_t(in.Int());
    slot.alpha = in.Float();
}

void WriteView(BufferRecordWriter& out, const RoomView& view)
{
    out.Flag(view.visible);
    for (float field : {view.viewX, view.viewY, view.viewWidth, view.viewHeight}) out.Int(int32_t(field));
    for (int32_t field : {view.portX, view.portY, view.portWidth, view.portHeight}) out.Int(field);
    out.Float(view.angle);
    for (int32_t field : {view.hborder, view.vborder, view.hspeed, view.vspeed, view.followObject, view.surfaceId,
                          view.cameraId})
        out.Int(field);
}

void ReadView(BufferRecordReader& in, RoomView& view)
{
    view.visible = in.Flag();
    for (float* field : {&view.viewX, &view.viewY, &view.viewWidth, &view.viewHeight}) *field = float(in.Int());
    for (int32_t* field : {&view.portX, &view.portY, &view.portWidth, &view.portHeight}) *field = in.Int();
    view.angle = in.Float();
    for (int32_t* field : {&view.hborder, &view.vborder, &view.hspeed, &view.vspeed, &view.followObject,
                           &view.surfaceId, &view.cameraId})
        *field = in.Int();
}

void WriteTile(BufferRecordWriter& out, const RoomTile& tile)
{
    out.Float(tile.x);
    out.Float(tile.y);
    for (int32_t field : {tile.background, tile.sourceX, tile.sourceY, tile.width, tile.height}) out.Int(field);
    out.Float(tile.depth);
    out.Int(tile.id);
    out.Float(tile.xscale);
    out.Float(tile.yscale);
    out.Int(int32_t(tile.blend));
    out.Float(tile.alpha);
    out.Flag(tile.visible);
}

void ReadSavedRoomTile(BufferRecordReader& in, RoomTile& tile)
{
    tile.x = in.Float();
    tile.y = in.Float();
    for (int32_t* field : {&tile.background, &tile.sourceX, &tile.sourceY, &tile.width, &tile.height}) *field = in.Int();
    tile.depth = in.Float();
    tile.id = in.Int();
    tile.xscale = in.Float();
    tile.yscale = in.Float();
    tile.blend = uint32_t(in.Int());
    tile.alpha = in.Float();
    tile.visible = in.Flag();
}

void WriteInstances(BufferRecordWriter& out, IBuffer* buffer, const CRoomInstanceList& list)
{
    out.Int(list.count);
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->depthNext)
        instance->Serialise(buffer);
}

// An empty instance that belongs to nothing yet, filled from its record. Null, with the instance
// let go, when the record is damaged, names no object, or carries an id outside the counters' range
// or one the save already holds.
CInstance* ReadInstance(IBuffer* buffer, SavedGameIds& ids, const char** why)
{
    auto* instance = new CInstance(0, 0, 0, Run_PlaceholderObjectIndex, false);
    GcAddRoot(instance);
    const bool whole = instance->Deserialise(buffer, false);
    // A solid object queued the instance for the tree: the commit enters the current room's.
    CollisionTree_RemoveInstance(instance);
    *why = !whole                                         ? "instance"
           : !Object_IndexValid(instance->objectIndex)    ? "instance object index"
           : instance->id < 0 || instance->id > kSavedIdLimit ? "instance id"
           : !ids.instances.insert(instance->id).second   ? "duplicate instance id"
                                                          : nullptr;
    if (*why == nullptr) {
        ids.largestInstance = std::max(ids.largestInstance, instance->id);
        return instance;
    }
    SavedGame_LetGoOfInstance(instance);
    return nullptr;
}

}  // namespace

void SavedGame_LetGoOfInstance(CInstance* instance)
{
    RemoveInstanceFromPendingLists(instance);
    instance->Unlink();
    GcRemoveRoot(instance);
}

void CRoom::Serialise(IBuffer* buffer)
{
    if (physicsWorldEnabled) ScriptError("ERROR: game_save unavailable for rooms using physics");
    BufferRecordWriter out(buffer);
    out.Text(caption);
    out.Int(width);
    out.Int(height);
    out.Int(speed);
    out.Flag(persistent);
    out.Word(colour);
    out.Flag(showColour);
    out.Text(creationCodeText);
    for (const RoomBackgroundSlot* slot : backgrounds) WriteBackgroundSlot(out, *slot);
    out.Flag(viewsEnabled);
    for (const RoomView* view : views) WriteView(out, *view);
    out.Int(tileCount);
    for (int32_t i = 0; i < tileCount; ++i) WriteTile(out, tiles[i]);
    out.Int(layers.count);
    for (const RoomLayer* layer = layers.first; layer != nullptr; layer = layer->next) LayerSerialise(*layer, out);
    WriteInstances(out, buffer, activeInstances);
    WriteInstances(out, buffer, deactivatedInstances);
}

const char* CRoom::Deserialise(IBuffer* buffer, SavedGameIds& ids)
{
    BufferRecordReader in(buffer);
    caption = TextOrNone(in.Text());
    width = in.Int();
    height = in.Int();
    speed = in.Int();
    persistent = in.Flag();
    colour = in.Word();
    showColour = in.Flag();
    creationCodeText = TextOrNone(in.Text());
    for (RoomBackgroundSlot* slot : backgrounds) ReadBackgroundSlot(in, *slot);
    viewsEnabled = in.Flag();
    for (RoomView* view : views) ReadView(in, *view);
    const int32_t tiles = in.Int();
    if (!in.CountFits(tiles, kTileBytes)) return "room tiles";
    SetTileCapacity(tiles);
    for (int32_t i = 0; i < tiles; ++i) {
        RoomTile& tile = this->tiles[i];
        ReadSavedRoomTile(in, tile);
        if (!in.Whole()) return "room tiles";
        if (tile.id < 0 || tile.id > kSavedIdLimit) return "tile id";
        ids.largestTile = std::max(ids.largestTile, tile.id);
        tileCount = i + 1;
    }
    const int32_t layerCount = in.Int();
    if (!in.CountFits(layerCount, kLayerBytes)) return "room layers";
    for (int32_t i = 0; i < layerCount; ++i) {
        if (const char* why = LayerDeserialise(this, in)) return why;
    }
    for (bool inactive : {false, true}) {
        const int32_t count = in.Int();
        if (!in.CountFits(count, kInstanceBytes)) return "room instances";
        for (int32_t i = 0; i < count; ++i) {
            const char* why = nullptr;
            CInstance* instance = ReadInstance(buffer, ids, &why);
            if (instance == nullptr) return why;
            // The lists keep the saved order, which is the order the game's events ran in.
            instance->sortedDepth = instance->depth;
            if (inactive) instance->flags |= InstanceFlag_InInactiveList;
            if (bool(instance->flags & InstanceFlag_Deactivated) != inactive) unlistedActivationChanges = true;
            AppendInstance(inactive ? deactivatedInstances : activeInstances, instance);
        }
    }
    for (const RoomLayer* layer = layers.first; layer != nullptr; layer = layer->next)
        ids.largestLayer = std::max(ids.largestLayer, layer->id);
    return nullptr;
}
