// ROOM: room records with their background, view, instance and tile lists, from room version 2
// their layers, and from version 3 the ids of the sequences the room plays ({u32 count; ids}). The loader overwrites each instance record's two code fields, and the
// room record's instance-list offset when the list is empty, so no bytes of either kind of
// record may be reached twice; it reads a layer or a layer's tile, sprite or sequence once per
// slot naming it, so no two slots may reach one of those either.
#include "datafile/chunks.h"

#include <set>
#include <stdexcept>

namespace datafile {

namespace {

// Writes each room as a fixed record followed by the lists it points to, and validates that
// structure in two passes. WriteRoom reserves the list offsets, lays down the slot lists and then
// fills them with records; layers add variable-sized content of their own. CheckRoomChunk follows
// the same offsets, claims the records that must not be shared and collects object references and
// instance ids as facts. CheckRoomLinks later compares those facts with the object slots and the
// header. The sizes below are shared by the checks alone, so a field added to a writer needs its
// size and offsets changed here too.
constexpr uint32_t backgroundSize = 40;
constexpr uint32_t viewSize = 56;
constexpr uint32_t instanceSize = 48;
constexpr uint32_t tileSize = 48;
constexpr uint32_t layerSize = 48;
constexpr uint32_t effectPropertySize = 12;
constexpr uint32_t layerBackgroundSize = 40;
constexpr uint32_t assetRecordSize = 44;
constexpr uint32_t maxSlots = 8;  // the room holds 8 background and 8 view slots
constexpr int32_t firstInstanceId = 100000;  // lower ids name objects

// The record ends with the last field the loader reads: the sequence list from room version 3,
// the layer list from version 2, the physics fields from format version 6.
uint32_t RoomRecordSize(uint8_t formatVersion, int16_t roomVersion)
{
    // The newest version is tested first because each later list sits behind the earlier ones. A
    // room of version 2 ends at 92 even before format version 6, since WriteRoom then pads the
    // place of the physics fields.
    if (roomVersion >= 3) return 96;
    if (roomVersion >= 2) return 92;
    if (formatVersion >= 6) return 88;
    return 56;
}

void WriteRoomBackground(ImageWriter& writer, const RoomBackground& background)
{
    writer.Bool(background.visible);
    writer.Bool(background.foreground);
    writer.I32(background.background);
    writer.I32(background.x);
    writer.I32(background.y);
    writer.Bool(background.tileHorizontally);
    writer.Bool(background.tileVertically);
    writer.I32(background.hspeed);
    writer.I32(background.vspeed);
    writer.Bool(background.stretch);
}

void WriteView(ImageWriter& writer, const RoomView& view)
{
    // The order of this list is the order in the file: 14 words, which make the 56 bytes of
    // viewSize.
    for (int32_t value : {int32_t{view.enabled}, view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.portX, view.portY,
             view.portWidth, view.portHeight, view.hborder, view.vborder, view.hspeed, view.vspeed, view.followObject}) {
        writer.I32(value);
    }
}

// Twelve words make the 48 bytes of instanceSize. The two code fields land at +16 and +44, and
// CheckInstance relies on the object at +8 and the id at +12.
void WriteInstance(ImageWriter& writer, const RoomInstance& instance)
{
    writer.I32(instance.x);
    writer.I32(instance.y);
    writer.I32(instance.object);
    writer.I32(instance.id);
    writer.I32(instance.creationCode);
    writer.F32(instance.xscale);
    writer.F32(instance.yscale);
    writer.F32(instance.imageSpeed);
    writer.I32(instance.imageIndex);
    writer.U32(instance.colour);
    writer.F32(instance.angle);
    writer.I32(instance.preCreateCode);
}

void WriteTile(ImageWriter& writer, const RoomTile& tile)
{
    for (int32_t value : {tile.x, tile.y, tile.background, tile.sourceX, tile.sourceY, tile.width, tile.height, tile.depth, tile.id}) {
        writer.I32(value);
    }
    writer.F32(tile.xscale);
    writer.F32(tile.yscale);
    writer.U32(tile.colour);
}

void WriteLayerSprite(ImageWriter& writer, const LayerSprite& sprite)
{
    writer.TextRef(sprite.name);
    writer.I32(sprite.sprite);
    writer.I32(sprite.x);
    writer.I32(sprite.y);
    writer.F32(sprite.xscale);
    writer.F32(sprite.yscale);
    writer.U32(sprite.colour);
    writer.F32(sprite.imageSpeed);
    writer.I32(sprite.speedType);
    writer.F32(sprite.imageIndex);
    writer.F32(sprite.angle);
}

// Eleven words like those of a layer sprite, so both kinds share the 44 bytes of assetRecordSize.
// A field added to one of them alone would need a size of its own.
void WriteLayerSequence(ImageWriter& writer, const LayerSequence& sequence)
{
    writer.TextRef(sequence.name);
    writer.I32(sequence.sequence);
    writer.I32(sequence.x);
    writer.I32(sequence.y);
    writer.F32(sequence.xscale);
    writer.F32(sequence.yscale);
    writer.U32(sequence.colour);
    writer.F32(sequence.speedScale);
    writer.I32(sequence.speedType);
    writer.F32(sequence.headPosition);
    writer.F32(sequence.angle);
}

// Keeps an absent list apart from an empty one. Without a value the reserved slot is never pointed
// anywhere; an empty vector still gets a list, with a count of 0.
template <typename Item, typename WriteItem>
void WriteOptionalList(ImageWriter& writer, uint32_t slot, const std::optional<std::vector<Item>>& items, WriteItem writeItem)
{
    if (!items) return;
    writer.PointHere(slot);
    WriteRecords(writer, writer.List(static_cast<uint32_t>(items->size())), *items, writeItem);
}

int32_t LayerTypeOf(const LayerBackground&) { return 1; }
int32_t LayerTypeOf(const LayerInstances&) { return 2; }
int32_t LayerTypeOf(const LayerAssets&) { return 3; }
int32_t LayerTypeOf(const LayerTilemap&) { return 4; }
int32_t LayerTypeOf(const LayerEffect&) { return 6; }

// Lets an empty layer carry only a type for which CheckLayerContent expects no data. Type 5 or 7
// passes through, while 1 to 4 and 6 throw because each has a content struct of its own; written
// as empty, a type 2 layer would have the bytes behind it taken for an instance count.
int32_t LayerTypeOf(const LayerEmpty& empty)
{
    if (empty.type >= 1 && empty.type <= 6 && empty.type != 5) {
        throw std::invalid_argument("layer type " + std::to_string(empty.type) + " has content; it cannot be written as an empty layer");
    }
    return empty.type;
}

void WriteLayerContent(ImageWriter& writer, const LayerBackground& background)
{
    writer.Bool(background.visible);
    writer.Bool(background.foreground);
    writer.I32(background.sprite);
    writer.Bool(background.tileHorizontally);
    writer.Bool(background.tileVertically);
    writer.Bool(background.stretch);
    writer.U32(background.colour);
    writer.F32(background.imageIndex);
    writer.F32(background.imageSpeed);
    writer.I32(background.speedType);
}

void WriteLayerContent(ImageWriter& writer, const LayerInstances& instances)
{
    writer.I32(static_cast<int32_t>(instances.ids.size()));
    for (int32_t id : instances.ids) writer.I32(id);
}

// The three slots are reserved together first, so they stay adjacent at +0, +4 and +8 of the
// content. Writing a list before the last reservation would push the later slots out of place.
void WriteLayerContent(ImageWriter& writer, const LayerAssets& assets)
{
    uint32_t tiles = writer.Reserve();
    uint32_t sprites = writer.Reserve();
    uint32_t sequences = writer.Reserve();
    WriteOptionalList(writer, tiles, assets.tiles, WriteTile);
    WriteOptionalList(writer, sprites, assets.sprites, WriteLayerSprite);
    WriteOptionalList(writer, sequences, assets.sequences, WriteLayerSequence);
}

void WriteLayerContent(ImageWriter& writer, const LayerTilemap& tilemap)
{
    // Width and height are the only measure of the cell data in the file, so the number of words
    // must match them: 3 x 2 cells need 6 words, and 5 throw. A negative tileset means no tilemap,
    // and the checker then stops before the size.
    if (tilemap.tileset >= 0 && tilemap.cells.size() != static_cast<size_t>(tilemap.width) * static_cast<size_t>(tilemap.height)) {
        throw std::invalid_argument("a tilemap of " + std::to_string(tilemap.width) + " x " + std::to_string(tilemap.height) + " cells holds "
            + std::to_string(tilemap.cells.size()) + " tile words");
    }
    writer.I32(tilemap.tileset);
    writer.I32(tilemap.width);
    writer.I32(tilemap.height);
    for (uint32_t cell : tilemap.cells) writer.U32(cell);
}

void WriteLayerContent(ImageWriter&, const LayerEffect&) {}
void WriteLayerContent(ImageWriter&, const LayerEmpty&) {}

// Writes a 48-byte head, then the effect properties and, directly behind them, the content for the
// layer's type. No offset to the content is stored, so its position follows from the property
// count alone: with 2 properties it starts at 48 + 2 * 12 = 72.
void WriteLayer(ImageWriter& writer, const Layer& layer)
{
    writer.TextRef(layer.name);
    writer.I32(layer.id);
    // The type comes from the alternative the content holds, so the number and the data written at
    // the end cannot disagree.
    writer.I32(std::visit([](const auto& data) { return LayerTypeOf(data); }, layer.content));
    writer.I32(layer.depth);
    writer.F32(layer.x);
    writer.F32(layer.y);
    writer.F32(layer.hspeed);
    writer.F32(layer.vspeed);
    writer.Bool(layer.visible);
    writer.Bool(layer.effectEnabled);
    writer.OptionalTextRef(layer.effectType);
    writer.U32(static_cast<uint32_t>(layer.effectProperties.size()));
    for (const LayerEffectProperty& property : layer.effectProperties) {
        writer.I32(property.type);
        writer.TextRef(property.name);
        writer.TextRef(property.value);
    }
    std::visit([&](const auto& data) { WriteLayerContent(writer, data); }, layer.content);
}

void WriteRoom(ImageWriter& writer, const Room& room, uint8_t formatVersion)
{
    // An older room version has no slot for these lists, so they would be lost without a word;
    // both checks throw before this room writes its first byte.
    if (room.version < 3 && !room.sequences.empty()) throw std::invalid_argument("room \"" + room.name + "\": a sequence list needs room version 3");
    if (room.version < 2 && !room.layers.empty()) throw std::invalid_argument("room \"" + room.name + "\": layers need room version 2");
    uint32_t start = writer.Position();
    writer.TextRef(room.name);
    writer.OptionalTextRef(room.caption);
    writer.I32(room.width);
    writer.I32(room.height);
    writer.I32(room.speed);
    writer.Bool(room.persistent);
    writer.U32(room.colour);
    writer.Bool(room.showColour);
    writer.I32(room.creationCode);
    writer.U16(room.flags);
    writer.I16(room.version);
    // A braced list is evaluated from left to right, so the slots land in file order at +40, +44,
    // +48 and +52: backgrounds, views, instances, tiles.
    uint32_t lists[4] = {writer.Reserve(), writer.Reserve(), writer.Reserve(), writer.Reserve()};
    if (formatVersion >= 6) {
        writer.Bool(room.physics);
        writer.Zeros(16);  // bytes 60-75 are not read: zeros
        writer.F32(room.gravityX);
        writer.F32(room.gravityY);
        writer.F32(room.pixelsToMetres);
    }
    uint32_t layers = 0;
    if (room.version >= 2) {
        // Brings the layer slot to +88 in every format version. Before version 6 the record stands
        // at +56 here and gets 32 zeros; from version 6 on the physics fields have already reached
        // +88 and nothing is added.
        writer.Zeros(start + 88 - writer.Position());  // before format version 6 the physics fields are not read: zeros
        layers = writer.Reserve();
    }
    // Zero marks a slot that was not reserved, as for the layers, and the code below tests it
    // before writing the list.
    const uint32_t sequences = room.version >= 3 ? writer.Reserve() : 0;
    uint32_t slots[5];
    // All the slot lists are laid down before the first record, and the records then fill them in
    // the same order. Each list must be pointed to just before it is created, as PointHere takes
    // the writer's current position.
    writer.PointHere(lists[0]);
    slots[0] = writer.List(static_cast<uint32_t>(room.backgrounds.size()));
    writer.PointHere(lists[1]);
    slots[1] = writer.List(static_cast<uint32_t>(room.views.size()));
    writer.PointHere(lists[2]);
    slots[2] = writer.List(static_cast<uint32_t>(room.instances.size()));
    writer.PointHere(lists[3]);
    slots[3] = writer.List(static_cast<uint32_t>(room.tiles.size()));
    if (layers) {
        writer.PointHere(layers);
        slots[4] = writer.List(static_cast<uint32_t>(room.layers.size()));
    }
    WriteRecords(writer, slots[0], room.backgrounds, WriteRoomBackground);
    WriteRecords(writer, slots[1], room.views, WriteView);
    WriteRecords(writer, slots[2], room.instances, WriteInstance);
    WriteRecords(writer, slots[3], room.tiles, WriteTile);
    // slots[4] is set only when the layer slot was reserved, so this condition must stay the same
    // as the one above.
    if (layers) WriteRecords(writer, slots[4], room.layers, WriteLayer);
    if (sequences) {
        writer.PointHere(sequences);
        writer.U32(static_cast<uint32_t>(room.sequences.size()));
        // The ids stand in the list itself, not behind offsets as the records of the other lists
        // do.
        for (int32_t sequence : room.sequences) writer.I32(sequence);
    }
}

void WriteRoomChunk(ImageWriter& writer, const Game& game)
{
    uint8_t version = game.header.formatVersion;
    WriteRecordSlots(writer, game.rooms, [version](ImageWriter& out, const Room& room) { WriteRoom(out, room, version); });
}

void CheckInstance(ImageChecker& checker, uint32_t instance)
{
    // The claim comes before the object is looked at, so a record that creates no instance must
    // not be shared either.
    checker.Claim(instance, instanceSize, "instance record");
    int32_t object = checker.I32(instance + 8, "object");
    // Such a record also adds no facts, so its id may be low or repeat another one.
    if (object < 0) return;  // the record creates no instance
    int32_t id = checker.I32(instance + 12, "instance id");
    if (id < firstInstanceId) checker.Fail(instance + 12, "instance id", Format("%d is below %d; lower ids name objects", id, firstInstanceId));
    checker.facts.instanceObjects.push_back({object, checker.Here(instance + 8, "object")});
    checker.facts.instanceIds.push_back({id, checker.Here(instance + 12, "instance id")});
}

// Properties are only read when the layer names an effect. The loader sizes the parameters by
// the distinct names and fills them walking the properties in order, so the properties of one
// parameter must be consecutive and of one value kind (numbers and colours, or textures).
void CheckEffectProperties(ImageChecker& checker, uint32_t first, uint32_t count)
{
    std::set<uint32_t> names;
    uint32_t previousName = 0;
    bool previousIsTexture = false;
    for (uint32_t i = 0; i < count; ++i) {
        ImageChecker::Record record(checker, "effect property", i);
        uint32_t at = first + effectPropertySize * i;
        int32_t type = checker.I32(at, "type");
        if (type < 0 || type > 2) checker.Fail(at, "type", Format("%d is not 0 (number), 1 (colour) or 2 (texture)", type));
        checker.TextRef(at + 4, "name");
        std::string_view value = checker.TextRef(at + 8, "value");
        // The type and both texts have been checked by now. Skipping leaves the previous name as
        // it was, so an image value between two properties of one parameter does not split them.
        if (value.find(".png") != std::string_view::npos || value.find(".jpg") != std::string_view::npos) continue;  // skipped by the loader
        // Parameters are told apart by the reference word, not by the characters it leads to.
        uint32_t name = checker.U32(at + 4, "name");
        bool isTexture = type == 2;
        if (name == previousName && isTexture != previousIsTexture) {
            checker.Fail(at, "type", "mixes textures with numbers or colours in one parameter");
        }
        // A name enters the set only when it differs from the one before. The order A, A, B
        // passes, but A, B, A fails at the third property because A is already in the set.
        if (name != previousName && !names.insert(name).second) {
            checker.Fail(at + 4, "name", "names a parameter whose properties came earlier; a parameter's properties must be consecutive");
        }
        previousName = name;
        previousIsTexture = isTexture;
    }
}

void CheckAsset(ImageChecker& checker, std::string_view kind, uint32_t record)
{
    checker.ClaimRecord(kind, record, assetRecordSize, std::string(kind) + " record");
    checker.TextRef(record, "name");
}

void CheckLayerContent(ImageChecker& checker, int32_t type, uint32_t data)
{
    switch (type) {
    case 1:
        checker.Need(data, layerBackgroundSize, "background");
        break;
    case 2:
        checker.SignedCount(data, 4, "instance count");
        break;
    case 3:
        // Each of the three lists may be missing. Those present have every record claimed, so a
        // second slot naming the same tile, sprite or sequence is caught.
        if (uint32_t tiles = checker.OptionalRecordRef(data, 4, "tile list")) {
            CheckRecords(checker, tiles, "tile", tileSize, [&](uint32_t record) { checker.ClaimRecord("layer tile", record, tileSize, "tile record"); });
        }
        if (uint32_t sprites = checker.OptionalRecordRef(data + 4, 4, "sprite list")) {
            CheckRecords(checker, sprites, "sprite", assetRecordSize, [&](uint32_t record) { CheckAsset(checker, "sprite", record); });
        }
        if (uint32_t sequences = checker.OptionalRecordRef(data + 8, 4, "sequence list")) {
            CheckRecords(checker, sequences, "sequence", assetRecordSize, [&](uint32_t record) { CheckAsset(checker, "sequence", record); });
        }
        break;
    case 4: {
        if (checker.I32(data, "tileset") < 0) break;  // no tilemap: nothing more is read
        int32_t width = checker.I32(data + 4, "width");
        int32_t height = checker.I32(data + 8, "height");
        if (width < 0 || height < 0) checker.Fail(data + 4, "width", Format("a tilemap of %d x %d cells", width, height));
        // The sign test has to come first, because a negative side would turn into a huge unsigned
        // number. Two 31-bit sides times 4 still fit in 64 bits, whereas 40000 x 40000 cells,
        // 6400000000 bytes, would wrap in 32.
        checker.NeedAt(data + 12, 4 * uint64_t(width) * uint64_t(height), data + 4, "tile words");
        break;
    }
    default:
        break;
    }
}

void CheckLayer(ImageChecker& checker, uint32_t layer)
{
    checker.ClaimRecord("layer", layer, layerSize, "layer record");
    checker.TextRef(layer, "name");
    int32_t type = checker.I32(layer + 8, "type");
    // The count is checked even for a layer without an effect type, because the content's position
    // depends on it either way.
    uint32_t propertyCount = checker.SignedCount(layer + 44, effectPropertySize, "effect property count");
    if (checker.OptionalTextRef(layer + 40, "effect type")) CheckEffectProperties(checker, layer + 48, propertyCount);
    CheckLayerContent(checker, type, layer + 48 + effectPropertySize * propertyCount);
}

void CheckSlotList(ImageChecker& checker, uint32_t at, std::string_view name, uint32_t recordSize)
{
    uint32_t list = checker.RecordRef(at, 4, std::string(name) + " list");
    uint32_t count = checker.U32(list, std::string(name) + " count");
    // The general list check has no notion of the room's fixed slots, so the limit is tested here:
    // 8 entries pass and 9 fail.
    if (count > maxSlots) checker.Fail(list, std::string(name) + " count", Format("%u is more than the room's %u slots", count, maxSlots));
    // The empty callback claims nothing, so two slots may name the same background or view record.
    CheckRecords(checker, list, name, recordSize, [](uint32_t) {});
}

void CheckRoom(ImageChecker& checker, uint32_t room)
{
    checker.TextRef(room, "name");
    checker.OptionalTextRef(room + 4, "caption");
    // The version decides how long the record is, so it is read before the full size is known. The
    // caller asked for 40 bytes, which just cover this field at +38.
    int16_t version = checker.Read<int16_t>(room + 38, "version");
    uint32_t size = RoomRecordSize(checker.facts.formatVersion, version);
    checker.Need(room, size, "room record");
    // Claims the whole record, as the loader may write to the instance-list offset inside it.
    checker.Claim(room, size, "room record");
    CheckSlotList(checker, room + 40, "background", backgroundSize);
    CheckSlotList(checker, room + 44, "view", viewSize);
    CheckRecords(checker, checker.RecordRef(room + 48, 4, "instance list"), "instance", instanceSize, [&](uint32_t instance) { CheckInstance(checker, instance); });
    CheckRecords(checker, checker.RecordRef(room + 52, 4, "tile list"), "tile", tileSize, [](uint32_t) {});
    // The slots at +88 and +92 exist only from these versions on; in an older room those bytes lie
    // beyond the record.
    if (version >= 2) CheckRecords(checker, checker.RecordRef(room + 88, 4, "layer list"), "layer", layerSize, [&](uint32_t layer) { CheckLayer(checker, layer); });
    if (version >= 3) {
        const uint32_t list = checker.RecordRef(room + 92, 4, "sequence list");
        const uint32_t count = checker.U32(list, "sequence count");
        // Only the room for the ids is checked, not whether a sequence with such an id exists. The
        // product is taken in 64 bits so that a large count cannot wrap to a small size.
        checker.Need(list + 4, uint64_t(count) * 4, "sequence ids");
    }
}

void CheckRoomChunk(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t room = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, 40, Format("room %u", i));
        // Empty slots are recorded too, so that the position in facts.rooms equals the room number
        // that the header's room order uses.
        checker.facts.rooms.push_back(room != 0);
        if (room == 0) continue;
        ImageChecker::Record record(checker, "room", i);
        CheckRoom(checker, room);
    }
}

void CheckRoomLinks(ImageChecker& checker)
{
    const Facts& facts = checker.facts;
    for (const IndexedSite& object : facts.instanceObjects) {
        // CheckInstance drops negative objects, so the value can serve as an index once the upper
        // bound has been tested. A slot that exists but is empty fails as well.
        if (object.value >= static_cast<int64_t>(facts.objects.size()) || !facts.objects[object.value]) {
            ImageChecker::FailAt(object.site, Format("names object %lld, but the file has no object there (%zu object slots)",
                static_cast<long long>(object.value), facts.objects.size()));
        }
    }
    // New instances take the ids after the header's last instance id.
    std::set<int64_t> ids;
    // One set serves all rooms, so an id may not return in another room either.
    for (const IndexedSite& id : facts.instanceIds) {
        if (!ids.insert(id.value).second) ImageChecker::FailAt(id.site, Format("%lld is the id of another instance too", static_cast<long long>(id.value)));
        // With a last instance id of 100010, the id 100010 passes and 100011 fails.
        if (id.value > facts.lastInstanceId) {
            ImageChecker::FailAt(id.site, Format("%lld is above the header's last instance id %u, so a new instance would get it too",
                static_cast<long long>(id.value), facts.lastInstanceId));
        }
    }
}

}  // namespace

const ChunkKind chunkRoom = {
    "ROOM",
    4,
    [](const Game& game) { return !game.rooms.empty(); },
    WriteRoomChunk,
    CheckRoomChunk,
    CheckRoomLinks,
};

}  // namespace datafile
