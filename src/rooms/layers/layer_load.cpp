// Reading a room's layer list from the ROOM chunk into layer and element records. Every offset,
// count and length is checked by the bounded reader; a bad record ends the load with a
// DataFileError, and every field that can fail is read before an element is taken from its pool,
// so a failed load leaves no element that no layer holds. Names and tile words stay where they
// lie in the image.
#include "rooms/layers/layer_lists.h"

#include "core/data_image/data_image_reader.h"
#include "core/memory/memory_manager.h"
#include "core/text/number_parse.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the layer records of a room into linked layers with their elements and effects. LoadLayers
// walks the offset list and hands each record to ReadLayer, which links a layer, lets ReadEffect
// build the effect description and passes the position after it to ReadContent, where the layer
// type picks one reader. The readers for backgrounds, instances, assets and tilemaps take elements
// from the pool and add them to the layer. Name and effect must be set on the layer before its
// content is read, because content readers use both. Layer and element names point into the image,
// while effect texts are copied.
constexpr uint32_t LayerRecordSize = 48;
constexpr uint32_t EffectPropertySize = 12;
constexpr uint32_t AssetRecordSize = 44;
constexpr uint32_t TileRecordSize = 48;

// The type word at offset 8 of a layer record. A value not listed here, such as 5, reaches the
// default case of ReadContent and leaves a layer without elements.
enum LayerType : int32_t {
    LayerType_Background = 1,
    LayerType_Instances = 2,
    LayerType_Assets = 3,
    LayerType_Tilemap = 4,
    LayerType_Effect = 6,
};

// One effect property as it lies in the image; at is kept only so that a later failure can point
// to the record.
struct Property {
    uint32_t at;
    int32_t type;  // 0 number, 1 colour, 2 texture
    // The raw offset of the name. Runs are found by comparing these words, so equal texts stored
    // at two offsets count as different names.
    uint32_t name;
    const char* nameText;
    const char* value;
};

float F32(DataImageReader& reader, uint32_t at, const char* field) { return reader.Read<float>(at, field); }

// The colour after '#' as up to 8 hexadecimal digits; any other text gives 0.
uint32_t ColourOf(const char* text)
{
    if (text[0] != '#') return 0;
    uint32_t colour = 0;
    // Each digit shifts the earlier ones up by four bits, so "#1F" gives 1, then 1 * 16 + 15 = 31.
    // Digits after the eighth are ignored.
    for (int i = 1; i <= 8 && HexDigitValue(text[i]) >= 0; ++i) colour = colour << 4 | uint32_t(HexDigitValue(text[i]));
    return colour;
}

// Must agree with what AppendValues writes for the type, since the sum over a run sizes its value
// buffer: a colour becomes four floats, a number or a texture one entry.
int32_t ValueCountOf(int32_t type) { return type == 1 ? 4 : 1; }

// The properties that count: those whose value does not name an image file.
std::vector<Property> KeptProperties(DataImageReader& reader, uint32_t first, uint32_t count)
{
    std::vector<Property> kept;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = first + EffectPropertySize * i;
        Property property{at, reader.I32(at, "effect property type"), reader.U32(at + 4, "effect property name"),
                          reader.Text(at + 4, "effect property name"), reader.Text(at + 8, "effect property value")};
        // Checked before the image filter below, so a bad type fails the load even in a property
        // that would have been left out.
        if (property.type < 0 || property.type > 2)
            reader.Fail(at, "effect property type", "%d is not 0 (number), 1 (colour) or 2 (texture)", property.type);
        // The match is case-sensitive, may lie anywhere in the value and applies to all three
        // property types.
        if (std::strstr(property.value, ".png") != nullptr || std::strstr(property.value, ".jpg") != nullptr) continue;
        kept.push_back(property);
    }
    return kept;
}

// Uses param.count as the write position, so the properties of a run must be appended in order
// into a buffer already sized for the whole run.
void AppendValues(LayerEffectParam& param, const Property& property)
{
    if (property.type == 2) {
        // The text is copied because the effect owns it: FreeParam frees each text of a kind 4
        // parameter, then the array.
        static_cast<char**>(param.values)[param.count++] = MemoryManager_StrDup(property.value);
    } else if (property.type == 0) {
        double number;
        ParseDouble(property.value, &number);
        static_cast<float*>(param.values)[param.count++] = float(number);
    } else {
        const uint32_t colour = ColourOf(property.value);
        // The lowest byte comes first: 0x00FF8040 is stored as 64/255, 128/255, 255/255 and 0.
        for (int i = 0; i < 4; ++i) static_cast<float*>(param.values)[param.count++] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
    }
}

// A parameter is one run of consecutive kept properties with the same name; its properties must
// agree on the value kind. Runs are counted, not distinct names, so that a name that comes back
// later cannot outgrow the parameter array.
LayerEffectInfo* ReadEffect(DataImageReader& reader, uint32_t layer, uint32_t propertyCount)
{
    const char* type = reader.Text(layer + 40, "effect type");
    const std::vector<Property> kept = KeptProperties(reader, layer + 48, propertyCount);
    std::vector<std::pair<size_t, int32_t>> runs;  // first kept property, value count
    for (size_t i = 0; i < kept.size(); ++i) {
        // A change of name starts a run. Names A, A, B, A give three runs, starting at properties
        // 0, 2 and 3.
        if (i == 0 || kept[i].name != kept[i - 1].name) {
            // Numbers and colours may share a parameter because both end up as floats; a texture
            // is a char pointer and cannot lie in the same array.
            runs.emplace_back(i, 0);
        } else if ((kept[i].type == 2) != (kept[runs.back().first].type == 2)) {
            reader.Fail(kept[i].at, "effect property type", "mixes textures with numbers or colours in one parameter");
        }
        // Adds up values, not properties: a number followed by a colour makes 1 + 4 = 5.
        runs.back().second += ValueCountOf(kept[i].type);
    }
    // Allocation starts only here, after the last read and check, so a refused property leaves no
    // half-built effect behind. The final true is the single-layer flag, which ReadContent clears
    // for layers of the effect type.
    LayerEffectInfo* info = new LayerEffectInfo{MemoryManager_StrDup(type), int32_t(runs.size()), nullptr, true};
    // With no kept property the effect still exists, with a parameter count of 0 and a null array.
    if (runs.empty()) return info;
    info->params = new LayerEffectParam[runs.size()];
    for (size_t r = 0; r < runs.size(); ++r) {
        const auto [first, values] = runs[r];
        // A run ends where the next one starts, and the last run ends with the kept properties.
        const size_t end = r + 1 < runs.size() ? runs[r + 1].first : kept.size();
        LayerEffectParam& param = info->params[r];
        param.name = MemoryManager_StrDup(kept[first].nameText);
        // Kind 4 marks an array of owned texts and kind 1 an array of floats; FreeParam and
        // CloneParam choose by this value how to treat the entries.
        param.kind = kept[first].type == 2 ? 4 : 1;
        // The size follows from the run's value total: five floats take 20 bytes, while two
        // textures take two pointers.
        param.values = MemoryManager_Alloc(uint64_t(values) * (param.kind == 4 ? sizeof(char*) : 4), __FILE__, __LINE__, true);
        for (size_t i = first; i < end; ++i) AppendValues(param, kept[i]);
    }
    return info;
}

// The kind decides which derived record the pool hands out, so a caller's static_cast must name
// the type that belongs to that kind. The id comes from a process-wide counter, not from the file.
LayerElement* NewElement(int32_t kind)
{
    LayerElement* element = LayerPool_TakeElement(kind);
    element->id = LayerElement_NextId();
    return element;
}

void Add(CRoom* room, RoomLayer* layer, LayerElement* element) { LayerInsertElement(room, layer, element, false); }

void ReadBackground(CRoom* room, RoomLayer* layer, DataImageReader& reader, uint32_t at)
{
    const uint32_t colour = reader.U32(at + 24, "background colour");
    // All fields are read into a local first; the element and its separately allocated background
    // are made only once the reads have succeeded.
    const LayerBackground background{
        .visible = reader.I32(at, "background visible") != 0,
        .foreground = reader.I32(at + 4, "background foreground") != 0,
        .sprite = reader.I32(at + 8, "background sprite"),
        .tileHorizontally = reader.I32(at + 12, "background horizontal tiling") != 0,
        .tileVertically = reader.I32(at + 16, "background vertical tiling") != 0,
        .stretch = reader.I32(at + 20, "background stretch") != 0,
        .blend = colour & 0xFFFFFF,
        .alpha = ColourWordAlpha(colour),
        .imageIndex = F32(reader, at + 28, "background image index"),
        .imageSpeed = F32(reader, at + 32, "background image speed"),
        .speedType = reader.I32(at + 36, "background speed type"),
    };
    auto* element = static_cast<LayerBackgroundElement*>(NewElement(LayerElement_Background));
    element->background = new LayerBackground(background);
    // Shares the layer's name pointer, which ReadLayer has already set; no copy is made.
    element->name = layer->name;
    Add(room, layer, element);
}

void ReadInstances(CRoom* room, RoomLayer* layer, DataImageReader& reader, uint32_t at)
{
    // Layout is a count followed by that many 4-byte ids, and Count is told the entry size, so the
    // ids are covered before the loop takes its first element.
    const uint32_t count = reader.Count(at, 4, "instance count");
    for (uint32_t i = 0; i < count; ++i) {
        auto* element = static_cast<LayerInstanceElement*>(NewElement(LayerElement_Instance));
        // Only the id is stored here; this reader attaches no instance to the element.
        element->instanceId = reader.I32(at + 4 + 4 * i, "instance id");
        Add(room, layer, element);
    }
}

// The records of an optional asset list {u32 count, count offsets}; an offset of 0 is no list.
template <typename ReadRecord>
void ReadAssetList(DataImageReader& reader, uint32_t at, uint32_t recordSize, RecordClaims& claims, const char* field,
                   ReadRecord read)
{
    // The word at this position is the offset of the list, not the list itself.
    const uint32_t list = reader.U32(at, field);
    if (list == 0) return;
    const uint32_t count = reader.Count(list, 4, field);
    for (uint32_t i = 0; i < count; ++i) {
        // The slot is where the offset is stored and the record is where it points. With a list at
        // 100, entry 2 has its slot at 100 + 4 + 8 = 112.
        const uint32_t slot = list + 4 + 4 * i;
        const uint32_t record = reader.RecordRef(slot, recordSize, field);
        // The claim comes before the callback, so a record refused here has not yet produced an
        // element.
        claims.Claim(reader, slot, record, recordSize, field);
        read(record);
    }
}

void ReadTile(CRoom* room, RoomLayer* layer, DataImageReader& reader, uint32_t at)
{
    // The fields span the 48 bytes that ReadAssetList had RecordRef check, from x at offset 0 to
    // the colour word at 44.
    auto* element = static_cast<LayerTileElement*>(NewElement(LayerElement_Tile));
    const uint32_t colour = reader.U32(at + 44, "tile colour");
    element->visible = true;
    element->background = reader.I32(at + 8, "tile background");
    // Positions are whole numbers in the record and become floats in the element; the scales are
    // stored as floats.
    element->x = float(reader.I32(at, "tile x"));
    element->y = float(reader.I32(at + 4, "tile y"));
    element->sourceX = reader.I32(at + 12, "tile source x");
    element->sourceY = reader.I32(at + 16, "tile source y");
    element->width = reader.I32(at + 20, "tile width");
    element->height = reader.I32(at + 24, "tile height");
    element->xscale = F32(reader, at + 36, "tile x scale");
    element->yscale = F32(reader, at + 40, "tile y scale");
    element->blend = colour & 0xFFFFFF;
    element->alpha = ColourWordAlpha(colour);
    Add(room, layer, element);
}

// Sprite and sequence records share one layout: a name, an asset index, a placement, a colour
// word and the playback fields. Every field is read before an element is taken, so a refused
// record leaks none.
struct PlacedAsset {
    const char* name;
    int32_t index;
    float x, y, xscale, yscale;
    uint32_t colour;
    // The playback rate: image speed for a sprite, speed scale for a sequence.
    float speed;
    int32_t speedType;
    // The playback start: image index for a sprite, head position for a sequence.
    float position;
    float angle;
};

PlacedAsset ReadPlacedAsset(DataImageReader& reader, uint32_t at, const std::string& kind, const char* speedName,
                            const char* positionName)
{
    // Builds the field name for failure messages, such as "sprite x scale". The temporary string
    // lives until the end of the full expression, so its c_str stays valid during the read.
    const auto field = [&kind](const char* name) { return kind + " " + name; };
    PlacedAsset asset{};
    asset.name = reader.Text(at, field("name").c_str());
    asset.colour = reader.U32(at + 24, field("colour").c_str());
    asset.index = reader.I32(at + 4, field("index").c_str());
    asset.x = float(reader.I32(at + 8, field("x").c_str()));
    asset.y = float(reader.I32(at + 12, field("y").c_str()));
    asset.xscale = F32(reader, at + 16, field("x scale").c_str());
    asset.yscale = F32(reader, at + 20, field("y scale").c_str());
    asset.speed = F32(reader, at + 28, field(speedName).c_str());
    asset.speedType = reader.I32(at + 32, field("speed type").c_str());
    asset.position = F32(reader, at + 36, field(positionName).c_str());
    asset.angle = F32(reader, at + 40, field("angle").c_str());
    return asset;
}

// Copies what both element types name alike. Asset index, speed and position go by different names
// in each, so ReadSprite and ReadSequence store those themselves.
template <typename Element>
void Place(Element* element, const PlacedAsset& asset)
{
    element->name = asset.name;
    element->x = asset.x;
    element->y = asset.y;
    element->xscale = asset.xscale;
    element->yscale = asset.yscale;
    element->blend = asset.colour & 0xFFFFFF;
    element->alpha = ColourWordAlpha(asset.colour);
    element->speedType = asset.speedType;
    element->angle = asset.angle;
}

void ReadSprite(CRoom* room, RoomLayer* layer, DataImageReader& reader, uint32_t at)
{
    const PlacedAsset asset = ReadPlacedAsset(reader, at, "sprite", "image speed", "image index");
    auto* element = static_cast<LayerSpriteElement*>(NewElement(LayerElement_Sprite));
    Place(element, asset);
    element->sprite = asset.index;
    element->imageSpeed = asset.speed;
    // The one stored position starts both the image index and the sequence head.
    element->imageIndex = element->sequenceHeadPosition = asset.position;
    Add(room, layer, element);
}

void ReadSequence(CRoom* room, RoomLayer* layer, DataImageReader& reader, uint32_t at)
{
    const PlacedAsset asset = ReadPlacedAsset(reader, at, "sequence", "speed scale", "head position");
    auto* element = static_cast<LayerSequenceElement*>(NewElement(LayerElement_Sequence));
    Place(element, asset);
    element->sequence = asset.index;
    element->speedScale = asset.speed;
    element->headPosition = asset.position;
    Add(room, layer, element);
}

void ReadAssets(CRoom* room, RoomLayer* layer, DataImageReader& reader, uint32_t at, RoomRecordClaims& claims)
{
    // Three offsets stand side by side, for tiles, sprites and sequences. Elements are added in
    // that order, and each list has its own set of claims.
    ReadAssetList(reader, at, TileRecordSize, claims.tiles, "tile list", [&](uint32_t r) { ReadTile(room, layer, reader, r); });
    ReadAssetList(reader, at + 4, AssetRecordSize, claims.sprites, "sprite list",
                  [&](uint32_t r) { ReadSprite(room, layer, reader, r); });
    ReadAssetList(reader, at + 8, AssetRecordSize, claims.sequences, "sequence list",
                  [&](uint32_t r) { ReadSequence(room, layer, reader, r); });
}

// The cells are used in place, so they must be whole words inside the chunk.
void ReadTilemap(CRoom* room, RoomLayer* layer, DataImageReader& reader, uint32_t at)
{
    const int32_t tileset = reader.I32(at, "tileset");
    // A negative tileset means no tilemap: the layer stays without an element and the size is not
    // read.
    if (tileset < 0) return;
    const int32_t width = reader.I32(at + 4, "tilemap width");
    const int32_t height = reader.I32(at + 8, "tilemap height");
    // Must come before the conversion to unsigned, where a negative size would turn into a huge
    // one.
    if (width < 0 || height < 0) reader.Fail(at + 4, "tilemap width", "a tilemap of %d x %d cells", width, height);
    // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32. Even with both sizes at
    // the int32_t maximum, four times the product still fits.
    const uint64_t cells = uint64_t(width) * uint64_t(height);
    reader.NeedInChunk(at + 12, 4 * cells, "tile words");
    // Tests the address in memory, not just the offset, because the cells are read through a
    // uint32_t pointer.
    if ((reinterpret_cast<uintptr_t>(reader.Image()) + at + 12) % alignof(uint32_t) != 0)
        reader.Fail(at + 12, "tile words", "are not aligned to 4 bytes");
    auto* element = static_cast<LayerTilemapElement*>(NewElement(LayerElement_Tilemap));
    element->tileset = tileset;
    element->width = width;
    element->height = height;
    // An empty map, such as 10 x 0, still gets an element, but with null cells.
    element->cells = cells != 0 ? reinterpret_cast<uint32_t*>(reader.Image() + at + 12) : nullptr;
    element->name = layer->name;
    Add(room, layer, element);
}

void ReadContent(CRoom* room, RoomLayer* layer, DataImageReader& reader, int32_t type, uint32_t at,
                 RoomRecordClaims& claims)
{
    switch (type) {
    case LayerType_Background: ReadBackground(room, layer, reader, at); break;
    case LayerType_Instances: ReadInstances(room, layer, reader, at); break;
    case LayerType_Assets: ReadAssets(room, layer, reader, at, claims); break;
    case LayerType_Tilemap: ReadTilemap(room, layer, reader, at); break;
    case LayerType_Effect:
        // An effect layer has no content to read. The effect may be null here, since its type
        // offset can be 0 whatever the layer type is.
        if (layer->effectInfo != nullptr) layer->effectInfo->affectsSingleLayerOnly = false;
        break;
    default: break;
    }
}

// The record's own fields are read before a layer is taken, and the layer is linked before its
// effect and content are read, so that a bad record leaves nothing the room does not free.
void ReadLayer(CRoom* room, DataImageReader& reader, uint32_t at, RoomRecordClaims& claims)
{
    const char* name = reader.Text(at, "layer name");
    const int32_t id = reader.I32(at + 4, "layer id");
    const int32_t type = reader.I32(at + 8, "layer type");
    const int32_t depth = reader.I32(at + 12, "layer depth");
    const float position[4] = {F32(reader, at + 16, "layer x"), F32(reader, at + 20, "layer y"),
                               F32(reader, at + 24, "layer horizontal speed"), F32(reader, at + 28, "layer vertical speed")};
    const bool visible = reader.I32(at + 32, "layer visible") != 0;
    const bool effectEnabled = reader.I32(at + 36, "layer effect enabled") != 0;
    // Read even when the layer has no effect, because the count also tells where the content
    // starts.
    const uint32_t propertyCount = reader.Count(at + 44, EffectPropertySize, "effect property count");
    const bool hasEffect = reader.U32(at + 40, "effect type") != 0;

    RoomLayer* layer = LayerPool_TakeLayer();
    layer->name = name;
    layer->id = id;
    layer->depth = depth;
    layer->x = position[0];
    layer->y = position[1];
    layer->hspeed = position[2];
    layer->vspeed = position[3];
    layer->visible = visible;
    layer->effectApplied = layer->effectRequested = effectEnabled;
    Room_LinkLayer(room, layer);
    // Raises the id counter, so layers created later get higher ids: after a loaded id of 7 the
    // next new one is at least 8.
    LayerSetLoadedMaxId(layer->id);
    if (hasEffect) layer->effectInfo = ReadEffect(reader, at, propertyCount);
    // The content follows the 48 fixed bytes and the properties; with two properties it starts at
    // at + 72.
    ReadContent(room, layer, reader, type, at + 48 + EffectPropertySize * propertyCount, claims);
}

}  // namespace

void CRoom::LoadLayers(const DataImageReader& roomReader, uint32_t listOffset, RoomRecordClaims& claims)
{
    if (listOffset == 0) return;
    // A copy, because SetRecord changes the reader and the caller's is const.
    DataImageReader reader = roomReader;
    const uint32_t count = reader.Count(listOffset, 4, "layer count");
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("layer", i);
        const uint32_t slot = listOffset + 4 + 4 * i;
        const uint32_t record = reader.RecordRef(slot, LayerRecordSize, "layer");
        claims.layers.Claim(reader, slot, record, LayerRecordSize, "layer");
        ReadLayer(this, reader, record, claims);
    }
}
