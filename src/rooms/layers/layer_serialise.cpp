// The layer block of saved games: a layer's own fields, then its background, tilemap, sprite and
// tile elements, each kind behind its count. Instance, tile block, particle system and sequence
// elements are not saved: instances return to their layers by their saved layer ids. Reading
// treats the block as outside input and builds the layer into a room that nothing live uses; its
// elements are linked but not started, and each takes a fresh element id.
#include "rooms/layers/layer_serialise.h"

#include "core/memory/memory_manager.h"
#include "core/streams/buffer_record.h"
#include "core/text/number_truncation.h"
#include "core/values/value_conversion.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_lists.h"

namespace {

// The fewest bytes each element record takes: its fixed fields (a tilemap's name at least its
// terminator, its cells none).
constexpr int64_t kBackgroundBytes = 13 * 4;
// A tilemap's seven four-byte fields are its tileset, x, y, width, height, animation frame and
// mask; with the one byte of an empty name, the smallest record is 29 bytes.
constexpr int64_t kTilemapBytes = 1 + 7 * 4;
constexpr int64_t kSpriteBytes = 10 * 4;
constexpr int64_t kLayerTileBytes = 13 * 4;

// A method is not saved: it comes back as no script.
int32_t SavedScript(const RValue& script)
{
    // The -1 is an ordinary value to the reader, which passes it to the script setters like any
    // saved index.
    return RValueKind(&script) == ValueKind_Object ? -1 : ClampToInt32(RValueToReal(&script));
}

// An effect object is not saved: it comes back as no effect.
int32_t SavedEffect(const RValue& effect)
{
    const uint32_t kind = RValueKind(&effect);
    // Both kinds become -1, the value on which LayerDeserialise leaves the new layer's effect
    // alone.
    if (kind == ValueKind_Undefined || kind == ValueKind_Object) return -1;
    return ClampToInt32(RValueToReal(&effect));
}

// Element must be the type that belongs to `kind`, since the cast below is unchecked; each caller
// pairs the two.
template <typename Element, typename Write>
void WriteElements(BufferRecordWriter& out, const RoomLayer& layer, int32_t kind, Write write)
{
    // One list mixes all kinds, so a first walk counts and a second writes. Both must select the
    // same elements, or the reader would take the next group's bytes for records: for a list of
    // background, tile, tile, the tile group is 2 and then two records.
    int32_t count = 0;
    for (const LayerElement* element = layer.elements.first; element != nullptr; element = element->next)
        count += element->kind == kind;
    out.Int(count);
    // List order is kept within a kind; how the kinds were interleaved is not recorded.
    for (const LayerElement* element = layer.elements.first; element != nullptr; element = element->next)
        if (element->kind == kind) write(*static_cast<const Element*>(element));
}

// Records carry no field tags, so the order and type of these calls must match ReadSavedBackground
// one for one; a field added here needs its read there and a larger kBackgroundBytes.
void WriteBackground(BufferRecordWriter& out, const LayerBackgroundElement& element)
{
    // An element without a background still writes all thirteen fields, from a default one, and so
    // comes back with a background of default values.
    static const LayerBackground none{};
    const LayerBackground& b = element.background != nullptr ? *element.background : none;
    out.Flag(b.visible);
    out.Flag(b.foreground);
    out.Int(b.sprite);
    out.Flag(b.tileHorizontally);
    out.Flag(b.tileVertically);
    out.Float(b.xscale);
    out.Float(b.yscale);
    out.Flag(b.stretch);
    // The colour passes through a signed field with its bits unchanged: 0xFFFFFFFF goes out as -1
    // and the reader's cast restores it.
    out.Int(int32_t(b.blend));
    out.Float(b.alpha);
    out.Float(b.imageIndex);
    out.Float(b.imageSpeed);
    out.Int(b.speedType);
}

void WriteTilemap(BufferRecordWriter& out, const LayerTilemapElement& element)
{
    out.Int(element.tileset);
    out.Text(element.name);
    out.Float(element.x);
    out.Float(element.y);
    // The reader works out the number of cells from the size alone, so a tilemap without cells
    // must write 0 x 0 whatever width and height it holds.
    const bool hasCells = element.cells != nullptr;
    out.Int(hasCells ? element.width : 0);
    out.Int(hasCells ? element.height : 0);
    out.Float(element.animationFrame);
    const int64_t cells = hasCells ? int64_t(element.width) * element.height : 0;
    for (int64_t i = 0; i < cells; ++i) out.Word(element.cells[i]);
    // The mask follows the cells, so it is found only if exactly width * height words were written
    // before it.
    out.Word(element.mask);
}

void WriteSprite(BufferRecordWriter& out, const LayerSpriteElement& element)
{
    out.Int(element.sprite);
    out.Float(element.imageSpeed);
    out.Int(element.speedType);
    out.Float(element.xscale);
    out.Float(element.yscale);
    out.Float(element.angle);
    out.Word(element.blend);
    out.Float(element.alpha);
    out.Float(element.x);
    out.Float(element.y);
}

void WriteSavedTile(BufferRecordWriter& out, const LayerTileElement& element)
{
    out.Flag(element.visible);
    out.Int(element.background);
    out.Float(element.x);
    out.Float(element.y);
    out.Int(element.width);
    out.Int(element.height);
    out.Float(element.xscale);
    out.Float(element.yscale);
    out.Float(element.angle);
    out.Word(element.blend);
    out.Float(element.alpha);
    out.Int(element.sourceX);
    out.Int(element.sourceY);
}

// The id is taken before the caller knows whether the record is whole, so a sprite or tile record
// that ends early still uses one up.
template <typename Element>
Element* NewSavedElement(int32_t kind)
{
    auto* element = static_cast<Element*>(LayerPool_TakeElement(kind));
    element->id = LayerElement_NextId();
    return element;
}

// Reads `count`-prefixed records of one kind; each record is linked once read whole.
template <typename Read>
bool ReadElements(BufferRecordReader& in, int64_t smallest, Read read)
{
    const int32_t count = in.Int();
    // The count is weighed against the smallest possible record before any element is taken, so a
    // damaged count cannot drive the loop.
    if (!in.CountFits(count, smallest)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!read()) return false;
    return true;
}

void Link(CRoom* room, RoomLayer* layer, LayerElement* element) { LayerInsertElement(room, layer, element, false); }

bool ReadSavedBackground(BufferRecordReader& in, CRoom* room, RoomLayer* layer)
{
    // The fields go into a local first, so a record that ends early has taken no element and
    // leaves nothing to give back.
    LayerBackground b;
    b.visible = in.Flag();
    b.foreground = in.Flag();
    b.sprite = in.Int();
    b.tileHorizontally = in.Flag();
    b.tileVertically = in.Flag();
    b.xscale = in.Float();
    b.yscale = in.Float();
    b.stretch = in.Flag();
    b.blend = uint32_t(in.Int());
    b.alpha = in.Float();
    b.imageIndex = in.Float();
    b.imageSpeed = in.Float();
    b.speedType = in.Int();
    // One check after the last read covers the thirteen reads above.
    if (!in.Whole()) return false;
    auto* element = NewSavedElement<LayerBackgroundElement>(LayerElement_Background);
    element->background = new LayerBackground(b);
    element->name = layer->name;
    Link(room, layer, element);
    return true;
}

bool ReadSavedTilemap(BufferRecordReader& in, CRoom* room, RoomLayer* layer, const char** why)
{
    const int32_t tileset = in.Int();
    MemoryManager_Free(in.Text());  // the element shares its layer's name, as loaded rooms do
    // Declarators are evaluated left to right, so x is read before y, as written. Calls passed as
    // arguments of one function would have no such fixed order.
    const float x = in.Float(), y = in.Float();
    const int32_t width = in.Int(), height = in.Int();
    const float frame = in.Float();
    if (!in.Whole()) return false;
    const int64_t cells = int64_t(width) * int64_t(height);
    // Negative sides are refused by themselves, as -2 * -3 would pass as 6 cells. The 64-bit
    // product of two int32 values cannot overflow, and the bytes left bound the allocation: 100 x
    // 100 cells need 40000 bytes, so with 39996 left (9999 cells) the size is refused.
    if (width < 0 || height < 0 || cells > TilemapCellLimit || cells > in.BytesLeft() / 4) {
        *why = "tilemap size";
        // The fields were read without error, so the reader has to be told that the block is bad.
        in.Fail();
        return false;
    }
    auto* element = NewSavedElement<LayerTilemapElement>(LayerElement_Tilemap);
    element->name = layer->name;
    element->tileset = tileset;
    element->x = x;
    element->y = y;
    element->animationFrame = frame;
    // The element is linked before its cells are read: if they or the mask end early, it already
    // belongs to the room, which the caller frees, and needs no clean-up here.
    Link(room, layer, element);
    if (cells > 0) {
        element->cells = static_cast<uint32_t*>(
            MemoryManager_Alloc(uint64_t(cells) * sizeof(uint32_t), __FILE__, __LINE__, true));
        // The size is set only together with the cells, so a saved 0 x 5 leaves the fresh
        // element's own size and no grid.
        element->width = width;
        element->height = height;
        for (int64_t i = 0; i < cells; ++i) element->cells[i] = in.Word();
    }
    element->mask = in.Word();
    return in.Whole();
}

// Fills a fresh element of the kind; one whose record ends early goes back to its pool.
template <typename Element, typename Fill>
bool ReadElement(BufferRecordReader& in, CRoom* room, RoomLayer* layer, int32_t kind, Fill fill)
{
    auto* element = NewSavedElement<Element>(kind);
    fill(*element);
    // Until this check passes the element is in no list, so it can go straight back to the pool.
    if (!in.Whole()) {
        LayerElement_Recycle(element);
        return false;
    }
    Link(room, layer, element);
    return true;
}

bool ReadSavedSprite(BufferRecordReader& in, CRoom* room, RoomLayer* layer)
{
    // The reads follow WriteSprite's order; each is a statement of its own, which fixes that
    // order.
    return ReadElement<LayerSpriteElement>(in, room, layer, LayerElement_Sprite, [&](LayerSpriteElement& e) {
        e.sprite = in.Int();
        e.imageSpeed = in.Float();
        e.speedType = in.Int();
        e.xscale = in.Float();
        e.yscale = in.Float();
        e.angle = in.Float();
        e.blend = in.Word();
        e.alpha = in.Float();
        e.x = in.Float();
        e.y = in.Float();
    });
}

bool ReadSavedTile(BufferRecordReader& in, CRoom* room, RoomLayer* layer)
{
    // The thirteen reads mirror WriteSavedTile, and kLayerTileBytes counts the same fields.
    return ReadElement<LayerTileElement>(in, room, layer, LayerElement_Tile, [&](LayerTileElement& e) {
        e.visible = in.Flag();
        e.background = in.Int();
        e.x = in.Float();
        e.y = in.Float();
        e.width = in.Int();
        e.height = in.Int();
        e.xscale = in.Float();
        e.yscale = in.Float();
        e.angle = in.Float();
        e.blend = in.Word();
        e.alpha = in.Float();
        e.sourceX = in.Int();
        e.sourceY = in.Int();
    });
}

}  // namespace

// The layer's own fields come first, then the four groups in the order background, tilemap,
// sprite, tile. LayerDeserialise depends on exactly this sequence. An element of another kind
// matches none of the four filters and is left out.
void LayerSerialise(const RoomLayer& layer, BufferRecordWriter& out)
{
    out.Int(layer.id);
    out.Text(layer.name);
    out.Int(layer.depth);
    out.Float(layer.x);
    out.Float(layer.y);
    out.Float(layer.hspeed);
    out.Float(layer.vspeed);
    out.Flag(layer.visible);
    out.Flag(layer.dynamic);
    out.Int(SavedScript(layer.beginScript));
    out.Int(SavedScript(layer.endScript));
    out.Int(SavedEffect(layer.effect));
    out.Int(layer.shader);
    WriteElements<LayerBackgroundElement>(out, layer, LayerElement_Background, [&](const auto& e) { WriteBackground(out, e); });
    WriteElements<LayerTilemapElement>(out, layer, LayerElement_Tilemap, [&](const auto& e) { WriteTilemap(out, e); });
    WriteElements<LayerSpriteElement>(out, layer, LayerElement_Sprite, [&](const auto& e) { WriteSprite(out, e); });
    WriteElements<LayerTileElement>(out, layer, LayerElement_Tile, [&](const auto& e) { WriteSavedTile(out, e); });
}

// The layer's own fields are read and checked before the room is touched, so "layer" and "layer
// id" leave the room as it was; a later failure leaves the layer linked with the elements read so
// far.
const char* LayerDeserialise(CRoom* room, BufferRecordReader& in)
{
    const int32_t id = in.Int();
    // The text belongs to this function until the layer takes it, so each early return frees it.
    char* name = in.Text();
    const int32_t depth = in.Int();
    const float x = in.Float(), y = in.Float(), hspeed = in.Float(), vspeed = in.Float();
    const bool visible = in.Flag(), dynamic = in.Flag();
    const int32_t begin = in.Int(), end = in.Int(), effect = in.Int(), shader = in.Int();
    if (!in.Whole()) {
        MemoryManager_Free(name);
        return "layer";
    }
    // With the limit at INT32_MAX - 1, id 2147483646 is accepted and 2147483647 refused. An id
    // already in the map is refused because layers are found by id.
    if (id < 0 || id > kSavedIdLimit || room->layerMap.Find(id) != nullptr) {
        MemoryManager_Free(name);
        in.Fail();
        return "layer id";
    }
    RoomLayer* layer = LayerPool_TakeLayer();
    layer->id = id;
    // The layer takes over the text without a copy; an empty name is freed and the layer keeps the
    // name it came with from the pool.
    if (name != nullptr && name[0] != '\0') layer->name = name;
    else MemoryManager_Free(name);
    layer->depth = depth;
    layer->x = x;
    layer->y = y;
    layer->hspeed = hspeed;
    layer->vspeed = vspeed;
    layer->visible = visible;
    layer->dynamic = dynamic;
    layer->shader = shader;
    // Id and depth must be set by now, as linking places the layer by depth and maps it by id.
    Room_LinkLayer(room, layer);
    const RValue beginScript = RValue_Real(begin), endScript = RValue_Real(end);
    LayerSetScriptBegin(layer, &beginScript);
    LayerSetScriptEnd(layer, &endScript);
    if (effect != -1) {
        const RValue value{.i64 = effect, .flags = 0, .kind = ValueKind_Int32};
        LayerSetEffect(layer, &value);
    }
    const char* why = nullptr;
    // The && chain reads the groups in their written order and stops at the first failure. Only
    // the tilemap reader sets `why`; a failure elsewhere is reported as "layer elements".
    const bool whole = ReadElements(in, kBackgroundBytes, [&] { return ReadSavedBackground(in, room, layer); }) &&
                       ReadElements(in, kTilemapBytes, [&] { return ReadSavedTilemap(in, room, layer, &why); }) &&
                       ReadElements(in, kSpriteBytes, [&] { return ReadSavedSprite(in, room, layer); }) &&
                       ReadElements(in, kLayerTileBytes, [&] { return ReadSavedTile(in, room, layer); });
    if (whole) return nullptr;
    return why != nullptr ? why : "layer elements";
}
